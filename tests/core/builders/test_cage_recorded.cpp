// What the cage-rotor builders send, against a recording connection that accepts every
// command: the worked examples' digits, the order and shape of the stream, and the
// cases that change it.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/command_text.hpp"

namespace {

// A command text with its double-quoted texts taken out.
std::string unquoted(const std::string& text) {
    // Each double quote flips the state, and neither the quotes nor what they enclose is kept:
    // mi_addcircprop("Bar_0",0,1) becomes mi_addcircprop(,0,1).
    std::string out;
    bool quoted = false;
    for (char ch : text) {
        if (ch == '"') quoted = !quoted;
        else if (!quoted) out += ch;
    }
    return out;
}

using test_support::Command;
using test_support::named;

constexpr double kPi = 3.14159265358979323846;

// With the opening commands gone, cmds[0] is the builder's own first command, and the index sums
// in the tests count from there.
struct Recorded {
    std::vector<Command> cmds;  // after openfemm's own commands
    std::string out;            // standard output
};

Recorded record(const std::function<void()>& build, const std::function<void(femm::RecordingEndpoint&)>& setup = {}) {
    // Has to exist before the build, so that the connection the builder opens is the recording
    // one. Through setup a test can script replies.
    femm::ScopedRecording rec(setup);
    testing::internal::CaptureStdout();
    try {
        build();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        // Closes the connection before the exception travels on, so that the next build does not
        // inherit it. The stdout capture above is ended for the same reason.
        femm::closefemm();
        throw;
    }
    Recorded r;
    r.out = testing::internal::GetCapturedStdout();
    // Taken while the connection is still open. Holding the endpoint lets its command list be read
    // after closefemm.
    auto ep = rec.last();
    femm::closefemm();
    r.cmds = test_support::parse_commands(ep->commands());
    EXPECT_GE(r.cmds.size(), 3u);
    EXPECT_EQ(r.cmds[0].name, "setcurrentdirectory");
    EXPECT_EQ(r.cmds[1].text, "main_restore()");
    EXPECT_EQ(r.cmds[2].text, "open(\"temp_stator.FEM\")");
    r.cmds.erase(r.cmds.begin(), r.cmds.begin() + 3);
    return r;
}

// Commands sent before a failure, and the failure's text.
std::vector<Command> record_failure(const std::function<void()>& build, std::string* what,
                                    const std::function<void(femm::RecordingEndpoint&)>& setup = {}) {
    // Unlike record(), this keeps the three opening commands, since a build may fail at the third
    // of them. If nothing is thrown, *what stays as the caller passed it, so an empty string fails
    // the message check as well.
    femm::ScopedRecording rec(setup);
    testing::internal::CaptureStdout();
    try {
        build();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        *what = e.what();
    }
    testing::internal::GetCapturedStdout();
    auto ep = rec.last();
    femm::closefemm();
    return test_support::parse_commands(ep->commands());
}

// The comma in the bar's name puts the quoting to work: the name has to travel as one argument,
// and the stream test compares that argument whole.
struct Slot {
    double N = 28, OD = 98, ID = 40, Hs01 = 0.5, Hs0 = 0.5, Hs1 = 1, Hs2 = 8, Bs0 = 1.5, Bs1 = 3.5, Bs2 = 2, R1 = 0,
           R2 = 0;
    std::string bar = "Aluminium, 1100", steel = "M-19 Steel";
};

// Does not capture stdout itself: record() and record_failure() already do, and GoogleTest permits
// one capture at a time.
void ir(const Slot& s) {
    builders::Geo_Rotor_IR_IM(s.N, s.OD, s.ID, s.Hs01, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, s.bar,
                              s.steel);
}
void orr(const Slot& s) {
    builders::Geo_Rotor_OR_IM(s.N, s.OD, s.ID, s.Hs01, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, s.bar,
                              s.steel);
}
Slot or_slot() {
    Slot s;
    s.OD = 140;
    s.ID = 100;
    return s;
}

// Arguments i and i + 1 are the point. half_unit is half of the expected number's last digit, 5e-7
// for values written to six decimals; values computed in the test use 1e-12 instead.
void expect_point(const Command& c, std::size_t i, double x, double y, double half_unit) {
    EXPECT_NEAR(c.num(i), x, half_unit) << c.text;
    EXPECT_NEAR(c.num(i + 1), y, half_unit) << c.text;
}

// A missing name gives the list's length, so comparing the result with size() tests that a command
// was never sent.
std::size_t index_of(const std::vector<Command>& cmds, const std::string& name) {
    for (std::size_t i = 0; i < cmds.size(); ++i)
        if (cmds[i].name == name) return i;
    return cmds.size();
}

TEST(CageRecorded, WorkedNumbers) {
    // A 0 in n1x or n7x means that the node is not compared, not that it is expected at the
    // origin.
    struct Case {
        const char* name;
        bool outer;
        double Hs01;
        double th1;                  // mouth arc angle
        double n1x, n1y;             // node 1
        double n7x, n7y;             // node 7
        double label_r, steel_x;     // bar label radius, steel label x
        double tip_angle = 0;        // tooth-top arc (open slots)
        double tip_x = 0, tip_y = 0; // its far end
    };
    // The mouth angle is 360 * Bs0 over a circumference shifted by the bridge: 540 / (pi * 98 -
    // 0.5) = 1.756806 for the inner rotor and 540 / (pi * 100 + 0.5) = 1.716142 for the outer;
    // open, it is 540 / (pi * 98) = 1.753952. Node 1 lies half that angle above the x axis, at
    // radius 48.5 in the first case: (48.494300, 0.743525).
    const Case cases[] = {
        {"IR closed", false, 0.5, 1.756806, 48.494300, 0.743525, 38.994359, 1.0, 43, 29.5},
        {"IR open", false, 0, 1.753952, 0, 0, 0, 0, 43.5, 29.75, 11.103190, 47.932756, 10.171081},
        {"OR closed", true, 0.5, 1.716142, 50.494337, 0.756268, 59.994281, 1.0, 56, 65},
        {"OR open", true, 0, 1.718873, 49.994375, 0.749972, 0, 0, 55.5, 64.75, 11.138269, 48.907796, 10.393627},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slot s = c.outer ? or_slot() : Slot{};
        s.Hs01 = c.Hs01;
        const auto r = record([&] { c.outer ? orr(s) : ir(s); });
        const auto& cmds = r.cmds;
        const auto nodes = named(cmds, "mi_addnode");
        ASSERT_GE(nodes.size(), 8u);
        if (c.n1x != 0) expect_point(nodes[0], 0, c.n1x, c.n1y, 5e-7);
        if (c.n7x != 0) expect_point(nodes[6], 0, c.n7x, c.n7y, 5e-7);
        if (!c.outer && c.Hs01 != 0) {
            // Node 3 is on the same ray at radius 48. From there the steps run along x: Hs1 leads
            // to 46.994359 at half of Bs1, 1.75, and Hs2 to node 7 at 38.994359 and half of Bs2,
            // 1.
            expect_point(nodes[2], 0, 47.994359, 0.735860, 5e-7);
            expect_point(nodes[4], 0, 46.994359, 1.75, 5e-7);
        }
        const auto arcs = named(cmds, "mi_addarc");
        EXPECT_NEAR(arcs[0].num(4), c.th1, 5e-7);  // slot top, node 2 to node 1
        EXPECT_EQ(arcs[0].args[0], nodes[1].args[0]);
        EXPECT_EQ(arcs[0].args[2], nodes[0].args[0]);
        if (c.outer && c.Hs01 != 0) {
            // The bottom arc is centred on the origin and passes through the two bottom corners.
            // With node 7 at (59.994281, 1) its radius is the corner's distance, 60.002614, not
            // 60, and its angle 2 * atan(1 / 59.994281) = 1.909865 degrees.
            EXPECT_NEAR(arcs[1].num(4), 1.909865, 5e-7);
            EXPECT_NEAR(std::hypot(arcs[1].num(2), arcs[1].num(3)), 60.002614, 5e-7);
        }
        const auto labels = named(cmds, "mi_addblocklabel");
        expect_point(labels[0], 0, c.label_r, 0, 1e-12);
        expect_point(labels[1], 0, c.steel_x, 0, 1e-12);
        const auto copies = named(cmds, "mi_copyrotate");
        // The bar already drawn is the first of 28, so 27 copies follow at 360 / 28 degrees.
        // Comparing the text also fixes the digits sent: a shortened pitch would add up over the
        // copies.
        EXPECT_EQ(copies[0].text, "mi_copyrotate(0,0,12.857142857142858,27)");
        if (c.Hs01 == 0) {
            // Open slots have a tooth top to repeat besides the bar, at the same pitch and number.
            ASSERT_EQ(copies.size(), 2u);
            EXPECT_EQ(copies[1].text, copies[0].text);
            const Command& tip = arcs[2];
            EXPECT_EQ(tip.args[0], nodes[0].args[0]);
            EXPECT_EQ(tip.args[1], nodes[0].args[1]);
            // The tooth top starts at node 1, at 0.876976 degrees, and spans what the mouth leaves
            // of the pitch, 12.857143 - 1.753952 = 11.103190. It ends at 11.980166 degrees, where
            // the next bar's node 2 is, so the surface closes without a gap.
            expect_point(tip, 2, c.tip_x, c.tip_y, 5e-7);
            EXPECT_NEAR(tip.num(4), c.tip_angle, 5e-7);
            // Selected at the middle of the arc, twice: to group it and to copy it.
            const auto sel = named(cmds, "mi_selectarcsegment");
            // The first two selections belong to the slot top and the bar's bottom. The middle of
            // the tooth top is at 0.876976 + 5.551595 = 6.428571 degrees, half a pitch.
            const Command& at = sel[2];
            EXPECT_NEAR(std::atan2(at.num(1), at.num(0)) * 180 / kPi, 6.428571, 5e-7);
            EXPECT_EQ(sel[3].text, at.text);
        } else {
            EXPECT_EQ(copies.size(), 1u);
        }
    }
}

TEST(CageRecorded, InnerRotorStreamOrder) {
    const auto r = record([] { ir(Slot{}); });
    const auto& cmds = r.cmds;
    EXPECT_EQ(r.out, "[RotorDesign] Geo_Rotor_IR_IM: created 28 bar circuits Bar_0..Bar_27\n");

    std::vector<std::string> want;
    for (int k = 0; k < 28; ++k) want.push_back("mi_addcircprop");
    for (int k = 0; k < 8; ++k) want.push_back("mi_addnode");
    // Each edge is selected, grouped and released before the next is drawn. mi_setgroup acts on
    // the whole selection, so without the release earlier edges would be grouped again.
    for (int k = 0; k < 6; ++k)
        for (const char* n : {"mi_addsegment", "mi_selectsegment", "mi_setgroup", "mi_clearselected"}) want.push_back(n);
    for (int k = 0; k < 2; ++k)
        for (const char* n : {"mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected"}) want.push_back(n);
    // The label has to be in group 21 before mi_selectgroup picks up the bar, or the copies would
    // come without labels.
    for (const char* n : {"mi_getmaterial", "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop",
                          "mi_clearselected", "mi_selectgroup", "mi_copyrotate", "mi_clearselected"})
        want.push_back(n);
    // Copies repeat the first bar's properties, so the labels are visited one at a time afterwards
    // to give each bar its own circuit.
    for (int k = 0; k < 28; ++k)
        for (const char* n : {"mi_selectlabel", "mi_setblockprop", "mi_clearselected"}) want.push_back(n);
    // For the surface circle both nodes are sent and then both halves; for the shaft a pair of
    // nodes goes ahead of each half.
    for (const char* n :
         {"mi_addnode", "mi_addnode", "mi_addarc", "mi_addarc", "mi_selectarcsegment", "mi_selectarcsegment",
          "mi_setgroup", "mi_clearselected", "mi_addnode", "mi_addnode", "mi_addarc", "mi_addnode", "mi_addnode",
          "mi_addarc", "mi_selectarcsegment", "mi_selectarcsegment", "mi_setgroup", "mi_getmaterial",
          "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop", "mi_clearselected", "mi_getmaterial",
          "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop", "mi_clearselected", "mi_saveas"})
        want.push_back(n);
    // Stops the test on a mismatch, because the checks below pick commands by position.
    ASSERT_EQ(test_support::names(cmds), want);

    for (int k = 0; k < 28; ++k)
        EXPECT_EQ(cmds[k].text, "mi_addcircprop(\"Bar_" + std::to_string(k) + "\",0,1)");
    for (const auto& g : named(cmds, "mi_setgroup")) EXPECT_TRUE(g.text == "mi_setgroup(21)" || g.text == "mi_setgroup(2)");
    EXPECT_EQ(index_of(cmds, "mi_setgroup"), 28u + 8 + 2);  // the first edge's group
    const auto mats = named(cmds, "mi_getmaterial");
    ASSERT_EQ(mats.size(), 3u);
    EXPECT_EQ(mats[0].args[0], "Aluminium, 1100");
    EXPECT_EQ(mats[1].args[0], "M-19 Steel");
    EXPECT_EQ(mats[2].args[0], "Air");
    EXPECT_EQ(named(cmds, "mi_selectgroup")[0].text, "mi_selectgroup(21)");

    const auto props = named(cmds, "mi_setblockprop");
    // One for the bar as first drawn, 28 once the copies exist, then the steel and the shaft's
    // air.
    ASSERT_EQ(props.size(), 31u);
    // The first bar is labelled without a circuit and with 0 turns; the loop below finds it set
    // again with Bar_0 and 1 turn. That earlier visit takes index 0 in both lists, hence the
    // offset of 1.
    EXPECT_EQ(props[0].text, "mi_setblockprop(\"Aluminium, 1100\",1,0,\"None\",0,21,0)");
    const auto sel = named(cmds, "mi_selectlabel");
    for (int k = 0; k < 28; ++k) {
        EXPECT_EQ(props[1 + k].text, "mi_setblockprop(\"Aluminium, 1100\",1,0,\"Bar_" + std::to_string(k) + "\",0,21,1)");
        const double a = k * 360.0 / 28 * kPi / 180;
        expect_point(sel[1 + k], 0, 43 * std::cos(a), 43 * std::sin(a), 1e-12);
    }
    EXPECT_EQ(props[29].text, "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,2,0)");
    EXPECT_EQ(props[30].text, "mi_setblockprop(\"Air\",1,0,\"None\",0,2,0)");
    // Surface circle at 49, shaft at 20, upper half of each first.
    const auto arcs = named(cmds, "mi_addarc");
    EXPECT_EQ(arcs[2].text, "mi_addarc(49,0,-49,0,180,1)");
    EXPECT_EQ(arcs[3].text, "mi_addarc(-49,0,49,0,180,1)");
    EXPECT_EQ(arcs[4].text, "mi_addarc(20,0,-20,0,180,1)");
    EXPECT_EQ(named(cmds, "mi_addblocklabel").back().text, "mi_addblocklabel(0,0)");
    EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_rotor.FEM\")");
    EXPECT_EQ(index_of(cmds, "mi_zoomnatural"), cmds.size());

