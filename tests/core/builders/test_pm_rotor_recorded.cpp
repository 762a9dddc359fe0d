// What the magnet-rotor builders send, against a recording connection that accepts every
// command: the worked examples' digits, the copies and labels, and the inputs that stop a
// build early.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/rotor/rotor.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;

// The expected digits are written to six decimals, so rounding alone can put them off by 5e-7.
// 2e-6 leaves room for that and still catches a change in the fifth decimal.
constexpr double kTol = 2e-6;

// The commands after the frame's opening (setcurrentdirectory, main_restore, open).
std::vector<Command> record(const std::function<void()>& build) {
    // The recorder has to exist before the build, since it is what the builder's connection talks
    // to. The episode handle is taken while the connection is still open and read after closefemm;
    // the check that the last command is mi_saveas also shows that closing adds nothing to the
    // log.
    femm::ScopedRecording rec;
    build();
    auto ep = rec.last();
    femm::closefemm();
    auto cmds = test_support::parse_commands(ep->commands());
    EXPECT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[2].text, "open(\"temp_stator.FEM\")");
    // With the opening gone, index 0 is the first command the builder sends for its own geometry.
    // Tests that count nodes or arcs, or look at neighbours by index, rely on this.
    cmds.erase(cmds.begin(), cmds.begin() + 3);
    EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_rotor.FEM\")");
    return cmds;
}

// Commands sent before the failure (opening included), and its text.
std::vector<Command> record_failure(const std::function<void()>& build, std::string* what) {
    // The recorder sits outside the try block so that the log survives the exception. Nothing is
    // stripped here, unlike in record, because a build may stop anywhere; callers count commands
    // by name, so the opening does not disturb them. If the build does not throw, the test is
    // marked failed and *what keeps its old value.
    femm::ScopedRecording rec;
    try {
        build();
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        *what = e.what();
    }
    auto ep = rec.last();
    femm::closefemm();
    return test_support::parse_commands(ep->commands());
}

// Compares the leading numeric arguments and ignores those after them, so a four-value list can
// check a longer command. The ASSERT leaves this helper, not the calling test, which goes on with
// its next line.
void expect_args(const Command& c, const std::vector<double>& want) {
    ASSERT_GE(c.args.size(), want.size()) << c.text;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(c.num(i), want[i], kTol) << c.text << " arg " << i;
}

// Reads the first two arguments as x and y, so it suits commands that begin with a point, such as
// mi_addblocklabel and mi_selectlabel. Passing a one-element vector, as in {cmds[i]}, turns the
// search into a check of the command at that exact position.
bool has_point(const std::vector<Command>& cmds, const std::string& name, double x, double y) {
    for (const auto& c : named(cmds, name))
        if (std::abs(c.num(0) - x) < kTol && std::abs(c.num(1) - y) < kTol) return true;
    return false;
}

// Matches the whole command text, digits included, and gives the first hit at or after `from`. A
// missing command gives cmds.size(), so a caller must check the result against the size before
// indexing with it.
std::size_t index_of(const std::vector<Command>& cmds, const std::string& text, std::size_t from = 0) {
    for (std::size_t i = from; i < cmds.size(); ++i)
        if (cmds[i].text == text) return i;
    return cmds.size();
}

// --- surface magnets --------------------------------------------------------------

void spm(double reduction, double rotor_id = 30, double poles = 8, double embrace = 0.8,
         const std::string& magnet = "N42") {
    // Rotor diameter 99 and magnet thickness 3 put the outer face at radius 49.5 and the magnet's
    // base at 46.5. The defaults of 8 poles and embrace 0.8 give a 45 degree pitch and a magnet 36
    // degrees wide, so its corners lie at +-18 degrees.
    builders::Geo_Rotor_IR_SPM(poles, 99, rotor_id, 3, reduction, embrace, "M-19 Steel", magnet);
}

