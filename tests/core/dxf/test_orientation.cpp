// Centring, turning and measuring imported polygons; slot loops and slot metrics.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/orientation.hpp"
#include "core/dxf/slots.hpp"
#include "shapes.hpp"

using namespace dxf;
using dxf_test::box;

namespace {

// A full circle as the reader flattens it, as a closed polygon ring.
PointList circle(double cx, double cy, double r) {
    PointList pts = _arc_points(cx, cy, r, 0.0, 360.0);
    pts.pop_back();  // the end repeats the start but for rounding
    return pts;
}

void expect_box(const Geometry& g, double minx, double miny, double maxx, double maxy) {
    const Bounds b = g.bounds();
    EXPECT_EQ(b.minx, minx);
    EXPECT_EQ(b.miny, miny);
    EXPECT_EQ(b.maxx, maxx);
    EXPECT_EQ(b.maxy, maxy);
}

}  // namespace

TEST(Orientation, CentringMovesEverythingByTheCombinedBoxCentre) {
    const auto [one, c1] = center_to_origin({box(10, -4, 30, 6)});
    EXPECT_EQ(c1, (Point{20, 1}));
    expect_box(one[0], -10, -5, 10, 5);

    const auto [two, c2] = center_to_origin({box(0, 0, 10, 10), box(20, 5, 40, 7)});
    EXPECT_EQ(c2, (Point{20, 5}));
    ASSERT_EQ(two.size(), 2u);
    expect_box(two[0], -20, -5, -10, 5);
    expect_box(two[1], 0, 0, 20, 2);

    // A hole moves and turns with its polygon.
    const Geometry ring = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{{4, 4}, {6, 4}, {6, 6}, {4, 6}}});
    const auto moved = center_to_origin({ring}).first[0];
    ASSERT_EQ(moved.holes().size(), 1u);
    EXPECT_EQ(moved.holes()[0][0], (Point{-1, -1}));
    const auto turned = rotate_polys({moved}, 90)[0];
    EXPECT_EQ(turned.holes()[0][0], (Point{1, -1}));
    EXPECT_DOUBLE_EQ(turned.area(), 96.0);

    EXPECT_THROW(overall_bounds({}), std::invalid_argument);
    EXPECT_THROW(center_to_origin({}), std::invalid_argument);
}

TEST(Orientation, FlattenedCirclesAreCentredOnTheirOwnCentre) {
    // An odd chord count leaves a vertex on one side of the box and a chord on the other:
    // the box of the vertices alone is off by half the sagitta (0.0245 mm at 50 mm).
    struct Case {
        double cx, cy, r;
        std::size_t chords;
    };
    for (const Case c : {Case{0, 0, 50, 71}, Case{12.5, -7.25, 50, 71}, Case{0, 0, 10, 32}, Case{-3.3, 41.7, 10, 32},
                         Case{250, 80, 1000, 315}, Case{0, 0, 100, 100}, Case{-1.2, 0.7, 0.5, 7}, Case{0, 0, 0.5, 7}}) {
        SCOPED_TRACE(testing::Message() << "r " << c.r << " about (" << c.cx << ", " << c.cy << ")");
        const Geometry disc = Geometry::polygon(circle(c.cx, c.cy, c.r));
        ASSERT_EQ(disc.exterior().size() - 1, c.chords);
        const auto [moved, centre] = center_to_origin({disc});
        EXPECT_NEAR(centre.x, c.cx, 1e-9);
        EXPECT_NEAR(centre.y, c.cy, 1e-9);
        EXPECT_NEAR(moved[0].exterior()[0].x, c.r, 1e-9);

        // A core ring and the disc inside it move together onto the ring's centre.
        const Geometry ring = Geometry::polygon(circle(c.cx, c.cy, 2 * c.r), {circle(c.cx, c.cy, 1.2 * c.r)});
        const auto both = center_to_origin({ring, disc}).second;
        EXPECT_NEAR(both.x, c.cx, 1e-9);
        EXPECT_NEAR(both.y, c.cy, 1e-9);
    }
    // Straight outlines keep the box of their vertices.
    const Geometry tri = Geometry::polygon({{0, 0}, {10, 0}, {10, 10}});
    const Bounds b = curve_bounds({tri, box(20, 5, 40, 7)});
    EXPECT_EQ(b.minx, 0);
    EXPECT_EQ(b.miny, 0);
    EXPECT_EQ(b.maxx, 40);
    EXPECT_EQ(b.maxy, 10);
}

TEST(Orientation, QuarterTurnsAreExact) {
    const Geometry p = Geometry::polygon({{10, 0}, {20, 0}, {20, 1}});
    EXPECT_EQ(rotate_polys({p}, 90)[0].exterior()[0], (Point{0, 10}));
    EXPECT_EQ(rotate_polys({p}, -90)[0].exterior()[0], (Point{0, -10}));
    EXPECT_EQ(rotate_polys({p}, 180)[0].exterior()[0], (Point{-10, 0}));
    const auto about = rotate_polys({p}, 90, {10, 0})[0].exterior();
    EXPECT_EQ(about[0], (Point{10, 0}));
    EXPECT_EQ(about[1], (Point{10, 10}));
    // Order and number kept; nothing to turn gives nothing.
    const auto both = rotate_polys({p, box(0, 0, 1, 1)}, 30);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_DOUBLE_EQ(both[1].area(), 1.0);
    EXPECT_TRUE(rotate_polys({}, 30).empty());
    EXPECT_EQ(p.exterior()[0], (Point{10, 0}));  // the argument is untouched
}

