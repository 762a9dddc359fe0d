// Readers of the project data, the guarded library load, the magnet and steel property
// sets and the phase resistance at temperature.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/resistance.hpp"
#include "mec_fixture.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
using mec_test::stdout_lines;

namespace {

// First of the three lines the loader prints when no library file is found. The other two are left
// unpinned here.
const std::string kNotFound = "[MEC] Could not load material library: material_lib.json not found. Searched near:";

// The defaults, -3.0 and 9, are values that no input in the object parses to, so a result equal to
// one can only be the fallback.
TEST(MecReaders, NumbersAndWholeNumbersWithDefaults) {
    const Json d{{"a", "12.5"}, {"b", " 7 "}, {"c", "1e3"}, {"t", true}, {"nan", "nan"}, {"empty", ""},
                 {"null", nullptr}, {"abc", "abc"}, {"comma", "1,5"}, {"list", Json::array({1})},
                 {"i1", "4.0"}, {"i2", "4.7"}, {"i3", "-2.5"}, {"inf", "inf"}, {"big", "1e19"}, {"x", "x"},
                 {"huge", "1e999"}, {"tiny", "1e-400"}, {"int", 7}};
    // Text that is only partly a number falls back whole: "1,5" gives -3.0, not 1. Underflow is no
    // failure, so 1e-400 reads as 0.0 and does not take the default.
    const std::vector<std::pair<const char*, double>> reals = {
        {"a", 12.5}, {"b", 7.0}, {"c", 1000.0}, {"t", 1.0}, {"empty", -3.0}, {"null", -3.0}, {"abc", -3.0},
        {"comma", -3.0}, {"list", -3.0}, {"absent", -3.0}, {"tiny", 0.0}, {"int", 7.0}};
    for (const auto& [key, want] : reals) EXPECT_EQ(_fget(d, key, -3.0), want) << key;
    // NaN never equals itself, so it cannot sit in the table above. _fget hands it through and
    // does not swap in the default.
    EXPECT_TRUE(std::isnan(_fget(d, "nan", -3.0)));
    EXPECT_TRUE(std::isinf(_fget(d, "huge", -3.0)));

    // Fractions are cut toward zero: 4.7 gives 4, and -2.5 gives -2 where rounding down would give
    // -3. Unlike _fget, _iget turns "nan" into the default.
    const std::vector<std::pair<const char*, std::int64_t>> wholes = {
        {"i1", 4}, {"i2", 4}, {"i3", -2}, {"nan", 9}, {"x", 9}, {"empty", 9}, {"c", 1000}, {"t", 1}, {"int", 7}};
    for (const auto& [key, want] : wholes) EXPECT_EQ(_iget(d, key, 9), want) << key;
    // Values that parse but do not fit 64 bits raise an error and never become the default; 1e19
    // is above the limit of about 9.22e18.
    for (const char* key : {"inf", "big", "huge"}) EXPECT_THROW(_iget(d, key, 9), std::overflow_error) << key;

    // Whole division with a floor of one: 5/2 gives 2, while 1/2 and 0/2 would give 0 and are
    // lifted to 1, so the result can be used as a divisor.
    EXPECT_EQ(pole_pairs(5), 2);
    EXPECT_EQ(pole_pairs(1), 1);
    EXPECT_EQ(pole_pairs(0), 1);
}

TEST(MecMaterials, MagnetLookups) {
    LibraryFolder folder;
    // No library: the loader's line, then the lookup's own; the fallback set.
    auto lines = stdout_lines([] {
        // With no "Magnet" key the name looked up is N30, as the printed line shows, yet the
        // values returned are the N35 set.
        const MagnetProps m = _get_magnet_props(Json::object());
        EXPECT_EQ(m.Br, 1.2);
        EXPECT_EQ(m.Hc, 900000.0);
        EXPECT_EQ(m.mu_r, 1.05);
        EXPECT_EQ(m.conductivity, 625000.0);
        EXPECT_EQ(m.density, 7500.0);
    });
    // ASSERT rather than EXPECT, because indexing lines[3] in a shorter list would be out of
    // range. The four lines are three from the loader and one from the lookup.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], kNotFound);
    EXPECT_EQ(lines[3], "[MEC] Magnet 'N30' not found \u2013 using N35 defaults.");

    folder.library(mec_test::lib(Json::array({Json{{"name", "Bare"}},
                                              Json{{"name", " Blank "}, {"density", nullptr}, {"conductivity", 0.667},
                                                   {"Br", ""}},
                                              Json{{"name", "Blank"}, {"Br", 9.0}},
                                              Json{{"name", "Zero"}, {"mu_r", 0}},
                                              Json{{"name", "Bad"}, {"density", "abc"}}})));
    // Snapshot of the library file, compared at the end to show that neither good nor failing
    // lookups write to it.
    const std::string before = folder.file_text();
    lines = stdout_lines([] {
        // A record that is found but lacks fields does not get the not-found set: Br is 1.0 and Hc
        // 750000 here, against 1.2 and 900000 when the name is missing altogether.
        const MagnetProps bare = _get_magnet_props(Json{{"Magnet", "Bare"}});
        EXPECT_EQ(bare.Br, 1.0);
        EXPECT_EQ(bare.Hc, 750000.0);
        EXPECT_EQ(bare.mu_r, 1.05);
        EXPECT_EQ(bare.conductivity, 625000.0);
        EXPECT_EQ(bare.density, 7500.0);
        // Blank fields take their defaults; the record's MS/m becomes S/m; the first record wins.
        const MagnetProps blank = _get_magnet_props(Json{{"Magnet", "Blank"}});
        EXPECT_EQ(blank.density, 7500.0);
        EXPECT_DOUBLE_EQ(blank.conductivity, 667000.0);
        // The later "Blank" record holds Br 9.0. Getting 1.0 shows that gaps in the first match
        // are not filled from a second one.
        EXPECT_EQ(blank.Br, 1.0);
        // Zero counts as a given value, so mu_r stays 0.0 and does not become 1.05.
        EXPECT_EQ(_get_magnet_props(Json{{"Magnet", "Zero"}}).mu_r, 0.0);
        // Names match case-sensitively: "bare" misses "Bare" and gets the fallback Br of 1.2, not
        // that record's 1.0.
        EXPECT_EQ(_get_magnet_props(Json{{"Magnet", "bare"}}).Br, 1.2);
    });
    // Comparing the whole output also proves that a successful load and the lookups that found
    // their record print nothing.
    EXPECT_EQ(lines, (std::vector<std::string>{"[MEC] Magnet 'bare' not found \u2013 using N35 defaults."}));
    try {
        _get_magnet_props(Json{{"Magnet", "Bad"}});
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "material 'Bad': field 'density' holds 'abc', which is no number");
    }
    EXPECT_EQ(folder.file_text(), before);
}

