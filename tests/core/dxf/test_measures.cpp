// Dimensions measured from classified polygons, and the label points of coil regions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dxf/measures.hpp"
#include "core/dxf/orientation.hpp"
#include "core/infra/rounding.hpp"
#include "shapes.hpp"

using namespace dxf;
using namespace dxf_test;

namespace {

std::vector<Geometry> slots_around(int n, double r_in, double r_out, double half_rad, double first_deg = 0) {
    std::vector<Geometry> out;
    for (int k = 0; k < n; ++k)
        out.push_back(Geometry::polygon(radial_slot(r_in, r_out, first_deg + 360.0 * k / n, half_rad)));
    return out;
}

std::vector<const Region*> refs(const std::vector<Region>& regions) {
    std::vector<const Region*> out;
    for (const auto& r : regions) out.push_back(&r);
    return out;
}

}  // namespace

TEST(Measures, SlotArea) {
    EXPECT_EQ(_slot_area_avg({}), 0.0);
    EXPECT_EQ(_slot_area_avg({box(0, 0, 1, 12.34567)}), 12.3457);
    const Geometry holed = Geometry::polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{{1, 1}, {2, 1}, {2, 2}, {1, 2}}});
    EXPECT_EQ(_slot_area_avg({holed, box(0, 0, 1, 1)}), 8.0);  // (15 + 1) / 2
}

TEST(Measures, ToothWidthAtTheBore) {
    const Geometry core = annulus(30, 50);
    // Twelve openings of 0.1 rad on a 30 mm bore: 2 pi 30 / 12 - 3.0.
    const auto twelve = slots_around(12, 31, 40, 0.05);
    EXPECT_EQ(_tooth_width_approx(core, twelve), 12.708);
    // The set holds a slot straddling -x (at 180 degrees); turned by 15 degrees none does.
    EXPECT_EQ(_tooth_width_approx(core, slots_around(12, 31, 40, 0.05, 15)), 12.708);
    // One slot: at +x or straddling -x, the same opening.
    const double one = _tooth_width_approx(core, slots_around(1, 31, 40, 0.05));
    EXPECT_EQ(one, infra::round_half_even(2 * kPi * 30 - 3.0, 4));
    EXPECT_EQ(_tooth_width_approx(core, slots_around(1, 31, 40, 0.05, 180)), one);

    EXPECT_EQ(_tooth_width_approx(core, {}), 0.0);
    EXPECT_EQ(_tooth_width_approx(core, slots_around(12, 31, 40, 0.3)), 0.0);  // wider than the pitch
    const Geometry through_axis = Geometry::polygon({{0, 0}, {50, -50}, {50, 50}});
    EXPECT_EQ(min_radius(through_axis), 0.0);
    EXPECT_EQ(_tooth_width_approx(through_axis, twelve), 0.0);
    const Geometry pointed = Geometry::polygon({{31, 0}, {40, -3}, {40, 3}});
    EXPECT_EQ(_tooth_width_approx(core, {pointed, pointed}), 0.0);  // no slot has an opening
    // A slot without an opening still divides the circumference.
    auto with_pointed = twelve;
    with_pointed.push_back(pointed);
    EXPECT_EQ(_tooth_width_approx(core, with_pointed), infra::round_half_even(2 * kPi * 30 / 13 - 3.0, 4));

    // An outer-rotor stator opens outwards: its pitch and openings are taken at the outer
    // radius, where the slots' mouths are.
    const Geometry inner_stator = annulus(10, 30);
    std::vector<Geometry> outward;
    for (int k = 0; k < 12; ++k) {
        const double c = 30.0 * k, h = 0.05 * 180 / kPi;
        outward.push_back(Geometry::polygon({polar(29.5, c - h), polar(15, c - 2 * h), polar(15, c + 2 * h), polar(29.5, c + h)}));
    }
    EXPECT_EQ(_tooth_width_approx(inner_stator, outward, "Outer Rotor"), infra::round_half_even(2 * kPi * 30 / 12 - 3.0, 4));
}

TEST(Measures, YokeThickness) {
    const Geometry stator = annulus(30, 50);
    EXPECT_EQ(_yoke_thickness(stator, {}, "Inner Rotor"), 5.0);
    EXPECT_EQ(_yoke_thickness(stator, {}, "Outer Rotor"), 5.0);
    const Geometry slot = Geometry::polygon({{35, -1}, {45.25, 0}, {35, 1}});
    EXPECT_EQ(_yoke_thickness(stator, {slot}, "Inner Rotor"), 4.75);
    EXPECT_EQ(_yoke_thickness(stator, {slot}, "outer rotor"), 4.75);  // any other text: inner rotor
    EXPECT_EQ(_yoke_thickness(stator, {Geometry::polygon({{35, -1}, {52, 0}, {35, 1}})}, "Inner Rotor"), 0.0);
    const Geometry inner_stator = annulus(10, 30);
    EXPECT_EQ(_yoke_thickness(inner_stator, {Geometry::polygon({{14, 0}, {25, -1}, {25, 1}})}, "Outer Rotor"), 4.0);
}

