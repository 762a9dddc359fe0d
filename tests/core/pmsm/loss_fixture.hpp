#pragma once
// Shared by the loss-model tests: the debug switch (so every engine line is printed),
// a material library of the test's own, and the lines a call prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/materials/library.hpp"
#include "pmsm_test_support.hpp"
#include "support/checkout_paths.hpp"

namespace losstest {

// VELDARO_DEBUG on (or off) for one scope.
class DebugSwitch {
public:
    explicit DebugSwitch(bool on = true)
        : env_("VELDARO_DEBUG", on ? std::optional<std::string>("1") : std::nullopt) {}

private:
    pmsmtest::ScopedEnv env_;
};

// A resource folder of the test's own holding `lib` as material_lib.json (none when
// `lib` is null), in place of the shipped library while it lives.
class LibraryFolder {
public:
    explicit LibraryFolder(const Json& lib) {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(testing::TempDir()) /
               ("qvl_losslib_" + std::string(info ? info->name() : "run") + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        if (!lib.is_null()) std::ofstream(dir_ / "material_lib.json") << lib.dump(2);
        materials::set_resource_folder(dir_.string());
    }
    ~LibraryFolder() {
        materials::set_resource_folder({});
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;
    std::string lib_path() const { return (dir_ / "material_lib.json").string(); }

private:
    std::filesystem::path dir_;
};

// What `fn` prints on the standard output, split into lines.
inline std::vector<std::string> printed_lines(const std::function<void()>& fn) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    std::istringstream in(testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The golden file tests/data/pmsm/<name>.
inline std::string golden(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/pmsm/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace losstest
