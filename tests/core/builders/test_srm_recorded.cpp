// What the switched-reluctance builders send, against a recording connection: the worked
// examples' digits, the ring's two passes, and the failures with their step.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/srm/srm.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;

constexpr double kPi = 3.14159265358979323846;

// Commands after openfemm's own two; `what` gets the failure's text when there is one.
std::vector<Command> record(const std::function<void()>& build, std::string* what = nullptr) {
    // Without `what` an exception is passed on and fails the test with its own message; with it, a
    // build that succeeds is the failure. Index 0 of the result is the builder's own first
    // command, because the two from openfemm are removed.
    femm::ScopedRecording rec;
    try {
        build();
        if (what) ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        if (!what) throw;
        *what = e.what();
    }
    auto ep = rec.last();
    femm::closefemm();
    auto cmds = test_support::parse_commands(ep->commands());
    EXPECT_GE(cmds.size(), 2u);
    cmds.erase(cmds.begin(), cmds.begin() + 2);
    return cmds;
}

// `i` is the position of x among the arguments, with y right after it. For hand-worked values
// half_unit is half of the last written digit, 5e-5 for four decimals; computed values pass a much
// tighter bound.
void expect_point(const Command& c, std::size_t i, double x, double y, double half_unit) {
    EXPECT_NEAR(c.num(i), x, half_unit) << c.text;
    EXPECT_NEAR(c.num(i + 1), y, half_unit) << c.text;
}

const std::string kSteel = "M-19 Steel";

