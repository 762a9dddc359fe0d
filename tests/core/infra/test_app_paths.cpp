/*
 * Exercises where the program puts its user data, logs and working folder, and how log records
 * reach the log file and the console. PathsTest gives a test its own home and temporary folders
 * through environment variables and redirects std::cout into a string. The tests then arrange
 * obstacles such as a file or link in the way, call app_paths, and inspect the file system and the
 * captured text. Environment variables have to be set before the call they are meant to influence.
 * TearDown detaches the log sinks first, because they are process-wide.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/infra/app_paths.hpp"
#include "core/infra/log.hpp"

namespace fs = std::filesystem;
using infra::LogLevel;

namespace {

// The process id in the name keeps test processes that run at the same time apart, and removing
// the folder first clears what an earlier process with the same id may have left.
fs::path fresh_dir(const std::string& name) {
    fs::path d = fs::path(testing::TempDir()) / ("qvl_paths_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// A file that cannot be opened reads as an empty string, so a missing file shows up in the
// caller's comparison.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A newline at the end adds no empty entry, so for single-line records the size of the result is
// the number of records.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// An absent value removes the variable, while an empty string leaves it set but empty. The tests
// need both states.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// Sets HOME, APPDATA and TMPDIR for one test and puts the log back to no sinks after it.
class PathsTest : public testing::Test {
protected:
    void SetUp() override {
        root = fresh_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "home");
        fs::create_directories(root / "tmp");
        set_env("HOME", (root / "home").string());
        set_env("TMPDIR", (root / "tmp").string());
        set_env("APPDATA", std::nullopt);
        set_env("QVL_LOG_LEVEL", std::nullopt);
        // Swapping the stream buffer makes everything sent through std::cout readable from
        // console.
        saved_cout = std::cout.rdbuf(console.rdbuf());
    }
    void TearDown() override {
        // Sinks go before the folder they may write to is removed.
        infra::set_log_sinks({});
        // std::cout must get its own buffer back before console is destroyed, or it would keep
        // pointing into a dead object.
        std::cout.rdbuf(saved_cout);
        fs::remove_all(root);
    }
    fs::path root;
    std::ostringstream console;
    std::streambuf* saved_cout = nullptr;
};

// Matches the head of a record. The timestamp, as in "2024-01-31 12:00:00,123", takes 23
// characters, which is where the substr(23) calls below start.
const std::regex kRecordStart(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - (DEBUG|INFO|WARNING|ERROR|CRITICAL) - )");

}  // namespace

TEST_F(PathsTest, UserFolderFollowsAppdataHomeAndFallbacks) {
    fs::create_directories(root / "appdata");
    std::ofstream(root / "blocker") << "a file where a folder should be";
    struct Case {
        const char* name;
        std::optional<std::string> appdata;
        fs::path want_root;
    };
    // A usable APPDATA wins over HOME, and an unset or empty one leads to HOME. One that is set
    // but cannot be created, here because its parent is a regular file, leads to the temporary
    // folder and not to HOME.
    const Case cases[] = {
        {"appdata set", (root / "appdata").string(), root / "appdata" / "Quorvel"},
        {"appdata unset", std::nullopt, root / "home" / ".quorvel"},
        {"appdata empty", std::string(), root / "home" / ".quorvel"},
        {"appdata unusable", (root / "blocker" / "sub").string(), root / "tmp" / "Quorvel" / "Quorvel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_env("APPDATA", c.appdata);
        EXPECT_EQ(app_paths::user_data_dir(), c.want_root);
        EXPECT_EQ(app_paths::logs_dir(), c.want_root / "logs");
        EXPECT_TRUE(fs::is_directory(c.want_root / "logs"));
    }
    // The temporary fallback is private.
    struct stat st{};
    // This entry exists because the last case fell back to the temporary folder. lstat examines
    // the entry itself, so a link would not pass for its target.
    ASSERT_EQ(::lstat((root / "tmp" / "Quorvel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PathsTest, PlantedLinkInTemporaryFolderIsNotFollowed) {
    std::ofstream(root / "blocker") << "x";
    fs::create_directories(root / "victim");
    // The link occupies the name the fallback would normally use and leads to an existing folder,
    // so simply creating the missing folders would succeed and end up inside victim.
    fs::create_directory_symlink(root / "victim", root / "tmp" / "Quorvel");
    set_env("APPDATA", (root / "blocker" / "sub").string());

    const fs::path logs = app_paths::logs_dir();
    const fs::path log_file = app_paths::configure_logging();
    // Writing a real record after configuring makes a followed link visible as content in victim.
    infra::get_logger("t").warning("where does this go");

    EXPECT_TRUE(fs::is_empty(root / "victim"));
    ASSERT_FALSE(logs.empty());
    // The replacement is a folder directly below the temporary one, holding logs. The usual
    // fallback has one level more, as the previous test shows.
    EXPECT_EQ(logs.parent_path().parent_path(), root / "tmp");
    struct stat st{};
    ASSERT_EQ(::lstat(logs.parent_path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder must belong to the current user and be closed to others, besides being a real
    // directory.
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(log_file.parent_path().parent_path().parent_path(), root / "tmp");
}

TEST_F(PathsTest, LinkAtLogFilePathIsNotFollowed) {
    const fs::path logs = root / "home" / ".quorvel" / "logs";
    fs::create_directories(logs);
    // The link's target does not exist, so opening the log through it would create elsewhere.txt.
    fs::create_symlink(root / "elsewhere.txt", logs / "software_logs.txt");

    // An empty path reports that no log file is in use. Logging itself continues, which the
    // console check confirms.
    EXPECT_EQ(app_paths::configure_logging(), fs::path());
    infra::get_logger("t").warning("console only");

    EXPECT_FALSE(fs::exists(root / "elsewhere.txt"));
    EXPECT_NE(console.str().find("console only"), std::string::npos);
}

TEST(LogLevel, EnvironmentOverridesDefaultPerBuildKind) {
    struct Case {
        std::optional<std::string> env;
        LogLevel dev, packaged;
    };
    // Names are matched without regard to case or surrounding whitespace, so " debug " selects
    // Debug for both builds. "WARN" and "5" are not accepted names and give the default, which is
    // Info for a development build and Warning for a packaged one.
    const Case cases[] = {
        {" debug ", LogLevel::Debug, LogLevel::Debug},
        {"Error", LogLevel::Error, LogLevel::Error},
        {"critical\n", LogLevel::Critical, LogLevel::Critical},
        {"WARN", LogLevel::Info, LogLevel::Warning},
        {"", LogLevel::Info, LogLevel::Warning},
        {"5", LogLevel::Info, LogLevel::Warning},
        {std::nullopt, LogLevel::Info, LogLevel::Warning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env.value_or("<unset>"));
        set_env("QVL_LOG_LEVEL", c.env);
        EXPECT_EQ(app_paths::_default_level(false), c.dev);
        EXPECT_EQ(app_paths::_default_level(true), c.packaged);
    }
    ::unsetenv("QVL_LOG_LEVEL");
    // Without an argument the function has to detect the kind of build itself.
    EXPECT_EQ(app_paths::_default_level(), app_paths::_default_level(app_paths::is_packaged_build()));
}

TEST_F(PathsTest, RecordsHaveTheLineFormatAndRespectTheThreshold) {
    // Fixing the level makes the result independent of the kind of build, since a packaged one
    // would drop the info record by default.
    set_env("QVL_LOG_LEVEL", "info");
    const fs::path file = app_paths::configure_logging();
    ASSERT_EQ(file, root / "home" / ".quorvel" / "logs" / "software_logs.txt");
    auto log = infra::get_logger("fmt");
    log.debug("dropped");
    log.info("first");
    log.error("Uncaught exception:\nline two\nline three");

    for (const std::string& text : {slurp(file), console.str()}) {
        const auto lines = lines_of(text);
        // Two records pass the threshold, and the second spans three lines. Just its first line
        // carries the timestamp and level; the others are written as they are.
        ASSERT_EQ(lines.size(), 4u) << text;
        EXPECT_TRUE(std::regex_search(lines[0], kRecordStart));
        EXPECT_TRUE(std::regex_search(lines[1], kRecordStart));
        EXPECT_EQ(lines[0].substr(23), " - INFO - first");
        EXPECT_EQ(lines[1].substr(23), " - ERROR - Uncaught exception:");
        EXPECT_EQ(lines[2], "line two");
        EXPECT_EQ(lines[3], "line three");
    }
}

TEST_F(PathsTest, ConfiguringTwiceWritesEachRecordOncePerSink) {
    app_paths::configure_logging();
    // The second call has to replace the sinks of the first. Were they added, the warning below
    // would appear twice in each place.
    const fs::path file = app_paths::configure_logging();
    infra::get_logger("twice").warning("only once");
    EXPECT_EQ(lines_of(slurp(file)).size(), 1u);
    EXPECT_EQ(lines_of(console.str()).size(), 1u);
}

TEST_F(PathsTest, RotationKeepsThreeBackupsBelowTheCap) {
    const fs::path file = app_paths::configure_logging();
    auto log = infra::get_logger("rot");
    // Records of about 1 kB reach several rotations with a moderate number of writes.
    const std::string pad(990, 'x');
    const int records = 8200;  // ~8.3 MB: more than four files' worth
    for (int i = 0; i < records; ++i) log.warning(std::to_string(i) + " " + pad);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(file.parent_path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"software_logs.txt", "software_logs.txt.1",
                                               "software_logs.txt.2", "software_logs.txt.3"}));
    auto number_of = [](const std::string& line) {
        // The marker " - WARNING - " is 13 characters long, and stoi stops at the blank after the
        // number: "... - WARNING - 42 xxx" gives 42.
        return std::stoi(line.substr(line.find(" - WARNING - ") + 13));
    };
    int previous_last = -1;
    // The highest suffix is the oldest file, and the one without a suffix is being written now.
    for (const char* suffix : {".3", ".2", ".1", ""}) {
        fs::path p = file;
        // Appending with += keeps the suffix in the same file name, where / would start a new path
        // component.
        p += suffix;
        EXPECT_LT(fs::file_size(p), app_paths::LOG_MAX_BYTES) << suffix;
        const auto lines = lines_of(slurp(p));
        ASSERT_FALSE(lines.empty());
        // Oldest to newest: each file continues where the previous one stopped; the
        // oldest records went with the dropped backup.
        if (previous_last >= 0) EXPECT_EQ(number_of(lines.front()), previous_last + 1) << suffix;
        else EXPECT_GT(number_of(lines.front()), 0) << suffix;
        previous_last = number_of(lines.back());
    }
    // The last number written must be in the current file, so nothing is lost at the newest end.
    EXPECT_EQ(previous_last, records - 1);
}

TEST_F(PathsTest, ConcurrentRecordsNeverMix) {
    const fs::path file = app_paths::configure_logging();
    auto writer = [](char tag) {
        auto log = infra::get_logger(std::string(1, tag));
        // Sixty equal letters make a mixed line easy to spot: a stray letter or a second timestamp
        // inside it breaks the pattern below.
        const std::string body(60, tag);
        for (int i = 0; i < 10000; ++i) log.info(body + std::to_string(i));
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    a.join();
    b.join();
    const std::regex whole(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} - INFO - (a{60}|b{60})\d+$)");
    for (const std::string& text : {slurp(file), console.str()}) {
        const auto lines = lines_of(text);
        EXPECT_EQ(lines.size(), 20000u);
        // Bad lines are counted and checked once, so a fault gives one failure instead of
        // thousands.
        std::size_t bad = 0;
        for (const auto& l : lines) bad += !std::regex_match(l, whole);
        EXPECT_EQ(bad, 0u);
    }
}

TEST_F(PathsTest, WorkingFolderIsPrivateOrAFreshFolderNamedInAWarning) {
    // Entering the working folder changes the current directory of the whole process, so the
    // starting point is kept for the end of the test.
    const fs::path launch = fs::current_path();
    struct CapturingSink : infra::LogSink {
        std::string text;
        void write(std::string_view line) override { text += line; }
    };

    const fs::path work = app_paths::enter_working_folder();
    EXPECT_EQ(work, root / "home" / ".quorvel" / "work");
    EXPECT_EQ(fs::current_path(), work);
    struct stat st{};
    ASSERT_EQ(::lstat(work.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    fs::remove_all(work);
    // A regular file now stands where the folder belongs, which forces the second call to choose
    // another place.
    std::ofstream(work) << "a file where the working folder should be";
    auto sink = std::make_shared<CapturingSink>();
    // A single capturing sink and a fixed level make the line count below exact: one warning,
    // which must name the folder chosen instead.
    infra::set_log_sinks({sink});
    infra::set_log_level(LogLevel::Info);
    const fs::path fallback = app_paths::enter_working_folder();
    EXPECT_EQ(fallback.parent_path(), root / "tmp");
    EXPECT_EQ(fs::current_path(), fallback);
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(lines_of(sink->text).size(), 1u);
    EXPECT_NE(sink->text.find(" - WARNING - "), std::string::npos);
    EXPECT_NE(sink->text.find(fallback.string()), std::string::npos);
    // The process has to leave the fallback folder before TearDown deletes it.
    fs::current_path(launch);
}
