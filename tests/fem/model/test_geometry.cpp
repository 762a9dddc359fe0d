// Geometry semantics of the pre-processor: merging, splitting, arcs, selection,
// copies, moves, mirrors and fillets, driven through command texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fem/geom/geometry.hpp"
#include "fem/geom/regions.hpp"
#include "fem/model/document.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

using fem::model::Document;
using fem::model::Point;
using fem_test::is_error;
using fem_test::run_script;

// Gives each test a new session holding one empty document. Tests send command texts through
// run_script or s.execute and then read the document directly. The ASSERT on newdocument(0) stops
// a test before its body if the session reports anything but an empty string, so later failures
// concern geometry and not setup.
struct Fixture : ::testing::Test {
    fem::Session s;
    void SetUp() override { ASSERT_EQ(s.execute("newdocument(0)"), ""); }
    // Refers to the live document, so every command shows through it at once. Read a reference to
    // an element, such as doc().arcs[0], before the next command that adds or removes objects, as
    // it may not survive one.
    Document& doc() { return s.document(); }
    // Returns the index of the first node within 1e-9 of the point, or -1. Tests use a result of 0
    // or more to show that a node exists and a negative one to show that it is gone. Matching by
    // position keeps them independent of the order in which nodes were created.
    int node_at(double x, double y) {
        for (std::size_t i = 0; i < doc().nodes.size(); ++i)
            if (std::hypot(doc().nodes[i].x - x, doc().nodes[i].y - y) < 1e-9) return static_cast<int>(i);
        return -1;
    }
    // An arc holds two node indices and an angle, so centre and radius are worked out from where
    // its end nodes lie now. After a move or a fillet this gives the current shape.
    fem::geom::ArcShape shape(const fem::model::Arc& a) {
        return fem::geom::arc_shape(doc().node_point(a.n0), doc().node_point(a.n1), a.angle_deg);
    }
};

using Geometry = Fixture;

TEST_F(Geometry, NodesMergeWithinToleranceOnly) {
    // The second and third points lie 5e-8 and 4e-8 from (1,1) and fall onto it. The next command
    // is 2e-7 away and must give a second node, so the two checks bracket the tolerance.
    run_script(s, "mi_addnode(1,1)\nmi_addnode(1.00000005,1)\nmi_addnode(1,0.99999996)");
    EXPECT_EQ(doc().nodes.size(), 1u);
    run_script(s, "mi_addnode(1.0000002,1)");
    EXPECT_EQ(doc().nodes.size(), 2u);
}

TEST_F(Geometry, NodeOnSegmentSplitsItAndPiecesKeepProperties) {
    // The segment is left selected on purpose: both group and selection must pass to the pieces
    // 0-4 and 4-10 when the node at (4,0) cuts it.
    run_script(s, "mi_addsegment(0,0,10,0)\nmi_selectsegment(5,1)\nmi_setgroup(7)\nmi_addnode(4,0)");
    ASSERT_EQ(doc().segments.size(), 2u);
    for (const auto& g : doc().segments) {
        EXPECT_EQ(g.group, 7);
        EXPECT_TRUE(g.selected);
    }
    EXPECT_EQ(doc().nodes.size(), 3u);
}

TEST_F(Geometry, CrossingSegmentsMeetInANewNode) {
    // The four drawn ends plus the crossing at (5,0) give five nodes, and each segment is cut in
    // two, giving four.
    run_script(s, "mi_addsegment(0,0,10,0)\nmi_addsegment(5,-5,5,5)");
    EXPECT_EQ(doc().segments.size(), 4u);
    EXPECT_EQ(doc().nodes.size(), 5u);
    EXPECT_GE(node_at(5, 0), 0);
}

