// B-H cleaning, the magnet shift and reversal, and the number-text reader.
#include <gtest/gtest.h>

#include <cmath>

#include "core/materials/bh.hpp"

namespace {

using materials::BHPoint;
using Points = std::vector<BHPoint>;

// The size check returns from this helper before the loop, so a shorter want is not indexed past
// its end. Values are compared with a tolerance of a few units in the last place, since nudged
// values such as 100.0001 come out of floating-point sums.
void expect_points(const Points& got, const Points& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_DOUBLE_EQ(got[i].b, want[i].b) << "point " << i;
        EXPECT_DOUBLE_EQ(got[i].h, want[i].h) << "point " << i;
    }
}

// Both cleaners run on the same table. They differ in what they drop at H = 0: the steel one drops
// just the point [0, 0] and keeps [0.3, 0], while the magnet one drops [0.5, 0.0] as well.
TEST(BHCleaning, Table) {
    struct Case {
        const char* what;
        bool magnet;
        const char* rows;
        Points want;
    };
    // In the steel example [0, 0] goes, and the second [0.5, 100] moves up by 0.0001 in both
    // values to (0.5001, 100.0001). [1.2, 200] repeats just the H of the point before it, so B
    // stays and H becomes 200.0001. The blank row and the one-value row [1.5] are skipped. In a
    // run of three equal points the third has to land a further step on, at 1.0002, or it would
    // repeat the second.
    const std::vector<Case> cases = {
        {"steel worked example", false,
         R"([[0, 0], [0.5, 100], [0.5, 100], [1.0, 200], ["", ""], [1.2, 200], [1.5, 1000], [1.5]])",
         {{0.5, 100.0}, {0.5001, 100.0001}, {1.0, 200.0}, {1.2, 200.0001}, {1.5, 1000.0}}},
        {"a run of three equal points never repeats", false, "[[1, 10], [1, 10], [1, 10]]",
         {{1.0, 10.0}, {1.0001, 10.0001}, {1.0002, 10.0002}}},
        {"only the exact origin goes", false, "[[0, 50], [0.3, 0], [0, 0]]", {{0.0, 50.0}, {0.3, 0.0}}},
        {"texts that spell numbers", false, R"([["1.5", "1000"], [" 2 ", "2e3"]])", {{1.5, 1000.0}, {2.0, 2000.0}}},
        {"unreadable rows dropped", false,
         R"([null, [1.5], [], ["a", "1"], [1, "x"], ["1,5", 2], 7, "12", [null, 1], [true, 1], [1.6, 1100, 99]])",
         {{1.6, 1100.0}}},
        {"decreasing data passes unrepaired", false, "[[1.0, 100], [0.9, 200]]", {{1.0, 100.0}, {0.9, 200.0}}},
        {"only the origin", false, "[[0, 0]]", {}},
        {"empty list", false, "[]", {}},
        {"null", false, "null", {}},
        {"magnet, Hc 900, after shift and reversal", true, "[[0, 0.0], [0.6, 100.0], [1.1, 500.0], [1.2, 900.0]]",
         {{0.6, 100.0}, {1.1, 500.0}, {1.2, 900.0}}},
        {"magnet: every H = 0 point goes", true, "[[0.0, 0.0], [0.5, 0.0], [1.0, 150.0], [1.25, 850.0]]",
         {{1.0, 150.0}, {1.25, 850.0}}},
        {"magnet: a lone remanence point", true, "[[1.2, 0]]", {}},
        {"magnet: equal values nudged", true, "[[0.5, 10], [0.5, 10]]", {{0.5, 10.0}, {0.5001, 10.0001}}},
        {"magnet: empty list", true, "[]", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Json rows = Json::parse(c.rows);
        // The copy is compared after the call, to show that cleaning leaves the caller's rows as
        // they were.
        const Json copy = rows;
        expect_points(c.magnet ? materials::_clean_bh_data_magnet(rows) : materials::_clean_bh_data(rows), c.want);
        EXPECT_EQ(rows, copy);
    }
}

// An object row is the exception among malformed rows: null, a bare number or a text in place of a
// row is skipped, but an object makes both cleaners throw, even when the rows before it are good.
TEST(BHCleaning, ObjectRowIsAnError) {
    const Json rows = Json::parse(R"([[1, 10], {"b": 1, "h": 2}])");
    EXPECT_THROW(materials::_clean_bh_data(rows), std::invalid_argument);
    EXPECT_THROW(materials::_clean_bh_data_magnet(rows), std::invalid_argument);
}

// The shift adds Hc to each H, and the reversal then puts the points in rising order. With Hc 900,
// [1.1, -400] becomes [1.1, 500], and the last stored point [0, -900] becomes [0, 0] at the front,
// where cleaning drops it. With Hc 850 two stored points lie at -850, so both arrive at H = 0 and
// both go.
TEST(MagnetCurve, ShiftAndReverseAsStored) {
    struct Case {
        double hc;
        const char* stored;
        const char* reversed;
        Points cleaned;
    };
    const std::vector<Case> cases = {
        {900.0, "[[1.2, 0], [1.1, -400], [0.6, -800], [0, -900]]",
         "[[0, 0.0], [0.6, 100.0], [1.1, 500.0], [1.2, 900.0]]", {{0.6, 100.0}, {1.1, 500.0}, {1.2, 900.0}}},
        {850.0, "[[1.25, 0], [1.0, -700], [0.5, -850], [0.0, -850]]",
         "[[0.0, 0.0], [0.5, 0.0], [1.0, 150.0], [1.25, 850.0]]", {{1.0, 150.0}, {1.25, 850.0}}},
        // No Hc: only the stored H = 0 points go. B is passed on as stored.
        {0.0, R"([["1.2", 0], [1.0, -700]])", R"([[1.0, -700.0], ["1.2", 0.0]])", {{1.0, -700.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const Json stored = Json::parse(c.stored);
        const Json copy = stored;
        // H comes back as a floating-point number, while B is handed on untouched: the text "1.2"
        // is still a text after both steps, and it is the cleaner that reads it.
        const Json reversed = materials::reverse_bh(materials::shift_magnet_bh(stored, c.hc));
        EXPECT_EQ(reversed, Json::parse(c.reversed));
        expect_points(materials::_clean_bh_data_magnet(reversed), c.cleaned);
        EXPECT_EQ(stored, copy);
    }
    // A null curve counts as an empty one. The shift is otherwise stricter than the cleaners: a
    // short row, an H given as text or null, or a row that is no list throws instead of being
    // skipped.
    EXPECT_EQ(materials::shift_magnet_bh(nullptr, 900.0), Json::array());
    for (const char* bad : {"[[1.2]]", R"([[1.2, "-400"]])", "[[1.2, null]]", "[7]"})
        EXPECT_THROW(materials::shift_magnet_bh(Json::parse(bad), 900.0), std::invalid_argument) << bad;
}

TEST(NumberText, DecimalOnly) {
    struct Case {
        const char* text;
        std::optional<double> want;
    };
    const std::vector<Case> cases = {
        {"1.5", 1.5},       {"  -2e3 ", -2000.0}, {"+.5", 0.5},           {"5.", 5.0},
        {"1E-05", 1e-05},   {"\t7650\n", 7650.0}, {"-0", -0.0},           {"1,5", std::nullopt},
        {"1.5T", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt}, {"Infinity", std::nullopt},
        {"", std::nullopt}, {"   ", std::nullopt}, {".", std::nullopt},    {"e5", std::nullopt},
        {"1e", std::nullopt}, {"1e+", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
        {"1 000", std::nullopt}, {"1_0", std::nullopt},
    };
    // Presence is asserted before the values are read, because want holds nothing for the rejected
    // texts. Surrounding blanks are accepted, but blanks or separators inside the number are not.
    for (const Case& c : cases) {
        auto got = materials::parse_number_text(c.text);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.want) << c.text;
            // -0.0 compares equal to 0.0, so the sign bit is checked on its own; without this the
            // "-0" row would pass with its sign lost.
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.want)) << c.text;
        }
    }
    // Beyond the range of a double: as the nearest double would be.
    EXPECT_EQ(materials::parse_number_text("1e999"), HUGE_VAL);
}

}  // namespace

