/*
 * Tests the small Json settings store: how the core count is read, clamped and saved, how the file
 * is laid out, and what happens when it is damaged, oversized, unwritable or changed by someone
 * else. The Settings fixture points the store at a file in a fresh folder and pretends the machine
 * has 8 processors, so the results do not depend on the host. Tests write raw bytes with spit(),
 * call the store, and compare bytes with slurp() or count folder entries to find leftovers. Cases
 * that could block, or that need a process limit, run in a forked child whose exit status carries
 * the verdict.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <thread>
#include <unistd.h>

#include "core/infra/core_config.hpp"
#include "core/infra/log.hpp"
#include "support/peak_memory.hpp"

namespace fs = std::filesystem;
namespace cc = core_config;

namespace {

using test_support::peak_kib;
using test_support::reset_peak;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next step. An existing file is truncated and rewritten in place, not replaced by a new one.
void spit(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Counts direct children without descending. The tests use it to show that no temporary file stays
// behind.
std::size_t entries(const fs::path& d) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(d), fs::directory_iterator()));
}

// Both overrides are process-wide, so TearDown must withdraw them or later tests would see this
// folder and processor count. With 8 processors the maximum is 8 and the default 7.
class Settings : public testing::Test {
protected:
    fs::path dir;
    fs::path file;

    void SetUp() override {
        dir = fs::path(testing::TempDir()) / ("settings_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / ".quorvel_settings.json";
        use(file);
        cc::detail::override_cpu_count(8);
    }
    void TearDown() override {
        cc::detail::override_settings_path(std::nullopt);
        cc::detail::override_cpu_count(std::nullopt);
        fs::remove_all(dir);
    }
    void use(const fs::path& p) { cc::detail::override_settings_path(p.string()); }
    // Inserts the value as raw text, which allows contents that are not valid Json, such as NaN.
    void store_cores(const std::string& json_value) { spit(file, "{\"cores\": " + json_value + "}"); }
};

}  // namespace

TEST_F(Settings, NoFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(cc::get_core_count(), 7);
    EXPECT_EQ(cc::max_cores(), 8);
    EXPECT_EQ(cc::default_cores(), 7);
    EXPECT_EQ(cc::get_setting("theme", "light"), "light");
    // Without a fallback argument an unknown key gives null.
    EXPECT_EQ(cc::get_setting("theme"), nullptr);
    EXPECT_FALSE(fs::exists(file));
    // Reading must leave the folder empty: defaults are returned, not saved.
    EXPECT_EQ(entries(dir), 0u);
}

TEST_F(Settings, StoredCoresAreClampedToThisMachine) {
    struct Case {
        const char* stored;
        int cores;
    };
    // Numbers are truncated and then limited to 1 to 8, so 3.9 gives 3 and -0.5 gives 1. Strings
    // must hold a whole number, with blanks and a plus sign allowed: " 5 " gives 5 but "5.0" gives
    // the default 7. Values beyond the integer range end at the nearer limit instead of wrapping,
    // and booleans count as 1 and 0.
    const Case cases[] = {
        {"12", 8},     {"0", 1},      {"-3", 1},     {"3.9", 3},       {"\" 5 \"", 5},  {"\"5.0\"", 7},
        {"\"abc\"", 7}, {"null", 7},  {"[4]", 7},    {"{}", 7},        {"true", 1},     {"false", 1},
        {"-0.5", 1},   {"1e300", 8},  {"-1e300", 1}, {"\"99999999999999999999\"", 8}, {"18446744073709551615", 8},
        {"NaN", 7},    {"Infinity", 7}, {"\"+6\"", 6}, {"\"1e3\"", 7},
    };
    for (const auto& c : cases) {
        store_cores(c.stored);
        EXPECT_EQ(cc::get_core_count(), c.cores) << c.stored;
    }
    store_cores("12");
    cc::get_core_count();
    // Clamping affects the answer alone; the stored 12 stays, so the same file can yield 12 on a
    // larger machine.
    EXPECT_EQ(slurp(file), "{\"cores\": 12}");
}

TEST_F(Settings, SetCoreCountStoresTheClampedInteger) {
    EXPECT_EQ(cc::set_core_count(100), 8);
    EXPECT_EQ(slurp(file), "{\n  \"cores\": 8\n}");
    // Input that is not a number stores the default, overwriting the 8 saved before.
    EXPECT_EQ(cc::set_core_count("many"), 7);
    EXPECT_EQ(slurp(file), "{\n  \"cores\": 7\n}");
    EXPECT_EQ(cc::set_core_count(2.7), 2);
    EXPECT_EQ(cc::get_core_count(), 2);
    EXPECT_TRUE(cc::_read_all()["cores"].is_number_integer());
}

TEST_F(Settings, OneProcessorGivesOneEverywhere) {
    cc::detail::override_cpu_count(1);
    EXPECT_EQ(cc::cpu_count(), 1);
    EXPECT_EQ(cc::max_cores(), 1);
    // One less than the processor count would be 0 here, so the default has a floor of 1.
    EXPECT_EQ(cc::default_cores(), 1);
    EXPECT_EQ(cc::get_core_count(), 1);
    for (const char* stored : {"12", "0", "-3", "3.9", "\" 5 \"", "\"5.0\"", "\"abc\"", "null", "[1]", "true"}) {
        store_cores(stored);
        EXPECT_EQ(cc::get_core_count(), 1) << stored;
    }
    EXPECT_EQ(cc::set_core_count(100), 1);
    // A reported count of 0 is treated as one processor.
    cc::detail::override_cpu_count(0);
    EXPECT_EQ(cc::cpu_count(), 1);
}

TEST_F(Settings, RealMachineCountIsPositive) {
    // Without the override the number depends on the host, so just its lower bound and its
    // agreement with max_cores can be checked.
    cc::detail::override_cpu_count(std::nullopt);
    EXPECT_GE(cc::cpu_count(), 1);
    EXPECT_EQ(cc::max_cores(), cc::cpu_count());
}

TEST_F(Settings, LayoutOrderAndEscapesByteExact) {
    spit(file, R"({"cores": 3, "unknown": {"a": [1, 2.5], "e": {}}})");
    EXPECT_EQ(cc::set_setting("theme", "dark"), "dark");
    // The bytes are UTF-8 and are written as ASCII escapes. The emoji U+1F600 lies beyond 16 bits
    // and becomes the surrogate pair d83d de00; reading it back must restore the original bytes.
    EXPECT_EQ(cc::set_setting("note", "\xc3\x9cn\xc3\xaf \xf0\x9f\x98\x80"), "\xc3\x9cn\xc3\xaf \xf0\x9f\x98\x80");
    // Existing keys, including unknown ones, keep their order and new keys go to the end.
    // Indentation is two spaces, an empty object stays on one line, and no newline ends the file.
    const std::string expected =
        "{\n"
        "  \"cores\": 3,\n"
        "  \"unknown\": {\n"
        "    \"a\": [\n"
        "      1,\n"
        "      2.5\n"
        "    ],\n"
        "    \"e\": {}\n"
        "  },\n"
        "  \"theme\": \"dark\",\n"
        "  \"note\": \"\\u00dcn\\u00ef \\ud83d\\ude00\"\n"
        "}";
    EXPECT_EQ(slurp(file), expected);
    EXPECT_EQ(cc::get_setting("note"), "\xc3\x9cn\xc3\xaf \xf0\x9f\x98\x80");
    EXPECT_EQ(cc::get_setting("unknown"), Json::parse(R"({"a": [1, 2.5], "e": {}})"));

    // Setting known keys again keeps their places.
    cc::set_core_count(5);
    cc::set_setting("theme", "light");
    std::string again = expected;
    // The replaced lengths match the searched texts: "cores": 3 has 10 characters with its quotes,
    // and "dark" has 6.
    again.replace(again.find("\"cores\": 3"), 10, "\"cores\": 5");
    again.replace(again.find("\"dark\""), 6, "\"light\"");
    EXPECT_EQ(slurp(file), again);
}

TEST_F(Settings, StoredValuesComeBackUnchanged) {
    spit(file, R"({"n": null, "f": false, "z": 0, "e": "", "l": [1, "a"]})");
    // A stored null counts as not set and gives the fallback. False, zero and the empty string are
    // real values and must come back.
    EXPECT_EQ(cc::get_setting("n", "dflt"), "dflt");
    EXPECT_EQ(cc::get_setting("f", "dflt"), false);
    EXPECT_EQ(cc::get_setting("z", "dflt"), 0);
    EXPECT_EQ(cc::get_setting("e", "dflt"), "");
    EXPECT_EQ(cc::get_setting("l", "dflt"), Json::parse(R"([1, "a"])"));
}

TEST_F(Settings, UnusableFileReadsEmptyAndIsReplacedByOneKey) {
    // Json that is not an object, cut short, preceded by a byte order mark, holding invalid UTF-8
    // or followed by extra text is rejected as a whole. Even a readable cores entry is not
    // salvaged, so the next write leaves just the new key.
    const std::string bad[] = {"[1, 2]", "\"text\"", "42", "{\"cores\": 3", "", "\xef\xbb\xbf{\"cores\": 3}",
                               "{\"cores\": 3, \"t\": \"\xff\"}", "{\"cores\": 3} trailing"};
    for (const auto& bytes : bad) {
        spit(file, bytes);
        EXPECT_EQ(cc::_read_all(), Json::object()) << bytes;
        EXPECT_EQ(cc::get_core_count(), 7) << bytes;
        EXPECT_EQ(cc::get_setting("theme", "light"), "light");
        EXPECT_EQ(cc::set_setting("theme", "dark"), "dark");
        EXPECT_EQ(slurp(file), "{\n  \"theme\": \"dark\"\n}") << bytes;
    }
}

TEST_F(Settings, UnwritablePlacesFailQuietly) {
    spit(dir / "home_is_a_file", "x");
    fs::create_directories(dir / "settings_is_a_folder" / ".quorvel_settings.json");
    // Among the obstacles are a parent folder that does not exist, a parent that is a regular
    // file, and a settings path that is itself a folder.
    const fs::path places[] = {
        dir / "missing_home" / ".quorvel_settings.json",
        dir / "home_is_a_file" / ".quorvel_settings.json",
        dir / "settings_is_a_folder" / ".quorvel_settings.json",
        "",
    };
    for (const auto& p : places) {
        use(p);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Setters return the accepted value even if it could not be stored. The reads that follow
        // give the defaults, which shows that nothing was kept in memory either.
        EXPECT_EQ(cc::set_setting("theme", "dark"), "dark");
        EXPECT_EQ(cc::set_core_count(100), 8);
        EXPECT_EQ(cc::get_setting("theme", "light"), "light");
        EXPECT_EQ(cc::get_core_count(), 7);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    // A missing parent folder is not created, and the obstacles are left as they were.
    EXPECT_FALSE(fs::exists(dir / "missing_home"));
    EXPECT_EQ(slurp(dir / "home_is_a_file"), "x");
    EXPECT_EQ(entries(dir / "settings_is_a_folder"), 1u);
    EXPECT_EQ(entries(dir / "settings_is_a_folder" / ".quorvel_settings.json"), 0u);
}

TEST_F(Settings, FailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
    cc::set_setting("theme", "dark");
    const std::string before = slurp(file);
    // The file size limit applies to a process, so it is set in a child and the test runner keeps
    // its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes beyond 1 KiB fail with EFBIG part-way through the new file.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        const Json big(std::string(100000, 'x'));
        // The child reports through its exit code that the value was returned despite the failed
        // write. _exit skips exit handlers and buffered output inherited from the parent.
        const bool returned_value = cc::set_setting("note", big) == big;
        ::_exit(returned_value ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(slurp(file), before);
    // The settings file must be the sole entry, so the partly written new file has been removed.
    EXPECT_EQ(entries(dir), 1u);
    EXPECT_EQ(cc::get_setting("note", "none"), "none");
}

TEST_F(Settings, LinkTargetReplacedAndModeKept) {
    fs::create_directories(dir / "real");
    const fs::path target = dir / "real" / "settings.json";
    spit(target, "{\"cores\": 2}");
    ::chmod(target.c_str(), 0600);
    // The settings path is now a link. A write has to renew the target and keep both the link and
    // the target's mode 0600, so a settings file kept elsewhere stays connected.
    fs::create_symlink(target, file);
    cc::set_setting("theme", "dark");
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(slurp(target), "{\n  \"cores\": 2,\n  \"theme\": \"dark\"\n}");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir / "real"), 1u);
}

namespace {

struct CapturedLog : infra::LogSink {
    std::vector<std::string> lines;
    // Each write becomes one entry, so the number of entries is the number of log records. The
    // view is copied into a string because the caller's text may not outlive the call.
    void write(std::string_view line) override { lines.emplace_back(line); }
};

// Sets access and modification time to a whole second, so two different contents can carry
// identical times.
void set_mtime(const fs::path& p, std::time_t when) {
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

}  // namespace

TEST_F(Settings, FilesPastTheSizeLimitOrNotRegularAreRefusedWithTheDefaults) {
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* logged;
    };
    // The 24 bytes around the 100000 letters make the 100024 in the message. In the larger cases
    // the comma expression writes small settings first and then yields the path, so resize_file
    // extends a file that begins with valid Json.
    const Case cases[] = {
        // Valid settings, but far more than a few keys: refused for its size, not read.
        {"100 KB of settings",
         [&] { spit(file, "{\"cores\": 3, \"note\": \"" + std::string(100'000, 'x') + "\"}"); },
         "holds 100024 bytes, more than the 65536 a settings file may hold: the default settings are used"},
        {"100 MB", [&] { fs::resize_file((spit(file, "{\"cores\": 3}"), file), 100'000'000); },
         "holds 100000000 bytes, more than the 65536"},
        {"1 GB", [&] { fs::resize_file((spit(file, "{\"cores\": 3}"), file), 1'000'000'000); },
         "holds 1000000000 bytes, more than the 65536"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case's file has to go, since mkfifo fails if the name is taken.
        fs::remove(file);
        c.make();
        // The child works on its own copy of this sink after the fork, so the single line expected
        // later comes from the parent's reads alone.
        const auto sink = std::make_shared<CapturedLog>();
        infra::set_log_sinks({sink});
        reset_peak();  // the peak starts again from here
        const long before = peak_kib();
        // A child asks, so that a read that blocks (a FIFO without a writer) fails the test
        // instead of hanging it.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const bool defaults = cc::get_core_count() == 7 && cc::get_setting("cores", "none") == "none" &&
                                  cc::_read_all() == Json::object();
            ::_exit(defaults ? 0 : 1);
        }
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // With WNOHANG, waitpid gives 0 while the child still runs. When it has collected the
        // child, the repeated call below returns -1 rather than 0 and leaves status untouched, so
        // the branch there is taken just on a timeout.
        while (::waitpid(child, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the settings read blocked";
            // The parent's own reads would block in the same way, so they are skipped for this
            // case.
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the default settings were not used";
        // The same here, asked three times: one log line, and no more memory than a small file costs.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cc::get_core_count(), 7);
        // The limit is 16 MiB, far below the 100 MB and 1 GB files, so loading either of them
        // would exceed it.
        EXPECT_LT(peak_kib() - before, 16 * 1024) << "KiB above the start";
        infra::set_log_sinks({});
        // Three reads of the same refused file produce one message, not three.
        EXPECT_EQ(sink->lines.size(), 1u);
        if (!sink->lines.empty()) {
            EXPECT_NE(sink->lines[0].find("settings file " + file.string() + " " + c.logged), std::string::npos)
                << sink->lines[0];
        }
    }
    // A write replaces what was refused, and the file reads again.
    fs::remove(file);
    EXPECT_EQ(cc::set_core_count(3), 3);
    EXPECT_EQ(cc::get_core_count(), 3);
    // One that would pass the limit is not made: the settings stay as they were.
    const std::string before = slurp(file);
    // The text alone is as long as the whole file may be, so with the key and quotes around it the
    // limit is passed. The value is still returned, as with other failed writes.
    const Json note(std::string(cc::kMaxSettingsBytes, 'x'));
    EXPECT_EQ(cc::set_setting("note", note), note);
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(cc::get_core_count(), 3);
    EXPECT_EQ(cc::get_setting("note", "none"), "none");
}

TEST_F(Settings, TheFileIsReadAgainOnlyWhenItChanged) {
    const std::time_t an_hour_ago = std::time(nullptr) - 3600;
    store_cores("3");
    set_mtime(file, an_hour_ago);
    // A file changed moments ago is read at every call, in case it changes again within the
    // same tick of the file system's clock: this one has to age first.
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    // The test compares differences in this counter, because earlier reads have already raised it.
    // Six calls for two different keys may cost one read.
    const auto reads = cc::detail::settings_reads();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cc::get_core_count(), 3);
    EXPECT_EQ(cc::get_setting("theme", "light"), "light");
    EXPECT_EQ(cc::detail::settings_reads(), reads + 1);

    // Changed in place, to the same size and even the same time: read again.
    store_cores("4");
    // The file now has the same size and modification time as before. What still differs is its
    // change time, which the system updates itself and utimensat cannot set back.
    set_mtime(file, an_hour_ago);
    EXPECT_EQ(cc::get_core_count(), 4);
    EXPECT_EQ(cc::detail::settings_reads(), reads + 2);

    // Changed twice within the file system's clock tick, to the same size: the second change shows.
    store_cores("5");
    // This read comes right after the write, so the contents must not be taken as settled: "5" and
    // "6" give files of equal size.
    EXPECT_EQ(cc::get_core_count(), 5);
    store_cores("6");
    EXPECT_EQ(cc::get_core_count(), 6);

    // This program's own write shows at once, as another program's replacement does.
    cc::set_setting("theme", "dark");
    EXPECT_EQ(cc::get_setting("theme"), "dark");
    spit(dir / "other.json", "{\"cores\": 2}");
    // Renaming puts a different file under the same name, instead of changing the old one in
    // place.
    fs::rename(dir / "other.json", file);
    EXPECT_EQ(cc::get_core_count(), 2);
}

TEST(SettingsPath, FromHomeElsePasswordDatabase) {
    const char* saved = std::getenv("HOME");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string saved_home = saved ? saved : "";
    ::setenv("HOME", "/some/home", 1);
    EXPECT_EQ(cc::detail::find_settings_path(), "/some/home/.quorvel_settings.json");
    ::setenv("HOME", "/", 1);
    // A home of "/" must not lead to a double slash.
    EXPECT_EQ(cc::detail::find_settings_path(), "/.quorvel_settings.json");
    ::unsetenv("HOME");
    const struct passwd* pw = ::getpwuid(::getuid());
    // The fallback can be checked just where the password database gives this user a home folder.
    if (pw && pw->pw_dir && *pw->pw_dir) {
        std::string home = pw->pw_dir;
        if (home.back() != '/') home += '/';
        EXPECT_EQ(cc::detail::find_settings_path(), home + ".quorvel_settings.json");
    }
    if (saved) ::setenv("HOME", saved_home.c_str(), 1);
}
