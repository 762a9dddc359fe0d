#include <gtest/gtest.h>

#include <cmath>

#include "fem/support/mesh_builder.hpp"
#include "fem/text/number_text.hpp"

using fem::mesh::generate;
using fem::fixture::InputBuilder;

namespace {

double regionArea(const fem::mesh::Mesh& m, int seed) {
    for (const auto& r : m.regions)
        if (r.seed == seed) return r.area;
    return -1;
}

}  // namespace

// Square frame with an inner square hole left unmeshed and an inner triangle: element
// areas add up to the drawn polygon areas and the smallest angle holds.
TEST(Mesher, AreasAddUpAndAngleBoundHolds) {
    for (double minAngle : {15.0, 20.0, 30.0}) {
        InputBuilder b;
        b.rectangle(0, 0, 10, 10);
        b.rectangle(3, 3, 7, 7);
        b.polygon({{0.5, 0.5}, {2.5, 0.5}, {0.5, 2.0}});
        int outer = b.seed(8.5, 8.5, 0.7);
        int hole = b.seed(5, 5, 0, true);
        int tri = b.seed(0.9, 0.8);
        b.in.minAngleDeg = minAngle;
        auto r = generate(b.in);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(r.warnings.empty());
        EXPECT_NEAR(regionArea(r.mesh, outer), 100.0 - 16.0 - 1.5, 1e-9 * 100);
        EXPECT_NEAR(regionArea(r.mesh, tri), 1.5, 1e-9 * 1.5);
        EXPECT_EQ(regionArea(r.mesh, hole), 0.0);
        // input corners are 90, 45 and about 36.9 degrees: the bound must be met everywhere
        EXPECT_GE(r.mesh.smallestAngleDeg, minAngle - 1e-6) << minAngle;
        for (std::size_t e = 0; e < r.mesh.tris.size(); ++e) {
            const auto& t = r.mesh.tris[e];
            double a = fem::mesh::triangleArea(r.mesh.nodes[t[0]], r.mesh.nodes[t[1]], r.mesh.nodes[t[2]]);
            ASSERT_GT(a, 0);
            // no element lies in the hole
            double cx = (r.mesh.nodes[t[0]].x + r.mesh.nodes[t[1]].x + r.mesh.nodes[t[2]].x) / 3;
            double cy = (r.mesh.nodes[t[0]].y + r.mesh.nodes[t[1]].y + r.mesh.nodes[t[2]].y) / 3;
            EXPECT_FALSE(cx > 3 && cx < 7 && cy > 3 && cy < 7);
        }
        // the explicit size is honoured in the outer region
        for (std::size_t e = 0; e < r.mesh.tris.size(); ++e) {
            if (r.mesh.regions[r.mesh.elemRegion[e]].seed != outer) continue;
            const auto& t = r.mesh.tris[e];
            for (int i = 0; i < 3; ++i) {
                const auto& p = r.mesh.nodes[t[i]];
                const auto& q = r.mesh.nodes[t[(i + 1) % 3]];
                ASSERT_LE(std::hypot(p.x - q.x, p.y - q.y), 0.7 * (1 + 1e-9));
            }
        }
    }
}

TEST(Mesher, UnlabelledRegionIsMeshedWithWarningNamingAPointInIt) {
    InputBuilder b;
    b.rectangle(0, 0, 10, 10);
    b.rectangle(2, 2, 4, 4);  // no label
    b.seed(8, 8);
    auto r = generate(b.in);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    ASSERT_EQ(r.mesh.regions.size(), 2u);
    const auto& un = r.mesh.regions[1];
    EXPECT_EQ(un.seed, -1);
    EXPECT_NEAR(un.area, 4.0, 1e-9);
    EXPECT_GT(un.inside.x, 2);
    EXPECT_LT(un.inside.x, 4);
    EXPECT_GT(un.inside.y, 2);
    EXPECT_LT(un.inside.y, 4);
    EXPECT_NE(r.warnings[0].find(fem::text::general(un.inside.x, 10)), std::string::npos) << r.warnings[0];
}

// A coil set a rounding error off its slot wall leaves an air sliver 0.0005 thick in a
// 100 mm drawing: its size fills whole cells of the size grid around it, millions of
// elements. Refused before refinement, naming the sliver's label and the spot.
TEST(Mesher, SliverThatRefinesItsNeighboursWithoutEndIsRefusedNamingIt) {
    InputBuilder b;
    b.rectangle(-50, -50, 50, 50);
    b.rectangle(0, 0, 4, 2.7);
    b.rectangle(-0.0005, 0, 0, 2.7);
    b.seed(-20, -20);
    b.seed(2, 1.35);
    b.seed(-0.00025, 1.35);
    auto r = generate(b.in);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("most of them around ("), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("region at (-0.00025, 1.35)"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("thickness about 0.0005"), std::string::npos) << r.error;
}

