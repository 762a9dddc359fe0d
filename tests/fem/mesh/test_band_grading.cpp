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
        const auto& t = m.tris[e];
        double cx = 0, cy = 0;
        for (int i : t) cx += m.nodes[static_cast<std::size_t>(i)].x / 3, cy += m.nodes[static_cast<std::size_t>(i)].y / 3;
        l.excess = std::max(l.excess, longest_edge(m, e) - (ring + rate * (10.4 - std::hypot(cx, cy))));
    }
    for (const auto& n : m.nodes) {
        const double rr = std::hypot(n.x, n.y);
        if (std::abs(rr - 10.4) < 1e-9 || std::abs(rr - 10.8) < 1e-9) ++l.band_nodes;
    }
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
