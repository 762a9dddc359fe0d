// Without smart meshing, element sizes follow the drawing's local feature size (the distance
// to the nearest boundary that is not a neighbour) and grow away from it at a bounded rate:
// a thin gap between two magnets costs a row or two of elements along it, not thousands; a
// pocket of air at a magnet's end is meshed in a sixth of its diagonal; and the side of a
// coil beside air, which is no feature of the field, costs little however close it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/support/mesh_builder.hpp"

using fem::fixture::InputBuilder;

namespace {

// Two 10 x 4 mm magnets side by side, `gap` apart, in a 40 mm square of iron, and a 2 x 1 mm
// pocket of air at the right one's end. Smart meshing off, 20 degrees.
struct Magnets {
    fem::mesh::MeshResult r;
    int pocket = 0;
};

// `scale` multiplies every coordinate of the drawing.
Magnets magnets(double gap, double scale = 1) {
    InputBuilder b;
    b.rectangle(-20, -20, 20, 20);
    b.rectangle(-10 - gap / 2, -2, -gap / 2, 2);
    // the right magnet's end split where the pocket meets it
    const double e = 10 + gap / 2;
    b.polygon({{gap / 2, -2}, {e, -2}, {e, -0.5}, {e, 0.5}, {e, 2}, {gap / 2, 2}});
    b.edge(b.node(e, 0.5), b.node(e + 2, 0.5));
    b.edge(b.node(e + 2, 0.5), b.node(e + 2, -0.5));
    b.edge(b.node(e + 2, -0.5), b.node(e, -0.5));
    Magnets m;
    b.in.seeds[static_cast<std::size_t>(b.seed(0, -15))].iron = true;
    b.in.seeds[static_cast<std::size_t>(b.seed(-5, 0))].magnet = true;
    b.in.seeds[static_cast<std::size_t>(b.seed(5, 0))].magnet = true;
    m.pocket = b.seed(11 + gap / 2, 0);
    for (auto& p : b.in.points) p.x *= scale, p.y *= scale;
    for (auto& sd : b.in.seeds) sd.at.x *= scale, sd.at.y *= scale;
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
        if (m.regions[static_cast<std::size_t>(m.elemRegion[e])].seed == thin.pocket) {
            ++pocket;
            EXPECT_LE(longest_edge(m, e), std::hypot(2.0, 1.0) / 6 + 1e-9);
        }
        // 0.8 of the gap's width at its sides, growing by 0.8 per mm (points along the sides
        // lie up to 0.8 of a gap apart).
        EXPECT_LE(longest_edge(m, e), 0.8 * gap + 0.8 * (d + gap) + 1e-9) << c.x << ", " << c.y;
    }
    // One or two rows of elements along the gap's 4 mm: at least as many as elements as
    // long as the size allows, fewer than elements a quarter of the gap long would make.
    EXPECT_GE(inGap, static_cast<int>(2 * 4 / (1.3 * gap)));
    EXPECT_LE(inGap, static_cast<int>(2 * 4 / (0.25 * gap)));
    // What the thin gap costs beyond a wide one: hundreds of elements, not thousands.
    EXPECT_LT(m.tris.size(), wide.r.mesh.tris.size() + 1000) << wide.r.mesh.tris.size();
    // The 2 x 1 mm pocket in elements of a sixth of its diagonal: some tens, where its
    // thickness alone would give a few.
    EXPECT_GE(pocket, 2.3 * 2 / std::pow(std::hypot(2.0, 1.0) / 6, 2) / 2);
    EXPECT_LE(pocket, 4 * 2.3 * 2 / std::pow(std::hypot(2.0, 1.0) / 6, 2));
}