TEST(Measures, MagnetThicknessAndEmbrace) {
    std::vector<Region> magnets;
    magnets.emplace_back(sector(30, 35, -22.5, 22.5), TAG_MAGNET);
    EXPECT_EQ(_mag_thickness_avg(refs(magnets)), 5.0);
    EXPECT_EQ(_mag_embrace(refs(magnets), 4), 0.5);
    magnets.emplace_back(sector(30, 36, 60, 170), TAG_MAGNET);  // wider than a pole: not looked at
    EXPECT_EQ(_mag_thickness_avg(refs(magnets)), 5.5);
    EXPECT_EQ(_mag_embrace(refs(magnets), 4), 0.5);

    std::vector<Region> wide;
    wide.emplace_back(sector(30, 35, -50, 50), TAG_MAGNET);
    EXPECT_EQ(_mag_embrace(refs(wide), 4), 1.0);
    // Straddling -x, the same magnet keeps its width.
    std::vector<Region> behind;
    behind.emplace_back(sector(30, 35, 157.5, 202.5), TAG_MAGNET);
    EXPECT_EQ(_mag_embrace(refs(behind), 4), 0.5);
    // Only one vertex near the largest radius: the span of all vertices.
    std::vector<Region> pointed;
    pointed.emplace_back(Geometry::polygon({{30, -5}, {40, 0}, {30, 5}}), TAG_MAGNET);
    EXPECT_EQ(_mag_embrace(refs(pointed), 4), infra::round_half_even(2 * std::atan(5.0 / 30) / (kPi / 2), 4));

    EXPECT_EQ(_mag_embrace(refs(magnets), 1), 0.0);
    EXPECT_EQ(_mag_embrace({}, 4), 0.0);
    EXPECT_EQ(_mag_thickness_avg({}), 0.0);
}

TEST(Measures, CoilLabelPoints) {
    struct Case {
        const char* name;
        PointList ring;
        Point l1, l2;
    };
    const Case cases[] = {
        // Inner mean (10, -0.666667) on the boundary: halfway to the representative point
        // (15, 0). Outer mean (20, 0) on the boundary: the representative point.
        {"rectangle", {{10, -2}, {20, -2}, {20, 2}, {10, 2}}, {12.5, -0.333333}, {15, 0}},
        {"stepped", {{10, -1}, {12, -1}, {12, -3}, {20, -3}, {20, 3}, {12, 3}, {12, 1}, {10, 1}}, {11.142857, -0.142857}, {15, 0}},
        // Started elsewhere, another vertex counts twice.
        {"rectangle from (20, -2)", {{20, -2}, {20, 2}, {10, 2}, {10, -2}}, {12.5, 0}, {15, 0}},
    };
    for (const auto& c : cases) {
        const auto [l1, l2] = _coil_label_points(Geometry::polygon(c.ring));
        EXPECT_EQ(l1, c.l1) << c.name;
        EXPECT_EQ(l2, c.l2) << c.name;
    }
    // All vertices on one circle (a segment cut off by the chord x = 12): no outer vertex,
    // and the point at three quarters on the centroid's ray is the vertex (20, 0), on the
    // boundary: the representative point.
    const Geometry seg = Geometry::polygon({{12, 16}, {16, 12}, {20, 0}, {16, -12}, {12, -16}});
    const auto [s1, s2] = _coil_label_points(seg);
    EXPECT_EQ(s1, (Point{infra::round_half_even(88.0 / 6, 6), infra::round_half_even(16.0 / 6, 6)}));
    const Point rep = seg.representative_point();
    EXPECT_EQ(s2, (Point{infra::round_half_even(rep.x, 6), infra::round_half_even(rep.y, 6)}));
    // (12, 9) lies exactly at the middle radius 15 and counts as inner; as an outer vertex
    // the inner mean would fall on the edge x + y = 14.
    const Geometry kite = Geometry::polygon({{8, 6}, {12, 9}, {16, 12}, {12, 16}, {6, 8}});
    const auto [m1, m2] = _coil_label_points(kite);
    EXPECT_EQ(m1, (Point{8.5, 7.25}));
    EXPECT_EQ(m2, kite.representative_point());  // the outer mean (14, 14) is on an edge

    EXPECT_THROW(_coil_label_points(Geometry::polygon({})), std::exception);
}
