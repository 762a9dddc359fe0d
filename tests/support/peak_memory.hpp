#pragma once
// This process's memory as /proc/self/status tells it, for tests that bound what an input
// may cost: reset_peak() starts the peak (VmHWM) again from the resident size of now.
#include <fstream>
#include <string>

namespace test_support {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), 0 when it is not there.
inline long status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field) return in >> value, value;
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

inline long peak_kib() { return status_kib("VmHWM:"); }
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace test_support
