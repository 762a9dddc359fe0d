// The solver group of each region and the outline records the writer replays.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/outlines.hpp"
#include "core/infra/rounding.hpp"
#include "shapes.hpp"

using namespace dxf;
using namespace dxf_test;

TEST(RegionGroups, BandSidesAndTags) {
    struct Case {
        const char* tag;
        double rep;
        std::optional<double> r_gap;
        const char* topology;
        int group;
    };
    const Case cases[] = {
        {TAG_UNASSIGNED, 47.6, 50, "Inner Rotor", 0},  // within 5 % of the gap radius
        {TAG_STATOR, 52.4, 50, "Inner Rotor", 0},
        {TAG_STATOR, 47.5, 50, "Inner Rotor", 2},  // the band is strict
        {TAG_ROTOR, 52.5, 50, "Inner Rotor", 1},
        {TAG_COIL, 40, 50, "Outer Rotor", 1},
        {TAG_ROTOR, 60, 50, "Outer Rotor", 2},
        {TAG_ROTOR, 60, 50, "", 2},  // any other text: outer-rotor sides
        {TAG_STATOR, 60, 50, "inner rotor", 2},
        {TAG_MAGNET, 50, 50, "Inner Rotor", 21},
        {TAG_MAGNET, 10, std::nullopt, "Inner Rotor", 21},
        {TAG_ROTOR_BAR, 80, 50, "Inner Rotor", 22},
    };
    for (const auto& c : cases)
        EXPECT_EQ(_region_group(c.tag, c.rep, c.r_gap, c.topology), c.group) << c.tag << " at " << c.rep;

    // Without a positive gap radius the tag decides.
    const std::pair<const char*, int> by_tag[] = {
        {TAG_STATOR, 1}, {TAG_STATOR_AIR, 1}, {TAG_ROTOR, 2},     {TAG_SHAFT, 2},     {TAG_MAGNET, 21},
        {TAG_ROTOR_BAR, 22}, {TAG_UNASSIGNED, 0}, {TAG_COIL, 0}, {TAG_COIL_MAIN, 0}, {TAG_COIL_AUX, 0},
        {"typed by hand", 0}};
    for (const std::optional<double> r_gap : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-5.0}})
        for (const auto& [tag, group] : by_tag) EXPECT_EQ(_region_group(tag, 100, r_gap, "Inner Rotor"), group) << tag;
}

