/*
 * Checks that replace_file swaps a file's whole content, reports success as a bool, and leaves the
 * surroundings as they were: mode, symlink and folder listing. Each test works in its own emptied
 * folder, so counting the entries afterwards reveals any leftover temporary file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "core/infra/replace_file.hpp"

namespace fs = std::filesystem;

namespace {
// Binary mode keeps every byte, including NUL, so contents compare exactly.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
// Removes what an earlier run left behind; otherwise the entry counts would be wrong.
fs::path fresh_dir(const char* name) {
    fs::path d = fs::path(testing::TempDir()) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}
size_t entries(const fs::path& d) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}
}  // namespace

TEST(ReplaceFile, ReplacesContentKeepsModeAndLeavesNoTemporary) {
    fs::path d = fresh_dir("rf_basic");
    fs::path f = d / "a.json";
    ASSERT_TRUE(infra::replace_file(f.string(), "first"));
    EXPECT_EQ(slurp(f), "first");
    ::chmod(f.c_str(), 0600);
    // The explicit length 7 is needed because a plain C string would end at the embedded NUL.
    ASSERT_TRUE(infra::replace_file(f.string(), std::string("sec\0ond", 7)));
    EXPECT_EQ(slurp(f), std::string("sec\0ond", 7));
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(d), 1u);
}

TEST(ReplaceFile, SymlinkTargetIsReplacedAndLinkKept) {
    fs::path d = fresh_dir("rf_link");
    fs::path real = d / "real.json";
    fs::path link = d / "link.json";
    std::ofstream(real) << "old";
    // The relative target resolves against the link's own folder, not the working directory.
    fs::create_symlink("real.json", link);
    ASSERT_TRUE(infra::replace_file(link.string(), "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
}

TEST(ReplaceFile, FailsWithoutTouchingAnything) {
    fs::path d = fresh_dir("rf_fail");
    fs::path blocker = d / "file";
    std::ofstream(blocker) << "keep";
    // The folder of the target is a regular file: nothing can be written.
    EXPECT_FALSE(infra::replace_file((blocker / "x.json").string(), "data"));
    // A missing folder is not created; the final count of one entry confirms it.
    EXPECT_FALSE(infra::replace_file((d / "missing" / "x.json").string(), "data"));
    EXPECT_FALSE(infra::replace_file("", "data"));
    EXPECT_EQ(slurp(blocker), "keep");
    EXPECT_EQ(entries(d), 1u);
}