TEST(Orientation, OuterAndBoreRadii) {
    EXPECT_DOUBLE_EQ(max_radius(box(-1, -1, 1, 1)), std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(min_radius(box(-10, -10, 10, 10)), 10.0);  // the middle of an edge
    EXPECT_DOUBLE_EQ(min_radius(box(5, -1, 7, 1)), std::sqrt(26.0));  // vertices, not the edge at 5
    const Geometry ring = Geometry::polygon({{-20, -20}, {20, -20}, {20, 20}, {-20, 20}},
                                            {{{-10, -10}, {-10, 10}, {10, 10}, {10, -10}}});
    EXPECT_DOUBLE_EQ(min_radius(ring), 10 * std::sqrt(2.0));
    // The outline passes through the origin between two vertices: not inside.
    EXPECT_DOUBLE_EQ(min_radius(Geometry::polygon({{-3, 0}, {4, 0}, {4, 5}})), 3.0);
}

TEST(Orientation, TopologyFromTheOuterRadii) {
    const Geometry r50 = Geometry::polygon({{50, 0}, {0, 50}, {-50, 0}, {0, -50}});
    const Geometry r60 = Geometry::polygon({{60, 0}, {0, 60}, {-60, 0}, {0, -60}});
    EXPECT_EQ(detect_topology(nullptr, &r60), "Inner Rotor");
    EXPECT_EQ(detect_topology(&r50, nullptr), "Inner Rotor");
    EXPECT_EQ(detect_topology(nullptr, nullptr), "Inner Rotor");
    EXPECT_EQ(detect_topology(&r50, &r60), "Outer Rotor");
    EXPECT_EQ(detect_topology(&r60, &r50), "Inner Rotor");
    EXPECT_EQ(detect_topology(&r50, &r50), "Inner Rotor");
}

TEST(Slots, InternalLoopsGoByIdentityAreaAndTheFilledOutline) {
    const Geometry core = Geometry::polygon({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}, {{{-5, -5}, {-5, 5}, {5, 5}, {5, -5}}});
    const Geometry bore = box(-5, -5, 5, 5);
    const Geometry slot = box(10, -1, 20, 1);
    const Geometry outside = box(40, 0, 41, 1);
    const Geometry copy = core;
    EXPECT_EQ(count_internal_loops(core, {&core}), 0);
    EXPECT_EQ(count_internal_loops(core, {&core, &core}), 0);  // the same object, skipped each time
    EXPECT_EQ(count_internal_loops(core, {&core, &bore, &slot, &outside}), 2);  // the bore is in the outline
    EXPECT_EQ(count_internal_loops(core, {&copy}), 0);  // not skipped, but its area is not smaller
}

TEST(Slots, DepthAndOpeningBand) {
    const Geometry core = box(-50, -50, 50, 50);
    EXPECT_EQ(slot_metrics(core, {}), (std::pair{0.0, 0.0}));

    // A mouth mirrored about +x. The band reaches a tenth of the radial extent over the
    // innermost corners (12.02 mm here): the tips at 11.9 mm are in it, the corners at
    // 12.16 mm are not, and the opening is the width across the slot.
    const auto mirrored = [](std::vector<Point> half) {
        PointList ring = half;
        for (auto it = half.rbegin(); it != half.rend(); ++it) ring.push_back({it->x, -it->y});
        return Geometry::polygon(ring);
    };
    const Geometry slot = mirrored({{10, -0.5}, {11.8, -1.5}, {11.9, -2.5}, {30, -2.5}});
    const auto [depth, opening] = slot_metrics(core, {slot});
    EXPECT_DOUBLE_EQ(depth, std::hypot(30, 2.5) - std::hypot(10, 0.5));
    EXPECT_DOUBLE_EQ(opening, 3.0);

    // A shallow slot (1.1 mm) takes the 0.25 mm floor: the tips at 10.25 mm are in the band.
    const Geometry shallow = mirrored({{10, -0.5}, {10.2, -1.0}, {10.25, -1.5}, {11, -1.5}});
    EXPECT_DOUBLE_EQ(slot_metrics(core, {shallow}).second, 2.0);

    // The deepest slot gives the depth, the narrowest opening the width.
    const Geometry deep = box(10, -3, 40, 3);
    const auto [d2, w2] = slot_metrics(core, {deep, slot});
    EXPECT_DOUBLE_EQ(d2, std::hypot(40, 3) - std::hypot(10, 3));
    EXPECT_DOUBLE_EQ(w2, 3.0);
    EXPECT_DOUBLE_EQ(slot_metrics(core, {deep}).second, 6.0);
}

TEST(Slots, OneInBandVertexIsNoOpeningAndOuterRotorsOpenOutwards) {
    const Geometry core = box(-50, -50, 50, 50);
    const Geometry slot = box(10, -1, 30, 1);
    // Only the tip at 9 mm (the ring's first vertex) lies in the band: no width, so the other
    // slot's opening stands instead of 0.
    const Geometry pointed = Geometry::polygon({{9, 0}, {30, -3}, {30, 3}});
    EXPECT_DOUBLE_EQ(slot_metrics(core, {pointed}).second, 0.0);
    EXPECT_DOUBLE_EQ(slot_metrics(core, {slot, pointed}).second, 2.0);

    // Narrow at the outer end: that is the mouth of an outer-rotor stator's slot.
    const Geometry outward = Geometry::polygon({{10, -3}, {30, -1}, {30, 1}, {10, 3}});
    EXPECT_DOUBLE_EQ(slot_metrics(core, {outward}, "Outer Rotor").second, 2.0);
    EXPECT_DOUBLE_EQ(slot_metrics(core, {outward}).second, 6.0);
    EXPECT_DOUBLE_EQ(slot_metrics(core, {outward}, "outer rotor").second, 6.0);  // exact text only
}
