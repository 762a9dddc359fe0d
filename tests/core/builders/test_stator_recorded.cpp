// What the stator builders send, against a recording connection that accepts every
// command: the worked examples' printed digits read back from the command texts, and the
// order of the steps.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;

// Runs a builder on a recording connection; the commands after openfemm's own two.
std::vector<Command> record(const std::function<void()>& build, bool* shown = nullptr) {
    // Declared before the build so that the connection the builder opens is the recording one.
    femm::ScopedRecording rec;
    build();
    // The endpoint is kept in hand because its commands are read after the connection has been
    // closed.
    auto ep = rec.last();
    if (shown) *shown = ep->shown();
    femm::closefemm();
    auto cmds = test_support::parse_commands(ep->commands());
    // A fatal ASSERT would not compile here, since it needs a function returning void.
    EXPECT_GE(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].name, "setcurrentdirectory");
    EXPECT_EQ(cmds[1].text, "main_restore()");
    // After this, index 0 is the builder's first command; the tests that address commands by
    // position rely on it.
    cmds.erase(cmds.begin(), cmds.begin() + 2);
    return cmds;
}

// Printed digits: within half a unit of the last digit shown.
void expect_point(const Command& c, std::size_t i, double x, double y, double half_unit) {
    // `i` is the position of x in the argument list, with y right after it. The tolerance follows
    // the digits given: 5e-5 for 49.9844, 5e-6 for 49.44204.
    EXPECT_NEAR(c.num(i), x, half_unit) << c.text;
    EXPECT_NEAR(c.num(i + 1), y, half_unit) << c.text;
}

// The same point as the node added by `node` (the exact texts).
void expect_at_node(const Command& c, std::size_t i, const Command& node) {
    // Compares the argument texts, not their values, so a point recomputed with a different last
    // digit fails even if it would print the same to four decimals.
    EXPECT_EQ(c.args[i], node.args[0]) << c.text << " vs " << node.text;
    EXPECT_EQ(c.args[i + 1], node.args[1]) << c.text << " vs " << node.text;
}

// Leaves only the two fillet radii free, so tests can vary them on otherwise fixed geometry.
void ir_worked(double R1, double R2) {
    builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, R1, R2, "M-19 Steel");
}

