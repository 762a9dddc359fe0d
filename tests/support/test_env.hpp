// CTest hands a test one environment entry only (gtest_discover_tests splits a list of them),
// so the runs put theirs in QVL_TEST_ENV as NAME=value pairs joined by '|', set here before
// anything reads them (the locale, gtest's TempDir, Qt's platform).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void qvl_apply_test_env() {
    const char* all = std::getenv("QVL_TEST_ENV");
    if (!all) return;
    std::string s(all);
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('|', start);
        if (end == std::string::npos) end = s.size();
        std::string pair = s.substr(start, end - start);
        if (auto eq = pair.find('='); eq != std::string::npos && eq > 0)
            setenv(pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str(), 1);
        start = end + 1;
    }
    // Applied once: child processes (pool workers) inherit the result, and may be given
    // other values by their test.
    unsetenv("QVL_TEST_ENV");
}

// A folder of this test process's own under $TMPDIR, made its TMPDIR (and gtest's
// TEST_TMPDIR, and so every child's) while it lives and removed with all it holds when it
// goes: whatever a test forgets, the suite's temporary folder keeps nothing of it.
class QvlPrivateTmpdir {
public:
    QvlPrivateTmpdir() {
        const char* base = std::getenv("TMPDIR");
        const std::string root = base && *base ? base : "/tmp";
        std::error_code ec;
        std::filesystem::create_directories(root, ec);
        std::string templ = root + "/qvl_test_" + std::to_string(::getpid()) + "_XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) return;  // the tests then run in TMPDIR itself
        path_ = templ;
        ::setenv("TMPDIR", path_.c_str(), 1);
        ::setenv("TEST_TMPDIR", (path_ + "/").c_str(), 1);
    }
    ~QvlPrivateTmpdir() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ec;
        // A test may have left folders without write or search rights.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            std::error_code e;
            if (it->is_directory(e) && !it->is_symlink(e))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, e);
        }
        fs::remove_all(path_, ec);
    }
    QvlPrivateTmpdir(const QvlPrivateTmpdir&) = delete;
    QvlPrivateTmpdir& operator=(const QvlPrivateTmpdir&) = delete;

private:
    std::string path_;
};