TEST_F(Geometry, RepeatedAndOverlappingSegmentsMergeAndDegenerateOnesAreIgnored) {
    // Drawing 2-4 over 0-10 adds nodes that cut the long segment into 0-2, 2-4 and 4-10. Drawing
    // 8-12 then cuts 4-10 at 8 and adds 10-12. The node total leaves no room for (30,0), so arcs
    // refused for an angle of 0 or 360 add no end nodes, while the arc with coinciding ends does
    // leave (20,0).
    run_script(s,
               "mi_addsegment(0,0,10,0)\nmi_addsegment(10,0,0,0)\nmi_addsegment(2,0,4,0)\n"
               "mi_addsegment(8,0,12,0)\nmi_addsegment(3,3,3,3)\nmi_addarc(20,0,30,0,0,1)\n"
               "mi_addarc(20,0,30,0,360,1)\nmi_addarc(20,0,20,0,90,1)");
    // 0-2, 2-4, 4-8, 8-10, 10-12 along the x axis; nothing else drawn.
    EXPECT_EQ(doc().segments.size(), 5u);
    EXPECT_EQ(doc().arcs.size(), 0u);
    // 0 2 4 8 10 12, and the ends of the ignored ones ((3,3) and (20,0)) as mi_addnode would.
    EXPECT_EQ(doc().nodes.size(), 8u);
}

TEST_F(Geometry, CoCircularArcsDrawnTwiceMergeIntoQuarters) {
    // The same circle split at the x axis, then at the y axis.
    run_script(s,
               "mi_addarc(5,0,-5,0,180,1)\nmi_addarc(-5,0,5,0,180,1)\n"
               "mi_addarc(0,5,0,-5,180,1)\nmi_addarc(0,-5,0,5,180,1)");
    // The second pair of half circles puts nodes at (0,5) and (0,-5). These cut the first pair
    // into quarters, and the second pair, cut at (5,0) and (-5,0), falls on the same quarters.
    EXPECT_EQ(doc().nodes.size(), 4u);
    ASSERT_EQ(doc().arcs.size(), 4u);
    for (const auto& a : doc().arcs) EXPECT_NEAR(a.angle_deg, 90, 1e-9);
}

TEST_F(Geometry, ArcOver180DegreesIsStoredCounterClockwise) {
    run_script(s, "mi_addarc(1,0,0,-1,270,1)");
    ASSERT_EQ(doc().arcs.size(), 1u);
    const auto& a = doc().arcs[0];
    EXPECT_EQ(a.n0, node_at(1, 0));
    EXPECT_EQ(a.n1, node_at(0, -1));
    EXPECT_DOUBLE_EQ(a.angle_deg, 270);
    // The angle decides on which side of the chord the centre lies. From (1,0) to (0,-1), a sweep
    // of 90 would be centred on (1,-1), while 270 is centred on the origin.
    auto sh = shape(a);
    EXPECT_NEAR(sh.c.x, 0, 1e-12);
    EXPECT_NEAR(sh.c.y, 0, 1e-12);
    EXPECT_NEAR(sh.r, 1, 1e-12);
    // The arc runs through (0,1) and (-1,0), not through (0.7,-0.7).
    EXPECT_NEAR(fem::geom::arc_point(sh, 1.0 / 3).y, 1, 1e-12);
    // The parameter is a fraction of the sweep: 1/3 of 270 is 90 degrees from the start and 2/3 is
    // 180.
    EXPECT_NEAR(fem::geom::arc_point(sh, 2.0 / 3).x, -1, 1e-12);
    // A node on the arc splits it into 90 + 180 degrees.
    run_script(s, "mi_addnode(0,1)");
    ASSERT_EQ(doc().arcs.size(), 2u);
    EXPECT_NEAR(doc().arcs[0].angle_deg + doc().arcs[1].angle_deg, 270, 1e-9);
    // Taking the smaller angle avoids relying on which piece is stored first.
    EXPECT_NEAR(std::min(doc().arcs[0].angle_deg, doc().arcs[1].angle_deg), 90, 1e-9);
}

TEST_F(Geometry, SegmentCrossingAnArcSplitsBoth) {
    // The half circle of radius 10 and the vertical segment meet at (0,10), so both must be cut
    // there and share that node.
    run_script(s, "mi_addarc(10,0,-10,0,180,1)\nmi_addsegment(0,0,0,20)");
    EXPECT_EQ(doc().arcs.size(), 2u);
    EXPECT_EQ(doc().segments.size(), 2u);
    EXPECT_GE(node_at(0, 10), 0);
}