TEST(StatorIrRecorded, WorkedExampleDigitsAndStepOrder) {
    bool shown = false;
    const auto cmds = record([] { ir_worked(1, 0.5); }, &shown);
    EXPECT_TRUE(shown);

    // The steps in order: new document, eight nodes, six grouped sides, the grouped slot
    // bottom, four fillets, the slot copy, the grouped tooth tip and its copy, the outer
    // circle, the steel, the label, view and save.
    std::vector<std::string> want = {"newdocument"};
    for (int k = 0; k < 8; ++k) want.push_back("mi_addnode");
    for (int k = 0; k < 6; ++k)
        for (const char* n : {"mi_addsegment", "mi_selectsegment", "mi_setgroup", "mi_clearselected"}) want.push_back(n);
    for (const char* n : {"mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected", "mi_createradius",
                          "mi_createradius", "mi_createradius", "mi_createradius", "mi_selectgroup", "mi_copyrotate",
                          "mi_clearselected", "mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected",
                          "mi_selectarcsegment", "mi_copyrotate", "mi_clearselected", "mi_addnode", "mi_addnode",
                          "mi_addarc", "mi_addnode", "mi_addnode", "mi_addarc", "mi_selectarcsegment",
                          "mi_selectarcsegment", "mi_setgroup", "mi_clearselected", "mi_getmaterial",
                          "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop", "mi_clearselected",
                          "mi_zoomnatural", "mi_saveas"})
        want.push_back(n);
    // Fatal on mismatch, because the checks below address commands by their place in this
    // sequence.
    ASSERT_EQ(test_support::names(cmds), want);
    EXPECT_EQ(cmds[0].text, "newdocument(0)");

    const auto nodes = named(cmds, "mi_addnode");
    // Half the 2.5 opening laid along the bore circle is 1.25 / 50 = 0.025 rad, giving 50 cos =
    // 49.9844 and 50 sin = 1.2499. The depths 0.5, 1 and 12 are then added to x: 50.4844, 51.4844,
    // 63.4844, with half widths 1.75 and 2.5. Even indices are the upper side and odd ones its
    // mirror image.
    expect_point(nodes[0], 0, 49.9844, 1.2499, 5e-5);
    expect_point(nodes[1], 0, 49.9844, -1.2499, 5e-5);
    expect_point(nodes[2], 0, 50.4844, 1.2499, 5e-5);
    expect_point(nodes[4], 0, 51.4844, 1.75, 5e-5);
    expect_point(nodes[6], 0, 63.4844, 2.5, 5e-5);
    expect_point(nodes[7], 0, 63.4844, -2.5, 5e-5);

    // Each side is selected at its middle and grouped.
    const int sides[6][2] = {{0, 2}, {1, 3}, {2, 4}, {3, 5}, {4, 6}, {5, 7}};
    for (int k = 0; k < 6; ++k) {
        // Command 0 is newdocument and 1 to 8 are nodes, so the sides start at 9 and take four
        // commands each: add, select, group, clear.
        const Command& seg = cmds[9 + 4 * k];
        expect_at_node(seg, 0, nodes[sides[k][0]]);
        expect_at_node(seg, 2, nodes[sides[k][1]]);
        const Command& sel = cmds[10 + 4 * k];
        EXPECT_NEAR(sel.num(0), 0.5 * (seg.num(0) + seg.num(2)), 1e-12);
        EXPECT_NEAR(sel.num(1), 0.5 * (seg.num(1) + seg.num(3)), 1e-12);
        EXPECT_EQ(cmds[11 + 4 * k].text, "mi_setgroup(1)");
    }

    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 4u);
    // Slot bottom: node 8 to node 7 through the angle the corners subtend.
    expect_at_node(arcs[0], 0, nodes[7]);
    expect_at_node(arcs[0], 2, nodes[6]);
    // Twice the angle of one corner seen from the origin: 2 * atan(2.5 / 63.4844) = 4.510259
    // degrees.
    EXPECT_NEAR(arcs[0].num(4), 4.510259, 5e-7);
    EXPECT_EQ(arcs[0].args[5], "1");
    // Tooth tip: node 1 to the next slot's lower opening corner.
    expect_at_node(arcs[1], 0, nodes[0]);
    // The opening's half angle is 1.432394 degrees, so the next slot's lower corner is at 10 -
    // 1.432394 = 8.567606 degrees on the radius 50. The tip spans the rest of the pitch, 10 - 2 *
    // 1.432394 = 7.135211.
    expect_point(arcs[1], 2, 49.44204, 7.44881, 5e-6);
    EXPECT_NEAR(arcs[1].num(4), 7.135211, 5e-7);
    // The selections come in this order: slot bottom at 0, tooth tip at 1 and again at 2, the
    // circle's halves at 3 and 4.
    const auto arcsel = named(cmds, "mi_selectarcsegment");
    EXPECT_EQ(arcsel[1].text, arcsel[2].text);  // selected again for its copy
    // The pick point is the middle of the chord, slightly off the arc itself.
    EXPECT_NEAR(arcsel[1].num(0), 0.5 * (arcs[1].num(0) + arcs[1].num(2)), 1e-12);
    // Outer circle, lower half first, selected at top and bottom.
    EXPECT_EQ(arcs[2].text, "mi_addarc(-75,0,75,0,180,1)");
    EXPECT_EQ(arcs[3].text, "mi_addarc(75,0,-75,0,180,1)");
    EXPECT_EQ(arcsel[3].text, "mi_selectarcsegment(0,75)");
    EXPECT_EQ(arcsel[4].text, "mi_selectarcsegment(0,-75)");

    // Fillets at nodes 7 and 8 with R1, then 5 and 6 with R2.
    const auto radii = named(cmds, "mi_createradius");
    // Indices 6 and 7 are the slot bottom corners; 4 and 5 are where the wedge widens into the
    // body.
    const int at[4] = {6, 7, 4, 5};
    const char* r[4] = {"1", "1", "0.5", "0.5"};
    for (int k = 0; k < 4; ++k) {
        expect_at_node(radii[k], 0, nodes[at[k]]);
        EXPECT_EQ(radii[k].args[2], r[k]);
    }

    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 2u);
    // The pitch is 360 / 36 = 10 degrees. With 36 copies the last one comes round to the
    // original's place.
    for (const auto& c : copies) EXPECT_EQ(c.text, "mi_copyrotate(0,0,10,36)");

    EXPECT_EQ(named(cmds, "mi_getmaterial")[0].text, "mi_getmaterial(\"M-19 Steel\")");
    const auto label = named(cmds, "mi_addblocklabel")[0];
    expect_point(label, 0, 69.24219, 0, 5e-6);
    // The label must sit exactly on the axis, which the tolerance above would not prove. The
    // selection then has to use the very same coordinate texts.
    EXPECT_EQ(label.args[1], "0");
    EXPECT_EQ(named(cmds, "mi_selectlabel")[0].args, label.args);
    EXPECT_EQ(named(cmds, "mi_setblockprop")[0].text, "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,1,0)");
    EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_stator.FEM\")");
}

