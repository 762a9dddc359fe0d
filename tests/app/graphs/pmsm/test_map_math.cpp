// The efficiency-map grid access and the map arithmetic, without a display: every worked
// example of the grid access, the efficiency band rule and the loss band rule.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "app/graphs/pmsm/map_math.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/text_form.hpp"

using namespace graphs::pmsm;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Json parse(const std::string& text) { return infra::read_json(text, infra::JsonEncoding::Utf8); }

// The slack of 1e-9 keeps the end value when repeated addition lands slightly above it. steps(50,
// 100, 5) gives eleven values, both ends included.
std::vector<double> steps(double from, double to, double step) {
    std::vector<double> v;
    for (double x = from; x <= to + 1e-9; x += step) v.push_back(x);
    return v;
}

// The size check leaves this helper before the loop could index past the shorter list; the calling
// test itself carries on. The text in `what` tells which case failed.
void expect_edges(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " edge " << i;
}

}  // namespace

TEST(MapMath, GridAccess) {
    // Cells are addressed as row, then column, and a null cell becomes NaN.
    const Array2 g = _grid_to_array(parse("[[null, 90.5], [80, null]]"), "efficiency_pct");
    ASSERT_EQ(g.size(), 2u);
    EXPECT_TRUE(std::isnan(g[0][0]));
    EXPECT_EQ(g[0][1], 90.5);
    EXPECT_EQ(g[1][0], 80);
    EXPECT_TRUE(std::isnan(g[1][1]));
    // A number written as text is converted; text that is no number and rows of unequal length
    // both throw.
    EXPECT_EQ(_grid_to_array(parse(R"([["12.5", 1]])"), "k")[0][0], 12.5);
    EXPECT_THROW(_grid_to_array(parse(R"([["abc", 1]])"), "P_cu_W"), MalformedData);
    EXPECT_THROW(_grid_to_array(parse("[[1, 2], [3]]"), "P_cu_W"), MalformedData);
    try {
        // Two speeds by four torques are asked for, but the rows have three cells. The first bad
        // row is the one reported, and the axis name passed in ends up in the message.
        shaped_grid(parse("[[1, 2, 3], [1, 2, 3]]"), "efficiency_pct", 2, 4, "speeds", "torques");
        FAIL();
    } catch (const MalformedData& e) {
        EXPECT_EQ(std::string(e.what()), "efficiency_pct row 0 has 3 cells for 4 torques");
    }

    const Json section = parse(R"({"speed_rpm_axis": [0.01, 1000, 2000], "torque_Nm_axis": [0, 5],
                                    "efficiency_pct": [[1, 2], [3, 4], [5, 6]]})");
    const auto axes = _get_eff_map_axes(&section);
    ASSERT_TRUE(axes);
    // The mesh is turned against the stored grid: efficiency_pct has a row per speed, while SPD
    // and TRQ have a row per torque. Three speeds and two torques therefore give two rows of
    // three.
    EXPECT_EQ(axes->SPD, (Array2{{0.01, 1000, 2000}, {0.01, 1000, 2000}}));
    EXPECT_EQ(axes->TRQ, (Array2{{0, 0, 0}, {5, 5, 5}}));
    // An empty torque axis, a missing one and an empty section all yield no axes, as does the null
    // pointer after the loop.
    for (const char* bad : {R"({"speed_rpm_axis": [1], "torque_Nm_axis": [], "efficiency_pct": [[1]]})",
                            R"({"speed_rpm_axis": [1], "efficiency_pct": [[1]]})", "{}"}) {
        const Json s = parse(bad);
        EXPECT_FALSE(_get_eff_map_axes(&s)) << bad;
    }
    EXPECT_FALSE(_get_eff_map_axes(nullptr));

    // Where the graphs end on the speed axis: the last speed with a value at a positive
    // torque; the 0 Nm column and NaN cells do not count.
    struct LastSpeed {
        const char* what;
        std::vector<double> torque;
        Array2 grid;
        std::optional<double> want;
    };
    const LastSpeed ends[] = {
        {"every speed loaded", {0, 5}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}}, 4000.0},
        {"past the envelope only 0 Nm", {0, 5, 10}, {{0, 1, 2}, {0, 3, kNaN}, {0, kNaN, kNaN}, {0, kNaN, kNaN}}, 2000.0},
        {"a gap before the last point", {0, 5}, {{0, 1}, {0, kNaN}, {0, kNaN}, {0, 7}}, 4000.0},
        {"torque axis starting above 0", {5, 10}, {{1, 2}, {kNaN, 3}, {kNaN, kNaN}, {kNaN, kNaN}}, 2000.0},
        {"nothing loaded", {0, 5}, {{0, kNaN}, {0, kNaN}, {kNaN, kNaN}, {0, kNaN}}, std::nullopt},
    };
    // In the gap case 2000 and 3000 have no loaded value but 4000 holds 7, so the answer is 4000:
    // the search is for the last loaded speed and does not stop at the first hole.
    for (const LastSpeed& c : ends)
        EXPECT_EQ(_last_loaded_speed({1000, 2000, 3000, 4000}, c.torque, c.grid), c.want) << c.what;

    // The curve at the top of the envelope: the zero-torque column, which holds 0 W at every
    // speed, is no point of it; a speed without a loaded point is a gap, and the curve ends
    // where the last one is.
    struct Slice {
        const char* what;
        std::vector<double> torque;
        Array2 grid;
        std::vector<double> speeds, values;  // NaN: a gap
    };
    const Slice slices[] = {
        {"top columns, a gap", {0, 5, 10}, {{1, 2, kNaN}, {kNaN, kNaN, kNaN}, {3, kNaN, 4}, {0, 6, kNaN}},
         {1000, 2000, 3000, 4000}, {2, kNaN, 4, 6}},
        {"only 0 Nm at the last speeds", {0, 5, 10}, {{0, 5, 6}, {0, 7, kNaN}, {0, kNaN, kNaN}, {0, kNaN, kNaN}},
         {1000, 2000}, {6, 7}},
        {"only 0 Nm at the first speed", {0, 5, 10}, {{0, kNaN, kNaN}, {0, 8, kNaN}, {0, 9, 10}, {0, 9, 11}},
         {2000, 3000, 4000}, {8, 10, 11}},
        {"no loaded point at all", {0, 5}, {{0, kNaN}, {0, kNaN}, {kNaN, kNaN}, {0, kNaN}}, {}, {}},
    };
    for (const Slice& c : slices) {
        SCOPED_TRACE(c.what);
        const auto [s, v] = _max_torque_slice({1000, 2000, 3000, 4000}, c.torque, c.grid);
        EXPECT_EQ(s, c.speeds);
        ASSERT_EQ(v.size(), c.values.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            // NaN never equals NaN, so gaps need their own check and the vectors cannot be
            // compared whole.
            if (std::isnan(c.values[i])) EXPECT_TRUE(std::isnan(v[i])) << i;
            else EXPECT_EQ(v[i], c.values[i]) << i;
        }
    }
}

