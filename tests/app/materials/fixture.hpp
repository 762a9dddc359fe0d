#pragma once
// A temporary resource folder holding the library file the dialogs read and write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/infra/json/writer.hpp"
#include "core/materials/library.hpp"

namespace matui_test {

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// The library writer's text of a value, for comparing records key by key.
inline std::string text_of(const Json& v) { return infra::write_json(v, 2); }

class LibraryFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvl-matui-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        materials::set_resource_folder(dir.string());
    }
    void TearDown() override {
        materials::set_resource_folder({});
        std::error_code ec;
        std::filesystem::permissions(lib_file(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path lib_file() const { return dir / "material_lib.json"; }
    // Writes `lib` as the library writer would.
    void write_lib(const Json& lib) const { materials::save_material_lib(lib); }
    std::string lib_text() const { return read_bytes(lib_file()); }
    Json lib_json() const { return Json::parse(lib_text()); }

    std::filesystem::path dir;
};

}  // namespace matui_test
