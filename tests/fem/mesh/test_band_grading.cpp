// Elements grow away from an air-gap band's circles at a bounded rate: the iron beside a
// thin gap ring no longer jumps to elements several times the ring's, and the band keeps
// its own nodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/support/mesh_builder.hpp"

using fem::fixture::InputBuilder;

namespace {

// A rotor disc (radius 10), gap rings 10-10.4 and 10.8-11.2 beside a band 10.4-10.8 whose
// circles are marked to grade from, and a stator ring to 20; one-degree pieces.
fem::mesh::MeshResult slotless(double grading) {
    InputBuilder b;
    b.circle(0, 0, 10);
    const std::size_t first = b.in.points.size();
    b.circle(0, 0, 10.4);
    b.circle(0, 0, 10.8);
    for (std::size_t i = first; i < b.in.points.size(); ++i) b.in.gradeFrom.push_back(static_cast<int>(i));
    b.circle(0, 0, 11.2);
    b.circle(0, 0, 20);
    b.seed(0, 0);
    b.seed(10.2, 0);
    b.seed(10.6, 0, 0, true);
    b.seed(11, 0);
    b.seed(15, 0);
    b.in.minAngleDeg = 20;
    b.in.smartMesh = false;
    b.in.grading = grading;
    return fem::mesh::generate(b.in);
}

double longest_edge(const fem::mesh::Mesh& m, std::size_t e) {
    const auto& t = m.tris[e];
    double l = 0;
    for (int i = 0; i < 3; ++i) {
        const auto &p = m.nodes[static_cast<std::size_t>(t[static_cast<std::size_t>(i)])],
                   &q = m.nodes[static_cast<std::size_t>(t[static_cast<std::size_t>((i + 1) % 3)])];
        l = std::max(l, std::hypot(p.x - q.x, p.y - q.y));
    }
    return l;
}

int seed_of(const fem::mesh::Mesh& m, std::size_t e) {
    return m.regions[static_cast<std::size_t>(m.elemRegion[e])].seed;
}

fem::mesh::Vec2 centroid(const fem::mesh::Mesh& m, std::size_t e) {
    fem::mesh::Vec2 c{0, 0};
    for (int i : m.tris[e]) c.x += m.nodes[static_cast<std::size_t>(i)].x / 3, c.y += m.nodes[static_cast<std::size_t>(i)].y / 3;
    return c;
}

// Nodes on the band's two circles, of radii r1 and r2 about the origin.
int nodes_on(const fem::mesh::Mesh& m, double r1, double r2) {
    int n = 0;
    for (const auto& p : m.nodes) {
        const double rr = std::hypot(p.x, p.y);
        n += std::abs(rr - r1) < 1e-9 || std::abs(rr - r2) < 1e-9;
    }
    return n;
}

// How far the rotor disc's elements exceed the size grown from the inner gap ring's largest
// element by `rate` per mm of their centroid's distance from the band (mm; 0 or less when
// none does), and the nodes on the band's circles.
struct Look {
    double excess = -1e300;
    int band_nodes = 0;
};

Look look(const fem::mesh::MeshResult& r, double rate) {
    const auto& m = r.mesh;
    double ring = 0;
    for (std::size_t e = 0; e < m.tris.size(); ++e)
        if (seed_of(m, e) == 1) ring = std::max(ring, longest_edge(m, e));
    Look l;
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        if (seed_of(m, e) != 0) continue;
        const auto c = centroid(m, e);
        l.excess = std::max(l.excess, longest_edge(m, e) - (ring + rate * (10.4 - std::hypot(c.x, c.y))));
    }
    l.band_nodes = nodes_on(m, 10.4, 10.8);
    return l;
}

}  // namespace

TEST(BandGrading, IronBesideTheGapGrowsAtABoundedRate) {
    const auto plain = slotless(0), graded = slotless(0.45);
    ASSERT_TRUE(plain.ok) << plain.error;
    ASSERT_TRUE(graded.ok) << graded.error;
    const Look p = look(plain, 0.45), g = look(graded, 0.45);
    EXPECT_EQ(g.band_nodes, 720);
    EXPECT_EQ(p.band_nodes, 720);
    // Grown from the gap ring by 0.45 per mm at most (within the size grid's step), where
    // refinement for the angle alone lets the disc's elements jump.
    EXPECT_LT(g.excess, 0.1);
    EXPECT_GT(p.excess, 0.5);
    EXPECT_GT(graded.mesh.tris.size(), plain.mesh.tris.size());
    EXPECT_LT(graded.mesh.tris.size(), 3 * plain.mesh.tris.size());
}

