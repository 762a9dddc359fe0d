// Without smart meshing, element sizes follow the drawing's local feature size (the distance
// to the nearest boundary that is not a neighbour) and grow away from it at a bounded rate:
// a thin gap between two magnets costs a row or two of elements along it, not thousands, and
// a small region is meshed across its own thickness, not in a tenth of its diagonal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/support/mesh_builder.hpp"

using fem::fixture::InputBuilder;

namespace {

// Two 10 x 4 mm magnets side by side, `gap` apart, in a 40 mm square of air, and a 2 x 1 mm
// pocket 10 mm above them. Smart meshing off, 20 degrees.
struct Magnets {
    fem::mesh::MeshResult r;
    int pocket = 0;
};

Magnets magnets(double gap) {
    InputBuilder b;
    b.rectangle(-20, -20, 20, 20);
    b.rectangle(-10 - gap / 2, -2, -gap / 2, 2);
    b.rectangle(gap / 2, -2, 10 + gap / 2, 2);
    b.rectangle(-1, 10, 1, 11);
    Magnets m;
    b.seed(0, -15);
    b.seed(-5, 0);
    b.seed(5, 0);
    m.pocket = b.seed(0, 10.5);
    b.in.minAngleDeg = 20;
    b.in.smartMesh = false;
    m.r = fem::mesh::generate(b.in);
    return m;
}

double longest_edge(const fem::mesh::Mesh& m, std::size_t e) {
    double l = 0;
    for (int i = 0; i < 3; ++i) {
        const auto &p = m.nodes[static_cast<std::size_t>(m.tris[e][static_cast<std::size_t>(i)])],
                   &q = m.nodes[static_cast<std::size_t>(m.tris[e][static_cast<std::size_t>((i + 1) % 3)])];
        l = std::max(l, std::hypot(p.x - q.x, p.y - q.y));
    }
    return l;
}

}  // namespace

TEST(FeatureSizes, AThinGapCostsAFewRowsAndSizesGrowFromItAtABoundedRate) {
    const Magnets wide = magnets(3), thin = magnets(0.3);
    ASSERT_TRUE(wide.r.ok) << wide.r.error;
    ASSERT_TRUE(thin.r.ok) << thin.r.error;
    const double gap = 0.3;
    const auto& m = thin.r.mesh;
    int inGap = 0, pocket = 0;
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        fem::mesh::Vec2 c{0, 0};
        for (int i : m.tris[e]) c.x += m.nodes[static_cast<std::size_t>(i)].x / 3, c.y += m.nodes[static_cast<std::size_t>(i)].y / 3;
        // The centroid's distance to the gap between the magnets.
        const double d = std::hypot(std::max(0.0, std::fabs(c.x) - gap / 2), std::max(0.0, std::fabs(c.y) - 2));
        inGap += d == 0;
        pocket += m.regions[static_cast<std::size_t>(m.elemRegion[e])].seed == thin.pocket;
        // 0.8 of the gap's width at its sides, growing by 0.75 per mm (points along the sides
        // lie up to 0.8 of a gap apart).
        EXPECT_LE(longest_edge(m, e), 0.8 * gap + 0.75 * (d + gap) + 1e-9) << c.x << ", " << c.y;
    }
    // One or two rows of elements along the gap's 4 mm: at least as many as elements as
    // long as the size allows, fewer than elements a quarter of the gap long would make.
    EXPECT_GE(inGap, static_cast<int>(2 * 4 / (1.3 * gap)));
    EXPECT_LE(inGap, static_cast<int>(2 * 4 / (0.25 * gap)));
    // What the thin gap costs beyond a wide one: hundreds of elements, not thousands.
    EXPECT_LT(m.tris.size(), wide.r.mesh.tris.size() + 1000) << wide.r.mesh.tris.size();
    // The 2 x 1 mm pocket in elements of about its thickness: a few, where a tenth of its
    // diagonal would make about a hundred.
    EXPECT_GE(pocket, 4);
    EXPECT_LE(pocket, 16);
}