TEST(StatorIrRecorded, FilletsFollowTheirRadiiAlone) {
    // Zero and negative radii send no mi_createradius at all, and each radius acts without the
    // other: 1 and 0 give only the two bottom corners, 0 and 0.5 only the two upper ones.
    const struct {
        double R1, R2;
        std::vector<std::string> radii;  // radius argument of each mi_createradius
    } cases[] = {
        {0, 0, {}}, {-1, -1, {}}, {1, 0, {"1", "1"}}, {0, 0.5, {"0.5", "0.5"}}, {0.7, 0.3, {"0.7", "0.7", "0.3", "0.3"}},
    };
    for (const auto& c : cases) {
        const auto cmds = record([&] { ir_worked(c.R1, c.R2); });
        std::vector<std::string> got;
        for (const auto& r : named(cmds, "mi_createradius")) got.push_back(r.args[2]);
        EXPECT_EQ(got, c.radii) << c.R1 << ", " << c.R2;
        EXPECT_EQ(named(cmds, "mi_copyrotate").size(), 2u);
    }
}

TEST(StatorIrRecorded, OneSlotAndAClosedOpeningSendTheSameSteps) {
    // One slot: the copy lands on the slot and the tooth tip runs round to the slot's
    // lower corner through 360 - 2 t1.
    const auto one = record([] { builders::Geo_Stator_IR(1, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 0, 0, "M-19 Steel"); });
    // With one slot the pitch is a full turn, 360 / 1, and a single copy is asked for.
    for (const auto& c : named(one, "mi_copyrotate")) EXPECT_EQ(c.text, "mi_copyrotate(0,0,360,1)");
    const auto tip = named(one, "mi_addarc")[1];
    EXPECT_NEAR(tip.num(4), 360 - 2 * 1.432394, 2e-6);
    // The tip therefore ends at the slot's own second node, the lower opening corner.
    EXPECT_NEAR(tip.num(2), 49.9844, 5e-5);
    EXPECT_NEAR(tip.num(3), -1.2499, 5e-5);
    // No opening: both opening corners on (50, 0), the tooth tip spans the whole pitch.
    const auto shut = record([] { builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 0, 3.5, 5, 0, 0, "M-19 Steel"); });
    const auto nodes = named(shut, "mi_addnode");
    EXPECT_EQ(nodes[0].text, "mi_addnode(50,0)");
    // The lower corner is the negated upper one, and a negated zero is printed with its sign. The
    // text comparison is meant to see that.
    EXPECT_EQ(nodes[1].text, "mi_addnode(50,-0)");
    EXPECT_EQ(named(shut, "mi_addarc")[1].args[4], "10");
    // Copying is one command whatever the slot count, and coinciding points are still sent, so 1
    // and 36 slots take equally many steps.
    EXPECT_EQ(shut.size(), one.size());
}