TEST(MapMath, EfficiencyBands) {
    struct Case {
        double vmin, vmax;
        std::vector<double> edges;
    };
    // The outer edges are the bounds themselves and the inner ones multiples of the step: 85.5,
    // then 86 to 97, then 97.25 make 14 edges and 13 bands.
    std::vector<double> ends_narrow{85.5};
    for (double e : steps(86, 97, 1)) ends_narrow.push_back(e);
    ends_narrow.push_back(97.25);
    // 80.5, the sixteen whole numbers from 81 to 96, and 96.4 make 18 edges, hence 17 bands.
    std::vector<double> seventeen{80.5};
    for (double e : steps(81, 96, 1)) seventeen.push_back(e);
    seventeen.push_back(96.4);
    const Case cases[] = {
        {50, 100, steps(50, 100, 5)},
        {70, 98, steps(70, 98, 2)},
        {85.5, 97.25, ends_narrow},
        {80.5, 96.4, seventeen},
        {0, 200, steps(0, 200, 10)},
        {90, 60, {60, 90}},   // reversed: one band
        {80, 80, {80, 81}},   // no width: one band above the value
    };
    for (const Case& c : cases) {
        const std::string what = infra::format_general(c.vmin, 6) + ".." + infra::format_general(c.vmax, 6);
        expect_edges(efficiency_edges(c.vmin, c.vmax), c.edges, what);
    }
    EXPECT_EQ(efficiency_edges(85.5, 97.25).size(), 14u);
    EXPECT_EQ(efficiency_edges(80.5, 96.4).size() - 1, 17u);
    // Spreads the bands over entries 0 to 255 and cuts off the fraction: band 1 of ten is 255 / 9
    // = 28.3, so 28, and band 4 is 113.3, so 113. A single band takes the middle, 127.
    EXPECT_EQ(band_entries(10), (std::vector<std::size_t>{0, 28, 56, 85, 113, 141, 170, 198, 226, 255}));
    EXPECT_EQ(band_entries(1), (std::vector<std::size_t>{127}));
    // Iso-lines only strictly inside the range and inside the data.
    const auto edges = efficiency_edges(50, 100);
    // The arguments after the edges are the data range, then the colour range. Data from 61.3 to
    // 96.8 rules out 60 and 100; in the next check the data reach 100, but 50 and 100 drop out as
    // ends of the colour range.
    EXPECT_EQ(iso_levels(edges, 61.3, 96.8, 50, 100), steps(65, 95, 5));
    EXPECT_EQ(iso_levels(edges, 40, 100, 50, 100), steps(55, 95, 5));
    EXPECT_TRUE(iso_levels({60, 90}, 60, 60, 90, 60).empty());
}