TEST_F(Geometry, ArcDiscretisationCountsPieces) {
    // The piece count is the angle divided by the maximum step, rounded up, and at least one: 10/3
    // gives 4. A rounding excess such as 1e-10 degrees must not add a piece, but a real excess of
    // 0.01 does.
    EXPECT_EQ(fem::geom::arc_pieces(180, 1), 180);
    EXPECT_EQ(fem::geom::arc_pieces(180.0000000001, 1), 180);
    EXPECT_EQ(fem::geom::arc_pieces(180.01, 1), 181);
    EXPECT_EQ(fem::geom::arc_pieces(0.3, 1), 1);
    EXPECT_EQ(fem::geom::arc_pieces(10, 3), 4);
    // 180 pieces need 181 points because both ends are included, so point 90 lies a quarter turn
    // on, at (0,1).
    auto pts = fem::geom::discretise_arc({1, 0}, {-1, 0}, 180, 1);
    ASSERT_EQ(pts.size(), 181u);
    EXPECT_NEAR(pts[90].x, 0, 1e-12);
    EXPECT_NEAR(pts[90].y, 1, 1e-12);
}

TEST_F(Geometry, SelectionPicksTheNearestObjectWithoutDistanceLimitAndDoesNotToggle) {
    run_script(s,
               "mi_addblocklabel(0,0)\nmi_addblocklabel(10,0)\nmi_addsegment(0,5,10,5)\n"
               "mi_addsegment(0,-5,10,-5)\nmi_addarc(100,0,0,100,90,1)\nmi_addarc(50,0,0,50,90,1)\n"
               "mi_selectlabel(1000,1)\nmi_selectlabel(1000,1)\nmi_selectsegment(5,-1000)\n"
               "mi_selectarcsegment(-1000,-1000)");
    // The label was picked twice with the same command, so a toggling selection would have left
    // labels[1] unselected.
    EXPECT_FALSE(doc().labels[0].selected);
    EXPECT_TRUE(doc().labels[1].selected);
    EXPECT_FALSE(doc().segments[0].selected);
    // The pick point (5,-1000) is 995 from the segment at y = -5 and 1005 from the one at y = 5.
    EXPECT_TRUE(doc().segments[1].selected);
    // Far below-left, both arcs' nearest points are their ends: (50,0) / (0,50) are nearer.
    EXPECT_FALSE(doc().arcs[0].selected);
    // From (-1000,-1000) the ends of the r = 50 arc are about 1450 away, and those of the r = 100
    // arc about 1487.
    EXPECT_TRUE(doc().arcs[1].selected);
}

TEST_F(Geometry, SelectGroupAddsAndSetBlockPropChangesOnlyLabels) {
    run_script(s,
               "mi_addblocklabel(0,0)\nmi_selectlabel(0,0)\nmi_setgroup(2)\nmi_clearselected()\n"
               "mi_addblocklabel(5,5)\nmi_selectlabel(5,5)\nmi_setgroup(21)\nmi_clearselected()\n"
               "mi_addblocklabel(9,9)\nmi_addarc(10,0,0,10,90,1)\nmi_selectarcsegment(7,7)\nmi_setgroup(2)\n"
               "mi_clearselected()\nmi_selectgroup(2)\nmi_selectgroup(21)\nmi_selectgroup(99)\n"
               "mi_setblockprop(\"N42\",1,0,\"None\",45,21,3)");
    // Labels 0 and 1 come from two separate mi_selectgroup calls, so the second adds to the first.
    // Group 99 matches nothing and must leave the selection as it was.
    EXPECT_TRUE(doc().labels[0].selected);
    EXPECT_TRUE(doc().labels[1].selected);
    EXPECT_FALSE(doc().labels[2].selected);
    EXPECT_TRUE(doc().arcs[0].selected);
    for (int i : {0, 1}) {
        const auto& l = doc().labels[static_cast<std::size_t>(i)];
        EXPECT_EQ(l.material, "N42");
        // The circuit name "None" is stored as an empty string.
        EXPECT_EQ(l.circuit, "");
        EXPECT_EQ(l.magdir, 45);
        // For label 0 this is a change: it was selected through group 2 and then took group 21
        // from mi_setblockprop.
        EXPECT_EQ(l.group, 21);
        EXPECT_EQ(l.turns, 3);
    }
    EXPECT_EQ(doc().labels[2].material, "");
    EXPECT_EQ(doc().arcs[0].group, 2);  // edges untouched by mi_setblockprop
    // A label added on an existing one is that label.
    run_script(s, "mi_addblocklabel(5.00000001,5)");
    EXPECT_EQ(doc().labels.size(), 3u);
}

