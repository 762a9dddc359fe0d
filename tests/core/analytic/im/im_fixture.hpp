#pragma once
// What the analytical induction-motor parameter tests share: a resource folder of their
// own with both caches emptied around each test, and the worked design's entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../mec_fixture.hpp"
#include "core/analytic/im/inputs.hpp"
#include "core/analytic/im/permeability.hpp"

namespace im_param_test {

using mec_test::stdout_lines;

class Library : public mec_test::LibraryFolder {
public:
    Library() { reset(); }
    ~Library() { reset(); }
    static void reset() {
        analytic::mec_im::reset_library_cache();
        analytic::mec_im::reset_bh_cache();
    }
};

// Fixture resources are written before first use, so one test file's library never
// serves another.
class MecImLib : public testing::Test {
protected:
    Library lib_;
};

// `fn`'s result with its console output swallowed.
using mec_test::quiet;

// The worked design of the dimension stage: 36/28 slots, 4 poles, 90 mm bore, 0.5 mm gap.
inline Json worked_entries() {
    return Json{{"NumSlots", "36"},   {"StatorOD", "150"}, {"StatorID", "90"},   {"Hs0", "0.5"},
                {"Hs1", "1"},         {"Hs2", "12"},       {"Bs0", "2.5"},       {"Bs1", "5"},
                {"Bs2", "7"},         {"NumSlots_r", "28"}, {"RotorOD", "89"},   {"RotorID", "30"},
                {"Hs01_r", "0"},      {"Hs0_r", "0.5"},    {"Hs1_r", "1"},       {"Hs2_r", "15"},
                {"Bs0_r", "1.5"},     {"Bs1_r", "5"},      {"Bs2_r", "3"},       {"EndRingHeight", "10"},
                {"EndRingThickness", "8"}, {"Corelength", "100"}, {"NumPoles", "4"}};
}

// `n` rows of `phase`, `turns` each, from slot `in` to slot `out`.
inline Json coils(int n, const std::string& phase, int turns, int in = 1, int out = 9) {
    Json t = Json::array();
    for (int k = 0; k < n; ++k)
        t.push_back(Json{{"Phase", phase}, {"Turns", std::to_string(turns)}, {"in slot", std::to_string(in)},
                         {"Out slot", std::to_string(out)}});
    return t;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

}  // namespace im_param_test
