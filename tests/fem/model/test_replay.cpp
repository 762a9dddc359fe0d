// Replays of the slotted-stator builder's command sequence, formatted as the client
// formats it, against the counts the drawing must come out with.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "fem/geom/regions.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/interp/command.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

using fem::interp::format_number;

// The defaults describe 36 slots between diameters 100 and 150. The Hs values are lengths added
// along x and the Bs values are full widths across the slot. R1 and R2 are fillet radii for the
// slot bottom and the shoulder, and zero leaves those corners sharp.
struct Stator {
    double N = 36, OD = 150, ID = 100, Hs0 = 0.5, Hs1 = 1, Hs2 = 12, Bs0 = 2.5, Bs1 = 3.5, Bs2 = 5, R1 = 0, R2 = 0;
};

// Builds one command line such as mi_addnode(1,2) with its line end. Every number goes through
// format_number, and counts are passed as doubles too, so the texts carry numbers in the
// interpreter's own format.
std::string call(const std::string& name, std::initializer_list<double> args) {
    std::string s = name + "(";
    bool first = true;
    for (double a : args) {
        if (!first) s += ",";
        s += format_number(a);
        first = false;
    }
    return s + ")\n";
}

// Draws one slot about the positive x axis, puts its parts in group 1 and copies them round the
// circle, then adds the bore arcs, the outer circle and the iron label. The order matters: what is
// in group 1 when the slot is copied is what gets repeated.
std::string stator_script(const Stator& p) {
    const double pi = 3.14159265358979323846;
    auto p2c = [&](double r, double deg) { return std::pair{r * std::cos(deg * pi / 180), r * std::sin(deg * pi / 180)}; };
    std::string s = "newdocument(0)\n";
    // Half the opening is measured along the bore and turned into an angle: 1.25 on a radius of 50
    // is about 1.432 degrees. The slot's first corners thus lie exactly on the bore circle.
    double r1 = 0.5 * p.ID, t1 = (0.5 * p.Bs0) * 360 / (2 * pi * r1);
    double r2 = 0.5 * p.ID, t2 = (-0.5 * p.Bs0) * 360 / (2 * pi * r2);
    auto [x1, y1] = p2c(r1, t1);
    auto [x2, y2] = p2c(r2, t2);
    // Depths are added to x and not to the radius, so the neck sides run parallel to the x axis.
    // With the defaults x1 is about 49.984 and x7 about 63.484.
    double x3 = x1 + p.Hs0, y3 = y1, x4 = x2 + p.Hs0, y4 = y2;
    double x5 = x3 + p.Hs1, y5 = 0.5 * p.Bs1, x6 = x4 + p.Hs1, y6 = -0.5 * p.Bs1;
    double x7 = x5 + p.Hs2, y7 = 0.5 * p.Bs2, x8 = x6 + p.Hs2, y8 = -0.5 * p.Bs2;
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, {x5, y5}, {x6, y6}, {x7, y7}, {x8, y8}})
        s += call("mi_addnode", {x, y});
    // Draws a segment, picks it by its midpoint, sets its group and clears the selection. Without
    // the clearing, the next mi_setgroup would also act on earlier picks.
    auto seg = [&](double xa, double ya, double xb, double yb) {
        s += call("mi_addsegment", {xa, ya, xb, yb});
        s += call("mi_selectsegment", {0.5 * (xa + xb), 0.5 * (ya + yb)});
        s += "mi_setgroup(1)\nmi_clearselected()\n";
    };
    seg(x1, y1, x3, y3);
    seg(x2, y2, x4, y4);
    seg(x3, y3, x5, y5);
    seg(x4, y4, x6, y6);
    seg(x5, y5, x7, y7);
    seg(x6, y6, x8, y8);
    // The slot bottom is an arc about the origin through both outer corners, so its angle is the
    // difference of their polar angles, about 4.51 degrees with the defaults.
    double T7 = std::atan2(y7, x7) * 180 / pi, T8 = std::atan2(y8, x8) * 180 / pi;
    s += call("mi_addarc", {x8, y8, x7, y7, T7 - T8, 1});
    // The point lies on the chord, not on the arc. That is enough because selection takes the
    // nearest arc and this is the first one drawn.
    s += call("mi_selectarcsegment", {0.5 * (x7 + x8), 0.5 * (y7 + y8)});
    s += "mi_setgroup(1)\nmi_clearselected()\n";
    // Corners are rounded before the copy so that each slot gets its fillets. The arcs inherit
    // group 1 from their edges and are therefore selected with the rest of the slot.
    if (p.R1 > 0) s += call("mi_createradius", {x7, y7, p.R1}) + call("mi_createradius", {x8, y8, p.R1});
    if (p.R2 > 0) s += call("mi_createradius", {x5, y5, p.R2}) + call("mi_createradius", {x6, y6, p.R2});
    // N copies at a pitch of 360/N bring the last one back onto the original, where it merges. N -
    // 1 would already fill the circle.
    s += "mi_selectgroup(1)\n" + call("mi_copyrotate", {0, 0, 360 / p.N, p.N}) + "mi_clearselected()\n";
    // The bore arc runs from the upper edge of this slot to the lower edge of the next: 10 - 2 x
    // 1.432, about 7.14 degrees with the defaults.
    auto [xt, yt] = p2c(0.5 * p.ID, t2 + 360 / p.N);
    s += call("mi_addarc", {x1, y1, xt, yt, (t2 + 360 / p.N) - t1, 1});
    s += call("mi_selectarcsegment", {0.5 * (x1 + xt), 0.5 * (y1 + yt)});
    s += "mi_setgroup(1)\nmi_clearselected()\n";
    // The arc is picked again by itself, since selecting group 1 here would copy the slots a
    // second time.
    s += call("mi_selectarcsegment", {0.5 * (x1 + xt), 0.5 * (y1 + yt)});
    s += call("mi_copyrotate", {0, 0, 360 / p.N, p.N}) + "mi_clearselected()\n";
    s += call("mi_drawarc", {-0.5 * p.OD, 0, 0.5 * p.OD, 0, 180, 1});
    s += call("mi_drawarc", {0.5 * p.OD, 0, -0.5 * p.OD, 0, 180, 1});
    s += call("mi_selectarcsegment", {0, 0.5 * p.OD}) + call("mi_selectarcsegment", {0, -0.5 * p.OD});
    s += "mi_setgroup(1)\nmi_clearselected()\nmi_getmaterial(\"M-19 Steel\")\n";
    // Puts the label halfway between the slot bottom and the outer circle, inside the iron: 75 -
    // 0.5 x (75 - 63.484), about 69.242.
    double lx = 0.5 * p.OD - 0.5 * (0.5 * p.OD - x7);
    s += call("mi_addblocklabel", {lx, 0}) + call("mi_selectlabel", {lx, 0});
    s += "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,1,0)\nmi_clearselected()\nmi_zoomnatural()\n";
    return s;
}