// A ring thinner than the element limit allows is refused before any refinement, whatever
// its label: meshed or left unmeshed (its neighbours then take the elements its edges are
// split into), and named as an air-gap band's ring when its circles are the band's.
TEST(Mesher, RingTooThinForTheElementLimitIsRefusedBeforeRefinementAsMeshedOrUnmeshed) {
    struct Case {
        double gap;
        bool noMesh, band;
        const char* says;
    } cases[] = {
        {1e-5, true, true, "the air-gap band's circles around ("},
        {3e-6, true, true, "the air-gap band's circles around ("},
        {1e-5, true, false, "thickness about 1e-05"},
        {3e-6, false, false, "thickness about 3e-06"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gap << (c.noMesh ? " unmeshed" : " air") << (c.band ? " band" : ""));
        InputBuilder b;
        b.circle(0, 0, 60);
        const std::size_t before = b.in.points.size();
        b.circle(0, 0, 20);
        b.circle(0, 0, 20 + c.gap);
        if (c.band)
            for (std::size_t k = before; k < b.in.points.size(); ++k) b.in.gradeFrom.push_back(static_cast<int>(k));
        b.seed(0, 0);
        b.seed(20 + c.gap / 2, 0, 0, c.noMesh);
        b.seed(40, 0);
        b.in.smartMesh = false;
        b.in.minAngleDeg = 30;
        const auto r = generate(b.in);
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("the limit is 2000000 elements"), std::string::npos) << r.error;
    }
    // the same ring, wide enough, meshes with nothing inside it when it is unmeshed
    InputBuilder b;
    b.circle(0, 0, 60);
    b.circle(0, 0, 20);
    b.circle(0, 0, 20.5);
    b.seed(0, 0);
    const int ring = b.seed(20.25, 0, 0, true);
    b.seed(40, 0);
    const auto r = generate(b.in);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(regionArea(r.mesh, ring), 0.0);
}

TEST(Mesher, BadLabelsAreErrorsNamingPositions) {
    struct Case {
        const char* name;
        std::vector<fem::mesh::Vec2> seeds;
        const char* expect;
    } cases[] = {
        {"two labels in one region", {{1, 1}, {9, 9}}, "(9, 9)"},
        {"label outside", {{1, 1}, {20, 5}}, "(20, 5)"},
        {"label on an edge", {{1, 1}, {10, 5}}, "(10, 5)"},
    };
    for (const auto& c : cases) {
        InputBuilder b;
        b.rectangle(0, 0, 10, 10);
        for (auto s : c.seeds) b.seed(s.x, s.y);
        auto r = generate(b.in);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.name << ": " << r.error;
    }
}

TEST(Mesher, AnnulusOfArcPiecesAndDeterminism) {
    InputBuilder b;
    b.circle(0, 0, 10);
    b.circle(0, 0, 5);
    int ring = b.seed(7.5, 0);
    int core = b.seed(0, 0);
    auto r1 = generate(b.in);
    auto r2 = generate(b.in);
    ASSERT_TRUE(r1.ok) << r1.error;
    double poly = [] {
        double s = 0;
        for (double r : {10.0, 5.0}) s += (r == 10 ? 1 : -1) * 0.5 * 360 * r * r * std::sin(2 * M_PI / 360);
        return s;
    }();
    EXPECT_NEAR(regionArea(r1.mesh, ring), poly, 1e-9 * poly);
    // a 360-gon falls short of its circle by (2π/360)²/6 ≈ 5.1e-5 relative
    EXPECT_NEAR(regionArea(r1.mesh, ring), M_PI * 75, 5.2e-5 * M_PI * 75);
    EXPECT_GT(regionArea(r1.mesh, core), 0);
    ASSERT_EQ(r1.mesh.tris.size(), r2.mesh.tris.size());
    EXPECT_EQ(r1.mesh.tris, r2.mesh.tris);
    for (std::size_t i = 0; i < r1.mesh.nodes.size(); ++i) {
        EXPECT_EQ(r1.mesh.nodes[i].x, r2.mesh.nodes[i].x);
        EXPECT_EQ(r1.mesh.nodes[i].y, r2.mesh.nodes[i].y);
    }
    // every piece of the circles appears as constrained mesh edges on its input edge
    double len = 0;
    for (const auto& e : r1.mesh.constrainedEdges) {
        ASSERT_GE(e.inputEdge, 0);
        len += std::hypot(r1.mesh.nodes[e.n1].x - r1.mesh.nodes[e.n2].x, r1.mesh.nodes[e.n1].y - r1.mesh.nodes[e.n2].y);
    }
    EXPECT_NEAR(len, 360 * 2 * std::sin(M_PI / 360) * 15, 1e-9 * len);
}

TEST(Mesher, ArcPieces) {
    EXPECT_EQ(fem::mesh::arcPieceCount(180, 1), 180);
    EXPECT_EQ(fem::mesh::arcPieceCount(90.0000000001, 1), 90);
    EXPECT_EQ(fem::mesh::arcPieceCount(90.5, 1), 91);
    EXPECT_EQ(fem::mesh::arcPieceCount(0.3, 1), 1);
    // 270 degrees from (1,0) to (0,-1): centre at the origin, ccw through (0,1)
    auto c = fem::mesh::arcCentre({1, 0}, {0, -1}, 270);
    EXPECT_NEAR(c.x, 0, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    auto pts = fem::mesh::arcInteriorPoints({1, 0}, {0, -1}, 270, 90);
    ASSERT_EQ(pts.size(), 2u);
    EXPECT_NEAR(pts[0].x, 0, 1e-12);
    EXPECT_NEAR(pts[0].y, 1, 1e-12);
    EXPECT_NEAR(pts[1].x, -1, 1e-12);
}