TEST(PmRotorRecorded, SurfaceMagnetWorkedExample) {
    const auto cmds = record([] { spm(1); });
    // The client sends each mi_drawarc as its two nodes and the arc: the shaft adds 4 and 2.
    const auto nodes = named(cmds, "mi_addnode");
    // Four magnet corners come first, then four nodes from the two shaft half circles. The outer
    // corners are at radius 48.5, which is 49.5 less the reduction of 1, and the inner ones at
    // 46.5.
    ASSERT_EQ(nodes.size(), 8u);
    expect_args(nodes[0], {46.126241, 14.987324});
    expect_args(nodes[1], {46.126241, -14.987324});
    expect_args(nodes[2], {44.224128, 14.369290});
    expect_args(nodes[3], {44.224128, -14.369290});

    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 5u);
    // The outer arc is not centred on the shaft: it passes through (49.5, 0) while its ends are
    // pulled in to radius 48.5. Its height over the chord is 49.5 - 46.126241 = 3.373759 and the
    // half chord is 14.987324, so the angle is 4 atan(3.373759 / 14.987324) = 50.744982 degrees.
    expect_args(arcs[0], {46.126241, -14.987324, 46.126241, 14.987324, 50.744982, 1});
    expect_args(arcs[1], {44.224128, -14.369290, 44.224128, 14.369290, 36, 1});
    // This arc closes the rotor surface between two magnets, from 18 to 27 degrees at radius 46.5.
    // Its 9 degrees are the pitch of 45 less the magnet's 36.
    expect_args(arcs[2], {44.224128, 14.369290, 41.431803, 21.110558, 9, 1});

    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 3u);
    expect_args(copies[0], {0, 0, 45, 8});
    expect_args(copies[1], {0, 0, 45, 8});
    // The first two copies step by one pole, 45 degrees. This one steps by a pair of poles, 90
    // degrees, so the count is 8 / 2 = 4 and the alternating magnet directions are kept.
    expect_args(copies[2], {0, 0, 90, 4});
    // The pair copy is closed before the steel label, so only that label turns to steel.
    const std::size_t pair = index_of(cmds, copies[2].text);
    ASSERT_LT(pair + 1, cmds.size());
    EXPECT_EQ(cmds[pair + 1].text, "mi_clearselected()");

    const auto props = named(cmds, "mi_setblockprop");
    ASSERT_EQ(props.size(), 4u);
    EXPECT_EQ(props[0].args[0], "N42");
    // Argument 4 of mi_setblockprop is the magnetisation direction in degrees and argument 5 is
    // the group. The two magnet entries must differ by 180 degrees for neighbouring poles to
    // alternate.
    EXPECT_NEAR(props[0].num(4), 180, 0);
    EXPECT_NEAR(props[1].num(4), 0, 0);
    EXPECT_EQ(props[2].args[0], "M-19 Steel");
    EXPECT_NEAR(props[2].num(5), 2, 0);
    EXPECT_EQ(props[3].text, "mi_setblockprop(\"Air\",2,0,\"None\",0,0,0)");
    const auto moves = named(cmds, "mi_moverotate");
    ASSERT_EQ(moves.size(), 1u);
    expect_args(moves[0], {0, 0, 45});
    // The labels lie midway through their regions: the magnet at (46.5 + 49.5) / 2 = 48, the steel
    // at (15 + 46.5) / 2 = 30.75, and the shaft's air at the centre. The second magnet is then
    // picked at radius 48 turned by 45 degrees, which gives 33.941125 for both coordinates.
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 48, 0));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 30.75, 0));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 0, 0));
    EXPECT_TRUE(has_point(cmds, "mi_selectlabel", 33.941125, 33.941125));
    EXPECT_TRUE(named(cmds, "mi_zoomnatural").empty());
    // Materials before the labels that name them.
    EXPECT_LT(index_of(cmds, "mi_getmaterial(\"N42\")"), index_of(cmds, props[0].text));
}

TEST(PmRotorRecorded, SurfaceMagnetVariants) {
    {
        SCOPED_TRACE("MagReduction 0: the outer face is the rotor circle");
        const auto arcs = named(record([] { spm(0); }), "mi_addarc");
        ASSERT_FALSE(arcs.empty());
        // Without a reduction the corners stay at radius 49.5, so the outer arc is concentric with
        // the rotor and spans exactly the magnet's 0.8 * 45 = 36 degrees.
        EXPECT_NEAR(arcs[0].num(4), 36, 1e-9);
    }
    {
        SCOPED_TRACE("RotorID 0: no shaft arcs, no Air");
        const auto cmds = record([] { spm(1, 0); });
        EXPECT_EQ(named(cmds, "mi_addarc").size(), 3u);
        EXPECT_EQ(named(cmds, "mi_addnode").size(), 4u);
        // Searching the whole text catches the material lookup as well as the block property. The
        // selection check below matters because FEMM selects the arc nearest to the given point:
        // with no shaft drawn, a selection at the origin would pick up some other arc.
        for (const auto& c : cmds) EXPECT_EQ(c.text.find("Air"), std::string::npos) << c.text;
        for (const auto& c : named(cmds, "mi_selectarcsegment"))
            EXPECT_FALSE(c.num(0) == 0 && c.num(1) == 0) << "selected at the origin";
    }
    {
        SCOPED_TRACE("5 poles: the pair copy count is sent as 2.5");
        const auto copies = named(record([] { spm(1, 30, 5); }), "mi_copyrotate");
        ASSERT_EQ(copies.size(), 3u);
        // Two poles of 72 degrees make the 144 degree step, and 5 / 2 is passed on without
        // rounding. The test pins the value as sent.
        expect_args(copies[2], {0, 0, 144, 2.5});
    }
}

