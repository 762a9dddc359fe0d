/*
 * Checks contour bands, contour lines, label placement, the 3D projection and the colour scales
 * against values that can be worked out by hand. The first three tests share one linear field,
 * whose bands and lines have exact areas and end points. Band results are mostly reduced to a
 * total area, so the checks don't depend on how a region is cut into polygons. Each test builds
 * its own input and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "app/plot/color_scale.hpp"
#include "app/plot/contour_math.hpp"

namespace {

using plot::Grid;

// Taking the absolute value of each polygon makes its winding direction irrelevant. Overlapping
// polygons would be counted twice.
double area_of(const std::vector<plot::Polygon>& polys) {
    double a = 0.0;
    for (const auto& p : polys) a += std::abs(plot::signed_area(p));
    return a;
}

// z = 10 x + 10 y over [0, 2] x [0, 1], nodes every 0.5.
struct LinearField {
    std::vector<double> x{0.0, 0.5, 1.0, 1.5, 2.0}, y{0.0, 0.5, 1.0};
    // Rows follow y and columns follow x, so z[1][2] is the node at y = 0.5, x = 1.0. The values
    // run from 0 to 30.
    Grid z;
    LinearField() {
        for (double yv : y) {
            z.emplace_back();
            for (double xv : x) z.back().push_back(10 * xv + 10 * yv);
        }
    }
};

}  // namespace

TEST(ContourMath, IsobandsOfALinearFieldHaveTheExactAreas) {
    LinearField f;
    const auto bands = plot::isobands(f.x, f.y, f.z, {0, 2.5, 5, 12.5, 20}, true, true);
    ASSERT_EQ(bands.bands.size(), 4u);
    // The area of x + y < c inside the 2 x 1 rectangle, worked by hand.
    const double expected[] = {0.03125, 0.09375, 0.625, 0.75};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(area_of(bands.bands[k]), expected[k], 1e-12) << "band " << k;
    EXPECT_NEAR(area_of(bands.below), 0.0, 1e-12);
    // Values past the last edge (20 to 30) fill the open band above it.
    EXPECT_NEAR(area_of(bands.above), 0.5, 1e-12);
}

TEST(ContourMath, IsolineOfALinearFieldIsTheExactSegment) {
    LinearField f;
    const auto lines = plot::isolines(f.x, f.y, f.z, 7.5);
    ASSERT_EQ(lines.size(), 1u);
    const auto& l = lines[0];
    for (const auto& p : l) EXPECT_NEAR(p.x + p.y, 0.75, 1e-12);
    // The line may run either way, so the ends are sorted first. It goes from (0, 0.75) to (0.75,
    // 0) through three cells, whose segments must be joined into one.
    const auto lo = std::min(l.front().x, l.back().x), hi = std::max(l.front().x, l.back().x);
    EXPECT_NEAR(lo, 0.0, 1e-12);
    EXPECT_NEAR(hi, 0.75, 1e-12);
}

TEST(ContourMath, ANanNodeLeavesItsFourCellsUnfilledAndTheRestWhole) {
    LinearField f;
    f.z[1][2] = std::numeric_limits<double>::quiet_NaN();  // the node (1.0, 0.5)
    const auto bands = plot::isobands(f.x, f.y, f.z, {0, 2.5, 5, 12.5, 20}, true, true);
    double total = area_of(bands.below) + area_of(bands.above);
    for (const auto& b : bands.bands) total += area_of(b);
    EXPECT_NEAR(total, 2.0 - 4 * 0.25, 1e-12);
    // Nothing is drawn inside the four cells round the node.
    for (const auto& b : bands.bands)
        for (const auto& poly : b)
            for (const auto& p : poly) EXPECT_FALSE(p.x > 0.5 + 1e-9 && p.x < 1.5 - 1e-9 && p.y > 1e-9 && p.y < 1 - 1e-9);
    // Only the segment from (0.5, 0.25) to (0.75, 0) is lost; the two left of it still join into
    // one line.
    EXPECT_TRUE(plot::isolines(f.x, f.y, f.z, 7.5).size() == 1u);
}

TEST(ContourMath, SaddleCellsFollowTheirMean) {
    const std::vector<double> x{0, 1}, y{0, 1};
    const Grid z{{0, 10}, {10, 0}};  // mean 5
    struct Case {
        double edge;
        std::size_t pieces;
    };
    // At edge 6 the mean of 5 lies below, so the high corners are separate; at edge 4 it lies
    // above and joins them into one piece. Both cases have two lines.
    for (const Case c : {Case{6, 2}, Case{4, 1}}) {
        const auto bands = plot::isobands(x, y, z, {c.edge}, false, true);
        EXPECT_EQ(bands.above.size(), c.pieces) << c.edge;
        EXPECT_EQ(plot::isolines(x, y, z, c.edge).size(), 2u) << c.edge;
    }
    // Above the mean the two high corners stand alone: two corner triangles of area 0.08.
    EXPECT_NEAR(area_of(plot::isobands(x, y, z, {6}, false, true).above), 2 * 0.5 * 0.4 * 0.4, 1e-12);
}

TEST(ContourMath, BadShapesAreRefused) {
    // In turn: one row for two y values, a second row that is too short, and edges that don't
    // increase.
    EXPECT_THROW(plot::isobands({0, 1}, {0, 1}, Grid{{1, 2}}, {0, 1}, false, false), std::invalid_argument);
    EXPECT_THROW(plot::isobands({0, 1}, {0, 1}, Grid{{1, 2}, {3}}, {0, 1}, false, false), std::invalid_argument);
    EXPECT_THROW(plot::isobands({0, 1}, {0, 1}, Grid{{1, 2}, {3, 4}}, {1, 1}, false, false), std::invalid_argument);
}

TEST(ContourMath, InlineLabelCutsItsGapAndStaysUpright) {
    const plot::Polyline flat{{0, 50}, {100, 50}};
    const auto l = plot::place_inline_label(flat, 20, 0);
    ASSERT_TRUE(l.centre);
    EXPECT_DOUBLE_EQ(l.centre->x, 50);
    EXPECT_DOUBLE_EQ(l.angle_deg, 0);
    ASSERT_EQ(l.pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(l.pieces[0].back().x, 40);
    EXPECT_DOUBLE_EQ(l.pieces[1].front().x, 60);
    // Drawn from the top right down to the bottom left, the label still reads left to right,
    // rising at 45 degrees.
    const auto back = plot::place_inline_label({{100, 0}, {0, 100}}, 10, 0);
    EXPECT_NEAR(back.angle_deg, 45, 1e-12);
    EXPECT_FALSE(plot::place_inline_label(flat, 20, 500).centre);
}

TEST(ContourMath, OrthographicViewFromElevation30AzimuthMinus60) {
    const auto z = plot::project_ortho(0, 0, 1, 30, -60);
    EXPECT_NEAR(z.u, 0.0, 1e-12);
    EXPECT_NEAR(z.v, std::sqrt(3) / 2, 1e-12);
    const auto x = plot::project_ortho(1, 0, 0, 30, -60);
    EXPECT_NEAR(x.u, std::sqrt(3) / 2, 1e-12);
    EXPECT_NEAR(x.v, -0.25, 1e-12);
    EXPECT_NEAR(x.depth, std::sqrt(3) / 4, 1e-12);
    // The viewer sits at +x, -y: the corner (1, -1) is nearer than (-1, 1).
    EXPECT_GT(plot::project_ortho(1, -1, 0, 30, -60).depth, plot::project_ortho(-1, 1, 0, 30, -60).depth);
}

TEST(ColorScales, StopsAndViridis) {
    const auto s = plot::scale_from_stops({{0, 0, 0}, {1, 1, 1}});
    EXPECT_EQ(plot::to_rgb8(s[0]), (plot::Rgb8{0, 0, 0}));
    EXPECT_EQ(plot::to_rgb8(s[255]), (plot::Rgb8{255, 255, 255}));
    EXPECT_EQ(plot::to_rgb8(s[51]), (plot::Rgb8{51, 51, 51}));
    EXPECT_EQ(plot::to_rgb8(plot::viridis()[255]), (plot::Rgb8{253, 231, 37}));
    EXPECT_EQ(plot::to_rgb8(plot::viridis()[0]), (plot::Rgb8{68, 1, 84}));
    EXPECT_EQ(plot::band_index(0, 10), 0u);
    EXPECT_EQ(plot::band_index(9, 10), 255u);
    // A single band takes the middle of the scale, at 127, while scale_index puts 0.5 at 128.
    EXPECT_EQ(plot::band_index(0, 1), 127u);
    EXPECT_EQ(plot::scale_index(1.0), 255u);
    EXPECT_EQ(plot::scale_index(0.5), 128u);
    // The ticks are 0.2, 0.4, 0.6 and 0.8, all inside the range. A step of 0.1 would give eight,
    // more than the 6 asked for.
    const auto ticks = plot::nice_ticks(0.12, 0.97, 6);
    ASSERT_EQ(ticks.size(), 4u);
    EXPECT_NEAR(ticks.front(), 0.2, 1e-12);
    EXPECT_NEAR(ticks.back(), 0.8, 1e-12);
}
