// Centring, turning and measuring imported polygons; slot loops and slot metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dxf/orientation.hpp"
#include "core/dxf/slots.hpp"

using namespace dxf;

namespace {

Geometry box(double x0, double y0, double x1, double y1) { return Geometry::polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}); }

}  // namespace

TEST(Orientation, CentringTurningAndRadii) {
    auto [moved, c] = center_to_origin({box(10, -4, 30, 6)});
    EXPECT_EQ(c, (Point{20, 1}));
    const Bounds b = moved[0].bounds();
    EXPECT_EQ(b.minx, -10);
    EXPECT_EQ(b.maxy, 5);
    auto [two, c2] = center_to_origin({box(0, 0, 10, 10), box(20, 5, 40, 7)});
    EXPECT_EQ(c2, (Point{20, 5}));
    EXPECT_EQ(two[1].bounds().minx, 0);
    EXPECT_THROW(overall_bounds({}), std::invalid_argument);

    const Geometry p = Geometry::polygon({{10, 0}, {20, 0}, {20, 1}});
    EXPECT_EQ(rotate_polys({p}, 90)[0].exterior()[0], (Point{0, 10}));
    EXPECT_EQ(rotate_polys({p}, -90)[0].exterior()[0], (Point{0, -10}));
    EXPECT_EQ(rotate_polys({p}, 180)[0].exterior()[0], (Point{-10, 0}));
    const auto about = rotate_polys({p}, 90, {10, 0})[0].exterior();
    EXPECT_EQ(about[0], (Point{10, 0}));
    EXPECT_EQ(about[1], (Point{10, 10}));
    EXPECT_TRUE(rotate_polys({}, 30).empty());

    EXPECT_DOUBLE_EQ(max_radius(box(-1, -1, 1, 1)), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(min_radius(box(-10, -10, 10, 10)), 10.0);
    EXPECT_DOUBLE_EQ(min_radius(box(5, -1, 7, 1)), std::sqrt(26.0));
    const Geometry ring = Geometry::polygon({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}}, {{{-10, -10}, {-10, 10}, {10, 10}, {10, -10}}});
    EXPECT_DOUBLE_EQ(min_radius(ring), 10 * std::sqrt(2.0));
    // The outline passes through the origin between two vertices: not inside.
    EXPECT_DOUBLE_EQ(min_radius(Geometry::polygon({{-3, 0}, {4, 0}, {4, 5}})), 3.0);

    const Geometry stator = box(-50, -50, 50, 50).difference(Geometry::point({0, 0}).buffer(40));
    const Geometry rotor60 = Geometry::point({0, 0}).buffer(60, 32);
    EXPECT_EQ(detect_topology(nullptr, &rotor60), "Inner Rotor");
    EXPECT_EQ(detect_topology(&stator, nullptr), "Inner Rotor");
    const Geometry s50 = Geometry::polygon({{50, 0}, {0, 50}, {-50, 0}, {0, -50}});
    EXPECT_EQ(detect_topology(&s50, &rotor60), "Outer Rotor");
    EXPECT_EQ(detect_topology(&s50, &s50), "Inner Rotor");
}

TEST(Slots, InternalLoopsAndMetrics) {
    const Geometry core = Geometry::polygon({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}, {{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}});
    const Geometry bore = box(-5, -5, 5, 5);
    const Geometry copy = core;
    EXPECT_EQ(count_internal_loops(core, {&core}), 0);
    EXPECT_EQ(count_internal_loops(core, {&core, &bore}), 1);  // the filled outline holds the bore
    EXPECT_EQ(count_internal_loops(core, {&core, &copy}), 0);  // equal area: not smaller

    // A mouth with corners at 10.0 and 10.1 mm and the far end at 30 mm: the band reaches 12 mm.
    const Geometry slot = Geometry::polygon({{10, -1}, {30, -1}, {30, 1}, {10.1, 1}, {11.5, 0.2}});
    const auto [depth, opening] = slot_metrics(core, {slot});
    EXPECT_NEAR(depth, std::hypot(30, 1) - 10 - 0.0, 0.05);
    EXPECT_NEAR(opening, std::hypot(10.1 - 10, 2), 1e-12);
    EXPECT_EQ(slot_metrics(core, {}), (std::pair{0.0, 0.0}));
    // One vertex in the band is no opening: the other slot's width stands.
    const Geometry pointed = Geometry::polygon({{9, 0}, {30, -3}, {30, 3}});
    EXPECT_NEAR(slot_metrics(core, {slot, pointed}).second, std::hypot(0.1, 2), 1e-12);
    // An outer-rotor opening is its outer mouth.
    const Geometry outward = Geometry::polygon({{10, -3}, {30, -1}, {30, 1}, {10, 3}});
    EXPECT_NEAR(slot_metrics(core, {outward}, "Outer Rotor").second, 2.0, 1e-12);
    EXPECT_NEAR(slot_metrics(core, {outward}).second, 6.0, 1e-12);
}