// --- V layer ----------------------------------------------------------------------

builders::VLayer example_layer() { return {120, 30, 1, 4, 2, 9, 3, 1.5, 2}; }

// Draw_V_Magnets works on a document that is already open, so this helper calls openfemm itself
// and strips the two commands that come from it. The layer is drawn alone, with no outline, steel
// or save, so record's check for a final mi_saveas would not fit here.
std::vector<Command> record_layer(const builders::VLayer& L, int poles = 8) {
    femm::ScopedRecording rec;
    femm::openfemm();
    builders::Draw_V_Magnets(poles, 98, L, "N42");
    auto ep = rec.last();
    femm::closefemm();
    auto cmds = test_support::parse_commands(ep->commands());
    cmds.erase(cmds.begin(), cmds.begin() + 2);
    return cmds;
}

// Collects the directions of the N42 blocks in the order sent and groups them two by two, one pair
// for each pole. Values stay as sent, so 375 is not folded to 15. An odd last entry would be
// dropped, which the callers' check on the number of pairs would show.
std::vector<std::pair<double, double>> magnet_directions(const std::vector<Command>& cmds) {
    std::vector<std::pair<double, double>> out;
    const auto props = named(cmds, "mi_setblockprop");
    std::vector<double> d;
    for (const auto& p : props)
        if (p.args[0] == "N42") d.push_back(p.num(4));
    for (std::size_t i = 0; i + 1 < d.size(); i += 2) out.emplace_back(d[i], d[i + 1]);
    return out;
}

