// Steel coefficients from the material library, and the M-19 fallback.
#include <gtest/gtest.h>

#include "core/pmsm/losses/steel_coeffs.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::LibraryFolder;
using losstest::printed_lines;

// Each record bends one rule of the lookup: padding round the name, kc given as text, a density of
// 0 and no lam_fill_factor (both come back as the M-19 values 7650 and 0.97), a first Dup without
// kh, and a kh that is no number.
Json steel_library() {
    return Json{{"steel",
                 {{{"name", "  M-19 Steel "}, {"kh", 0.02}, {"kc", "0.000183"}, {"n", 1.9}, {"density", 0}},
                  {{"name", "Dup"}, {"kc", 0.1}, {"n", 2.0}},
                  {{"name", "Dup"}, {"kh", 0.03}, {"kc", 0.0002}, {"n", 1.8}, {"density", 7700}, {"lam_fill_factor", 0.95}},
                  {{"name", "Bad"}, {"kh", "abc"}, {"kc", 0.1}, {"n", 2}}}}};
}

// Written as floats throughout, since the lookup test compares the dumped text, where 7650 and
// 7650.0 differ.
const Json kM19 = {{"kh", 0.0275}, {"kc", 0.000183}, {"n", 1.83}, {"density", 7650.0}, {"lam_fill_factor", 0.97}};

TEST(SteelCoeffs, LibraryLookupAndFallback) {
    DebugSwitch debug;
    LibraryFolder lib(steel_library());
    struct Case {
        Json name;
        Json record;
        std::vector<std::string> lines;
    };
    // Padding is ignored on either side of the match but letter case is not, so "M-19 STEEL" falls
    // back; the printed lines keep the name as the motor data spells it. Dup gives its second
    // record, the one with kh. Bad is found and its raw values are printed before the conversion
    // fails, hence three lines.
    const Case cases[] = {
        {"M-19 Steel",
         {{"kh", 0.02}, {"kc", 0.000183}, {"n", 1.9}, {"density", 7650.0}, {"lam_fill_factor", 0.97}},
         {"[CoreLoss Stator] Coefficients for 'M-19 Steel': kh=0.02, kc=0.000183, n=1.9"}},
        {"M-19 STEEL", kM19, {"[CoreLoss Stator] Using M-19 fallback coefficients for 'M-19 STEEL'."}},
        {" Dup",
         {{"kh", 0.03}, {"kc", 0.0002}, {"n", 1.8}, {"density", 7700.0}, {"lam_fill_factor", 0.95}},
         {"[CoreLoss Stator] Coefficients for ' Dup': kh=0.03, kc=0.0002, n=1.8"}},
        {"Bad",
         kM19,
         {"[CoreLoss Stator] Coefficients for 'Bad': kh=abc, kc=0.1, n=2",
          "[CoreLoss Stator] Could not read material_lib.json: could not convert text to a number: 'abc'",
          "[CoreLoss Stator] Using M-19 fallback coefficients for 'Bad'."}},
        {nullptr, kM19, {"[CoreLoss Stator] Using M-19 fallback coefficients for ''."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.dump());
        Json data = Json::object();
        // A null name leaves the key out altogether, and the lookup then reports the steel as ''.
        if (!c.name.is_null()) data["StatorSteel"] = c.name;
        Json rec;
        EXPECT_EQ(printed_lines([&] { rec = pmsm::_get_steel_coreloss_coeffs(data, "StatorSteel", "Stator"); }), c.lines);
        // Compared as text because Json equality takes 7700 and 7700.0 as the same number.
        EXPECT_EQ(rec.dump(), c.record.dump());
        for (const auto& [k, v] : rec.items()) EXPECT_TRUE(v.is_number_float()) << k;
    }
}

TEST(SteelCoeffs, MissingLibraryPrintsTheSearchedPathThenFallsBack) {
    DebugSwitch debug;
    LibraryFolder lib(nullptr);
    Json rec;
    const auto lines = printed_lines(
        [&] { rec = pmsm::_get_steel_coreloss_coeffs(Json{{"RotorSteel", "M-19 Steel"}}, "RotorSteel", "Rotor"); });
    // The third line is counted but its text is left open.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[CoreLoss Rotor] Could not read material_lib.json: material_lib.json not found. Searched near:");
    EXPECT_EQ(lines[1], "  " + lib.lib_path());
    EXPECT_EQ(lines[3], "[CoreLoss Rotor] Using M-19 fallback coefficients for 'M-19 Steel'.");
    EXPECT_EQ(rec, kM19);
}

// With the debug switch off only the problem line of a failed read reaches the console.
TEST(SteelCoeffs, DiagnosticLinesAreFilteredWithDebugOff) {
    DebugSwitch debug(false);
    LibraryFolder lib(steel_library());
    EXPECT_TRUE(printed_lines([] { pmsm::_get_stator_coreloss_coeffs(Json{{"StatorSteel", "Dup"}}); }).empty());
    // With the switch on this same steel prints three lines; the coefficients line and the
    // fallback line are the two that go.
    const auto lines = printed_lines([] { pmsm::_get_stator_coreloss_coeffs(Json{{"StatorSteel", "Bad"}}); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Could not read"), std::string::npos);
}

}  // namespace
