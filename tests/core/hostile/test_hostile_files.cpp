// Files made to exhaust the readers of outside input are refused with a message naming the
// limit they meet, and leave nothing behind. How fast and in how little memory each is
// refused is measured in bench/hostile_files.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/hostile_files.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST(HostileFiles, EachIsRefusedNamingItsLimitAndLeavesNothing) {
    for (const auto& file : test_support::hostile_files()) {
        SCOPED_TRACE(file.name);
        test_support::ScratchDir dir("hostile");
        const fs::path path = file.write(dir.path());
        CaptureStdout();
        const std::string refusal = test_support::refusal_of(file, path, dir.path());
        GetCapturedStdout();
        EXPECT_EQ(refusal.rfind(file.message, 0), 0u) << refusal;
        // Only the file itself, and an empty destination for an archive.
        for (const auto& e : fs::directory_iterator(dir.path())) {
            if (e.path() == path) continue;
            EXPECT_EQ(e.path().filename(), "open");
            EXPECT_TRUE(fs::is_empty(e.path())) << e.path();
        }
    }
}