TEST(StatorOrRecorded, WorkedExampleDigitsAirAndNoHole) {
    const auto cmds = record([] { builders::Geo_Stator_OR(12, 100, 40, 1, 2, 15, 3, 8, 6, 0, 0, "M-19 Steel"); });
    const auto nodes = named(cmds, "mi_addnode");
    ASSERT_GE(nodes.size(), 8u);
    // Half of the opening 3 along the radius 50 is 0.03 rad, or 1.718873 degrees. The depths 1, 2
    // and 15 are then taken off x, because these slots go inwards: 48.9775, 46.9775, 31.9775.
    EXPECT_NEAR(std::atan2(nodes[0].num(1), nodes[0].num(0)) * 180 / 3.14159265358979323846, 1.718873, 5e-7);
    expect_point(nodes[0], 0, 49.9775, 1.4998, 5e-5);
    expect_point(nodes[2], 0, 48.9775, 1.4998, 5e-5);
    expect_point(nodes[4], 0, 46.9775, 4, 5e-5);
    expect_point(nodes[6], 0, 31.9775, 3, 5e-5);
    expect_point(nodes[7], 0, 31.9775, -3, 5e-5);
    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 4u);
    // Slot bottom from node 7 to node 8: bulging towards the centre.
    expect_at_node(arcs[0], 0, nodes[6]);
    expect_at_node(arcs[0], 2, nodes[7]);
    EXPECT_NEAR(arcs[0].num(4), 10.719143, 5e-7);
    expect_at_node(arcs[1], 0, nodes[0]);
    // The next slot's lower corner at 30 - 1.718873 = 28.281127 degrees. The sweep is 30 - 2 *
    // 1.718873 = 26.562253.
    expect_point(arcs[1], 2, 44.03167, 23.68991, 5e-6);
    EXPECT_NEAR(arcs[1].num(4), 26.562253, 5e-7);
    const auto arcsel = named(cmds, "mi_selectarcsegment");
    expect_point(arcsel[1], 0, 47.0046, 12.5948, 5e-5);
    EXPECT_EQ(arcsel[2].text, arcsel[1].text);
    // Inner circle, lower half first.
    EXPECT_EQ(arcs[2].text, "mi_addarc(-20,0,20,0,180,1)");
    EXPECT_EQ(arcs[3].text, "mi_addarc(20,0,-20,0,180,1)");
    EXPECT_EQ(arcsel[3].text, "mi_selectarcsegment(0,20)");
    for (const auto& c : named(cmds, "mi_copyrotate")) EXPECT_EQ(c.text, "mi_copyrotate(0,0,30,12)");
    EXPECT_TRUE(named(cmds, "mi_createradius").empty());

    const auto mats = named(cmds, "mi_getmaterial");
    // Steel is fetched first and air second; air is fetched only when there is a hole to label.
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[0].args[0], "M-19 Steel");
    EXPECT_EQ(mats[1].text, "mi_getmaterial(\"Air\")");
    const auto labels = named(cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 2u);
    expect_point(labels[0], 0, 25.98875, 0, 5e-6);
    EXPECT_EQ(labels[1].text, "mi_addblocklabel(0,0)");
    const auto props = named(cmds, "mi_setblockprop");
    EXPECT_EQ(props[0].text, "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,1,0)");
    EXPECT_EQ(props[1].text, "mi_setblockprop(\"Air\",1,0,\"None\",0,1,0)");
    EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_stator.FEM\")");

    // No central hole: no inner circle, nothing selected at the origin, no air.
    const auto solid = record([] { builders::Geo_Stator_OR(12, 100, 0, 1, 2, 15, 3, 8, 6, 0, 0, "M-19 Steel"); });
    // Just the slot bottom and the tooth tip remain. A circle of radius zero would show up as two
    // more arcs and a pick at the origin.
    EXPECT_EQ(named(solid, "mi_addarc").size(), 2u);
    for (const auto& c : named(solid, "mi_selectarcsegment")) EXPECT_NE(c.text, "mi_selectarcsegment(0,0)");
    ASSERT_EQ(named(solid, "mi_getmaterial").size(), 1u);
    const auto solid_labels = named(solid, "mi_addblocklabel");
    ASSERT_EQ(solid_labels.size(), 1u);
    expect_point(solid_labels[0], 0, 15.98875, 0, 5e-6);
    EXPECT_EQ(solid.back().text, "mi_saveas(\"temp_stator.FEM\")");
}

// As only the auxiliary opening varies, 2 equals the main slot's opening and 3 differs from it,
// which decides how many tooth tips are drawn.
void cf_worked(double Bs0_a) {
    builders::Geo_Stator_CF(12, 90, 30, 0.5, 1, 14, 2, 4, 6, 1, 0.5, 0.5, 1, 10, Bs0_a, 3, 4.5, 0.8, 0.4, 0.3,
                            "M-19 Steel");
}