    // One circuit and three label commands more per bar: the bar is drawn once and copied.
    Slot s29;
    s29.N = 29;
    // 188 commands for 28 bars, 192 for 29. A bar drawn edge by edge instead of copied would add
    // many more than four.
    EXPECT_EQ(record([&] { ir(s29); }).cmds.size(), cmds.size() + 4);
}

TEST(CageRecorded, OuterRotorStreamOrder) {
    const auto r = record([] { orr(or_slot()); });
    const auto& cmds = r.cmds;
    EXPECT_EQ(r.out, "[RotorDesign] Geo_Rotor_OR_IM: created 28 bar circuits Bar_0..Bar_27\n");
    std::vector<std::string> want;
    for (int k = 0; k < 28; ++k) want.push_back("mi_addcircprop");
    for (int k = 0; k < 8; ++k) want.push_back("mi_addnode");
    // Here the six edges are drawn together, selected together and grouped once, 6 + 6 + 2
    // commands against the inner rotor's 6 * 4.
    for (int k = 0; k < 6; ++k) want.push_back("mi_addsegment");
    for (int k = 0; k < 6; ++k) want.push_back("mi_selectsegment");
    want.push_back("mi_setgroup");
    want.push_back("mi_clearselected");
    for (int k = 0; k < 2; ++k)
        for (const char* n : {"mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected"}) want.push_back(n);
    for (const char* n : {"mi_getmaterial", "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop",
                          "mi_clearselected", "mi_selectgroup", "mi_copyrotate", "mi_clearselected"})
        want.push_back(n);
    for (int k = 0; k < 28; ++k)
        for (const char* n : {"mi_selectlabel", "mi_setblockprop", "mi_clearselected"}) want.push_back(n);
    // The bore and then the outside, each sending a pair of nodes ahead of either half.
    for (int c = 0; c < 2; ++c)
        for (const char* n : {"mi_addnode", "mi_addnode", "mi_addarc", "mi_addnode", "mi_addnode", "mi_addarc",
                              "mi_selectarcsegment", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected"})
            want.push_back(n);
    for (const char* n : {"mi_getmaterial", "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop",
                          "mi_clearselected", "mi_saveas"})
        want.push_back(n);
    ASSERT_EQ(test_support::names(cmds), want);
    // The first grouping comes after 28 circuits, 8 nodes, 6 edges and 6 selections, so this one
    // command covers the six edges.
    EXPECT_EQ(cmds[28 + 8 + 12].text, "mi_setgroup(21)");
    const auto arcs = named(cmds, "mi_addarc");
    EXPECT_EQ(arcs[2].text, "mi_addarc(50,0,-50,0,180,1)");
    EXPECT_EQ(arcs[4].text, "mi_addarc(70,0,-70,0,180,1)");
    const auto mats = named(cmds, "mi_getmaterial");
    // Bar and steel: with no shaft to fill, air is not asked for.
    ASSERT_EQ(mats.size(), 2u);
    EXPECT_EQ(mats[1].args[0], "M-19 Steel");
    EXPECT_EQ(named(cmds, "mi_setblockprop").back().text, "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0,2,0)");
}

TEST(CageRecorded, FilletsBarCountsAndCopies) {
    struct Case {
        const char* name;
        bool outer;
        double N, Hs01, R1, R2;
        std::vector<int> fillet_nodes;   // 1-based slot nodes, in order
        std::vector<std::string> radii;  // sent radius texts
        std::size_t circuits;
        std::vector<std::string> copies;  // mi_copyrotate texts
        double tip_angle = 0;             // open slots: the tooth-top arc
    };
    // Minus half the open mouth's angle, -0.876976 degrees. A single bar's tooth top then spans
    // 360 - 1.753952 = 358.246048.
    const double th2_ir_open = -0.5 * 360 * 1.5 / (kPi * 98);
    // N enters the copy command unrounded while bars are counted in whole numbers: 28.6 gives a
    // pitch of 360 / 28.6 = 12.587 and 27.6 copies, yet 28 circuits. A fillet is sent for a radius
    // other than 0, so -1 goes out as it stands. R1 rounds nodes 7 and 8 and comes before R2,
    // which rounds 5 and 6.
    const Case cases[] = {
        {"no fillets", false, 28, 0.5, 0, 0, {}, {}, 28, {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"R1 only", false, 28, 0.5, 1, 0, {7, 8}, {"1", "1"}, 28, {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"negative R1 is sent", false, 28, 0.5, -1, 0, {7, 8}, {"-1", "-1"}, 28,
         {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"both", false, 28, 0.5, 1, 0.5, {7, 8, 5, 6}, {"1", "1", "0.5", "0.5"}, 28,
         {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"OR R2 only", true, 28, 0.5, 0, 1.5, {5, 6}, {"1.5", "1.5"}, 28,
         {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"28.0 as 28", false, 28.0, 0.5, 0, 0, {}, {}, 28, {"mi_copyrotate(0,0,12.857142857142858,27)"}},
        {"28.6", false, 28.6, 0.5, 0, 0, {}, {}, 28, {"mi_copyrotate(0,0,12.587412587412587,27.6)"}},
        {"one bar, open", false, 1, 0, 0, 0, {}, {}, 1, {"mi_copyrotate(0,0,360,0)", "mi_copyrotate(0,0,360,0)"},
         360 + 2 * th2_ir_open},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Slot s = c.outer ? or_slot() : Slot{};
        s.N = c.N;
        s.Hs01 = c.Hs01;
        s.R1 = c.R1;
        s.R2 = c.R2;
        const auto r = record([&] { c.outer ? orr(s) : ir(s); });
        const auto nodes = named(r.cmds, "mi_addnode");
        const auto radii = named(r.cmds, "mi_createradius");
        ASSERT_EQ(radii.size(), c.fillet_nodes.size());
        for (std::size_t i = 0; i < radii.size(); ++i) {
            // The table counts nodes from 1, the list from 0. Coordinates are compared as text, so
            // a fillet must name its corner with the same digits that placed the node.
            const auto& n = nodes[static_cast<std::size_t>(c.fillet_nodes[i] - 1)];
            EXPECT_EQ(radii[i].args[0], n.args[0]);
            EXPECT_EQ(radii[i].args[1], n.args[1]);
            EXPECT_EQ(radii[i].args[2], c.radii[i]);
        }
        EXPECT_EQ(named(r.cmds, "mi_addcircprop").size(), c.circuits);
        std::vector<std::string> copies;
        for (const auto& k : named(r.cmds, "mi_copyrotate")) copies.push_back(k.text);
        EXPECT_EQ(copies, c.copies);
        // Bars labelled at multiples of 360 / n_bars, whatever the copy pitch.
        const auto sel = named(r.cmds, "mi_selectlabel");
        ASSERT_GE(sel.size(), c.circuits + 1);
        // Without the bridge the bar moves 0.5 towards the air gap: outward to 43.5 on the inner
        // rotor, inward to 55.5 on the outer.
        const double rl = (c.outer ? 56 : 43) + (c.Hs01 == 0 ? (c.outer ? -0.5 : 0.5) : 0);
        for (std::size_t k = 0; k < c.circuits; ++k) {
            const double a = static_cast<double>(k) * 360.0 / static_cast<double>(c.circuits) * kPi / 180;
            expect_point(sel[1 + k], 0, rl * std::cos(a), rl * std::sin(a), 1e-12);
        }
        if (c.tip_angle != 0) {
            // Index 2, after the slot top and the bar's bottom. The tolerance is 1e-12 because the
            // expected angle is computed, not written to six decimals.
            EXPECT_NEAR(named(r.cmds, "mi_addarc")[2].num(4), c.tip_angle, 1e-12);
        }
        EXPECT_EQ(r.cmds.back().text, "mi_saveas(\"temp_rotor.FEM\")");
    }
}

TEST(CageRecorded, ZeroShaftSendsNoShaftAndNoAir) {
    Slot s;
    s.ID = 0;
    const auto cmds = record([&] { ir(s); }).cmds;
    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 4u);  // slot top, bar bottom, the surface's two halves
    const auto labels = named(cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 2u);
    // With no shaft the steel runs to the centre, so its label is at half the bar's bottom radius,
    // 39 / 2.
    EXPECT_EQ(labels[1].text, "mi_addblocklabel(19.5,0)");
    EXPECT_EQ(named(cmds, "mi_getmaterial").size(), 2u);
    // The surface circle alone is selected and grouped; the shaft step sends only its group.
    const auto sel = named(cmds, "mi_selectarcsegment");
    ASSERT_EQ(sel.size(), 4u);
    EXPECT_EQ(sel[2].text, "mi_selectarcsegment(0,49)");
    EXPECT_EQ(sel[3].text, "mi_selectarcsegment(0,-49)");

    // Outer rotor whose air-gap circle has collapsed: neither drawn nor selected.
    Slot o = or_slot();
    o.ID = 0;
    const auto ocmds = record([&] { orr(o); }).cmds;
    const auto oarcs = named(ocmds, "mi_addarc");
    // The bar's top corners meet on the collapsed circle: only its bottom arc, then the outer
    // circle's two halves.
    ASSERT_EQ(oarcs.size(), 3u);
    EXPECT_EQ(oarcs[1].text, "mi_addarc(70,0,-70,0,180,1)");
    // mi_selectarcsegment takes the nearest arc, so a selection at the collapsed circle's place
    // would catch some other arc and regroup it.
    for (const auto& c : named(ocmds, "mi_selectarcsegment")) EXPECT_NE(c.text, "mi_selectarcsegment(0,0)");
}

TEST(CageRecorded, FailuresStopAtTheirStepAndSaveNothing) {
    struct Case {
        const char* name;
        std::function<void()> build;
        std::string what;            // expected message (prefix)
        std::string last;            // name of the last command sent
        std::size_t circuits;        // circuits sent before the failure
        // The recording connection accepts whatever it is sent, so an engine error has to be
        // scripted here as the reply to a command.
        std::function<void(femm::RecordingEndpoint&)> setup = {};
    };
    Slot zero_n;
    zero_n.N = 0;
    Slot no_gap;
    no_gap.OD = 0;
    no_gap.Hs01 = 0;
    Slot unknown_steel;
    unknown_steel.steel = "Unobtainium";
    Slot quoted;
    quoted.bar = "Alu\"minium";
    Slot or_zero = or_slot();
    or_zero.N = 0;
    // `last` and `circuits` together pin the step of the failure. With N 0 no circuit is sent, and
    // 360 / N fails once the first bar has been labelled; a zero divisor in the mouth angle fails
    // after the 28 circuits but before a node. The quoted name is refused before mi_getmaterial
    // goes out, so the clear ahead of it is last, while the unknown steel fails on the reply to
    // mi_getmaterial.
    const Case cases[] = {
        {"NumSlots_r 0 after the first bar", [&] { ir(zero_n); },
         "Geo_Rotor_IR_IM: division by zero (NumSlots_r is 0)", "mi_clearselected", 0},
        {"OR NumSlots_r 0", [&] { orr(or_zero); }, "Geo_Rotor_OR_IM: division by zero (NumSlots_r is 0)",
         "mi_clearselected", 0},
        {"RotorOD = Hs01_r = 0 after the circuits", [&] { ir(no_gap); },
         "Geo_Rotor_IR_IM: division by zero (pi*RotorOD - Hs01_r is 0)", "mi_addcircprop", 28},
        {"unknown steel after the cage", [&] { ir(unknown_steel); },
         "Material 'Unobtainium' was not found in FEMM's material library or in material_lib.json.\nPlease add it "
         "via the 'Add New Material' button in Page 2.",
         "mi_getmaterial", 28,
         [](femm::RecordingEndpoint& ep) { ep.answer_text("mi_getmaterial(\"Unobtainium\")", "error: no such material"); }},
        {"quote in a material name", [&] { ir(quoted); }, "mi_getmaterial", "mi_clearselected", 28},
        {"stator model missing", [&] { ir(Slot{}); },
         "Could not open temp_stator.FEM (error: cannot open file). Run the stator preview first.", "open", 0,
         [](femm::RecordingEndpoint& ep) { ep.answer_name("open", "error: cannot open file"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string what;
        // The list still begins with the opening commands, which is how the missing stator model
        // can show open as its last one.
        const auto cmds = record_failure(c.build, &what, c.setup);
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.back().name, c.last);
        EXPECT_EQ(named(cmds, "mi_addcircprop").size(), c.circuits);
        EXPECT_TRUE(named(cmds, "mi_saveas").empty());
        // No non-finite number is sent; quoted texts (file paths, names) may hold any letters.
        for (const auto& k : cmds) {
            // Without this step a folder called finance would count as a nan.
            const std::string numbers = unquoted(k.text);
            EXPECT_EQ(numbers.find("inf"), std::string::npos) << k.text;
            EXPECT_EQ(numbers.find("nan"), std::string::npos) << k.text;
        }
    }
}

}  // namespace