TEST_F(Geometry, CopyRotateBuildsAClosedRingAndTurnsLabelDirections) {
    // One quarter of an annulus: radial side, inner and outer arcs, a magnet label.
    run_script(s,
               "mi_addsegment(10,0,20,0)\nmi_addarc(10,0,0,10,90,1)\nmi_addarc(20,0,0,20,90,1)\n"
               "mi_addblocklabel(10.606601717798213,10.606601717798213)\n"
               "mi_selectsegment(15,0)\nmi_selectarcsegment(7.0710678,7.0710678)\n"
               "mi_selectarcsegment(14.1421356,14.1421356)\nmi_selectlabel(10.6,10.6)\n"
               "mi_setblockprop(\"N42\",1,0,\"\",45,21,0)\nmi_setgroup(21)\n"
               "mi_copyrotate(0,0,90,4.0)");
    // The fourth copy falls on the originals and adds nothing.
    EXPECT_EQ(doc().nodes.size(), 8u);
    // Each radial side is shared by two neighbouring sectors, so four quarters need four segments.
    // Inner and outer arcs are not shared, which gives 2 x 4 = 8.
    EXPECT_EQ(doc().segments.size(), 4u);
    EXPECT_EQ(doc().arcs.size(), 8u);
    ASSERT_EQ(doc().labels.size(), 4u);
    std::vector<double> dirs;
    for (const auto& l : doc().labels) {
        EXPECT_EQ(l.group, 21);
        EXPECT_EQ(l.material, "N42");
        // Subtracting the original 45 leaves the turn of each copy. The directions are sorted
        // before comparison, so the order of the labels does not matter.
        dirs.push_back(std::fmod(l.magdir - 45, 360.0));
        double phi = std::atan2(l.y, l.x) * 180 / fem::geom::kPi;
        // The original label sits at 45 degrees with direction 45, so position and direction must
        // stay equal modulo 360. Adding 720 offsets negative differences: position -45 with
        // direction 315 gives 360, hence 0.
        EXPECT_NEAR(std::fmod(phi - l.magdir + 720, 360.0), 0, 1e-9);  // direction follows position
    }
    std::sort(dirs.begin(), dirs.end());
    EXPECT_EQ(dirs, (std::vector<double>{0, 90, 180, 270}));
    for (const auto& a : doc().arcs) EXPECT_EQ(a.group, 21);
    // Closed ring: four sectors with one label each, and the unlabelled bore.
    auto map = fem::geom::find_regions(doc());
    EXPECT_EQ(map.regions.size(), 5u);
    auto issues = fem::geom::region_issues(map, doc());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].kind, fem::geom::RegionIssue::Kind::Unlabelled);
    // Any point inside the bore is less than 10 from the origin, which tells it apart from the
    // four sectors between r = 10 and r = 20.
    const auto& bore = map.regions[static_cast<std::size_t>(issues[0].region)];
    EXPECT_LT(std::hypot(bore.inside.x, bore.inside.y), 10);
}

TEST_F(Geometry, CopyCountIsTruncatedAndCopiesAreNotSelected) {
    // A count of 2.5 gives two copies, so there are three labels with the original. The original
    // stays selected.
    run_script(s, "mi_addblocklabel(10,0)\nmi_selectlabel(10,0)\nmi_copyrotate(0,0,30,2.5)");
    ASSERT_EQ(doc().labels.size(), 3u);
    EXPECT_TRUE(doc().labels[0].selected);
    EXPECT_FALSE(doc().labels[1].selected);
    EXPECT_FALSE(doc().labels[2].selected);
    // Counts of zero and below add nothing, even though a label is still selected.
    run_script(s, "mi_copyrotate(0,0,30,0)\nmi_copyrotate(0,0,30,-3)");
    EXPECT_EQ(doc().labels.size(), 3u);
}

