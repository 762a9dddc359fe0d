// Region finding: the closed regions of a drawing and the labels inside them.
#include <gtest/gtest.h>

#include <cmath>

#include "fem/geom/regions.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

using fem::geom::RegionIssue;
using fem_test::run_script;

// Draws small figures through session commands, runs the region finder on the resulting document
// and checks areas, nesting and the region each label falls in. Each test scripts its whole
// drawing first, then reads the regions and the issues derived from them. Labels are identified by
// a zero-based index in the order the script adds them, so reordering the commands changes the
// expected numbers.
constexpr const char* kSquare =
    "mi_addsegment(0,0,10,0)\nmi_addsegment(10,0,10,10)\nmi_addsegment(10,10,0,10)\nmi_addsegment(0,10,0,0)\n";

// Both helpers run the finder afresh on the current document. The region index in an issue
// therefore comes from a different map than the one a test holds, and matches it only because the
// drawing has not changed in between.
struct Regions : ::testing::Test {
    fem::Session s;
    void SetUp() override { ASSERT_EQ(s.execute("newdocument(0)"), ""); }
    fem::geom::RegionMap map() { return fem::geom::find_regions(s.document()); }
    std::vector<RegionIssue> issues() { return fem::geom::region_issues(map(), s.document()); }
};

TEST_F(Regions, OneLabelledSquare) {
    run_script(s, std::string(kSquare) + "mi_addblocklabel(3,3)");
    auto m = map();
    ASSERT_EQ(m.regions.size(), 1u);
    EXPECT_NEAR(m.regions[0].area, 100, 1e-12);
    EXPECT_EQ(m.regions[0].labels, std::vector<int>{0});
    EXPECT_EQ(m.label_region, std::vector<int>{0});
    EXPECT_TRUE(issues().empty());
}

TEST_F(Regions, UnlabelledAndDoublyLabelledRegionsAreReported) {
    // The segment at x = 5 cuts the square in two; both labels (x = 2 and x = 3) fall in the left
    // half.
    run_script(s, std::string(kSquare) + "mi_addsegment(5,0,5,10)\nmi_addblocklabel(2,2)\nmi_addblocklabel(3,8)");
    auto m = map();
    ASSERT_EQ(m.regions.size(), 2u);
    auto is = issues();
    ASSERT_EQ(is.size(), 2u);
    // The right half holds no label; the point named lies inside it.
    const RegionIssue* un = is[0].kind == RegionIssue::Kind::Unlabelled ? &is[0] : &is[1];
    // Takes the other of the two issues, so the test does not depend on the order they are
    // reported in.
    const RegionIssue* two = un == &is[0] ? &is[1] : &is[0];
    ASSERT_EQ(un->kind, RegionIssue::Kind::Unlabelled);
    auto p = m.regions[static_cast<std::size_t>(un->region)].inside;
    EXPECT_GT(p.x, 5);
    EXPECT_LT(p.x, 10);
    EXPECT_NE(un->message.find("holds no label"), std::string::npos);
    ASSERT_EQ(two->kind, RegionIssue::Kind::SeveralLabels);
    EXPECT_EQ(two->labels, (std::vector<int>{0, 1}));
    EXPECT_NE(two->message.find("(2, 2)"), std::string::npos) << two->message;
    EXPECT_NE(two->message.find("(3, 8)"), std::string::npos) << two->message;
}

TEST_F(Regions, DisconnectedPartsNestAsHoles) {
    run_script(s, std::string(kSquare) +
                      "mi_addsegment(4,4,6,4)\nmi_addsegment(6,4,6,6)\nmi_addsegment(6,6,4,6)\nmi_addsegment(4,6,4,4)\n"
                      "mi_addblocklabel(1,1)\nmi_addblocklabel(5,5)\nmi_addblocklabel(20,20)\nmi_addblocklabel(5,0)");
    auto m = map();
    ASSERT_EQ(m.regions.size(), 2u);
    int outer = m.label_region[0], inner = m.label_region[1];
    // A negative value marks a label in no region and would turn into a huge index in the casts
    // below, so stop here.
    ASSERT_GE(outer, 0);
    ASSERT_GE(inner, 0);
    EXPECT_NE(outer, inner);
    EXPECT_EQ(m.regions[static_cast<std::size_t>(outer)].holes.size(), 1u);
    // The inner square is cut out of the outer region: 100 - 4 = 96.
    EXPECT_NEAR(m.regions[static_cast<std::size_t>(outer)].area, 96, 1e-12);
    EXPECT_NEAR(m.regions[static_cast<std::size_t>(inner)].area, 4, 1e-12);
    EXPECT_EQ(m.label_region[2], fem::geom::kLabelOutside);
    EXPECT_EQ(m.label_region[3], fem::geom::kLabelOnEdge);
    auto is = issues();
    ASSERT_EQ(is.size(), 2u);
    EXPECT_EQ(is[0].kind, RegionIssue::Kind::LabelOutside);
    EXPECT_EQ(is[1].kind, RegionIssue::Kind::LabelOnEdge);
}

TEST_F(Regions, DanglingEdgesAndIsolatedNodesMakeNoRegion) {
    // The first extra segment hangs from the bottom edge and ends inside the square, and the last
    // lies apart from it; neither closes a loop, so the area stays 100.
    run_script(s, std::string(kSquare) + "mi_addsegment(5,0,5,4)\nmi_addnode(7,7)\nmi_addsegment(20,0,30,0)\nmi_addblocklabel(2,2)");
    auto m = map();
    ASSERT_EQ(m.regions.size(), 1u);
    EXPECT_NEAR(m.regions[0].area, 100, 1e-12);
    EXPECT_TRUE(issues().empty());
}

TEST_F(Regions, BandAnnulusFromHalfCirclesHasThePolygonArea) {
    // Two circles of two half arcs each at 1 degree, a label in the ring and one in the disk.
    run_script(s,
               "mi_addarc(20,0,-20,0,180,1)\nmi_addarc(-20,0,20,0,180,1)\n"
               "mi_addarc(21,0,-21,0,180,1)\nmi_addarc(-21,0,21,0,180,1)\n"
               "mi_addblocklabel(20.5,0.3)\nmi_addblocklabel(0,0)");
    auto m = map();
    ASSERT_EQ(m.regions.size(), 2u);
    // Each half circle becomes 180 one-degree chords, so four arcs give 720 vertices.
    EXPECT_EQ(m.graph.vertices.size(), 720u);
    const auto& ring = m.regions[static_cast<std::size_t>(m.label_region[0])];
    // A regular 360-gon has area 180 r² sin(2π/360). The ring comes to about 128.799, against
    // 128.805 between true circles, a gap the 1e-9 tolerance would catch.
    double poly = 0.5 * 360 * std::sin(2 * fem::geom::kPi / 360) * (21.0 * 21 - 20.0 * 20);
    EXPECT_NEAR(ring.area, poly, 1e-9);
    EXPECT_TRUE(issues().empty());
}

}  // namespace
