/*
 * Checks the path from winding fields to electrical figures. wire_groups reads a size field and a
 * count field, applies defaults and fallbacks, and pairs the entries by position; the copper area
 * sums over those pairs, and current density divides the current by parallel paths and area.
 * Refused wire fields therefore throw through the later figures too. Electric loading works from
 * the winding table and the bore instead, and returns an empty optional where those give no usable
 * figure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"

namespace {

constexpr double kPi = std::numbers::pi;

// Runs wire_groups with a default size of 1.0 and returns the text of its std::invalid_argument.
// Input that is accepted gives "<no error>", so a comparison with an expected message fails
// readably; any other exception type escapes and fails the test.
std::string wire_error(const Json& d, std::string_view size_key = "wire_size", std::string_view count_key = "num_wires",
                       std::optional<std::string_view> fb_size = std::nullopt,
                       std::optional<std::string_view> fb_count = std::nullopt) {
    try {
        num::wire_groups(d, size_key, count_key, 1.0, fb_size, fb_count);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no error>";
}

// Flattens the groups into plain pairs, in order, so that a whole result can be compared with one
// expected value.
std::vector<std::pair<double, std::int64_t>> pairs(const std::vector<num::WireGroup>& g) {
    std::vector<std::pair<double, std::int64_t>> out;
    for (const auto& w : g) out.emplace_back(w.diameter_mm, w.strand_count);
    return out;
}

using P = std::vector<std::pair<double, std::int64_t>>;

}  // namespace

TEST(WireMessages, UnreadableSizeQuotesTheWholeField) {
    EXPECT_EQ(wire_error({{"wire_size", "0.5, x"}, {"num_wires", "1, 1"}}),
              "Wire size field contains a non-numeric value: '0.5, x'. Enter one number, or several separated by "
              "commas (e.g. 0.5, 0.8).");
    // A list field is quoted in its list form, with each string item in single quotes.
    EXPECT_EQ(wire_error({{"wire_size", Json::array({"0.5", "x"})}}),
              "Wire size field contains a non-numeric value: ['0.5', 'x']. Enter one number, or several separated by "
              "commas (e.g. 0.5, 0.8).");
}

TEST(WireMessages, UnreadableCount) {
    EXPECT_EQ(wire_error({{"wire_size", "0.5, 0.8"}, {"num_wires", "2, 2.5x"}}),
              "Number-of-wires field contains a non-integer value: '2, 2.5x'. Enter one whole number, or several "
              "separated by commas (e.g. 2, 1, 3).");
    // A count that reads as a real but not as a whole number.
    EXPECT_NE(wire_error({{"num_wires", "inf"}}).find("non-integer value: 'inf'"), std::string::npos);
}

TEST(WireMessages, MismatchedLengths) {
    EXPECT_EQ(wire_error({{"wire_size", "0.5, 0.8"}, {"num_wires", "2, 1, 3"}}),
              "Wire size and number-of-wires must have the same number of comma-separated entries.\n\n"
              "  Wire sizes:      2  ->  [0.5, 0.8]\n"
              "  Number of wires: 3  ->  [2, 1, 3]\n\n"
              "For example, 3 wire sizes need 3 strand counts: '0.5, 0.8, 0.2' with '2, 1, 3'.");
    // An empty size field becomes the single default 1.0 before the lengths are compared, so two
    // counts no longer match it.
    const std::string empty_sizes = wire_error({{"wire_size", ""}, {"num_wires", "2, 3"}});
    EXPECT_NE(empty_sizes.find("  Wire sizes:      1  ->  [1.0]\n  Number of wires: 2  ->  [2, 3]\n"),
              std::string::npos)
        << empty_sizes;
    // A decimal comma ends up here as a length mismatch: "0,5" is two sizes, 0.0 and 5.0, against
    // one count. The printed lists let the user see that.
    const std::string comma = wire_error({{"wire_size", "0,5"}, {"num_wires", "4"}});
    EXPECT_NE(comma.find("  Wire sizes:      2  ->  [0.0, 5.0]\n  Number of wires: 1  ->  [4]\n"), std::string::npos)
        << comma;
}

TEST(WireGroups, PairsDefaultsAndStrandCounts) {
    EXPECT_EQ(pairs(num::wire_groups(Json::object())), (P{{1.0, 1}}));
    // A field holding nothing but commas and blanks counts as empty, so the count falls back to 1
    // and the size to the given 0.63.
    EXPECT_EQ(pairs(num::wire_groups({{"wire_size", ""}, {"num_wires", ", ,"}}, "wire_size", "num_wires", 0.63)),
              (P{{0.63, 1}}));
    // Missing counts mean one strand for each size, however many sizes there are; the default is
    // not a single entry that could mismatch.
    EXPECT_EQ(pairs(num::wire_groups({{"wire_size", "0.5, 0.8"}})), (P{{0.5, 1}, {0.8, 1}}));
    EXPECT_EQ(pairs(num::wire_groups({{"wire_size", "0.5, 0.8"}, {"num_wires", "2.0, 2.9"}})), (P{{0.5, 2}, {0.8, 2}}));
    EXPECT_EQ(pairs(num::wire_groups({{"wire_size", 0.71}, {"num_wires", 3}})), (P{{0.71, 3}}));
    // A count beyond the 64-bit range is clamped to its maximum, not wrapped to a negative number
    // that would be refused.
    EXPECT_EQ(num::wire_groups({{"num_wires", "1e30"}})[0].strand_count, std::numeric_limits<std::int64_t>::max());
}

TEST(WireGroups, SizesAndCountsMustBePositive) {
    // The offending value is shown after conversion, so "0" as a size reads 0.0 and "0.5" as a
    // count reads 0. In a field with several entries, the message names the bad one.
    const struct {
        Json data;
        const char* message;
    } cases[] = {
        {{{"wire_size", "-0.8"}}, "Each wire size must be a diameter greater than 0 mm; -0.8 is not."},
        {{{"wire_size", "0.5, 0"}, {"num_wires", "1, 1"}}, "Each wire size must be a diameter greater than 0 mm; 0.0 is not."},
        {{{"wire_size", "nan"}}, "Each wire size must be a diameter greater than 0 mm; nan is not."},
        {{{"wire_size", "inf"}}, "Each wire size must be a diameter greater than 0 mm; inf is not."},
        {{{"wire_size", "0.8"}, {"num_wires", "0"}}, "Each number of wires must be a whole number of at least 1; 0 is not."},
        {{{"wire_size", "0.5, 0.8"}, {"num_wires", "2, -2"}},
         "Each number of wires must be a whole number of at least 1; -2 is not."},
        // A count is cut toward zero first, as every reader of the field takes it.
        {{{"wire_size", "0.8"}, {"num_wires", "0.5"}}, "Each number of wires must be a whole number of at least 1; 0 is not."},
    };
    for (const auto& c : cases) EXPECT_EQ(wire_error(c.data), c.message) << c.data.dump();
    // The copper area of a refused field is not worked out either.
    EXPECT_THROW(num::total_wire_area_mm2({{"wire_size", "-0.8"}}), std::invalid_argument);
}

TEST(WireGroups, SinglePhaseFallbacksPerField) {
    // Reads the main-phase fields, with the plain wire_size and num_wires as fallbacks for
    // whichever field is empty.
    const auto main = [](const Json& d) {
        return pairs(num::wire_groups(d, "wire_size_main", "num_wires_main", 1.0, "wire_size", "num_wires"));
    };
    // Own sizes empty: the plain field's sizes; own counts kept.
    EXPECT_EQ(main({{"wire_size_main", ""}, {"num_wires_main", "2, 3"}, {"wire_size", "0.4, 0.6"}, {"num_wires", "9"}}),
              (P{{0.4, 2}, {0.6, 3}}));
    // Own field readable: an unreadable fallback is never looked at.
    EXPECT_EQ(main({{"wire_size_main", "0.9"}, {"wire_size", "junk"}, {"num_wires", "4"}}), (P{{0.9, 4}}));
    // An unreadable fallback fails with the conversion's own text, naming the token.
    const std::string fb = wire_error({{"wire_size_main", ""}, {"wire_size", "0.5, zz"}}, "wire_size_main",
                                      "num_wires_main", "wire_size", "num_wires");
    // The field wording must be absent, because the bad text sits in the fallback field and not in
    // the one the caller asked for.
    EXPECT_EQ(fb.find("Wire size field"), std::string::npos) << fb;
    EXPECT_NE(fb.find("'zz'"), std::string::npos) << fb;
    const std::string fbc = wire_error({{"num_wires", "q"}}, "wire_size_main", "num_wires_main", "wire_size",
                                       "num_wires");
    EXPECT_EQ(fbc.find("Number-of-wires field"), std::string::npos) << fbc;
    EXPECT_NE(fbc.find("'q'"), std::string::npos) << fbc;
}

TEST(CopperArea, SumOverStrands) {
    EXPECT_DOUBLE_EQ(num::total_wire_area_mm2({{"wire_size", "1.0"}}), kPi / 4);
    // The same area in square metres: 1 mm² is 1e-6 m².
    EXPECT_DOUBLE_EQ(num::total_wire_area_m2({{"wire_size", "1.0"}}), kPi / 4 * 1e-6);
    // Strands times diameter squared: 2 × 0.25 + 1 × 0.64 = 1.14, and 1.14 × π/4 = 0.285π.
    EXPECT_DOUBLE_EQ(num::total_wire_area_mm2({{"wire_size", "0.5, 0.8"}, {"num_wires", "2, 1"}}), 0.285 * kPi);
    EXPECT_DOUBLE_EQ(num::total_wire_area_m2({{"wire_size", "0.5, 0.8"}, {"num_wires", "2, 1"}}), 0.285 * kPi * 1e-6);
    EXPECT_THROW(num::total_wire_area_m2({{"wire_size", "x"}}), std::invalid_argument);
}

TEST(CurrentDensity, ParallelPathsAndMissingArea) {
    const Json base = {{"wire_size", "1.0"}, {"num_wires", "1"}};
    // 10 A through π/4 mm² of copper gives 40/π A/mm².
    EXPECT_DOUBLE_EQ(*num::stator_current_density(base, 10.0), 40 / kPi);
    EXPECT_DOUBLE_EQ(*num::stator_current_density(base, "10"), 40 / kPi);
    Json d = base;
    d["parallel_paths"] = "2.0";
    // Two parallel paths halve the current in each conductor: 5 A over π/4 mm² is 20/π.
    EXPECT_DOUBLE_EQ(*num::stator_current_density(d, 10.0), 20 / kPi);
    // Path counts that are unreadable or below 1 act as one path, so the division never meets
    // zero; "0.5" belongs here because it is cut to 0.
    for (const Json& paths : {Json(0), Json(-1), Json(""), Json("abc"), Json(nullptr), Json(false), Json("0.5")}) {
        d["parallel_paths"] = paths;
        EXPECT_DOUBLE_EQ(*num::stator_current_density(d, 10.0), 40 / kPi) << paths.dump();
    }
    // With no fields at all, the defaults of one 1.0 mm strand apply, hence the same density as
    // the base data.
    EXPECT_DOUBLE_EQ(*num::stator_current_density(Json::object(), 10.0), 40 / kPi);
    // No copper is no density: the wire fields themselves are refused.
    EXPECT_THROW(num::stator_current_density({{"num_wires", "0"}}, 10.0), std::invalid_argument);
    EXPECT_THROW(num::stator_current_density({{"wire_size", "1, 1"}, {"num_wires", "1, -2"}}, 10.0),
                 std::invalid_argument);
    EXPECT_THROW(num::stator_current_density(base, "ten"), std::invalid_argument);
    EXPECT_DOUBLE_EQ(*num::stator_current_density({{"wire_size_aux", "1.0"}}, 10.0, "wire_size_aux", "num_wires_aux"),
                     40 / kPi);
}

TEST(ElectricLoading, TurnsBoreAndPhaseFilter) {
    // StatorID serves as the bore diameter in millimetres. Six rows of 10 turns make 60 turns, or
    // 120 conductors at two per turn; 5 A over two paths is 2.5 A each, and 120 × 2.5 / (π × 0.1
    // m) = 3000/π.
    Json d = {{"StatorID", 100}, {"parallel_paths", 2}, {"WindingTable", Json::array()}};
    for (int k = 0; k < 6; ++k) d["WindingTable"].push_back({{"Phase", "A"}, {"Turns", 10}});
    EXPECT_DOUBLE_EQ(*num::specific_electric_loading(d, 5.0), 3000 / kPi);

    Json f = {{"StatorID", "100"}, {"WindingTable", Json::array()}};
    // The row's phase is trimmed before the comparison and its turns are cut to 10. The rows after
    // it must add nothing: wrong case, another phase, unreadable turns and no phase.
    f["WindingTable"].push_back({{"Phase", " Main "}, {"Turns", "10.9"}});
    f["WindingTable"].push_back({{"Phase", "main"}, {"Turns", 1000}});
    f["WindingTable"].push_back({{"Phase", "Aux"}, {"Turns", 1000}});
    f["WindingTable"].push_back({{"Phase", "Main"}, {"Turns", "x"}});
    f["WindingTable"].push_back({{"Turns", 1000}});
    // Only the " Main " row: Z = 20, one path, 1 A, bore 0.1 m.
    EXPECT_DOUBLE_EQ(*num::specific_electric_loading(f, 1.0, "Main"), 200 / kPi);
    // The filter itself is not trimmed, so a padded one matches no row, not even the row spelled
    // the same way.
    EXPECT_FALSE(num::specific_electric_loading(f, 1.0, " Main ").has_value());

    Json no_bore = d;
    no_bore.erase("StatorID");
    // Without a bore the answer is empty before the current is looked at, so an unreadable current
    // does not throw here; with a bore and turns present, it does.
    EXPECT_FALSE(num::specific_electric_loading(no_bore, "unreadable").has_value());
    no_bore["StatorID"] = 0;
    EXPECT_FALSE(num::specific_electric_loading(no_bore, 5.0).has_value());
    for (const Json& table : {Json(nullptr), Json::array(), Json("")}) {
        Json t = d;
        t["WindingTable"] = table;
        EXPECT_FALSE(num::specific_electric_loading(t, 5.0).has_value());
    }
    Json negative = d;
    // A turns total that is not positive gives no figure rather than a negative loading.
    negative["WindingTable"] = Json::array({{{"Turns", -3}}});
    EXPECT_FALSE(num::specific_electric_loading(negative, 5.0).has_value());
    EXPECT_THROW(num::specific_electric_loading(d, "five"), std::invalid_argument);
    Json bad_row = d;
    // A row that is not a map is refused outright, unlike a map row with unreadable turns, which
    // is skipped.
    bad_row["WindingTable"].push_back("row");
    EXPECT_THROW(num::specific_electric_loading(bad_row, 5.0), std::invalid_argument);
}