TEST_F(Geometry, MoveRotateCarriesEndNodesAndMergesCoincidentNodes) {
    // Rotor arc (group 2) with ungrouped end nodes, stator segment ending where the arc lands.
    run_script(s,
               "mi_addarc(10,0,0,10,90,1)\nmi_selectarcsegment(7,7)\nmi_setgroup(2)\nmi_clearselected()\n"
               "mi_addblocklabel(5,1)\nmi_selectlabel(5,1)\nmi_setblockprop(\"N42\",1,0,\"\",10,2,0)\n"
               "mi_clearselected()\nmi_addsegment(-10,0,-20,0)\n"
               "mi_selectgroup(2)\nmi_moverotate(0,0,90)");
    ASSERT_EQ(doc().arcs.size(), 1u);
    const auto& a = doc().arcs[0];
    // The quarter turn takes (10,0) to (0,10) and (0,10) to (-10,0). The end nodes were never put
    // in group 2; they move because the selected arc uses them.
    EXPECT_NEAR(doc().node_point(a.n0).y, 10, 1e-12);
    EXPECT_NEAR(doc().node_point(a.n1).x, -10, 1e-12);
    EXPECT_EQ(doc().nodes.size(), 3u);  // the arc's end merged with the segment's end
    // Sharing one node index is the real proof of merging, as two nodes at the same place would
    // leave rotor and stator unconnected.
    EXPECT_EQ(a.n1, doc().segments[0].n0);
    EXPECT_NEAR(doc().labels[0].x, -1, 1e-12);
    EXPECT_NEAR(doc().labels[0].y, 5, 1e-12);
    // The label turns with the rotor: (5,1) goes to (-1,5), and its direction from 10 to 100.
    EXPECT_EQ(doc().labels[0].magdir, 100);
    // The selection survives a move, so no new selection is needed. A turn by 0 changes nothing
    // and -90 undoes the first one.
    run_script(s, "mi_moverotate(0,0,0)\nmi_moverotate(0,0,-90)");
    EXPECT_NEAR(doc().labels[0].x, 5, 1e-12);
    EXPECT_EQ(doc().labels[0].magdir, 10);
}

TEST_F(Geometry, MirrorKeepsArcsCounterClockwiseAndReflectsDirections) {
    run_script(s,
               "mi_addarc(10,0,0,10,90,1)\nmi_addblocklabel(3,4)\nmi_selectarcsegment(7,7)\n"
               "mi_selectlabel(3,4)\nmi_setblockprop(\"N42\",1,0,\"\",30,21,0)\nmi_mirror(0,0,100,0)");
    ASSERT_EQ(doc().arcs.size(), 2u);
    const auto& m = doc().arcs[1];
    // Reflection reverses the sense of rotation, so the ends are swapped to keep the arc
    // counter-clockwise: the image of (0,10) becomes the start and (10,0) the end. Without the
    // swap the arc would bulge to the other side.
    EXPECT_EQ(m.n0, node_at(0, -10));
    EXPECT_EQ(m.n1, node_at(10, 0));
    EXPECT_DOUBLE_EQ(m.angle_deg, 90);
    auto sh = shape(m);
    EXPECT_NEAR(sh.c.x, 0, 1e-12);
    EXPECT_NEAR(sh.c.y, 0, 1e-12);
    ASSERT_EQ(doc().labels.size(), 2u);
    EXPECT_NEAR(doc().labels[1].y, -4, 1e-12);
    // Mirrored in the x axis, a direction of 30 becomes -30.
    EXPECT_NEAR(doc().labels[1].magdir, -30, 1e-12);
    // Objects on the line map onto themselves.
    run_script(s, "mi_clearselected()\nmi_addsegment(20,0,30,0)\nmi_selectsegment(25,0)\nmi_mirror(0,0,1,0)");
    EXPECT_EQ(doc().segments.size(), 1u);
    // Two equal points define no mirror line, so the command must report an error.
    EXPECT_TRUE(is_error(s.execute("mi_mirror(1,1,1,1)")));
}

TEST_F(Geometry, FilletBetweenTwoSegmentsIsATangentArc) {
    run_script(s,
               "mi_addsegment(0,0,10,0)\nmi_addsegment(0,0,0,10)\nmi_selectsegment(5,0)\n"
               "mi_selectsegment(0,5)\nmi_setgroup(1)\nmi_clearselected()\nmi_createradius(0,0,2)");
    ASSERT_EQ(doc().arcs.size(), 1u);
    // The corner gives way to two tangent points, (2,0) and (0,2), beside the far ends (10,0) and
    // (0,10).
    EXPECT_EQ(doc().nodes.size(), 4u);
    EXPECT_LT(node_at(0, 0), 0);  // the corner node is gone
    const auto& f = doc().arcs[0];
    // The fillet takes over the group of the edges it joins, which lets later group selections
    // pick it up.
    EXPECT_EQ(f.group, 1);
    EXPECT_NEAR(f.angle_deg, 90, 1e-9);
    auto sh = shape(f);
    EXPECT_NEAR(sh.c.x, 2, 1e-12);
    EXPECT_NEAR(sh.c.y, 2, 1e-12);
    EXPECT_NEAR(sh.r, 2, 1e-12);
    EXPECT_EQ(f.n0, node_at(0, 2));  // the short way, counter-clockwise about (2,2)
    EXPECT_EQ(f.n1, node_at(2, 0));
    for (const auto& g : doc().segments) {
        Point a = doc().node_point(g.n0), b = doc().node_point(g.n1);
        // At a right angle the tangent points lie one radius from the corner, so each side shrinks
        // from 10 to 8.
        EXPECT_NEAR(std::hypot(a.x - b.x, a.y - b.y), 8, 1e-12);
    }
}