TEST(PmRotorRecorded, VLayerWorkedExample) {
    const auto cmds = record_layer(example_layer());
    const auto nodes = named(cmds, "mi_addnode");
    ASSERT_EQ(nodes.size(), 10u);
    // The nodes are sent in the order 2, 1, 3, 4, 5, 6, m2, m1, m3, m4, so index 0 is point 2 and
    // index 1 is point 1. Indices into this list, here and in the variants, depend on that order.
    expect_args(nodes[0], {46.364440, 12.423314});
    expect_args(nodes[1], {39.769186, 1});
    expect_args(nodes[2], {44.719250, 17.441006});
    expect_args(nodes[3], {41.022852, 15.909923});
    expect_args(nodes[4], {42.900338, 12.423314});
    expect_args(nodes[5], {36.305085, 1});
    expect_args(nodes[6], {40.519186, 2.299038});
    expect_args(nodes[7], {37.921110, 3.799038});
    expect_args(nodes[8], {45.019186, 10.093267});
    expect_args(nodes[9], {42.421110, 11.593267});

    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 2u);
    // Points 2 and 3 lie on the bridge circle, radius 49 - 1 = 48. Point 2 is at 15 degrees, half
    // of the layer's 30, and point 3 at 21.306338, which leaves 6.306338 for the arc.
    EXPECT_NEAR(arcs[0].num(4), 6.306338, kTol);
    EXPECT_NEAR(arcs[1].num(4), 5.047575, kTol);
    // The post edge 1-6.
    bool post = false;
    for (const auto& s : named(cmds, "mi_addsegment"))
        post |= std::abs(s.num(0) - 39.769186) < kTol && std::abs(s.num(2) - 36.305085) < kTol;
    EXPECT_TRUE(post);
    // The tip pocket's label starts from the middle of edge 1-6, (38.037135, 1), and moves half
    // the separation of 1.5 along the arm, which rises at 60 degrees: 0.75 * (0.5, 0.866025) =
    // (0.375, 0.649519).
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 38.412135, 1.649519));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 44.392775, 12.008290));

    const std::size_t mirror = index_of(cmds, "mi_mirror(0,0,98,0)");
    ASSERT_LT(mirror, cmds.size());
    // Both groups have to be selected directly before the mirror, because mi_mirror acts on the
    // current selection. Leaving out group 21 would leave the magnet's items out of the reflected
    // half.
    EXPECT_EQ(cmds[mirror - 2].text, "mi_selectgroup(2)");
    EXPECT_EQ(cmds[mirror - 1].text, "mi_selectgroup(21)");
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 1u);
    expect_args(copies[0], {0, 0, 45, 8});

    // 16 magnet labels at radius 42.047856 and 45 i +- 9.508641 degrees.
    std::vector<Command> magnet_labels;
    for (const auto& c : named(cmds, "mi_addblocklabel"))
        if (std::abs(std::hypot(c.num(0), c.num(1)) - 42.047856) < kTol) magnet_labels.push_back(c);
    ASSERT_EQ(magnet_labels.size(), 16u);
    for (std::size_t k = 0; k < 16; ++k) {
        // Labels come in pairs, the upper arm and then the lower, so integer division k / 2 gives
        // the pole and k % 2 the side. k = 10 is pole 5, upper arm: 225 + 9.508641 = 234.508641
        // degrees.
        const double want = 45.0 * (k / 2) + (k % 2 == 0 ? 9.508641 : -9.508641);
        const double got = std::atan2(magnet_labels[k].num(1), magnet_labels[k].num(0)) * 180 / 3.14159265358979323846;
        // atan2 answers between -180 and 180 while the wanted angle keeps growing. For k = 10 it
        // gives -125.491359 against 234.508641; the difference of -360 has remainder 0, so the two
        // count as equal.
        EXPECT_NEAR(std::remainder(got - want, 360), 0, 1e-5) << k;
    }
    // Even poles i get 45 i -+ 30 and odd ones are turned round, as 45 i +- 150. Pole 1 gives 45 +
    // 150 = 195 and 45 - 150 = -105; pole 5 gives 225 + 150 = 375 and 75. The angles are compared
    // unwrapped.
    const std::vector<std::pair<double, double>> want = {{-30, 30}, {195, -105}, {60, 120}, {285, -15},
                                                         {150, 210}, {375, 75},  {240, 300}, {465, 165}};
    const auto got = magnet_directions(cmds);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
        EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
    }
}

TEST(PmRotorRecorded, VLayerVariants) {
    {
        SCOPED_TRACE("MagPost 0: no post edge, tip label on the axis");
        auto L = example_layer();
        L.MagPost = 0;
        const auto cmds = record_layer(L);
        const auto nodes = named(cmds, "mi_addnode");
        const double x1 = nodes[1].num(0), x6 = nodes[5].num(0);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), 9u);  // 1-m2, 6-m1, m4-5, m3-2, 3-4, magnet 4
        // With no post, points 1 and 6 lie on the x axis and the pocket joins its mirror image
        // there. One label on the axis then serves both halves, where a label off it would be
        // doubled by the mirror.
        EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 0.5 * (x6 + x1), 0));
    }
    {
        SCOPED_TRACE("MagSeparation 0: no edge 1-m2");
        auto L = example_layer();
        // m2 now falls on point 1, so an edge between them would have no length. The usual label,
        // moved by half the separation, would also land on edge 1-6 itself, which is why the
        // centroid of the triangle is expected instead.
        L.MagSeparation = 0;
        const auto cmds = record_layer(L);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), 9u);  // the example's 10 but 1-m2
        // The tip pocket is the triangle 1, m1, 6: its label inside it, off the post edge 1-6.
        const auto nodes = named(cmds, "mi_addnode");
        const auto at = [&](int k, int c) { return nodes[static_cast<std::size_t>(k)].num(c); };
        EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", (at(1, 0) + at(7, 0) + at(5, 0)) / 3,
                              (at(1, 1) + at(7, 1) + at(5, 1)) / 3));
        EXPECT_GT(at(7, 1), at(1, 1));
    }
    {
        SCOPED_TRACE("point 1 and m2 differ in y only");
        // With MagVAngle 180 the arm is vertical: m2 differs from point 1 in y only, and the
        // tip wall between them still closes the tip pocket off from the magnet's pocket.
        auto L = example_layer();
        L.MagVAngle = 180;
        const auto cmds = record_layer(L);
        const auto nodes = named(cmds, "mi_addnode");
        EXPECT_NEAR(nodes[1].num(0), nodes[6].num(0), 1e-12);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), 10u);
    }
    {
        SCOPED_TRACE("4 poles");
        const auto got = magnet_directions(record_layer(example_layer(), 4));
        const std::vector<std::pair<double, double>> want = {{-30, 30}, {240, -60}, {150, 210}, {420, 120}};
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i].first, want[i].first, 1e-9) << i;
            EXPECT_NEAR(got[i].second, want[i].second, 1e-9) << i;
        }
    }
}