TEST(StatorCfRecorded, WorkedExampleTurnPairCopyAndToothTips) {
    const auto cmds = record([] { cf_worked(2); });
    const auto nodes = named(cmds, "mi_addnode");
    ASSERT_GE(nodes.size(), 16u);
    // Indices 0 to 7 are the main slot and 8 to 15 the auxiliary one, both sent as if centred on
    // the x axis. Here a1 has the same coordinates as m1, which works only because the main slot
    // has been turned away by then.
    expect_point(nodes[0], 0, 44.9889, 0.9999, 5e-5);   // m1
    expect_point(nodes[4], 0, 43.4889, 2, 5e-5);        // m5
    expect_point(nodes[6], 0, 29.4889, 3, 5e-5);        // m7
    expect_point(nodes[8], 0, 44.9889, 0.9999, 5e-5);   // a1
    expect_point(nodes[12], 0, 43.4889, 1.5, 5e-5);     // a5
    expect_point(nodes[14], 0, 33.4889, 2.25, 5e-5);    // a7
    const auto arcs = named(cmds, "mi_addarc");
    // Each bottom sweeps twice its corner's angle: 2 * atan(3 / 29.4889) = 11.617800 and 2 *
    // atan(2.25 / 33.4889) = 7.687448.
    EXPECT_NEAR(arcs[0].num(4), 11.617800, 5e-7);
    EXPECT_NEAR(arcs[1].num(4), 7.687448, 5e-7);

    // The main slot is turned once, before the auxiliary slot is drawn.
    const auto turns = named(cmds, "mi_moverotate");
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].text, "mi_moverotate(0,0,15)");
    std::size_t turn_at = 0, aux_at = 0;
    for (std::size_t k = 0, seen = 0; k < cmds.size(); ++k) {
        if (cmds[k].name == "mi_moverotate") turn_at = k;
        // `seen` goes up only on mi_addnode commands, so the ninth one is the auxiliary slot's
        // first node.
        if (cmds[k].name == "mi_addnode" && ++seen == 9) aux_at = k;
    }
    EXPECT_LT(turn_at, aux_at);
    // The turn acts on what is selected, so the group selection has to come directly before it.
    EXPECT_EQ(cmds[turn_at - 1].text, "mi_selectgroup(1)");

    // Fillets: m7, m8, m5, m6, then a7, a8, a5, a6, a3, a4; never at m3, m4.
    const auto radii = named(cmds, "mi_createradius");
    ASSERT_EQ(radii.size(), 10u);
    const int at[10] = {6, 7, 4, 5, 14, 15, 12, 13, 10, 11};
    const char* r[10] = {"1", "1", "0.5", "0.5", "0.8", "0.8", "0.4", "0.4", "0.3", "0.3"};
    for (int k = 0; k < 10; ++k) {
        expect_at_node(radii[k], 0, nodes[at[k]]);
        EXPECT_EQ(radii[k].args[2], r[k]);
    }

    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].text, "mi_copyrotate(0,0,30,12)");
    // With equal openings the tooth tips are all alike, so one tip is copied at half the pair
    // pitch: 24 copies at 15 degrees, against 12 pairs at 30.
    EXPECT_EQ(copies[1].text, "mi_copyrotate(0,0,15,24)");
    ASSERT_EQ(arcs.size(), 5u);
    expect_point(arcs[2], 0, 44.98889, 0.99992, 5e-6);
    // Half an opening is 1 / 45 rad = 1.273240 degrees, so the tip ends at 15 - 1.273240 =
    // 13.726760 and sweeps 15 - 2 * 1.273240 = 12.453521.
    expect_point(arcs[2], 2, 43.71473, 10.67814, 5e-6);
    EXPECT_NEAR(arcs[2].num(4), 12.453521, 5e-7);
    const auto arcsel = named(cmds, "mi_selectarcsegment");
    // Picks 0 and 1 are the two slot bottoms, so 2 is the tooth tip when grouped and 3 the same
    // tip chosen again for its copy.
    expect_point(arcsel[2], 0, 44.35181, 5.83903, 5e-6);
    EXPECT_EQ(arcsel[3].text, arcsel[2].text);
    // Inner circle, upper half first.
    EXPECT_EQ(arcs[3].text, "mi_addarc(15,0,-15,0,180,1)");
    EXPECT_EQ(arcs[4].text, "mi_addarc(-15,0,15,0,180,1)");

    const auto labels = named(cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 2u);
    expect_point(labels[0], 0, 24.24444, 0, 5e-6);
    EXPECT_EQ(labels[1].text, "mi_addblocklabel(0,0)");
    EXPECT_EQ(named(cmds, "mi_getmaterial")[1].text, "mi_getmaterial(\"Air\")");
    EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_stator.FEM\")");
}