// P is the number of magnets round the rotor and Embrace the share of the pole pitch that each
// covers. MagRed is how far the magnet's outer corners sit below the full radius, and MagT the
// depth of its inner face below that radius.
struct Spm {
    double P = 8, OD = 99, ID = 30, MagT = 3, MagRed = 1, Embrace = 0.8;
};

// Draws the rotor into whatever document is open: there is no newdocument here, so it can follow a
// stator in the same session. Magnet outlines go into group 21, the remaining rotor edges into
// group 2.
std::string spm_script(const Spm& q) {
    const double pi = 3.14159265358979323846;
    auto p2c = [&](double r, double deg) { return std::pair{r * std::cos(deg * pi / 180), r * std::sin(deg * pi / 180)}; };
    std::string s;
    // l1 is half a magnet's width along the circumference. Turned into degrees the diameter
    // cancels: 0.5 x 0.8 x 360 / 8 = 18, so a magnet spans -18 to 18.
    double cir = pi * q.OD, l1 = 0.5 * q.Embrace * cir / q.P;
    double r1 = 0.5 * q.OD - q.MagRed, t1 = l1 * 360 / (pi * q.OD);
    auto [x1, y1] = p2c(r1, t1);
    double r2 = r1, t2 = (-l1) * 360 / (pi * q.OD);
    auto [x2, y2] = p2c(r2, t2);
    double r3 = 0.5 * q.OD - q.MagT, t3 = t1;
    auto [x3, y3] = p2c(r3, t3);
    double r4 = r3, t4 = t2;
    auto [x4, y4] = p2c(r4, t4);
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}) s += call("mi_addnode", {x, y});
    s += call("mi_addsegment", {x1, y1, x3, y3}) + call("mi_selectsegment", {0.5 * (x1 + x3), 0.5 * (y1 + y3)});
    s += "mi_setgroup(21)\nmi_clearselected()\n";
    s += call("mi_addsegment", {x2, y2, x4, y4}) + call("mi_selectsegment", {0.5 * (x2 + x4), 0.5 * (y2 + y4)});
    s += "mi_setgroup(21)\nmi_clearselected()\n";
    // Finds the circle through both outer corners and the crown point (OD/2, 0). Equal distance to
    // these points gives two linear equations for the centre (th, tk), solved with determinants.
    // With the defaults the centre is near (14.52, 0) and the radius near 34.98, so the magnet's
    // top is more strongly curved than the rotor.
    double ta = 0.5 * q.OD - x1, tb = 0 - y1, tc = x2 - 0.5 * q.OD, td = y2 - 0;
    double te = ((0.5 * q.OD) * (0.5 * q.OD) + 0) - (x1 * x1 + y1 * y1);
    double tf = (x2 * x2 + y2 * y2) - ((0.5 * q.OD) * (0.5 * q.OD) + 0);
    double th = (te * 2 * td - 2 * tb * tf) / (4 * (ta * td - tb * tc));
    double tk = (2 * ta * tf - te * 2 * tc) / (4 * (ta * td - tb * tc));
    double tr = std::sqrt((x1 - th) * (x1 - th) + (y1 - tk) * (y1 - tk));
    // The angle between the two radii comes from their dot product. acos returns at most 180
    // degrees, so this describes the shorter arc between the corners.
    double theta = std::acos(((x1 - th) * (x2 - th) + (y1 - tk) * (y2 - tk)) / (tr * tr)) * 180 / pi;
    s += call("mi_addarc", {x2, y2, x1, y1, theta, 1}) + call("mi_selectarcsegment", {0.5 * q.OD, 0});
    s += "mi_setgroup(21)\nmi_clearselected()\n";
    s += call("mi_addarc", {x4, y4, x3, y3, 2 * t1, 1}) + call("mi_selectarcsegment", {0.5 * q.OD - q.MagT, 0});
    s += "mi_setgroup(21)\nmi_clearselected()\n";
    s += "mi_selectgroup(21)\n" + call("mi_copyrotate", {0, 0, 360 / q.P, q.P}) + "mi_clearselected()\n";
    // The arc between magnets starts at this magnet's upper inner corner and ends at the next
    // one's lower inner corner: 45 - 36 = 9 degrees.
    double tt = t4 + 360 / q.P;
    auto [xt, yt] = p2c(r4, tt);
    s += call("mi_addarc", {x3, y3, xt, yt, 360 / q.P - 2 * t1, 1});
    s += call("mi_selectarcsegment", {0.5 * (x3 + xt), 0.5 * (y3 + yt)}) + "mi_setgroup(2)\nmi_clearselected()\n";
    // At this point the rotor has put a single arc into group 2. The inner circle joins the group
    // after this copy, so it is not turned and copied along.
    s += "mi_selectgroup(2)\n" + call("mi_copyrotate", {0, 0, 360 / q.P, q.P}) + "mi_clearselected()\n";
    s += call("mi_drawarc", {0.5 * q.ID, 0, -0.5 * q.ID, 0, 180, 1}) + call("mi_drawarc", {-0.5 * q.ID, 0, 0.5 * q.ID, 0, 180, 1});
    s += call("mi_selectarcsegment", {0, 0.5 * q.ID}) + call("mi_selectarcsegment", {0, -0.5 * q.ID});
    s += "mi_setgroup(2)\nmi_clearselected()\nmi_getmaterial(\"M-19 Steel\")\nmi_getmaterial(\"N42\")\n";
    double rm = 0.5 * q.OD - 0.5 * q.MagT;
    s += call("mi_addblocklabel", {rm, 0}) + call("mi_selectlabel", {rm, 0});
    // The first magnet label is placed on the x axis with direction 180 and then turned by one
    // pole, ending at 45 degrees with direction 225. It must be moved away before the next label
    // is added at the same point, because adding on an existing label gives that label again.
    s += "mi_setblockprop(\"N42\",1,0,\"None\",180,21,0)\n" + call("mi_moverotate", {0, 0, 360 / q.P}) + "mi_clearselected()\n";
    s += call("mi_addblocklabel", {rm, 0}) + call("mi_selectlabel", {rm, 0});
    s += "mi_setblockprop(\"N42\",1,0,\"None\",0,21,0)\nmi_clearselected()\n";
    auto [xl, yl] = p2c(rm, 360 / q.P);
    s += call("mi_selectlabel", {xl, yl}) + call("mi_selectlabel", {rm, 0});
    // The pair of neighbouring magnets is repeated every two poles, four times for eight poles,
    // which keeps the directions alternating. The last copy falls on the originals.
    s += call("mi_copyrotate", {0, 0, 720 / q.P, 0.5 * q.P}) + "mi_clearselected()\n";
    // Midway between the inner circle and the magnets' inner face: 15 + 0.5 x 31.5 = 30.75 with
    // the defaults.
    double sx = 0.5 * q.ID + 0.5 * (0.5 * q.OD - q.MagT - 0.5 * q.ID);
    s += call("mi_addblocklabel", {sx, 0}) + call("mi_selectlabel", {sx, 0});
    s += "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,2,0)\nmi_clearselected()\n";
    if (q.ID > 0) s += "mi_getmaterial(\"Air\")\nmi_addblocklabel(0,0)\nmi_selectlabel(0,0)\nmi_setblockprop(\"Air\",2,0,\"None\",0,0,0)\nmi_clearselected()\n";
    return s;
}

