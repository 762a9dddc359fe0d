// A drawn slot template measured into the custom winding's slot values.
#include <gtest/gtest.h>

#include <cmath>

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

Json points(const PointList& pts) {
    Json out = Json::array();
    for (const Point& p : pts) out.push_back(Json::array({p.x, p.y}));
    return out;
}

}  // namespace

TEST(SlotTemplate, RectangleInAnyDirectionAndEitherSense) {
    const PointList rect = {{40, -3}, {50, -3}, {50, 3}, {40, 3}};
    const Json plain = _coil_scalars_from_pts(rect, TAG_COIL);
    EXPECT_EQ(plain.dump(), Json({{"CoilRStart", 40.1123},
                                  {"CoilRDepth", 9.9776},
                                  {"CoilHalfWidth", 2.7},
                                  {"SlotArea", 60.0},
                                  {"CoilRegionTemplate", points(rect)}})
                                .dump());

    const PointList rect30 = turned(rect, 30);
    const Json main = _coil_scalars_from_pts(rect30, TAG_COIL_MAIN);
    EXPECT_EQ(main["CoilRStart_m"], 40.1123);
    EXPECT_EQ(main["CoilRDepth_m"], 9.9776);
    EXPECT_EQ(main["CoilHalfWidth_m"], 2.7);
    EXPECT_EQ(main["SlotArea_m"], 60.0);
    EXPECT_EQ(main["CoilRegionTemplate_m"], points(rect30));
    EXPECT_EQ(main.size(), 5u);

    const PointList backwards(rect.rbegin(), rect.rend());
    const Json aux = _coil_scalars_from_pts(backwards, TAG_COIL_AUX);
    EXPECT_EQ(aux["CoilHalfWidth_a"], 2.7);
    EXPECT_EQ(aux["SlotArea_a"], 60.0);
    EXPECT_TRUE(_coil_scalars_from_pts(rect, "Stator Core").contains("CoilRStart"));
}

TEST(SlotTemplate, TrapezoidTakesTheNarrowestSampleNotTheEnd) {
    const Json t = _coil_scalars_from_pts({{40, -2}, {50, -4}, {50, 4}, {40, 2}}, TAG_COIL);
    EXPECT_EQ(t["CoilRStart"], 40.05);
    EXPECT_EQ(t["CoilRDepth"], 10.1098);
    EXPECT_EQ(t["CoilHalfWidth"], 2.1729);
    EXPECT_EQ(t["SlotArea"], 60.0);
}

TEST(SlotTemplate, DegenerateOutlinesFallBackToTheHalfExtent) {
    // All on one line: no probe crosses an area; the turned half extent is 0.
    const Json line = _coil_scalars_from_pts({{40, 0}, {45, 0}, {50, 0}}, TAG_COIL);
    EXPECT_EQ(line["CoilHalfWidth"], 0.0);
    EXPECT_EQ(line["SlotArea"], 0.0);
    EXPECT_EQ(line["CoilRDepth"], 10.0);
    // Two points: no polygon; the half extent across the mean direction.
    const Json two = _coil_scalars_from_pts({{40, -1}, {40, 1}}, TAG_COIL);
    EXPECT_EQ(two["CoilHalfWidth"], 0.9);
    EXPECT_EQ(two["SlotArea"], 0.0);
    EXPECT_EQ(two["CoilRStart"], 40.0125);
    EXPECT_THROW(_coil_scalars_from_pts({}, TAG_COIL), std::invalid_argument);
}