TEST(StatorCfRecorded, UnequalOpeningsDrawTwoToothTipsAtThePairPitch) {
    const auto cmds = record([] { cf_worked(3); });
    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 6u);
    // The auxiliary half opening is now 1.5 / 45 rad = 1.909859 degrees and the main one stays at
    // 1.273240. The first tip runs from 1.909859 to 13.726760 degrees, the second from 16.273240
    // to 28.090141, both sweeping 11.816901.
    expect_point(arcs[2], 0, 44.97500, 1.49972, 5e-6);
    expect_point(arcs[2], 2, 43.71473, 10.67814, 5e-6);
    expect_point(arcs[3], 0, 43.19713, 12.60983, 5e-6);
    expect_point(arcs[3], 2, 39.69936, 21.18870, 5e-6);
    for (int k : {2, 3}) EXPECT_NEAR(arcs[static_cast<std::size_t>(k)].num(4), 11.816901, 5e-7);
    // The second tip's pick; the four before it are the two bottoms and the first tip picked
    // twice.
    expect_point(named(cmds, "mi_selectarcsegment")[4], 0, 41.44824, 16.89927, 5e-6);
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 3u);
    // Neighbouring tips are mirror images, not turned copies, so a 15 degree step would not fit.
    // Each is copied on its own at the full pair pitch, after the slots.
    for (const auto& c : copies) EXPECT_EQ(c.text, "mi_copyrotate(0,0,30,12)");
}

TEST(StatorCfRecorded, FractionalSlotCountIsSentAsItIs) {
    const auto cmds = record([] {
        builders::Geo_Stator_CF(12.5, 90, 30, 0.5, 1, 14, 2, 4, 6, 0, 0, 0.5, 1, 10, 2, 3, 4.5, 0, 0, 0,
                                "M-19 Steel");
    });
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 2u);
    // The count is neither rounded nor refused: 360 / 12.5 = 28.8 for the pairs, and half that
    // angle with twice the count, 14.4 and 25, for the tooth tips.
    EXPECT_EQ(copies[0].text, "mi_copyrotate(0,0,28.8,12.5)");
    EXPECT_EQ(copies[1].text, "mi_copyrotate(0,0,14.4,25)");
}

TEST(StatorFrame, OnlyTheOpeningErrorIsDropped) {
    femm::ScopedRecording rec;
    femm::openfemm(1);  // the connection the thread already holds
    // The call returns the factory it replaces, so `broken` holds the earlier one until it is put
    // back at the end. From here on each attempt to open a new connection throws.
    auto broken = femm::set_endpoint_factory(
        [](bool) -> std::unique_ptr<femm::SolverEndpoint> { throw std::runtime_error("no solver here"); });
    builders::Geo_Stator_OR(12, 100, 40, 1, 2, 15, 3, 8, 6, 0, 0, "M-19 Steel");
    const auto cmds = rec.last()->commands();
    // One endpoint in total: the build ran on the connection opened above, and its own failed
    // attempt to open one stayed silent.
    EXPECT_EQ(rec.count(), 1u);
    // Index 1, not 2, because this opening sends a single command of its own where record()
    // removes two.
    EXPECT_EQ(cmds[1], "newdocument(0)");
    EXPECT_EQ(cmds.back(), "mi_saveas(\"temp_stator.FEM\")");
    // Drops the held connection, so the next build has nothing to fall back on.
    femm::closefemm();

    // With no connection at all, the first command's error reaches the caller.
    try {
        builders::Geo_Stator_IR(36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 0, 0, "M-19 Steel");
        ADD_FAILURE() << "no error";
    } catch (const femm::FemmError& e) {
        // The failed opening is again swallowed, and the error that surfaces names the first
        // drawing command instead.
        EXPECT_EQ(e.command(), "newdocument");
    }
    // The factory outlives this test, so later tests would fail to connect if the throwing one
    // stayed in place.
    femm::set_endpoint_factory(broken);
}

}  // namespace