struct Counts {
    std::size_t nodes, segments, arcs, labels, faces, unlabelled;
};

// Runs the stator commands and gathers the counts. The session belongs to the caller, so a test
// can inspect the document afterwards or draw more into it.
Counts replay(const Stator& p, fem::Session& s) {
    fem_test::run_script(s, stator_script(p));
    const auto& d = s.document();
    auto map = fem::geom::find_regions(d);
    std::size_t unl = 0;
    // empty() adds 1 for each region without a label and 0 otherwise.
    for (const auto& r : map.regions) unl += r.labels.empty();
    return {d.nodes.size(), d.segments.size(), d.arcs.size(), d.labels.size(), map.regions.size(), unl};
}

TEST(StatorReplay, SharpCornersGiveTheWorkedExampleCounts) {
    fem::Session s;
    Counts c = replay(Stator{}, s);
    // Eight corners per slot, plus the two points where the halves of the outer circle join.
    EXPECT_EQ(c.nodes, 8u * 36 + 2);
    EXPECT_EQ(c.segments, 6u * 36);
    // Each slot brings its bottom arc and one bore arc; the outer circle adds two halves.
    EXPECT_EQ(c.arcs, 2u * 36 + 2);
    EXPECT_EQ(c.labels, 1u);
    EXPECT_EQ(c.faces, 2u);  // the iron, and the bore with the open slots
    EXPECT_EQ(c.unlabelled, 1u);
    const auto& l = s.document().labels[0];
    EXPECT_NEAR(l.x, 69.24219, 1e-5);
    EXPECT_EQ(l.group, 1);
    for (const auto& a : s.document().arcs) EXPECT_EQ(a.group, 1);
    for (const auto& g : s.document().segments) EXPECT_EQ(g.group, 1);
}