TEST(PmRotorRecorded, VRotorOutlineSteelAndLayerCount) {
    // The third value is the depth of the bridge circle below the rotor surface: 1 in the example
    // layer, 10 here and 17 in L3. The layers therefore nest inwards as their number grows.
    const builders::VLayer L2{120, 24, 10, 4, 2, 5, 2.5, 1, 2};
    const builders::VLayer L3{120, 20, 17, 3, 2, 2.5, 2, 1, 2};
    const auto run = [&](int layers) {
        return record([&] {
            builders::Geo_Rotor_IR_VIPM(8, 98, 30, layers, example_layer(), L2, L3, "N42", "M-19 Steel");
        });
    };
    const auto one = run(1);
    // The steel label sits between two poles, at 22.5 degrees, where no magnet pocket is in the
    // way. Its radius is midway between shaft and surface, (15 + 49) / 2 = 32.
    EXPECT_TRUE(has_point(one, "mi_addblocklabel", 29.564145, 12.245870));
    auto draws = named(one, "mi_addarc");
    ASSERT_EQ(draws.size(), 6u);
    // The first two arcs belong to the layer's pockets. What is left is the outline, as two half
    // circles at radius 49 and two at the shaft radius of 15.
    draws.erase(draws.begin(), draws.begin() + 2);
    expect_args(draws[0], {49, 0, -49, 0, 180, 1});
    expect_args(draws[1], {-49, 0, 49, 0, 180, 1});
    expect_args(draws[2], {15, 0, -15, 0, 180, 1});
    expect_args(draws[3], {-15, 0, 15, 0, 180, 1});
    EXPECT_EQ(named(one, "mi_getmaterial").size(), 3u);  // Air, magnet (layer), steel
    const auto props = named(one, "mi_setblockprop");
    EXPECT_EQ(props.back().text, "mi_setblockprop(\"Air\",1,0,\"None\",0,2,0)");
    // 0 and 4 layers draw layer 1 alone; 2 and 3 one mirror each per layer.
    EXPECT_EQ(named(run(0), "mi_mirror").size(), 1u);
    EXPECT_EQ(named(run(4), "mi_mirror").size(), 1u);
    EXPECT_EQ(named(run(2), "mi_mirror").size(), 2u);
    const auto three = run(3);
    EXPECT_EQ(named(three, "mi_mirror").size(), 3u);
    // Layer 3's bridge circle is the innermost: its point 2 comes last.
    const auto nodes = named(three, "mi_addnode");
    ASSERT_EQ(nodes.size(), 38u);  // 3 layers of 10, then the two circles
    // Nodes 0 to 19 belong to layers 1 and 2, so index 20 is the first node of layer 3. Its radius
    // of 49 - 17 = 32 shows that L3's own depth was used.
    EXPECT_NEAR(std::hypot(nodes[20].num(0), nodes[20].num(1)), 49 - 17, 1e-9);
}

// --- flat interior magnets ----------------------------------------------------------

void flat(double sep, double post, double rotor_od = 100, double poles = 8) {
    // The 20 is the magnet length of a whole pole, split into two halves of 10 on either side of
    // the post. The sixth value, 1, is the bridge thickness, so the bridge circle of the 100 rotor
    // has radius 49.
    builders::Geo_Rotor_IR_FlatIPM(poles, rotor_od, 30, 4, 20, 1, 2, 5, sep, post, 30, "M-19 Steel", "N42");
}

