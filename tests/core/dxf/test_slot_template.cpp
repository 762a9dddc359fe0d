// A drawn slot template measured into the custom winding's slot values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/dxf/records.hpp"
#include "core/dxf/slot_template.hpp"
#include "shapes.hpp"

using namespace dxf;

namespace {

PointList turned(const PointList& pts, double deg) {
    const double a = deg * dxf_test::kPi / 180.0;
    PointList out;
    for (const Point& p : pts) out.push_back({p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a)});
    return out;
}

}  // namespace

TEST(SlotTemplate, DegenerateOutlinesFallBackToTheHalfExtent) {
    // All on one line: no probe crosses an area; the turned half extent is 0.
    const Json line = _coil_scalars_from_pts({{40, 0}, {45, 0}, {50, 0}}, TAG_COIL);
    EXPECT_EQ(line["CoilHalfWidth"], 0.0);
    EXPECT_EQ(line["SlotArea"], 0.0);
    EXPECT_EQ(line["CoilRDepth"], 10.0);
    // Off the axis, a probe grazing the line comes back as a rounding-error sliver: no width.
    const Json slanted = _coil_scalars_from_pts({{10, -1}, {15, 0}, {20, 1}}, TAG_COIL);
    EXPECT_EQ(slanted["CoilHalfWidth"], 0.9);
    EXPECT_EQ(slanted["SlotArea"], 0.0);
    // Two points: no polygon; the half extent across the mean direction.
    const Json two = _coil_scalars_from_pts({{40, -1}, {40, 1}}, TAG_COIL);
    EXPECT_EQ(two["CoilHalfWidth"], 0.9);
    EXPECT_EQ(two["SlotArea"], 0.0);
    EXPECT_EQ(two["CoilRStart"], 40.0125);
    EXPECT_THROW(_coil_scalars_from_pts({}, TAG_COIL), std::invalid_argument);
}

namespace {
const PointList kRect = {{40, -3}, {50, -3}, {50, 3}, {40, 3}};
}  // namespace

TEST(SlotTemplate, MeasuresStartDepthNarrowestHalfWidthAndArea) {
    struct Case {
        const char* name;
        PointList pts;
        double r_start, r_depth, half_w, area;
    };
    const std::vector<Case> cases = {
        // The start is the corner's radius, not the inner edge's 40; four 6 mm chords.
        {"rectangle", kRect, 40.1123, 9.9776, 2.7, 60.0},
        // 4 mm wide at x = 40, 8 mm at 50: the narrow end is not sampled, the first chord is.
        {"trapezoid", {{40, -2}, {50, -4}, {50, 4}, {40, 2}}, 40.05, 10.1098, 2.1729, 60.0},
        {"small rectangle", {{10, -2}, {20, -2}, {20, 2}, {10, 2}}, 10.198, 9.9017, 1.8, 40.0},
        // A 1 mm neck 2 mm long under an 8 mm head 4 mm wide: eight vertices, seven chords.
        {"T-shape",
         {{10, -0.5}, {12, -0.5}, {12, -2}, {20, -2}, {20, 2}, {12, 2}, {12, 0.5}, {10, 0.5}},
         10.0125,
         10.0873,
         0.45,
         34.0},
        // Every chord lies beyond the outline: 0.9 of the half extent across the axis.
        {"triangle", {{10, -10}, {11, 0}, {10, 10}}, 11.0, 3.1421, 9.0, 10.0},
        {"clockwise rectangle", {{40, 3}, {50, 3}, {50, -3}, {40, -3}}, 40.1123, 9.9776, 2.7, 60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json m = dxf::_coil_scalars_from_pts(c.pts, dxf::TAG_COIL);
        ASSERT_EQ(m.size(), 5u);
        EXPECT_NEAR(m.at("CoilRStart").get<double>(), c.r_start, 1e-12);
        EXPECT_NEAR(m.at("CoilRDepth").get<double>(), c.r_depth, 1e-12);
        EXPECT_NEAR(m.at("CoilHalfWidth").get<double>(), c.half_w, 1e-12);
        EXPECT_NEAR(m.at("SlotArea").get<double>(), c.area, 1e-12);
        ASSERT_EQ(m.at("CoilRegionTemplate").size(), c.pts.size());
        for (std::size_t i = 0; i < c.pts.size(); ++i) {
            EXPECT_EQ(m.at("CoilRegionTemplate")[i][0].get<double>(), c.pts[i].x);
            EXPECT_EQ(m.at("CoilRegionTemplate")[i][1].get<double>(), c.pts[i].y);
        }
    }
}

TEST(SlotTemplate, ATurnedOutlineMeasuresTheSameAndTheRoleGivesTheSuffix) {
    const PointList rect30 = turned(kRect, 30.0);
    const Json main = dxf::_coil_scalars_from_pts(rect30, dxf::TAG_COIL_MAIN);
    const std::vector<std::string> keys = {"CoilRStart_m", "CoilRDepth_m", "CoilHalfWidth_m", "SlotArea_m",
                                           "CoilRegionTemplate_m"};
    std::vector<std::string> got;
    for (const auto& [k, v] : main.items()) got.push_back(k);
    EXPECT_EQ(got, keys);
    EXPECT_NEAR(main["CoilRStart_m"].get<double>(), 40.1123, 1e-12);
    EXPECT_NEAR(main["CoilRDepth_m"].get<double>(), 9.9776, 1e-12);
    EXPECT_NEAR(main["CoilHalfWidth_m"].get<double>(), 2.7, 1e-12);
    EXPECT_NEAR(main["SlotArea_m"].get<double>(), 60.0, 1e-12);
    // The outline as received, not turned back.
    EXPECT_EQ(main["CoilRegionTemplate_m"][1][0].get<double>(), rect30[1].x);
    EXPECT_EQ(main["CoilRegionTemplate_m"][1][1].get<double>(), rect30[1].y);

    EXPECT_TRUE(dxf::_coil_scalars_from_pts(kRect, dxf::TAG_COIL_AUX).contains("CoilHalfWidth_a"));
    EXPECT_TRUE(dxf::_coil_scalars_from_pts(kRect, dxf::TAG_STATOR).contains("CoilHalfWidth"));
}

namespace {

// A round slot of radius r about (c, 0), n vertices, the first on its inner end.
PointList round_slot(double c, double r, int n) {
    PointList pts;
    for (int i = 0; i < n; ++i) {
        const double a = dxf_test::kPi + 2 * dxf_test::kPi * i / n;
        pts.push_back({c + r * std::cos(a), r * std::sin(a)});
    }
    return pts;
}

// Each edge cut into `pieces` straight pieces: the same shape with more vertices.
PointList subdivided(const PointList& pts, int pieces) {
    PointList out;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const Point a = pts[i], b = pts[(i + 1) % pts.size()];
        for (int k = 0; k < pieces; ++k) out.push_back({a.x + (b.x - a.x) * k / pieces, a.y + (b.y - a.y) * k / pieces});
    }
    return out;
}

double value(const Json& m, const char* key) { return m.at(key).get<double>(); }

}  // namespace