TEST(StatorReplay, FilletsAreCopiedWithTheSlot) {
    Stator p;
    p.R1 = 0.5;
    p.R2 = 0.3;
    fem::Session s;
    Counts c = replay(p, s);
    // A fillet replaces one corner node with two tangent points. Four rounded corners turn 8 nodes
    // per slot into 12 and 2 arcs into 6, while the six sides get shorter but stay.
    EXPECT_EQ(c.nodes, 12u * 36 + 2);
    EXPECT_EQ(c.segments, 6u * 36);
    EXPECT_EQ(c.arcs, 6u * 36 + 2);
    EXPECT_EQ(c.faces, 2u);
    for (const auto& a : s.document().arcs) EXPECT_EQ(a.group, 1);
}

TEST(StatorReplay, ClosedSlotsMakeUnlabelledFacesWithoutErrors) {
    Stator p;
    // With no opening both neck sides lie on the x axis and merge, and neighbouring bore arcs
    // meet. Each slot becomes a closed face of its own beside the iron and the bore.
    p.Bs0 = 0;
    fem::Session s;
    Counts c = replay(p, s);
    EXPECT_EQ(c.faces, 2u + 36);
    EXPECT_EQ(c.unlabelled, 1u + 36);
    EXPECT_EQ(c.segments, 5u * 36);  // the two neck sides are one segment
}