namespace {

// Turns the no-problem result into the text "<usable>", so that good and bad curves can share one
// table of expected strings.
std::string curve_problem(const char* rows, const char* category) {
    return materials::bh_curve_problem(Json::parse(rows), category).value_or("<usable>");
}

}  // namespace

// The check sorts by B, but a message numbers the points from 1 in the order they were given. In
// [1.0, 100], [0.8, 200], [2.0, 1000] the sorted curve drops from 200 to 100 A/m at B = 1, and
// that is point 1 of the input. Negative values are reported ahead of order faults: the longest
// row names point 3 for its B of -0.5, although point 1 already breaks the rise. The origin takes
// part even when it is not listed, so [0.3, 0] fails against it.
TEST(BHCurveRules, SteelCurvesMustRiseFromTheOrigin) {
    const struct {
        const char* rows;
        const char* want;
    } cases[] = {
        {"[[0, 0], [0.5, 100], [1.0, 200], [1.5, 1000]]", "<usable>"},
        {"[[0.5, 100], [1.0, 200], [1.5, 1000]]", "<usable>"},  // the origin implied
        {"[[1.5, 1000], [0.5, 100], [1.0, 200]]", "<usable>"},  // any order, once sorted by B
        {R"([["", ""], [0.5, 100], [1.0, 200], ["x", 1]])", "<usable>"},  // unreadable rows skipped as ever
        // The curve a user typed: the first bad point in the order given.
        {"[[1.0, 100], [0.8, 200], [-0.5, 300], [1.5, -50], [2.0, 1000]]", "Point 3: B must not be negative (-0.5 T)."},
        {"[[1.0, 100], [0.8, 200], [1.5, -50]]", "Point 3: H must not be negative (-50 A/m)."},
        {"[[1.0, 100], [0.8, 200], [2.0, 1000]]",
         "Point 1: H must increase with B (100 A/m at 1 T is not above 200 A/m at 0.8 T, point 2)."},
        {"[[0.5, 100], [1.0, 200], [1.0, 300]]", "Point 3: B = 1 T is given twice (also point 2)."},
        {"[[0.5, 100], [0.5, 100]]", "Point 2: B = 0.5 T is given twice (also point 1)."},
        {"[[0, 50], [1.0, 200]]", "Point 1: B = 0 T is given twice (also the origin)."},
        {"[[0.3, 0], [1.0, 200]]",
         "Point 1: H must increase with B (0 A/m at 0.3 T is not above 0 A/m at 0 T, the origin)."},
    };
    for (const auto& c : cases) EXPECT_EQ(curve_problem(c.rows, "steel"), c.want) << c.rows;
    // For steel the sorted curve runs upwards in B, and an origin that was given is kept.
    EXPECT_EQ(materials::sorted_bh(Json::parse("[[1.5, 1000], [0, 0], [0.5, 100]]"), "steel"),
              Json::parse("[[0.0, 0.0], [0.5, 100.0], [1.5, 1000.0]]"));
}