TEST(PmRotorRecorded, FlatMagnetWorkedExample) {
    const auto cmds = record([] { flat(0, 2); });
    const auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 6u);
    // Point 3 stands at 21.330698 degrees and the arc starts at 15, half of the 30 passed in,
    // which leaves 6.330698.
    EXPECT_NEAR(arcs[0].num(4), 6.330698, kTol);
    EXPECT_NEAR(arcs[1].num(4), 5.016755, kTol);
    // t3 itself: point 3 at 21.330698 degrees on the bridge circle.
    const auto nodes = named(cmds, "mi_addnode");
    ASSERT_EQ(nodes.size(), 18u);
    expect_args(nodes[2], {45.643327, 17.823768});
    // The half magnet runs from y = 1, half the post of 2, to y = 11, so its middle is at 6. The
    // label at 29.165183 lies midway between the shaft radius of 15 and the magnet's inner face at
    // x = 43.330365.
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 45.330365, 6));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 44.158105, 14.343575));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 29.165183, 0));
    const auto props = named(cmds, "mi_setblockprop");
    ASSERT_GE(props.size(), 3u);
    EXPECT_EQ(props[0].text, "mi_setblockprop(\"N42\",1,0,\"None\",180,21,0)");
    EXPECT_EQ(props[1].text, "mi_setblockprop(\"Air\",1,0,\"None\",0,2,0)");
    EXPECT_EQ(props[2].text, "mi_setblockprop(\"N42\",1,0,\"None\",0,21,0)");
    EXPECT_LT(index_of(cmds, "mi_mirror(0,0,100,0)"), cmds.size());
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 2u);
    // One copy makes the neighbouring pole, then four copies at 90 degrees place the pairs. The
    // magnet is first labelled 180 and the first pole is changed to 0 afterwards, which gives the
    // pair its opposite directions.
    expect_args(copies[0], {0, 0, 45, 1});
    expect_args(copies[1], {0, 0, 90, 4});
    // Both first-pole labels selected together for the outward direction.
    const std::size_t outwards = index_of(cmds, props[2].text);
    ASSERT_GE(outwards, 2u);
    EXPECT_TRUE(has_point({cmds[outwards - 2]}, "mi_selectlabel", 45.330365, 6));
    EXPECT_TRUE(has_point({cmds[outwards - 1]}, "mi_selectlabel", 45.330365, -6));
    // No wall, no post edge; the face towards the post is drawn on the post's edge.
    EXPECT_EQ(named(cmds, "mi_addsegment").size(), 7u);
}

TEST(PmRotorRecorded, FlatMagnetSeparationPocketIsLabelled) {
    // With a separation of 1 and a post of 2 the pocket spans y = 1 to 2, so its label is at 1.5.
    // Without a post it joins its mirror image across the axis, from -1 to 1, and a single label
    // at y = 0 serves it.
    const struct {
        double post;
        double x, y;
    } cases[] = {{2, 45.330365, 1.5}, {0, 45.330365, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.post);
        const auto cmds = record([&] { flat(1, c.post); });
        std::size_t pocket = cmds.size();
        for (std::size_t i = 0; i < cmds.size(); ++i)
            if (cmds[i].name == "mi_addblocklabel" && std::abs(cmds[i].num(0) - c.x) < kTol &&
                std::abs(cmds[i].num(1) - c.y) < kTol)
                pocket = i;
        ASSERT_LT(pocket, cmds.size());
        // A label is sent as add, select, set property, so its material is two commands further
        // on. The pocket is labelled before the mirror so that the reflected half can take the
        // label along.
        EXPECT_EQ(cmds[pocket + 2].text, "mi_setblockprop(\"Air\",1,0,\"None\",0,2,0)");
        EXPECT_LT(pocket, index_of(cmds, "mi_mirror(0,0,100,0)"));
        // The face towards the post (m4-m1, x 43.33 to 47.33 at the separation).
        bool face = false;
        for (const auto& s : named(cmds, "mi_addsegment"))
            face |= std::abs(s.num(0) - 43.330365) < kTol && std::abs(s.num(2) - 47.330365) < kTol &&
                    std::abs(s.num(1) - (0.5 * c.post + 1)) < kTol;
        EXPECT_TRUE(face);
    }
}

// --- spokes ---------------------------------------------------------------------------

void spoke(double rotor_id = 20, double hol_pos = 36, double hol_r = 3, double poles = 8) {
    // Outer magnet corners are at radius 46 and 3 degrees off the spoke's axis, half of the 6
    // passed in. The long sides start at x = 20 and run parallel to the axis.
    builders::Geo_Rotor_IR_SpokePM(poles, 98, rotor_id, 14, 46, 8, 6, 20, hol_pos, hol_r, "N42", "M-19 Steel");
}