TEST(SrmRecorded, WorkedNumbers) {
    // A face corner and the root corner behind it share the same y, because the tooth's sides are
    // parallel. For "stator IR" the face is at radius 25 and 9 degrees, so y = 25 sin 9 = 3.9109,
    // and the root circle of radius 40 is met at the same height.
    struct Case {
        const char* name;
        std::function<void()> build;
        bool stator;
        int teeth;
        double face, root_arc;     // face angle, root arc angle
        double f1x, f1y, b1x, b1y; // tooth 0's first face and root corners
        double steel_x;
        bool air;
        double half_unit;
    };
    const Case cases[] = {
        {"stator IR", [] { builders::Geo_Stator_IR_SRM(8, 100, 50, 0.4, 5, kSteel); }, true, 8, 18, 33.7783, 24.6922,
         -3.9109, 39.8084, -3.9109, 47.5, false, 5e-5},
        {"stator OR", [] { builders::Geo_Stator_OR_SRM(8, 100, 50, 0.4, 5, kSteel); }, true, 8, 18, 19.1732, 49.3844,
         -7.8217, 34.1148, -7.8217, 27.5, true, 5e-5},
        {"rotor IR", [] { builders::Geo_Rotor_IR_SRM(6, 60, 20, 5, 0.4, kSteel); }, false, 6, 24, 23.65637, 29.34443,
         -6.23735, 19.00251, -6.23735, 12.5, true, 5e-6},
        {"rotor OR", [] { builders::Geo_Rotor_OR_SRM(8, 100, 70, 4, 0.35, kSteel); }, false, 8, 15.75, 31.88769, 0, 0,
         0, 0, 48, false, 5e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto cmds = record(c.build);
        const std::string group = c.stator ? "1" : "2";
        ASSERT_FALSE(cmds.empty());
        // Rotor builders open the file that the stator builders save, so in real use the stator
        // has to be built first.
        EXPECT_EQ(cmds[0].text, c.stator ? "newdocument(0)" : "open(\"temp_stator.FEM\")");

        // Yoke circle (4), then per tooth 4 nodes, two sides, one face, then the root arcs.
        std::vector<std::string> want = {"mi_addnode", "mi_addnode", "mi_addarc", "mi_addnode", "mi_addnode",
                                         "mi_addarc", "mi_selectarcsegment", "mi_selectarcsegment", "mi_setgroup",
                                         "mi_clearselected"};
        for (int k = 0; k < c.teeth; ++k) {
            for (int i = 0; i < 4; ++i) want.push_back("mi_addnode");
            for (int e = 0; e < 2; ++e)
                for (const char* n : {"mi_addsegment", "mi_selectsegment", "mi_setgroup", "mi_clearselected"})
                    want.push_back(n);
            for (const char* n : {"mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected"})
                want.push_back(n);
        }
        // The root arcs need a pass of their own. Each ends on the next tooth's corner, which does
        // not exist until that tooth has been drawn.
        for (int k = 0; k < c.teeth; ++k)
            for (const char* n : {"mi_addarc", "mi_selectarcsegment", "mi_setgroup", "mi_clearselected"})
                want.push_back(n);
        for (const char* n :
             {"mi_getmaterial", "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop", "mi_clearselected"})
            want.push_back(n);
        if (c.air)
            for (const char* n :
                 {"mi_getmaterial", "mi_addblocklabel", "mi_selectlabel", "mi_setblockprop", "mi_clearselected"})
                want.push_back(n);
        if (c.stator) want.push_back("mi_zoomnatural");
        want.push_back("mi_saveas");
        const auto body = std::vector<Command>(cmds.begin() + 1, cmds.end());
        // This has to be fatal: the index sums below hold only for this exact order. Nodes 0 to 3
        // are the yoke's and tooth k starts at 4 + 4k; arcs 0 and 1 are the yoke's, the faces
        // start at 2 and the root arcs at 2 + teeth.
        ASSERT_EQ(test_support::names(body), want);

        for (const auto& g : named(cmds, "mi_setgroup")) EXPECT_EQ(g.args[0], group);
        const auto nodes = named(cmds, "mi_addnode");
        // The "rotor OR" row has zeros for its corners, meaning that none are given. Its angles,
        // steel label and command order are still checked.
        if (c.f1x != 0) {
            expect_point(nodes[4], 0, c.f1x, c.f1y, c.half_unit);
            expect_point(nodes[5], 0, c.f1x, -c.f1y, c.half_unit);
            expect_point(nodes[6], 0, c.b1x, c.b1y, c.half_unit);
            expect_point(nodes[7], 0, c.b1x, -c.b1y, c.half_unit);
        }
        const auto arcs = named(cmds, "mi_addarc");
        ASSERT_EQ(arcs.size(), 2u + 2 * static_cast<std::size_t>(c.teeth));
        EXPECT_NEAR(arcs[2].num(4), c.face, 1e-9);
        // The root arc is the pitch less the tooth's width on the root circle. For "stator IR"
        // that is 45 - 2 asin(3.9109 / 40) = 33.7783 degrees.
        for (int k = 0; k < c.teeth; ++k) EXPECT_NEAR(arcs[2 + c.teeth + k].num(4), c.root_arc, c.half_unit);
        // Each root arc runs from tooth k's second root corner to the next tooth's first;
        // the last one back to tooth 0.
        for (int k = 0; k < c.teeth; ++k) {
            const Command& root = arcs[static_cast<std::size_t>(2 + c.teeth + k)];
            const Command& b2 = nodes[static_cast<std::size_t>(4 + 4 * k + 3)];
            const Command& b1n = nodes[static_cast<std::size_t>(4 + 4 * ((k + 1) % c.teeth) + 2)];
            // The arguments are compared as text, so the arc must end on exactly the digits the
            // nodes were sent with, not merely close to them.
            EXPECT_EQ(root.args[0], b2.args[0]);
            EXPECT_EQ(root.args[1], b2.args[1]);
            EXPECT_EQ(root.args[2], b1n.args[0]);
            EXPECT_EQ(root.args[3], b1n.args[1]);
        }
        // Faces and root arcs are selected on their own circles, at their middles.
        const auto sel = named(cmds, "mi_selectarcsegment");
        ASSERT_EQ(sel.size(), 2u + 2 * static_cast<std::size_t>(c.teeth));
        const double face_r = std::hypot(nodes[4].num(0), nodes[4].num(1));
        const double root_r = std::hypot(nodes[6].num(0), nodes[6].num(1));
        for (int k = 0; k < c.teeth; ++k) {
            const double pitch = 360.0 / c.teeth;
            const Command& f = sel[static_cast<std::size_t>(2 + k)];
            expect_point(f, 0, face_r * std::cos(k * pitch * kPi / 180), face_r * std::sin(k * pitch * kPi / 180),
                         1e-9);
            const Command& r = sel[static_cast<std::size_t>(2 + c.teeth + k)];
            // Tooth k is centred on k times the pitch, and the gap after it half a pitch further
            // on. With 8 teeth the first root arc is selected at 22.5 degrees.
            const double m = (k + 0.5) * pitch * kPi / 180;
            expect_point(r, 0, root_r * std::cos(m), root_r * std::sin(m), 1e-9);
        }
        const auto props = named(cmds, "mi_setblockprop");
        EXPECT_EQ(props[0].text, "mi_setblockprop(\"M-19 Steel\",1,0,\"None\",0," + group + ",0)");
        const auto labels = named(cmds, "mi_addblocklabel");
        expect_point(labels[0], 0, c.steel_x, 0, 1e-12);
        if (c.air) {
            EXPECT_EQ(labels[1].text, "mi_addblocklabel(0,0)");
            EXPECT_EQ(props[1].text, "mi_setblockprop(\"Air\",1,0,\"None\",0," + group + ",0)");
        }
        EXPECT_EQ(cmds.back().text, c.stator ? "mi_saveas(\"temp_stator.FEM\")" : "mi_saveas(\"temp_rotor.FEM\")");
    }
}

TEST(SrmRecorded, ToothCounts) {
    // One tooth: a single root arc the long way, from its own B2 to its own B1.
    auto cmds = record([] { builders::Geo_Stator_IR_SRM(1, 100, 50, 0.4, 5, kSteel); });
    auto nodes = named(cmds, "mi_addnode");
    auto arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 4u);
    // The face spans 360 * 0.4 = 144 degrees at radius 25, and the root circle has radius 40. The
    // tooth takes about 72.94 degrees there, which leaves about 287.06 for the arc.
    const double root = 2 * std::asin(50 * std::sin(0.5 * 144 * kPi / 180) / 80) * 180 / kPi;
    EXPECT_NEAR(arcs[3].num(4), 360 - root, 1e-9);
    EXPECT_EQ(arcs[3].args[0], nodes[7].args[0]);
    EXPECT_EQ(arcs[3].args[2], nodes[6].args[0]);

    // 7.5 teeth: seven on a 360/7 pitch, the face angle from 7.5.
    cmds = record([] { builders::Geo_Stator_IR_SRM(7.5, 100, 50, 0.4, 5, kSteel); });
    arcs = named(cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 2u + 14);
    EXPECT_NEAR(arcs[2].num(4), 360 * 0.4 / 7.5, 1e-12);
    nodes = named(cmds, "mi_addnode");
    const auto& f1 = nodes[4 + 4];  // tooth 1's first face corner
    // The teeth are spaced by the whole number 7 and sized by 7.5: 51.428571 less half of 19.2
    // puts this corner at 41.828571 degrees.
    EXPECT_NEAR(std::atan2(f1.num(1), f1.num(0)) * 180 / kPi, 360.0 / 7 - 0.5 * 360 * 0.4 / 7.5, 1e-9);

    // Fewer than one tooth, or a negative count: the yoke and the labels only.
    for (double n : {0.5, -3.0}) {
        cmds = record([n] { builders::Geo_Rotor_IR_SRM(n, 60, 20, 5, 0.4, kSteel); });
        EXPECT_EQ(named(cmds, "mi_addarc").size(), 2u);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), 0u);
        EXPECT_EQ(cmds.back().text, "mi_saveas(\"temp_rotor.FEM\")");
    }

    // A collapsed yoke circle is neither drawn nor selected; its group step stays.
    cmds = record([] { builders::Geo_Rotor_IR_SRM(6, 60, 0, 5, 0.4, kSteel); });
    // Command 0 opens the stator file, so finding the group step at index 1 shows that no circle
    // was sent. The 12 arcs counted next are six faces and six root arcs.
    EXPECT_EQ(cmds[1].text, "mi_setgroup(2)");
    EXPECT_EQ(named(cmds, "mi_addarc").size(), 12u);
    EXPECT_EQ(named(cmds, "mi_addblocklabel").size(), 1u);  // no air in a bore of 0
    for (const auto& c : named(cmds, "mi_selectarcsegment")) EXPECT_NE(c.text, "mi_selectarcsegment(0,0)");
    cmds = record([] { builders::Geo_Stator_OR_SRM(8, 100, 0, 0.4, 5, kSteel); });
    EXPECT_EQ(named(cmds, "mi_addblocklabel").size(), 1u);
}

