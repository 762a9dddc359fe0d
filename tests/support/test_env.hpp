// CTest hands a test one environment entry only (gtest_discover_tests splits a list of them),
// so the runs put theirs in QVL_TEST_ENV as NAME=value pairs joined by '|', set here before
// anything reads them (the locale, gtest's TempDir, Qt's platform).
#pragma once

#include <cstdlib>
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