TEST(MapMath, LossBands) {
    // Colour bounds and data range are separate because an override can set bounds that the data
    // exceed or do not fill.
    struct Case {
        const char* what;
        double vmin, vmax, data_min, data_max;
        double step;
        std::vector<double> edges, iso;
    };
    std::vector<double> copper{12.3};
    for (double e : steps(100, 900, 100)) copper.push_back(e);
    copper.push_back(987.6);
    const Case cases[] = {
        {"12.3 to 987.6", 12.3, 987.6, 12.3, 987.6, 100, copper, steps(100, 900, 100)},
        {"0 to 80", 0, 80, 0, 80, 10, steps(0, 80, 10), steps(10, 70, 10)},
        {"override 100 to 500", 100, 500, 0, 1000, 50, steps(100, 500, 50), steps(150, 450, 50)},
        {"override 80 to 20", 80, 20, 0, 100, 0.1, {20, 80}, {}},
    };
    for (const Case& c : cases) {
        // The step follows the width: 975.3 gives 100, 400 gives 50 and 80 gives 10. Reversed
        // bounds fall back to 0.1, though their edges are just the two bounds in rising order.
        EXPECT_NEAR(loss_step(c.vmin, c.vmax), c.step, 1e-12) << c.what;
        const auto edges = loss_edges(c.vmin, c.vmax);
        expect_edges(edges, c.edges, c.what);
        const auto iso = iso_levels(edges, c.data_min, c.data_max, c.vmin, c.vmax);
        expect_edges(iso, c.iso, std::string(c.what) + " iso");
    }
    // No width: the value alone would leave no band, so one band above it.
    expect_edges(loss_edges(80, 80), {80, 80.1}, "equal bounds");
    expect_edges(loss_edges(0, 0), {0, 0.1}, "all zero");
}

TEST(MapMath, ColourScalesAndTheCombinedGrid) {
    struct Entry {
        const plot::ColorScale* scale;
        std::size_t k;
        int r, g, b;
    };
    // These indices are among those band_entries hands out above: 141, 226 and 255 for ten bands,
    // 127 for a single one.
    const Entry entries[] = {{&eff_blue_red(), 226, 237, 81, 0},
                             {&eff_blue_red(), 127, 37, 191, 78},
                             {&eff_blue_red(), 255, 217, 0, 0},
                             {&cu_loss(), 141, 241, 107, 19}};
    for (const Entry& e : entries) {
        const plot::Rgb8 c = plot::to_rgb8((*e.scale)[e.k]);
        EXPECT_NEAR(c.r, e.r, 1) << e.k;
        EXPECT_NEAR(c.g, e.g, 1) << e.k;
        EXPECT_NEAR(c.b, e.b, 1) << e.k;
    }
    const Array2 core{{kNaN, 10, 5}}, mag{{kNaN, kNaN, 1}};
    // A cell missing on one side counts as 0, so 10 stays 10 and 5 + 1 gives 6; it stays NaN only
    // where both grids lack it.
    const Array2 both = combined_loss(&core, &mag, 1, 3);
    EXPECT_TRUE(std::isnan(both[0][0]));
    EXPECT_EQ(both[0][1], 10);
    EXPECT_EQ(both[0][2], 6);
    // Without the magnet grid: the core alone, its nulls as 0 W.
    const Array2 alone = combined_loss(&core, nullptr, 1, 3);
    EXPECT_EQ(alone, (Array2{{0, 10, 5}}));
    // NaN cells are left out of the range, and a grid with nothing else has no range at all.
    EXPECT_EQ(finite_range(both), (std::pair<double, double>{6, 10}));
    EXPECT_FALSE(finite_range(Array2{{kNaN}}));
}

TEST(MapMath, LabelTextsIgnoreTheUsersLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, which a locale-dependent formatter would put into the labels.
    // Where the system lacks this locale, the call changes nothing.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    EXPECT_EQ(infra::format_general(92.5, 6) + "%", "92.5%");
    EXPECT_EQ(infra::format_general(85.0, 6) + "%", "85%");
    EXPECT_EQ(infra::format_fixed(550.0, 0) + " W", "550 W");
    EXPECT_EQ("Mean: " + infra::format_fixed(-0.5, 2) + " Nm", "Mean: -0.50 Nm");
    EXPECT_EQ(infra::format_fixed(987.6, 0), "988");
    // The locale belongs to the whole process, so it is put back for later tests. The checks above
    // are EXPECT and not ASSERT, since a failed ASSERT would return before this line.
    std::setlocale(LC_ALL, before.c_str());
}