TEST_F(Geometry, FilletBetweenSegmentAndArcTouchesBoth) {
    // Radial segment (10,0)-(20,0) meets the outer arc at (20,0).
    run_script(s, "mi_addsegment(10,0,20,0)\nmi_addarc(20,0,0,20,90,1)\nmi_createradius(20,0,1)");
    ASSERT_EQ(doc().arcs.size(), 2u);
    const auto& big = doc().arcs[0];
    auto bs = shape(big);
    EXPECT_NEAR(bs.c.x, 0, 1e-9);
    EXPECT_NEAR(bs.c.y, 0, 1e-9);
    EXPECT_NEAR(bs.r, 20, 1e-9);
    auto fs = shape(doc().arcs[1]);
    EXPECT_NEAR(fs.r, 1, 1e-9);
    EXPECT_NEAR(std::hypot(fs.c.x, fs.c.y), 19, 1e-9);  // internally tangent to the r = 20 arc
    EXPECT_NEAR(fs.c.y, 1, 1e-9);                       // tangent to the x axis
    // With the fillet centre at angle d = asin(1/19), about 3.02 degrees, the big arc loses d and
    // keeps 90 - d, while the fillet spans 90 + d. The sum is therefore 180 for any d.
    EXPECT_NEAR(doc().arcs[1].angle_deg + (bs.sweep * 180 / fem::geom::kPi), 180, 1e-6);
}

TEST_F(Geometry, FilletErrorsAndNoOps) {
    run_script(s, "mi_addsegment(0,0,10,0)\nmi_addsegment(0,0,0,10)\nmi_addsegment(0,0,-5,-5)\nmi_addsegment(20,0,30,0)\nmi_addsegment(20,0,20,1)");
    EXPECT_TRUE(is_error(s.execute("mi_createradius(0,0,1)")));    // three edges
    EXPECT_TRUE(is_error(s.execute("mi_createradius(50,50,1)")));  // no node there
    // The edges at (20,0) are 10 and 1 long, and a radius of 5 at this right angle needs 5 of
    // each.
    EXPECT_TRUE(is_error(s.execute("mi_createradius(20,0,5)")));   // does not fit
    std::size_t arcs = doc().arcs.size();
    EXPECT_EQ(s.execute("mi_createradius(20,0,0)"), "");
    // A radius of zero or less is accepted silently and must leave the corner sharp.
    EXPECT_EQ(s.execute("mi_createradius(20,0,-1)"), "");
    EXPECT_EQ(doc().arcs.size(), arcs);
    // Five segments also show that the three refused commands left the drawing unaltered.
    EXPECT_EQ(doc().segments.size(), 5u);
}

}  // namespace

namespace {

TEST(GeometryLimits, CopiesBeyondTheSizeLimitAreRefusedWhole) {
    fem::Session s;
    // Newly drawn objects are in group 0, so selecting that group picks up the segment and the
    // label.
    fem_test::run_script(s, "newdocument(0)\nmi_addsegment(10,0,20,0)\nmi_addblocklabel(15,1)\nmi_selectgroup(0)");
    s.document().object_limit = 100;
    std::size_t before = s.document().object_count();
    EXPECT_TRUE(fem_test::is_error(s.execute("mi_copyrotate(0,0,1,359)")));
    // An unchanged count shows that the copy is refused as a whole, not stopped part way at the
    // limit.
    EXPECT_EQ(s.document().object_count(), before);
    // Three copies stay under the same limit, so the refusal must not block later commands.
    EXPECT_EQ(s.execute("mi_copyrotate(0,0,90,3)"), "");
    EXPECT_EQ(s.document().labels.size(), 4u);
}

}  // namespace