TEST(MecMaterials, SteelLookups) {
    LibraryFolder folder;
    // Second record under the same name. The first has no kc, so the lookup has to pass over it
    // and reach this one.
    const Json full{{"name", "Steel X"}, {"kh", 0.02}, {"kc", 0.0001}, {"n", 2.0}, {"density", 7800.0},
                    {"lam_fill_factor", 0.95}};
    folder.library(mec_test::lib(Json::array(), Json::array({Json{{"name", "Steel X"}, {"kh", 0.5}, {"n", 1.5}},
                                                             full,
                                                             Json{{"name", "Lone"}, {"kh", nullptr}, {"kc", 1}, {"n", 2}},
                                                             Json{{"name", "Bad"}, {"kh", 1}, {"kc", 1}, {"n", 2},
                                                                  {"density", "abc"}},
                                                             Json{{"name", "Blank"}, {"kh", 1}, {"kc", 1}, {"n", 2},
                                                                  {"lam_fill_factor", nullptr}}})));
    const auto lines = stdout_lines([] {
        // The padded name is trimmed before matching. kh 0.02 comes from the complete record; 0.5
        // would mean the incomplete first one had been taken.
        const SteelProps s = _get_steel_props(Json{{"StatorSteel", " Steel X "}}, "StatorSteel", "Stator");
        EXPECT_EQ(s.kh, 0.02);
        EXPECT_EQ(s.kc, 0.0001);
        EXPECT_EQ(s.n, 2.0);
        EXPECT_EQ(s.density, 7800.0);
        EXPECT_EQ(s.lam_fill_factor, 0.95);
        EXPECT_EQ(_get_steel_props(Json{{"StatorSteel", "Blank"}}, "StatorSteel", "Stator").lam_fill_factor, 0.97);
        const SteelProps lower = _get_steel_props(Json{{"StatorSteel", "steel x"}}, "StatorSteel", "Stator");
        EXPECT_EQ(lower.kh, 0.0275);
        // A null kh disqualifies the whole record: its kc of 1 is dropped too, and the full M-19
        // set comes back with kc 0.000183. A steel needs kh, kc and n, whereas a magnet needs only
        // its name.
        const SteelProps lone = _get_steel_props(Json{{"RotorSteel", "Lone"}}, "RotorSteel", "Rotor");
        EXPECT_EQ(lone.kc, 0.000183);
        EXPECT_EQ(lone.density, 7650.0);
        // The result is dropped; this call is here for the third line of the expected output.
        _get_steel_props(Json::object(), "RotorSteel", "Rotor");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"[MEC] Steel 'steel x' (Stator) not found \u2013 using M-19 defaults.",
                                               "[MEC] Steel 'Lone' (Rotor) not found \u2013 using M-19 defaults.",
                                               "[MEC] Steel '' (Rotor) not found \u2013 using M-19 defaults."}));
    // This record has kh, kc and n, so it is accepted, and the text in density then raises an
    // error instead of taking the default.
    EXPECT_THROW(_get_steel_props(Json{{"StatorSteel", "Bad"}}, "StatorSteel", "Stator"), std::invalid_argument);
}

