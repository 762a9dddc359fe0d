/*
 * Gives the running test its own directory, emptied on construction and deleted on destruction, so
 * returned paths are useful only while the object lives.
 */
#pragma once
// A scratch folder for the drawings a DXF test writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "support/dxf_fixture.hpp"

namespace dxf_test {

class DrawingFolder {
public:
    DrawingFolder() {
        // Null outside a running test, so construct this within one.
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("dxf_") + info->test_suite_name() + "_" + info->name();
        // Parameterised test names contain slashes, which would otherwise become nested
        // directories.
        for (char& c : name)
            if (c == '/') c = '_';
        dir_ = std::filesystem::path(testing::TempDir()) / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~DrawingFolder() {
        // The error_code overload doesn't throw on a failed delete; an exception leaving a
        // destructor would terminate the run.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy's destructor would delete the folder under the original.
    DrawingFolder(const DrawingFolder&) = delete;
    DrawingFolder& operator=(const DrawingFolder&) = delete;

    // Writes `bytes` as <name> and returns its path.
    std::string write(const std::string& name, std::string_view bytes) const {
        const auto p = dir_ / name;
        dxf_fixture::write_file(p, bytes);
        return p.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

}  // namespace dxf_test