namespace {

// A band (circles 49.5 and 49.75, one-degree pieces) beside a stator bore of radius 50 with
// 12 slots 2 w wide and 5 mm deep, their air joined to the gap ring: each slot's two
// corners at the bore lie 0.25 mm from the band. `band` grades from the band's circles (a
// band's circles either way).
struct Slotted {
    fem::mesh::MeshResult r;
    std::vector<fem::mesh::Vec2> corners;
};

Slotted slotted(bool band, double w) {
    InputBuilder b;
    b.circle(0, 0, 40);
    b.circle(0, 0, 49.25);
    const std::size_t first = b.in.points.size();
    b.circle(0, 0, 49.5);
    b.circle(0, 0, 49.75);
    for (std::size_t i = first; i < b.in.points.size(); ++i) b.in.gradeFrom.push_back(static_cast<int>(i));
    b.in.grading = band ? 0.45 : 0;
    Slotted s;
    std::vector<fem::mesh::Vec2> bore;
    const double deg = M_PI / 180, R = 50, depth = 5;
    for (int k = 0; k < 12; ++k) {
        const double c = 30 * k * deg, cs = std::cos(c), sn = std::sin(c);
        auto at = [&](double along, double across) { return fem::mesh::Vec2{along * cs - across * sn, along * sn + across * cs}; };
        const double foot = std::sqrt(R * R - w * w);
        // The tooth face from the last slot's corner, in one-degree pieces, then the slot.
        const double a0 = c - 30 * deg + std::asin(w / R), a1 = c - std::asin(w / R);
        const int pieces = static_cast<int>(std::ceil((a1 - a0) / deg));
        for (int j = 0; j < pieces; ++j) {
            const double t = a0 + (a1 - a0) * j / pieces;
            bore.push_back({R * std::cos(t), R * std::sin(t)});
        }
        for (const auto& p : {at(foot, -w), at(R + depth, -w), at(R + depth, w), at(foot, w)}) bore.push_back(p);
        s.corners.push_back(at(foot, -w));
        s.corners.push_back(at(foot, w));
    }
    b.polygon(bore);
    b.circle(0, 0, 60);
    b.seed(45, 0);
    b.seed(49.4, 0);
    b.seed(49.6, 0, 0, true);
    b.seed(49.9, 0);
    b.seed(57, 0);
    b.in.minAngleDeg = 20;
    b.in.smartMesh = false;
    b.in.keepPieces.assign(b.in.edges.size(), 1);  // every circle in its drawn pieces
    s.r = fem::mesh::generate(b.in);
    return s;
}

// Longest edge, over the elements on a corner's far side from the band (outside the bore
// radius) within 1 mm of it, less the distance of the corner to the band plus 0.45 per mm of
// the element's centroid from the corner; and the nodes on the band's circles.
Look look_at_corners(const Slotted& s) {
    const auto& m = s.r.mesh;
    Look l;
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        const auto ce = centroid(m, e);
        if (std::hypot(ce.x, ce.y) < 50) continue;
        for (const auto& c : s.corners) {
            const double d = std::hypot(ce.x - c.x, ce.y - c.y);
            if (d < 1) l.excess = std::max(l.excess, longest_edge(m, e) - (0.25 + 0.45 * d));
        }
    }
    l.band_nodes = nodes_on(m, 49.5, 49.75);
    return l;
}

}  // namespace

TEST(BandGrading, IronCornersBesideTheGapGradedFromTheirDistanceToTheBand) {
    const Slotted plain = slotted(false, 1.1), graded = slotted(true, 1.1);
    ASSERT_TRUE(plain.r.ok) << plain.r.error;
    ASSERT_TRUE(graded.r.ok) << graded.r.error;
    const Look p = look_at_corners(plain), g = look_at_corners(graded);
    EXPECT_EQ(g.band_nodes, 720);
    EXPECT_EQ(p.band_nodes, 720);
    // At the corners of slots 2.2 mm wide, elements no larger than their 0.25 mm to the band,
    // growing by 0.45 per mm; ungraded, they are left at the size of the gap across the band.
    EXPECT_LT(g.excess, 1e-9);
    EXPECT_GT(p.excess, 0.3);
    EXPECT_LT(graded.r.mesh.tris.size(), 2 * plain.r.mesh.tris.size());
}

TEST(BandGrading, CornersWhoseElementsWouldSplitTheBandAreLeftToTheBandsGrading) {
    // Refining at the corners of slots 2.8 mm wide splits band pieces: those corners are
    // meshed again without their sizes, the band's grading kept.
    const Slotted plain = slotted(false, 1.4), graded = slotted(true, 1.4);
    ASSERT_TRUE(graded.r.ok) << graded.r.error;
    const Look g = look_at_corners(graded);
    EXPECT_EQ(g.band_nodes, 720);
    EXPECT_GT(graded.r.mesh.tris.size(), plain.r.mesh.tris.size());
}

