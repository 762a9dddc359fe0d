#pragma once
// Seeds of about the largest input the targets take (kMaxInput), made when a fuzz run starts
// rather than kept in the repository: scripts/fuzz runs each target once with
// QVL_FUZZ_WRITE_SEEDS naming a folder, and the target's LLVMFuzzerInitialize writes its
// seeds there and ends the process before any fuzzing.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace fuzz_seeds {

// Inputs above this are skipped by every target: faults that need size show well below it.
inline constexpr std::size_t kMaxInput = 1u << 20;

using Seeds = std::vector<std::pair<std::string, std::string>>;  // file name, bytes

// `make` returns the seeds; each must fit kMaxInput, else the run stops with a message.
template <class Make>
void write_if_asked(Make make) {
    const char* dir = std::getenv("QVL_FUZZ_WRITE_SEEDS");
    if (!dir || !*dir) return;
    std::filesystem::create_directories(dir);
    for (const auto& [name, bytes] : make()) {
        if (bytes.size() > kMaxInput) {
            std::fprintf(stderr, "seed %s has %zu bytes, more than the %zu a target takes\n", name.c_str(),
                         bytes.size(), kMaxInput);
            std::exit(1);
        }
        std::ofstream(std::filesystem::path(dir) / name, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::exit(0);
}

// The largest n in [1, top] for which make(n) fits kMaxInput (make grows with n), made.
template <class Make>
std::string largest(int top, Make make) {
    int lo = 1, hi = top;
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        if (make(mid).size() <= kMaxInput) lo = mid;
        else hi = mid - 1;
    }
    return make(lo);
}

}  // namespace fuzz_seeds