TEST(MecMaterials, UnreadableLibraryCostsEachLookupALine) {
    LibraryFolder folder;
    // The file exists but its JSON is cut short, so the loader fails in parsing and not in
    // searching.
    folder.text("{\"steel\": [");
    const auto lines = stdout_lines([] {
        EXPECT_EQ(_get_magnet_props(Json{{"Magnet", "N42"}}).Br, 1.2);
        EXPECT_EQ(_get_steel_props(Json{{"StatorSteel", "M-19 Steel"}}, "StatorSteel", "Stator").n, 1.83);
    });
    // Two lookups with two lines each: a failed load is not remembered, so the second lookup tries
    // again and reports again. A parse failure takes one loader line, a missing file three.
    ASSERT_EQ(lines.size(), 4u);
    // rfind with position 0 tests for a prefix, which leaves the parser's own wording after the
    // colon free to change.
    EXPECT_EQ(lines[0].rfind("[MEC] Could not load material library: material_lib.json is not valid JSON: ", 0), 0u);
    EXPECT_EQ(lines[1], "[MEC] Magnet 'N42' not found \u2013 using N35 defaults.");
    EXPECT_EQ(lines[2].rfind("[MEC] Could not load material library: material_lib.json is not valid JSON: ", 0), 0u);
    EXPECT_EQ(lines[3], "[MEC] Steel 'M-19 Steel' (Stator) not found \u2013 using M-19 defaults.");
}

TEST(MecResistance, MeanOfThePhaseTexts) {
    // Pieces are split at commas and need exactly one colon. In "A: 0.2: 0.3, B: 0.4" the first
    // piece is dropped, leaving 0.4; using its 0.3 would give 0.35. With no usable piece the
    // answer is 0.1, and a plain JSON number such as 0.5 gets that too, since only text is read.
    const std::vector<std::pair<Json, double>> cases = {
        {"Phase A: 0.2, Phase B: 0.4", 0.3}, {"Main: 3.45, Aux: 11.2", 7.325}, {"0.5", 0.1},
        {"N/A", 0.1},                        {"Phase A: 0.2, spare", 0.2},    {"A: 0.2: 0.3, B: 0.4", 0.4},
        {"Phase A: 0.2 ohm", 0.1},           {"", 0.1},                       {0.5, 0.1},
        // A decimal comma splits the pair: "Phase A: 0" and a piece without a colon.
        {"Phase A: 0,0339", 0.0}};
    for (const auto& [text, want] : cases)
        EXPECT_DOUBLE_EQ(_get_resistance(Json{{"phase_resistance", text}}), want) << text.dump();
    EXPECT_EQ(_get_resistance(Json::object()), 0.1);
}

TEST(MecResistance, CorrectedToTheMotorTemperature) {
    LibraryFolder folder;
    const Json hot{{"phase_resistance", "A: 0.1"}, {"Motor_Temperature", "120"}};
    // Works on a copy, so each call starts from the same 0.1 ohm at 120 degrees and differs only
    // in the winding name.
    auto with = [&](const char* winding) {
        Json d = hot;
        d["Winding"] = winding;
        return d;
    };
    // quiet passes on what its callable returns, so a block that has nothing to return ends with a
    // dummy 0.
    mec_test::quiet([&] {
        // No library: the table by name.
        EXPECT_NEAR(_get_resistance_at_temp(hot), 0.1393, 1e-12);
        EXPECT_NEAR(_get_resistance_at_temp(with("Aluminum 1350")), 0.1 * (1 + 0.00403 * 100), 1e-12);
        // The name mentions both metals and copper wins: 0.1 * (1 + 0.00393 * 100) = 0.1393.
        EXPECT_NEAR(_get_resistance_at_temp(with("Copper-clad aluminum")), 0.1393, 1e-12);
        // An unknown metal gets no correction at all, hence the exact comparison.
        EXPECT_EQ(_get_resistance_at_temp(with("Brass")), 0.1);
        return 0;
    });
    folder.library(mec_test::lib(Json::array(), Json::array(),
                                 Json::array({Json{{"name", "Copper"}, {"temp_coeff_resistance", nullptr}},
                                              Json{{"name", "Copper"}, {"temp_coeff_resistance", 0.004},
                                                   {"temp_coeff_ref_temp", 25}},
                                              Json{{"name", "copper"}, {"temp_coeff_resistance", 0.1}},
                                              Json{{"name", "Odd"}, {"temp_coeff_resistance", 0.1},
                                                   {"temp_coeff_ref_temp", nullptr}},
                                              Json{{"name", "Bad"}, {"temp_coeff_resistance", "x"}}})));
    // The null coefficient makes the lookup skip the first "Copper", and the lower-case record
    // does not match. The second gives 120 - 25 = 95 degrees of rise, so 0.138.
    EXPECT_NEAR(_get_resistance_at_temp(with("Copper")), 0.1 * (1 + 0.004 * 95), 1e-12);
    // A null reference temperature falls back to 20, which makes the rise 100 degrees and the
    // result 1.1.
    EXPECT_NEAR(_get_resistance_at_temp(with("Odd")), 0.1 * (1 + 0.1 * 100), 1e-12);
    EXPECT_THROW(_get_resistance_at_temp(with("Bad")), std::invalid_argument);
}

}  // namespace
