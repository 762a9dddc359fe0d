// Block label points: inside the region's own piece of the drawing and as far from its
// edges as the region allows, whatever its shape, size or the regions laid inside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "core/dxf/label_point.hpp"
#include "core/dxf/orientation.hpp"
#include "shapes.hpp"

using namespace dxf;
using namespace dxf_test;

namespace {

// The distance from p to the nearest edge of the polygon, holes included.
double clearance(const Geometry& poly, Point p) {
    double d = Geometry::line_string(poly.exterior()).distance(p);
    for (const auto& h : poly.holes()) d = std::min(d, Geometry::line_string(h).distance(p));
    return d;
}

Geometry scaled(const Geometry& poly, double k) {
    return map_polygon(poly, [k](Point q) { return Point{k * q.x, k * q.y}; });
}

}  // namespace

TEST(LabelPoints, InsideAndAsFarFromTheEdgesAsTheShapeAllows) {
    struct Case {
        const char* name;
        Geometry poly;
        double widest;  // the radius of the largest circle inside, by hand
    };
    const Case cases[] = {
        // Its centroid is the centre of the hole.
        {"ring 30..50", annulus(30, 50), 10.0},
        // Its centroid (15, 9.17) lies in the notch between the arms.
        {"U of 10 mm arms", Geometry::polygon({{0, 0}, {30, 0}, {30, 20}, {20, 20}, {20, 5}, {10, 5}, {10, 20}, {0, 20}}),
         5.0},
        // A slit across the middle: the scan line through the middle of the box finds only
        // the 2 mm ends beside the slit.
        {"square with a slit", Geometry::polygon({{0, 0}, {20, 0}, {20, 20}, {0, 20}}, {{{2, 9.9}, {18, 9.9}, {18, 10.1}, {2, 10.1}}}),
         4.95},
        // Shaft hole and six pockets, as a rotor lamination is drawn.
        {"rotor of 6 pockets", annulus(15, 49, [] {
             std::vector<PointList> pockets;
             for (int k = 0; k < 6; ++k) pockets.push_back(radial_slot(40, 46, 60.0 * k, 0.12));
             return pockets;
         }()),
         // half-way between two pockets, touching the shaft, the rim and the pockets'
         // inner corners (a search of the web by a 0.1 mm and 1 degree grid: 16.48)
         16.4},
        {"strip two thousand times longer than wide", box(0, 0, 2000, 1), 0.5},
    };
    for (const Case& c : cases)
        for (double k : {1.0, 10.0, 100.0}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(k) + " times");
            const Geometry poly = scaled(c.poly, k);
            const Point lp = inner_label_point(poly);
            EXPECT_TRUE(poly.contains(lp)) << lp.x << ", " << lp.y;
            EXPECT_GE(clearance(poly, lp), 0.95 * k * c.widest) << lp.x << ", " << lp.y;
            const Region region(poly, TAG_ROTOR);
            const Point rounded = region_label_point(region, {&region});
            EXPECT_NEAR(rounded.x, lp.x, 1e-6);
            EXPECT_NEAR(rounded.y, lp.y, 1e-6);
        }
}

TEST(LabelPoints, ClearOfTheRegionsLaidInsideAndLeftWholeByThoseRoundIt) {
    // A rotor pocket drawn as a region of its own with its magnet inside, filling all but
    // 2 mm of it: the pocket's air is that strip.
    const Region pocket(box(30, -3, 45, 3), TAG_SHAFT);
    const Region magnet(box(30, -3, 43, 3), TAG_MAGNET);
    // The bore disc of a stator-only drawing laid over the whole rotor.
    const Region bore(Geometry::polygon(circle_ring(50)), TAG_UNASSIGNED);
    const Region rotor(annulus(15, 49, {sector_ring(30, 45, -20, 20)}), TAG_ROTOR);
    const Region shaft(Geometry::polygon(circle_ring(15)), TAG_SHAFT);
    const std::vector<const Region*> all = {&bore, &rotor, &shaft, &pocket, &magnet};

    const Point in_pocket = region_label_point(pocket, all);
    EXPECT_TRUE(pocket.poly.contains(in_pocket));
    EXPECT_FALSE(magnet.poly.contains(in_pocket));
    EXPECT_NEAR(in_pocket.x, 44.0, 0.05);

    // The magnet lies inside the pocket, which covers it: the magnet keeps all of itself.
    EXPECT_NEAR(region_label_point(magnet, all).x, 36.5, 0.05);
    for (const Region* inner : {&rotor, &shaft}) {
        const Point p = region_label_point(*inner, all);
        EXPECT_TRUE(inner->poly.contains(p)) << inner->tag;
        EXPECT_GE(clearance(inner->poly, p), 0.95 * clearance(inner->poly, inner_label_point(inner->poly))) << inner->tag;
    }

    // What the bore disc holds of its own is the 1 mm gap round the rotor.
    const Point in_gap = region_label_point(bore, all);
    EXPECT_GT(std::hypot(in_gap.x, in_gap.y), 49.0);
    EXPECT_LT(std::hypot(in_gap.x, in_gap.y), 50.0);

    // The same outline imported twice: each copy keeps its whole self.
    const Region twin(pocket.poly, TAG_SHAFT);
    const Point p = region_label_point(twin, {&pocket, &twin});
    EXPECT_NEAR(p.x, 37.5, 0.05);
    EXPECT_NEAR(p.y, 0.0, 0.05);
}

TEST(LabelPoints, AThinRingIsSearchedInBoundedWork) {
    // A ring 0.1 mm wide round a 100 mm radius: at a hundredth of its half-width the search
    // would refine a million cells along its middle. The label still lands in it.
    for (double k : {1.0, 10.0}) {
        SCOPED_TRACE(k);
        const Geometry ring = scaled(annulus(100, 100.1, {}, 2000), k);
        const auto started = std::chrono::steady_clock::now();
        const Point lp = inner_label_point(ring);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_TRUE(ring.contains(lp)) << lp.x << ", " << lp.y;
        EXPECT_GE(clearance(ring, lp), 0.2 * 0.05 * k) << lp.x << ", " << lp.y;
        EXPECT_LT(seconds, 5.0);
    }
}
