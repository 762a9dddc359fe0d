#pragma once
// What the analytical-solver tests share: a resource folder of their own (with a library
// written by the test, or none), captured console streams, and small record builders.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/json/writer.hpp"
#include "core/materials/library.hpp"
#include "support/scratch_dir.hpp"

namespace mec_test {

// The resource folder points at a fresh folder for the fixture's life: no library file
// until `library` writes one.
class LibraryFolder {
public:
    LibraryFolder() : dir_("mec") { materials::set_resource_folder(dir_.path().string()); }
    ~LibraryFolder() { materials::set_resource_folder(""); }
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

    void library(const Json& lib) const { text(infra::write_json(lib, 2)); }
    void text(const std::string& bytes) const {
        std::ofstream(dir_ / "material_lib.json", std::ios::binary) << bytes;
    }
    std::string file_text() const {
        std::ifstream in(dir_ / "material_lib.json", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    const std::filesystem::path& path() const { return dir_.path(); }

private:
    test_support::ScratchDir dir_;
};

// A library with the given magnet, steel and winding records.
inline Json lib(Json magnets = Json::array(), Json steels = Json::array(), Json windings = Json::array()) {
    return Json{{"steel", steels}, {"magnet", magnets}, {"winding", windings}};
}

// Standard output of `fn`, split into lines.
template <class Fn>
std::vector<std::string> stdout_lines(Fn&& fn) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::vector<std::string> out;
    std::istringstream in(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// `fn`'s result with its console output swallowed.
template <class Fn>
auto quiet(Fn&& fn) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    struct Release {
        ~Release() {
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
        }
    } release;
    return fn();
}

// Coil rows: `coils` rows per phase of `turns` each.
inline Json coil_table(const std::vector<std::string>& phases, int coils, int turns) {
    Json t = Json::array();
    for (const std::string& ph : phases)
        for (int c = 0; c < coils; ++c) t.push_back(Json{{"Phase", ph}, {"Turns", std::to_string(turns)}});
    return t;
}

inline void expect_rel(double got, double want, double rel, const std::string& what = "") {
    EXPECT_NEAR(got, want, std::fabs(want) * rel) << what;
}

inline const std::vector<std::string> kAbc = {"Phase A", "Phase B", "Phase C"};

}  // namespace mec_test