TEST(SlotTemplate, TheShapeNotTheVertexCountDecides) {
    // A round slot of radius 3 mm: the depth is cut in five, and the chord 1.2 mm in from
    // either end is 2 sqrt(1.2 x 4.8) = 4.8 mm, the narrowest probed: 0.9 x 2.4 = 2.16.
    for (int n : {64, 500, 2000, 20000}) {
        SCOPED_TRACE(n);
        const Json m = _coil_scalars_from_pts(round_slot(50, 3, n), TAG_COIL);
        EXPECT_NEAR(value(m, "CoilHalfWidth"), 2.16, 0.01 * 2.16);
        EXPECT_NEAR(value(m, "CoilRStart"), 47.0, 0.01);
        EXPECT_NEAR(value(m, "CoilRDepth"), 6.0, 0.01 * 6.0);
        EXPECT_NEAR(value(m, "SlotArea"), dxf_test::kPi * 9, 0.01 * dxf_test::kPi * 9);
    }

    // Vertices along straight edges are no corners: the depth is still cut in five. A
    // vertex put on the trapezoid's inner edge is nearer the axis than its corners and moves
    // the start, so the first chord lies a fifth of the new depth past the new start, where
    // the trapezoid is 4 + 0.4 (x - 40) mm wide; the T's first chord still falls in its neck.
    const PointList trapezoid = {{40, -2}, {50, -4}, {50, 4}, {40, 2}};
    const PointList tee = {{10, -0.5}, {12, -0.5}, {12, -2}, {20, -2}, {20, 2}, {12, 2}, {12, 0.5}, {10, 0.5}};
    for (int pieces : {2, 25, 1000}) {
        SCOPED_TRACE(pieces);
        const Json m = _coil_scalars_from_pts(subdivided(trapezoid, pieces), TAG_COIL);
        const double x1 = value(m, "CoilRStart") + value(m, "CoilRDepth") / 5;
        // The measure's figures are rounded to four places.
        EXPECT_NEAR(value(m, "CoilHalfWidth"), 0.45 * (4 + 0.4 * (x1 - 40)), 1e-4);
        EXPECT_NEAR(value(_coil_scalars_from_pts(subdivided(tee, pieces), TAG_COIL), "CoilHalfWidth"), 0.45, 1e-12);
    }
}