TEST(RotorReplay, SurfaceMagnetRotorOnTheStatorAlternatesItsMagnets) {
    fem::Session s;
    Counts st = replay(Stator{}, s);
    fem_test::run_script(s, spm_script(Spm{}));
    const auto& d = s.document();
    // The counts are differences from the stator alone, so an unwanted merge or crossing between
    // rotor and stator would show up here.
    EXPECT_EQ(d.nodes.size() - st.nodes, 4u * 8 + 2);
    EXPECT_EQ(d.segments.size() - st.segments, 2u * 8);
    // Three arcs per pole: magnet top, magnet bottom and the gap to the next magnet. The inner
    // circle adds two halves.
    EXPECT_EQ(d.arcs.size() - st.arcs, 3u * 8 + 2);
    EXPECT_EQ(d.labels.size() - st.labels, 8u + 2);
    // Magnet directions by pole position 0, 45, ..., 315.
    std::map<long, double> dir;
    for (const auto& l : d.labels)
        if (l.group == 21) {
            EXPECT_NEAR(std::hypot(l.x, l.y), 48, 1e-9);
            // Adding 8 before the modulo handles the negative angles of atan2: a label at -45
            // degrees gives -1 + 8 = 7.
            long pole = std::lround(std::atan2(l.y, l.x) * 180 / 3.14159265358979323846 / 45 + 8) % 8;
            // fmod keeps the sign of its argument, so 360 is added and fmod applied again to bring
            // the direction into 0 to 360.
            dir[pole] = std::fmod(std::fmod(l.magdir, 360) + 360, 360);
            EXPECT_EQ(l.material, "N42");
        }
    ASSERT_EQ(dir.size(), 8u);
    // Even poles point outwards, at 45 x k. Odd poles point inwards, at 45 x k + 180: pole 1 gives
    // 225, pole 5 gives 405 and so 45.
    const double want[8] = {0, 225, 90, 315, 180, 45, 270, 135};
    for (long k = 0; k < 8; ++k) EXPECT_NEAR(dir[k], want[k], 1e-9) << "pole " << k;
    auto map = fem::geom::find_regions(d);
    std::size_t unl = 0;
    for (const auto& r : map.regions) {
        EXPECT_LE(r.labels.size(), 1u);
        unl += r.labels.empty();
    }
    // Stator iron, the gap with the open slots, eight magnets, rotor iron and shaft make 12; the
    // gap is the one without a label.
    EXPECT_EQ(map.regions.size(), 12u);
    EXPECT_EQ(unl, 1u);
    const auto& shaft = d.labels.back();
    EXPECT_EQ(shaft.material, "Air");
    EXPECT_EQ(shaft.group, 0);
}

// Band, gap air, outer circle and boundaries of an inner-rotor model.
std::string boundary_script(double stator_id, double rotor_od, double stator_od) {
    // The gap is cut into thirds by two circles. With 100 and 99 it is 0.5 wide, so r1 is about
    // 49.667, r2 about 49.833 and the band label sits at 49.75.
    double ag = 0.5 * (stator_id - rotor_od);
    double r1 = 0.5 * rotor_od + ag / 3, r2 = 0.5 * rotor_od + 2 * ag / 3, band = 0.5 * rotor_od + ag / 2;
    double R = 0.6 * stator_od, ro = 0.55 * stator_od;
    std::string s =
        "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)\n"
        "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)\n"
        "mi_smartmesh(0)\nmi_probdef(0,\"millimeters\",\"planar\",1e-08,150,20)\nmi_getmaterial(\"Air\")\n";
    // The half circles join on the y axis, which leaves (r,0) and (-r,0) in the middle of an arc.
    // The later selections on the x axis thus hit each half clearly.
    for (double r : {r1, r2}) s += call("mi_drawarc", {0, r, 0, -r, 180, 1}) + call("mi_drawarc", {0, -r, 0, r, 180, 1});
    auto label = [&](double x, const std::string& props) {
        s += call("mi_addblocklabel", {x, 0}) + call("mi_selectlabel", {x, 0});
        s += "mi_setblockprop(" + props + ")\nmi_clearselected()\n";
    };
    // The labels sit 0.01 outside the band, one on each side. The inner air takes group 2 and
    // turns with the rotor; the outer takes group 1 and stays.
    label(r1 - 0.01, "\"Air\",1,0,\"None\",0,2,0");
    label(r2 + 0.01, "\"Air\",1,0,\"None\",0,1,0");
    label(band, "\"<No Mesh>\",1,0,\"None\",0,0,0");
    s += call("mi_drawarc", {0, R, 0, -R, 180, 1}) + call("mi_drawarc", {0, -R, 0, R, 180, 1});
    label(ro, "\"Air\",1,0,\"None\",0,13,0");
    // The four band arcs are selected together so that one command gives them the same boundary.
    // The selection is cleared before the outer circle gets its own.
    for (double x : {r1, -r1, r2, -r2}) s += call("mi_selectarcsegment", {x, 0});
    s += "mi_setarcsegmentprop(1,\"SlidingBand\",0,0)\nmi_clearselected()\n";
    s += call("mi_selectarcsegment", {R, 0}) + call("mi_selectarcsegment", {-R, 0});
    s += "mi_setarcsegmentprop(1,\"AirBound\",0,0)\nmi_clearselected()\n";
    return s;
}