TEST(PmRotorRecorded, SpokeFixture) {
    const auto cmds = record([] { spoke(); });
    const auto props = named(cmds, "mi_setblockprop");
    ASSERT_GE(props.size(), 2u);
    EXPECT_NEAR(props[0].num(4), -90, 0);
    EXPECT_NEAR(props[1].num(4), 90, 0);
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 3u);
    // One copy completes a pair and four copies at 90 degrees repeat it. The last command makes
    // seven copies at 45 degrees, which with the original fill the eight poles.
    expect_args(copies[0], {0, 0, 45, 1});
    expect_args(copies[1], {0, 0, 90, 4});
    expect_args(copies[2], {0, 0, 45, 7});
    // The second direction goes to the label nearest spoke 0's upper long side midpoint.
    const std::size_t second = index_of(cmds, props[1].text);
    // The upper long side lies at y = 46 sin 3 = 2.407454 and runs from x = 20 to 46 cos 3 =
    // 45.936959, so its midpoint is x = 32.968479.
    const double y_side = 46 * std::sin(3 * 3.14159265358979323846 / 180);
    const double x_side = 0.5 * (20 + 46 * std::cos(3 * 3.14159265358979323846 / 180));
    EXPECT_TRUE(has_point({cmds[second - 1]}, "mi_selectlabel", x_side, y_side));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 12, 0));

    const struct {
        const char* name;
        double id, pos, r;
        std::size_t airs;
    } cases[] = {{"holes and shaft", 20, 36, 3, 1}, {"holes only", 0, 36, 3, 1}, {"shaft only", 20, 0, 3, 1},
                 {"neither", 0, 0, 3, 0},           {"hol_r 0", 20, 36, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = record([&] { spoke(c.id, c.pos, c.r); });
        // The magnet and the steel account for two lookups, and what is left is air. Holes and
        // shaft share a single lookup, so the expected value is 1 for either or both, while the
        // labels below are counted separately: "holes and shaft" gives one lookup and two labels.
        EXPECT_EQ(named(got, "mi_getmaterial").size() - 2, c.airs);
        std::size_t air_labels = 0;
        for (const auto& p : named(got, "mi_setblockprop")) air_labels += p.args[0] == "Air";
        EXPECT_EQ(air_labels, (c.pos != 0 && c.r > 0 ? 1u : 0u) + (c.id > 0 ? 1u : 0u));
    }
    // hol_r 0 sends what hol_pos 0 sends.
    const auto a = record([] { spoke(20, 36, 0); });
    const auto b = record([] { spoke(20, 0, 3); });
    // Compares the sequence of command names and leaves the arguments out, so it shows that the
    // same steps are taken and not that the coordinates agree.
    EXPECT_EQ(test_support::names(a), test_support::names(b));
}

// --- outer rotor --------------------------------------------------------------------

void outer(double depth, double poles = 8) {
    builders::Geo_Rotor_OR_PMSM(poles, 120, 100, 3, 0.8, depth, "N42", "M-19 Steel");
}

