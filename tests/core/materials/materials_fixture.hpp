/*
 * Gives each test its own empty directory under the system's temporary path and points the
 * materials code at it, so that library loads and saves in a test act on a file of its own. SetUp
 * must succeed before a test writes through write_lib, and TearDown first clears the folder
 * override and then deletes the directory.
 */
#pragma once
// A temporary resource folder for the library functions, removed afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "core/materials/library.hpp"

namespace materials_test {

inline std::string read_bytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

class ResourceFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qvl-materials-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the template has to be
        // a writable string.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        materials::set_resource_folder(dir.string());
    }
    void TearDown() override {
        materials::set_resource_folder({});
        std::error_code ec;
        // Owner rights are added back before the removal, because a folder without write
        // permission cannot be emptied. The error code keeps both calls from throwing during
        // teardown.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path lib_file() const { return dir / "material_lib.json"; }
    void write_lib(const std::string& bytes) const { write_bytes(lib_file(), bytes); }

    std::filesystem::path dir;
};

}  // namespace materials_test