TEST(BoundaryReplay, BandAndOuterCircleLeaveEveryRegionWithOneLabel) {
    fem::Session s;
    replay(Stator{}, s);
    fem_test::run_script(s, spm_script(Spm{}));
    const auto& d = s.document();
    // Sizes are saved as values because d refers to the live document and grows with the next
    // script.
    std::size_t n = d.nodes.size(), a = d.arcs.size(), l = d.labels.size();
    fem_test::run_script(s, boundary_script(100, 99, 150));
    EXPECT_EQ(d.nodes.size() - n, 6u);
    EXPECT_EQ(d.arcs.size() - a, 6u);
    EXPECT_EQ(d.labels.size() - l, 4u);
    int band = 0, air = 0;
    for (const auto& arc : d.arcs) {
        band += arc.boundary == "SlidingBand";
        air += arc.boundary == "AirBound";
        if (!arc.boundary.empty()) {
            EXPECT_EQ(arc.group, 0);
        }
    }
    EXPECT_EQ(band, 4);
    EXPECT_EQ(air, 2);
    auto map = fem::geom::find_regions(d);
    // Two circles split the former single gap into three regions and the outer circle adds one
    // round the stator: 12 + 2 + 1 = 15.
    EXPECT_EQ(map.regions.size(), 15u);
    // The gap that had no label before is now covered, so no region may be reported.
    EXPECT_TRUE(fem::geom::region_issues(map, d).empty());
    EXPECT_FALSE(d.problem.smartmesh);
    EXPECT_EQ(d.problem.minangle, 20);
}

TEST(BoundaryReplay, TurningTheRotorGroupsMovesOnlyTheRotorSide) {
    fem::Session s;
    replay(Stator{}, s);
    fem_test::run_script(s, spm_script(Spm{}) + boundary_script(100, 99, 150));
    // A full copy, since the session's document is changed in place by the move.
    fem::model::Document before = s.document();
    fem_test::run_script(s, "mi_selectgroup(2)\nmi_selectgroup(21)\nmi_selectgroup(22)\nmi_selectgroup(23)\n"
                            "mi_moverotate(0,0,7.5)\nmi_clearselected()");
    const auto& d = s.document();
    // Old and new objects are compared index by index, so a merged or split object must stop the
    // test here.
    ASSERT_EQ(d.nodes.size(), before.nodes.size());
    ASSERT_EQ(d.arcs.size(), before.arcs.size());
    ASSERT_EQ(d.segments.size(), before.segments.size());
    // Nodes are marked through the edges that use them, since the move carries end nodes along
    // whatever their own group is. The band circles are in group 0, so their nodes must stay.
    std::vector<bool> rotor_node(d.nodes.size(), false);
    for (const auto& a : d.arcs)
        if (a.group == 2 || a.group == 21) rotor_node[static_cast<std::size_t>(a.n0)] = rotor_node[static_cast<std::size_t>(a.n1)] = true;
    for (const auto& g : d.segments)
        if (g.group == 2 || g.group == 21) rotor_node[static_cast<std::size_t>(g.n0)] = rotor_node[static_cast<std::size_t>(g.n1)] = true;
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        fem::model::Point p = before.nodes[i].p(), q = d.nodes[i].p();
        if (rotor_node[i]) {
            EXPECT_NEAR(std::hypot(p.x, p.y), std::hypot(q.x, q.y), 1e-9);
            // remainder brings the difference into -pi to pi, so a node passing from 179 to -173.5
            // degrees still counts as 7.5 and not -352.5.
            double turn = std::remainder(std::atan2(q.y, q.x) - std::atan2(p.y, p.x), 2 * 3.14159265358979323846);
            if (std::hypot(p.x, p.y) > 1e-9) {
                EXPECT_NEAR(turn * 180 / 3.14159265358979323846, 7.5, 1e-9) << i;
            }
        } else {
            // Exact comparison is intended: a node outside the rotor must not be recomputed at
            // all.
            EXPECT_EQ(p.x, q.x);
            EXPECT_EQ(p.y, q.y);
        }
    }
    for (std::size_t i = 0; i < d.labels.size(); ++i) {
        int g = d.labels[i].group;
        double dm = d.labels[i].magdir - before.labels[i].magdir;
        // Labels of group 0, such as shaft and band, keep their direction. The value 7.5 has an
        // exact binary form, so the difference can be compared directly.
        EXPECT_EQ(dm, (g == 2 || g == 21 || g == 23) ? 7.5 : 0.0) << i;
    }
    EXPECT_TRUE(fem::geom::region_issues(fem::geom::find_regions(d), d).empty());
}