TEST(PmRotorRecorded, OuterRotorWorkedExample) {
    const auto cmds = record([] { outer(2); });
    const auto draws = named(cmds, "mi_addarc");
    ASSERT_EQ(draws.size(), 5u);
    expect_args(draws[0], {47.552826, -15.450850, 47.552826, 15.450850, 36, 1});
    expect_args(draws[1], {50.405995, -16.377901, 50.405995, 16.377901, 36, 1});
    // The magnet runs from the bore radius of 50 to 53. A depth of 2 puts the arc between magnets
    // at 53 - 2 = 51, from 18 to 27 degrees. It is selected at 22.5 degrees on that radius, since
    // FEMM takes the arc nearest to the point.
    expect_args(draws[2], {48.503882, 15.759867, 45.441333, 23.153515, 9, 1});
    // Picked on the arc, half way along it.
    EXPECT_TRUE(has_point(cmds, "mi_selectarcsegment", 47.117856, 19.516855));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 51.5, 0));
    EXPECT_TRUE(has_point(cmds, "mi_addblocklabel", 56.5, 0));
    const auto props = named(cmds, "mi_setblockprop");
    ASSERT_EQ(props.size(), 3u);
    EXPECT_NEAR(props[0].num(4), 0, 0);
    EXPECT_NEAR(props[1].num(4), -180, 0);
    const auto copies = named(cmds, "mi_copyrotate");
    ASSERT_EQ(copies.size(), 3u);
    expect_args(copies[0], {0, 0, 45, 1});
    // Here the count leaves the original pair out: 8 / 2 - 1 = 3. With two poles the same sum
    // gives 0, checked at the end of this test.
    expect_args(copies[1], {0, 0, 90, 3});
    expect_args(copies[2], {0, 0, 45, 7});
    for (const auto& c : cmds) EXPECT_EQ(c.text.find("Air"), std::string::npos) << c.text;
    EXPECT_TRUE(named(cmds, "mi_addsegment").size() == 2u);

    const auto deep = record([] { outer(4); });
    const auto segs = named(deep, "mi_addsegment");
    // A depth of 4 puts the arc at radius 49, inside the bore of 50, so it no longer meets the
    // magnet's sides. Two short radial edges from 49 to 50, at 18 and 27 degrees, join it up.
    ASSERT_EQ(segs.size(), 4u);
    expect_args(segs[2], {46.601769, 15.141833, 47.552826, 15.450850});
    expect_args(segs[3], {43.659320, 22.245534, 44.550326, 22.699525});

    const auto two = record([] { outer(2, 2); });
    const auto two_copies = named(two, "mi_copyrotate");
    ASSERT_GE(two_copies.size(), 2u);
    EXPECT_NEAR(two_copies[1].num(3), 0, 0);
}

// --- bad input ------------------------------------------------------------------------

TEST(PmRotorRecorded, BadInputStopsWhereTheArithmeticFails) {
    // The counts show how far a build gets. Embrace 0 sends the corners and sides before the arc's
    // angle fails on a zero chord. A 2 wide rotor with a bridge of 1 gives 2 / 2 - 1 = 0. The
    // quoted magnet name fails at the material lookup, after the shaft's four nodes, so eight are
    // counted.
    const struct {
        const char* name;
        std::function<void()> build;
        std::string what;
        std::size_t nodes, segments;  // sent before the failure
    } cases[] = {
        {"SPM NumPoles 0", [] { spm(1, 30, 0); }, "Geo_Rotor_IR_SPM: division by zero (NumPoles is 0)", 0, 0},
        {"SPM Embrace 0", [] { spm(1, 30, 8, 0); }, "Geo_Rotor_IR_SPM: division by zero", 4, 2},
        {"V MagVAngle 0",
         [] {
             auto L = example_layer();
             L.MagVAngle = 0;
             builders::Geo_Rotor_IR_VIPM(8, 98, 30, 1, L, {}, {}, "N42", "M-19 Steel");
         },
         "Draw_V_Magnets: division by zero (MagVAngle is 0)", 1, 0},
        {"V NumPoles 0",
         [] { builders::Geo_Rotor_IR_VIPM(0, 98, 30, 1, example_layer(), {}, {}, "N42", "M-19 Steel"); },
         "Draw_V_Magnets: division by zero (NumPoles is 0)", 2, 0},
        {"flat NumPoles 0", [] { flat(0, 2, 100, 0); }, "Geo_Rotor_IR_FlatIPM: division by zero (NumPoles is 0)", 2,
         0},
        {"flat bridge at the surface",
         [] { builders::Geo_Rotor_IR_FlatIPM(8, 2, 0, 4, 20, 1, 2, 5, 0, 2, 30, "M-19 Steel", "N42"); },
         "Geo_Rotor_IR_FlatIPM: division by zero (RotorOD/2 - BridgeThickness is 0)", 2, 0},
        {"spoke NumPoles 0", [] { spoke(20, 36, 3, 0); }, "Geo_Rotor_IR_SpokePM: division by zero (NumPoles is 0)",
         6, 4},
        {"outer NumPoles 0", [] { outer(2, 0); }, "Geo_Rotor_OR_PMSM: division by zero (NumPoles is 0)", 0, 0},
        {"quote in the magnet", [] { spm(1, 30, 8, 0.8, "N\"42"); }, "mi_getmaterial", 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string what;
        const auto cmds = record_failure(c.build, &what);
        // The expected text needs to be only part of the message. That lets the case with the
        // quote name just the command that refused it.
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
        EXPECT_EQ(named(cmds, "mi_addnode").size() + 0, c.nodes);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), c.segments);
        EXPECT_TRUE(named(cmds, "mi_saveas").empty());
    }
}

}  // namespace