TEST(OutlineRecords, FieldsLabelPointsAndRings) {
    std::vector<Region> regions;
    regions.emplace_back(annulus(30, 50), TAG_STATOR, "M-19 Steel");
    regions.emplace_back(box(10, -2, 20, 2), TAG_MAGNET, "N42", 90.0, "magnet");
    regions.emplace_back(Geometry::polygon({{1.000004, 0}, {2, 0}, {2, 1.123456789}}), TAG_UNASSIGNED, "", std::nullopt, "rotor");
    std::vector<const Region*> refs;
    for (const auto& r : regions) refs.push_back(&r);

    EXPECT_EQ(_outline_dicts({}, 29.0), Json::array());
    const Json out = _outline_dicts(refs, 29.0, "Inner Rotor");
    ASSERT_EQ(out.size(), 3u);

    const Json& stator = out[0];
    std::vector<std::string> keys;
    for (auto it = stator.begin(); it != stator.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"tag", "component", "group_id", "material", "magnetization_angle",
                                              "centroid", "label_point", "exterior", "holes"}));
    EXPECT_EQ(stator["tag"], TAG_STATOR);
    EXPECT_EQ(stator["component"], "stator");
    EXPECT_EQ(stator["group_id"], 1);
    EXPECT_EQ(stator["material"], "M-19 Steel");
    EXPECT_TRUE(stator["magnetization_angle"].is_null());
    ASSERT_EQ(stator["holes"].size(), 1u);
    EXPECT_EQ(stator["holes"][0].size(), 361u);  // closing vertex included
    EXPECT_EQ(stator["exterior"].size(), 361u);
    // The label point lies in the ring's iron half-way across it, not in its hole.
    const Point lp{stator["label_point"][0].get<double>(), stator["label_point"][1].get<double>()};
    EXPECT_TRUE(regions[0].poly.contains(lp));
    EXPECT_NEAR(std::hypot(lp.x, lp.y), 40.0, 0.2);

    const Json& magnet = out[1];
    EXPECT_EQ(magnet["group_id"], 21);
    EXPECT_EQ(magnet["component"], "magnet");
    EXPECT_EQ(magnet["magnetization_angle"], 90.0);
    EXPECT_EQ(magnet["centroid"], Json::array({15.0, 0.0}));
    EXPECT_EQ(magnet["label_point"], Json::array({15.0, 0.0}));
    EXPECT_EQ(magnet["holes"], Json::array());  // empty, never null

    // Rings snapped to the 1e-5 mm grid; label point and centroid to 6 places.
    const Json& tri = out[2];
    EXPECT_EQ(tri["exterior"][0], Json::array({1.0, 0.0}));
    EXPECT_EQ(tri["exterior"][2], Json::array({2.0, _snap(1.123456789)}));
    EXPECT_NEAR(_snap(1.123456789), 1.12346, 1e-15);
    // A region that takes no label keeps its point-on-surface.
    const Point rep = regions[2].poly.representative_point();
    EXPECT_EQ(tri["label_point"], Json::array({infra::round_half_even(rep.x, 6), infra::round_half_even(rep.y, 6)}));
    // Given a role that takes one, the centre of its incircle, the point farthest from its
    // sides, to 6 places.
    regions[2].tag = TAG_SHAFT;
    const Json shaft = _outline_dicts(refs, 29.0)[2];
    const double a = 2 - 1.000004, b = _snap(1.123456789), inradius = (a + b - std::hypot(a, b)) / 2;
    EXPECT_NEAR(shaft["label_point"][0].get<double>(), 2 - inradius, 2e-3);
    EXPECT_NEAR(shaft["label_point"][1].get<double>(), inradius, 2e-3);
    EXPECT_EQ(shaft["label_point"][0], infra::round_half_even(shaft["label_point"][0].get<double>(), 6));
    regions[2].tag = TAG_UNASSIGNED;
    EXPECT_EQ(tri["group_id"], 2);  // inside the gap radius, inner rotor

    // Without a gap radius the tag's group.
    EXPECT_EQ(_outline_dicts(refs)[0]["group_id"], 1);
    EXPECT_EQ(_outline_dicts(refs)[2]["group_id"], 0);
    EXPECT_EQ(regions[2].poly.exterior()[0], (Point{1.000004, 0}));  // regions untouched
}

TEST(OutlineRecords, RegionsWhollyOnOneSideOfTheGapLeaveTheBand) {
    // A rotor pocket just under the surface: its representative point falls in the band
    // (48.45 mm for a 50 mm gap radius) but all of it lies inside the gap radius.
    std::vector<Region> regions;
    regions.emplace_back(box(47, -1, 49.9, 1), TAG_SHAFT, "", std::nullopt, "rotor");
    // The same pocket on the stator side of an outer-rotor machine.
    regions.emplace_back(box(47, -1, 49.9, 1), TAG_UNASSIGNED);
    // A ring of air straddling the gap radius stays in the band.
    regions.emplace_back(annulus(49, 51), TAG_UNASSIGNED);
    // Just outside the gap radius, inner rotor: the stator side.
    regions.emplace_back(box(50.2, -1, 52, 1), TAG_STATOR_AIR);
    std::vector<const Region*> refs;
    for (const auto& r : regions) refs.push_back(&r);
    for (const auto& r : regions) {
        const Point rep = r.poly.representative_point();
        ASSERT_LT(std::fabs(std::hypot(rep.x, rep.y) - 50), 2.5);  // each one is in the band
    }
    const Json inner = _outline_dicts(refs, 50.0, "Inner Rotor");
    EXPECT_EQ(inner[0]["group_id"], 2);
    EXPECT_EQ(inner[1]["group_id"], 2);
    EXPECT_EQ(inner[2]["group_id"], 0);
    EXPECT_EQ(inner[3]["group_id"], 1);
    const Json outer = _outline_dicts(refs, 50.0, "Outer Rotor");
    EXPECT_EQ(outer[1]["group_id"], 1);
    EXPECT_EQ(outer[3]["group_id"], 2);
}