// Region outlines drawn ring by ring as straight segments, each segment grouped alone.
std::string ring_script(const std::vector<std::pair<double, double>>& pts, int group) {
    // The outline needs at least one point. It is closed by repeating its first point unless the
    // caller already did so, which makes open and closed input follow the same path.
    auto r = pts;
    if (r.front() != r.back()) r.push_back(r.front());
    std::string s;
    // All corners go in before any edge. A corner on an earlier outline therefore cuts that edge
    // first, and the midpoint picks below find the separate pieces.
    for (std::size_t i = 0; i + 1 < r.size(); ++i) s += call("mi_addnode", {r[i].first, r[i].second});
    for (std::size_t i = 0; i + 1 < r.size(); ++i) {
        auto [x0, y0] = r[i];
        auto [x1, y1] = r[i + 1];
        // Repeated points would give an edge of no length, whose midpoint pick would regroup some
        // other segment.
        if (x0 == x1 && y0 == y1) continue;
        s += call("mi_addsegment", {x0, y0, x1, y1}) + call("mi_selectsegment", {0.5 * (x0 + x1), 0.5 * (y0 + y1)});
        s += "mi_setgroup(" + std::to_string(group) + ")\nmi_clearselected()\n";
    }
    return s;
}

TEST(DxfOutlineReplay, SharedEdgeIsOneSegmentAndClosingVertexChangesNothing) {
    std::vector<std::pair<double, double>> a{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The corner (10,5) lies in the middle of the first square's right side, so the two outlines
    // describe their common edge with different points.
    std::vector<std::pair<double, double>> b{{10, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 5}};
    auto b_closed = b;
    b_closed.push_back(b.front());
    fem::Session s1, s2;
    fem_test::run_script(s1, "newdocument(0)\n" + ring_script(a, 1) + ring_script(b, 2));
    fem_test::run_script(s2, "newdocument(0)\n" + ring_script(a, 1) + ring_script(b_closed, 2));
    const auto& d = s1.document();
    // The shared edge x = 10 is split at (10,5) and carries the later outline's group.
    EXPECT_EQ(d.segments.size(), 8u);
    // Of the 4 + 5 drawn edges, the first square's right side coincides with two of the second's,
    // leaving 3 + 3 + 2 = 8. These two pieces are counted here.
    int shared = 0;
    for (const auto& g : d.segments) {
        auto p = d.node_point(g.n0), q = d.node_point(g.n1);
        if (p.x == 10 && q.x == 10) {
            ++shared;
            EXPECT_EQ(g.group, 2);
        }
    }
    EXPECT_EQ(shared, 2);
    // Comparing the written output covers the order and properties of the objects as well, which
    // equal counts would not show.
    EXPECT_EQ(fem::io::write_fem(s1.document()), fem::io::write_fem(s2.document()));
    EXPECT_EQ(fem::geom::find_regions(d).regions.size(), 2u);
}

}  // namespace
