#pragma once
// std::cout muted while the builders and placements print their lines. No test framework
// here: the benchmarks draw the tests' motors too.
#include <iostream>
#include <sstream>

namespace test_support {

class MutedCout {
public:
    MutedCout() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
    ~MutedCout() { std::cout.rdbuf(old_); }
    MutedCout(const MutedCout&) = delete;
    MutedCout& operator=(const MutedCout&) = delete;

private:
    std::ostringstream sink_;
    std::streambuf* old_;
};

}  // namespace test_support