// Every size comes from the drawing's own lengths: the drawing ten and a hundred times larger
// meshes alike.
TEST(FeatureSizes, ADrawingTenAndAHundredTimesLargerMeshesAlike) {
    const Magnets one = magnets(0.3);
    ASSERT_TRUE(one.r.ok) << one.r.error;
    for (const double scale : {10.0, 100.0}) {
        SCOPED_TRACE(scale);
        const Magnets big = magnets(0.3, scale);
        ASSERT_TRUE(big.r.ok) << big.r.error;
        EXPECT_NEAR(static_cast<double>(big.r.mesh.tris.size()), static_cast<double>(one.r.mesh.tris.size()),
                    0.02 * static_cast<double>(one.r.mesh.tris.size()));
    }
}

namespace {

// A 4 x 8 mm slot in a 20 mm square of iron, a coil (or a magnet) in it `strip` below the
// slot's top, air between. Sizes as above; the elements in the slot.
std::size_t slot_elements(double strip, bool magnet) {
    InputBuilder b;
    b.rectangle(-10, -10, 10, 10);
    b.rectangle(-2, -4, 2, 4 - strip);
    b.rectangle(-2, 4 - strip, 2, 4);
    b.in.seeds[static_cast<std::size_t>(b.seed(0, -8))].iron = true;
    auto& inner = b.in.seeds[static_cast<std::size_t>(b.seed(0, 0))];
    inner.magnet = magnet;  // else a coil: neither iron nor magnet
    b.seed(0, 4 - strip / 2);
    b.in.minAngleDeg = 20;
    b.in.smartMesh = false;
    const auto r = fem::mesh::generate(b.in);
    EXPECT_TRUE(r.ok) << r.error;
    std::size_t n = 0;
    for (std::size_t e = 0; e < r.mesh.tris.size(); ++e) {
        double x = 0, y = 0;
        for (int k : r.mesh.tris[e]) x += r.mesh.nodes[static_cast<std::size_t>(k)].x / 3, y += r.mesh.nodes[static_cast<std::size_t>(k)].y / 3;
        n += std::fabs(x) < 2 && std::fabs(y) < 4;
    }
    return n;
}

}  // namespace

// Beside a magnet the strip of air is a feature of the field, its sides a row or two of
// elements apart all along; beside a coil it costs only the rows the angle asks for.
TEST(FeatureSizes, AStripOfAirBesideACoilIsNoFeature) {
    for (const double strip : {0.04, 0.2, 0.8}) {
        SCOPED_TRACE(strip);
        const std::size_t coil = slot_elements(strip, false), magnet = slot_elements(strip, true);
        EXPECT_LE(coil, magnet);
        if (strip < 0.5) { EXPECT_LT(coil, 0.6 * magnet) << magnet; }
    }
}

// A thick block of iron, which no feature near it sizes, is meshed in elements of at most a
// fiftieth of the drawing (a yoke in more than one or two across its thickness); the air
// round it grows past that, and smart meshing keeps its own sizes.
TEST(FeatureSizes, ThickIronHasElementsOfAtMostAFiftiethOfTheDrawing) {
    for (const bool smart : {false, true}) {
        SCOPED_TRACE(smart);
        InputBuilder b;
        b.rectangle(-50, -50, 50, 50);
        b.rectangle(-30, -30, 30, 30);
        const int iron = b.seed(0, 0);
        b.in.seeds[static_cast<std::size_t>(iron)].iron = true;
        b.seed(0, -40);
        b.in.minAngleDeg = 20;
        b.in.smartMesh = smart;
        const auto r = fem::mesh::generate(b.in);
        ASSERT_TRUE(r.ok) << r.error;
        double in_iron = 0, in_air = 0;
        for (std::size_t e = 0; e < r.mesh.tris.size(); ++e) {
            const bool is_iron = r.mesh.regions[static_cast<std::size_t>(r.mesh.elemRegion[e])].seed == iron;
            (is_iron ? in_iron : in_air) = std::max(is_iron ? in_iron : in_air, longest_edge(r.mesh, e));
        }
        if (smart) {
            EXPECT_GT(in_iron, 4.0);
        } else {
            EXPECT_LE(in_iron, 2.0 * (1 + 1e-9));
            EXPECT_GT(in_iron, 1.5);
            EXPECT_GT(in_air, 4.0);
        }
    }
}