TEST(SrmRecorded, FailuresStopAtTheirStep) {
    struct Case {
        const char* name;
        std::function<void()> build;
        std::string what;
        std::size_t arcs;  // arcs sent before the failure
    };
    // Two arcs mean that the yoke was drawn. The case with the narrow root circle has none because
    // its yoke diameter is 0 and that circle is skipped. The quoted steel name fails after the
    // whole outline: 2 + 6 faces + 6 root arcs = 14.
    const Case cases[] = {
        {"NumTeeth 0 after the yoke", [] { builders::Geo_Stator_IR_SRM(0, 100, 50, 0.4, 5, kSteel); },
         "Geo_Stator_IR_SRM: division by zero (NumTeeth is 0)", 2},
        {"rotor NumTeeth 0", [] { builders::Geo_Rotor_OR_SRM(0, 100, 70, 4, 0.35, kSteel); },
         "Geo_Rotor_OR_SRM: division by zero (NumTeeth is 0)", 2},
        {"root circle narrower than the tooth", [] { builders::Geo_Stator_OR_SRM(4, 100, 0, 0.9, 1, kSteel); },
         "Geo_Stator_OR_SRM: the tooth is wider than the root circle", 0},
        {"root radius 0", [] { builders::Geo_Stator_IR_SRM(8, 20, 50, 0.4, 5, kSteel); },
         "Geo_Stator_IR_SRM: division by zero (the root radius is 0)", 2},
        {"quote in the steel", [] { builders::Geo_Rotor_IR_SRM(6, 60, 20, 5, 0.4, "M-19\"Steel"); },
         "mi_getmaterial", 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string what;
        const auto cmds = record(c.build, &what);
        EXPECT_NE(what.find(c.what), std::string::npos) << what;
        EXPECT_EQ(named(cmds, "mi_addarc").size(), c.arcs);
        EXPECT_EQ(named(cmds, "mi_addsegment").empty(), c.arcs <= 2);  // no tooth before these failures
        // A failed build must not save, or a half-drawn file would replace the one the next step
        // opens. No label is sent either, since the material lookup comes before the first label.
        EXPECT_TRUE(named(cmds, "mi_saveas").empty());
        EXPECT_TRUE(named(cmds, "mi_addblocklabel").empty());
    }
}

}  // namespace