// A magnet's curve is followed from its highest B downwards, and H has to become more negative on
// the way. The curve from -900000 A/m at 1.2 T to -450000 A/m at 0.6 T goes the other way and is
// refused at point 2. As with steel, the input order does not matter.
TEST(BHCurveRules, MagnetCurvesFallFromRemanence) {
    const struct {
        const char* rows;
        const char* want;
    } cases[] = {
        {"[[1.2, 0], [1.1, -400], [0.6, -800], [0, -900]]", "<usable>"},
        {"[[0, -900], [1.2, 0], [0.6, -800]]", "<usable>"},
        {"[[1.2, 0], [0.6, 100]]", "Point 2: H must not be positive on a demagnetisation curve (100 A/m)."},
        {"[[1.2, -900000], [0.6, -450000], [0, 0]]",
         "Point 2: H must fall with B (-450000 A/m at 0.6 T is not below -900000 A/m at 1.2 T, point 1)."},
        {"[[1.2, 0], [-0.1, -900]]", "Point 2: B must not be negative (-0.1 T)."},
    };
    for (const auto& c : cases) EXPECT_EQ(curve_problem(c.rows, "magnet"), c.want) << c.rows;
    // The magnet order is the opposite of the steel one: the highest B comes first.
    EXPECT_EQ(materials::sorted_bh(Json::parse("[[0, -900], [1.2, 0], [0.6, -800]]"), "magnet"),
              Json::parse("[[1.2, 0.0], [0.6, -800.0], [0.0, -900.0]]"));
    // Windings have no curve to keep.
    EXPECT_FALSE(materials::bh_curve_problem(Json::parse("[[1, 5], [0.5, 9]]"), "winding").has_value());
}
