// Replays of the slotted-stator builder's command sequence, formatted as the client
// formats it, against the counts the drawing must come out with.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fem/geom/regions.hpp"
#include "fem/interp/command.hpp"
#include "fem/session.hpp"
#include "fem/support/script.hpp"

namespace {

using fem::interp::format_number;

struct Stator {
    double N = 36, OD = 150, ID = 100, Hs0 = 0.5, Hs1 = 1, Hs2 = 12, Bs0 = 2.5, Bs1 = 3.5, Bs2 = 5, R1 = 0, R2 = 0;
};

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

std::string stator_script(const Stator& p) {
    const double pi = 3.14159265358979323846;
    auto p2c = [&](double r, double deg) { return std::pair{r * std::cos(deg * pi / 180), r * std::sin(deg * pi / 180)}; };
    std::string s = "newdocument(0)\n";
    double r1 = 0.5 * p.ID, t1 = (0.5 * p.Bs0) * 360 / (2 * pi * r1);
    double r2 = 0.5 * p.ID, t2 = (-0.5 * p.Bs0) * 360 / (2 * pi * r2);
    auto [x1, y1] = p2c(r1, t1);
    auto [x2, y2] = p2c(r2, t2);
    double x3 = x1 + p.Hs0, y3 = y1, x4 = x2 + p.Hs0, y4 = y2;
    double x5 = x3 + p.Hs1, y5 = 0.5 * p.Bs1, x6 = x4 + p.Hs1, y6 = -0.5 * p.Bs1;
    double x7 = x5 + p.Hs2, y7 = 0.5 * p.Bs2, x8 = x6 + p.Hs2, y8 = -0.5 * p.Bs2;
    for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}, {x5, y5}, {x6, y6}, {x7, y7}, {x8, y8}})
        s += call("mi_addnode", {x, y});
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
    double T7 = std::atan2(y7, x7) * 180 / pi, T8 = std::atan2(y8, x8) * 180 / pi;
    s += call("mi_addarc", {x8, y8, x7, y7, T7 - T8, 1});
    s += call("mi_selectarcsegment", {0.5 * (x7 + x8), 0.5 * (y7 + y8)});
    s += "mi_setgroup(1)\nmi_clearselected()\n";
    if (p.R1 > 0) s += call("mi_createradius", {x7, y7, p.R1}) + call("mi_createradius", {x8, y8, p.R1});
    if (p.R2 > 0) s += call("mi_createradius", {x5, y5, p.R2}) + call("mi_createradius", {x6, y6, p.R2});
    s += "mi_selectgroup(1)\n" + call("mi_copyrotate", {0, 0, 360 / p.N, p.N}) + "mi_clearselected()\n";
    auto [xt, yt] = p2c(0.5 * p.ID, t2 + 360 / p.N);
    s += call("mi_addarc", {x1, y1, xt, yt, (t2 + 360 / p.N) - t1, 1});
    s += call("mi_selectarcsegment", {0.5 * (x1 + xt), 0.5 * (y1 + yt)});
    s += "mi_setgroup(1)\nmi_clearselected()\n";
    s += call("mi_selectarcsegment", {0.5 * (x1 + xt), 0.5 * (y1 + yt)});
    s += call("mi_copyrotate", {0, 0, 360 / p.N, p.N}) + "mi_clearselected()\n";
    s += call("mi_drawarc", {-0.5 * p.OD, 0, 0.5 * p.OD, 0, 180, 1});
    s += call("mi_drawarc", {0.5 * p.OD, 0, -0.5 * p.OD, 0, 180, 1});
    s += call("mi_selectarcsegment", {0, 0.5 * p.OD}) + call("mi_selectarcsegment", {0, -0.5 * p.OD});
    s += "mi_setgroup(1)\nmi_clearselected()\nmi_getmaterial(\"M-19 Steel\")\n";
    double lx = 0.5 * p.OD - 0.5 * (0.5 * p.OD - x7);
    s += call("mi_addblocklabel", {lx, 0}) + call("mi_selectlabel", {lx, 0});
    s += "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,1,0)\nmi_clearselected()\nmi_zoomnatural()\n";
    return s;
}

struct Counts {
    std::size_t nodes, segments, arcs, labels, faces, unlabelled;
};

Counts replay(const Stator& p, fem::Session& s) {
    fem_test::run_script(s, stator_script(p));
    const auto& d = s.document();
    auto map = fem::geom::find_regions(d);
    std::size_t unl = 0;
    for (const auto& r : map.regions) unl += r.labels.empty();
    return {d.nodes.size(), d.segments.size(), d.arcs.size(), d.labels.size(), map.regions.size(), unl};
}

TEST(StatorReplay, SharpCornersGiveTheWorkedExampleCounts) {
    fem::Session s;
    Counts c = replay(Stator{}, s);
    EXPECT_EQ(c.nodes, 8u * 36 + 2);
    EXPECT_EQ(c.segments, 6u * 36);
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
    EXPECT_EQ(c.nodes, 12u * 36 + 2);
    EXPECT_EQ(c.segments, 6u * 36);
    EXPECT_EQ(c.arcs, 6u * 36 + 2);
    EXPECT_EQ(c.faces, 2u);
    for (const auto& a : s.document().arcs) EXPECT_EQ(a.group, 1);
}

TEST(StatorReplay, ClosedSlotsMakeUnlabelledFacesWithoutErrors) {
    Stator p;
    p.Bs0 = 0;
    fem::Session s;
    Counts c = replay(p, s);
    EXPECT_EQ(c.faces, 2u + 36);
    EXPECT_EQ(c.unlabelled, 1u + 36);
    EXPECT_EQ(c.segments, 5u * 36);  // the two neck sides are one segment
}

}  // namespace
