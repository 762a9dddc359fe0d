// Windings in the slots of an imported stator, against a recording connection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/winding/custom_dxf.h"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;

// What one placement leaves behind: the commands it sent to the connection, the warnings it
// returned and the text it printed. Tests read all three from one run, so a case can check the
// drawing and its messages together.
struct DxfRun {
    std::vector<Command> cmds;
    std::vector<std::string> warnings;
    std::string printed;
};

// Replays the placement against a recording connection and parses what it sent. An exception
// passes through to the caller and the commands are lost with it, so the tests of refused input do
// the recording themselves.
DxfRun run(const Json& d) {
    // Has to exist before the placement runs, so that its commands land in the recording.
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    DxfRun r;
    try {
        r.warnings = winding::Drw_Wdg_custom(d);
    } catch (...) {
        // GoogleTest allows one stdout capture at a time. Without ending it here, the next
        // CaptureStdout in the program would abort instead of reporting a failed test.
        testing::internal::GetCapturedStdout();
        femm::closefemm();
        throw;
    }
    r.printed = testing::internal::GetCapturedStdout();
    // Taken while the connection is still open; holding the pointer lets the commands be parsed
    // after closefemm.
    auto ep = rec.last();
    femm::closefemm();
    r.cmds = test_support::parse_commands(ep->commands());
    return r;
}

// The numbers are written as text because the winding table holds its cells as strings. Slot
// numbers count from 1.
Json row(int in, int out, const char* phase, int turns) {
    return Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)}, {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// A region running from radius 50 to 60 and 2 to either side of the slot axis, with 24 slots 15
// degrees apart. Tests start from this valid input and alter single keys, so a changed result
// comes from that key alone.
Json measured(Json rows) {
    return Json{{"CoilRStart", 50}, {"CoilRDepth", 10}, {"CoilHalfWidth", 2}, {"NumSlots", 24},
                {"WindingTable", std::move(rows)}};
}

// A label's distance from the centre.
double radius(const Command& label) { return std::hypot(label.num(0), label.num(1)); }

// Two sides in one slot share the depth of 10: each is 3.6 deep with 0.9 between them. "Outer
// Rotor" mirrors the stack about the middle of the region, x becoming 110 - x, so 50 to 53.6 turns
// into 60 to 56.4. The match is case-sensitive: "outer rotor" stacks like the inner one.
TEST(CustomDxfWinding, LayersStackFromTheAirGapEnd) {
    const struct {
        const char* inner_outer;  // nullptr: absent
        double spans[2][2];
        double labels[2];
    } cases[] = {
        {nullptr, {{50, 53.6}, {54.5, 58.1}}, {51.8, 56.3}},
        {"Inner Rotor", {{50, 53.6}, {54.5, 58.1}}, {51.8, 56.3}},
        {"Outer Rotor", {{60, 56.4}, {55.5, 51.9}}, {58.2, 53.7}},
        {"outer rotor", {{50, 53.6}, {54.5, 58.1}}, {51.8, 56.3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner_outer ? c.inner_outer : "(absent)");
        // In and out slot are both 1, which puts the two sides of the coil into the same slot and
        // forces two layers.
        Json d = measured(Json::array({row(1, 1, "Phase A", 12)}));
        if (c.inner_outer) d["InnerOuter"] = c.inner_outer;
        const DxfRun r = run(d);
        const auto lines = named(r.cmds, "mi_addsegment");
        // Four segments outline each layer, so layer k starts at index 4 * k.
        ASSERT_EQ(lines.size(), 8u);
        for (int k = 0; k < 2; ++k) {
            // P0 = (r_inner, +y_w) to P1 = (r_outer, +y_w) on slot 1's axis.
            EXPECT_NEAR(lines[4 * k].num(0), c.spans[k][0], 1e-9);
            EXPECT_NEAR(lines[4 * k].num(1), 2, 1e-12);
            EXPECT_NEAR(lines[4 * k].num(2), c.spans[k][1], 1e-9);
        }
        const auto labels = named(r.cmds, "mi_addblocklabel");
        // Arguments count from 0: 3 is the circuit, 5 the group and 6 the signed turns, negative
        // for the side in "in slot".
        const auto props = named(r.cmds, "mi_setblockprop");
        ASSERT_EQ(labels.size(), 2u);
        // Each label sits midway along its layer: (50 + 53.6) / 2 = 51.8.
        for (int k = 0; k < 2; ++k) EXPECT_NEAR(labels[k].num(0), c.labels[k], 1e-9);
        EXPECT_EQ(props[0].num(6), -12);  // the in-slot side is layer 0
        EXPECT_EQ(props[1].num(6), 12);
        EXPECT_EQ(props[0].args[3], "Phase A");
        EXPECT_EQ(props[0].num(5), 11);
        EXPECT_EQ(r.cmds.back().name, "mi_saveas");
        EXPECT_EQ(r.printed, "");
        EXPECT_TRUE(r.warnings.empty());
    }

    // Slot 24 of 24 lies at 345 degrees; a single side fills 0.72 of the depth.
    const DxfRun last = run(measured(Json::array({row(0, 24, "Phase B", 3)})));
    // In slot 0 draws nothing, which leaves the one side in slot 24. Its axis is at 23 * 15 = 345
    // degrees, which atan2 returns as -15.
    const auto labels = named(last.cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_NEAR(std::atan2(labels[0].num(1), labels[0].num(0)) * 180 / M_PI, -15, 1e-9);
    // The side is 7.2 deep, so its middle lies 3.6 beyond the start, at 53.6.
    EXPECT_NEAR(radius(labels[0]), 50 + 0.36 * 10, 1e-9);
}

TEST(CustomDxfWinding, CellDefaultsCircuitsAndSlotRange) {
    Json d = measured(Json::array({Json{{"in slot", "2"}, {"Out slot", "3"}, {"Turns", "4"}},  // no Phase
                                   Json{{"in slot", "0"}, {"Out slot", "5"}, {"Phase", "Phase B"}},  // no Turns
                                   row(-1, 0, "Phase C", 9), row(25, 30, "Phase A", 1)}));
    const DxfRun r = run(d);
    const auto circ = named(r.cmds, "mi_addcircprop");
    // "Phase C" gets its circuit although neither of its slots is drawn.
    ASSERT_EQ(circ.size(), 3u);  // every phase of the table, in order of first use
    EXPECT_EQ(circ[0].args[0], "Phase A");
    EXPECT_EQ(circ[1].args[0], "Phase B");
    EXPECT_EQ(circ[2].args[0], "Phase C");
    const auto props = named(r.cmds, "mi_setblockprop");
    ASSERT_EQ(props.size(), 3u);  // slots 2, 3 and 5
    // A row without a phase falls to "Phase A"; the row without turns is still drawn, with 0
    // turns.
    EXPECT_EQ(props[0].args[3], "Phase A");
    EXPECT_EQ(props[0].num(6), -4);
    EXPECT_EQ(props[2].args[3], "Phase B");
    EXPECT_EQ(props[2].num(6), 0);
    // Slots 25 and 30 are never drawn and are reported; slot numbers <= 0 mean no side.
    ASSERT_EQ(r.warnings.size(), 2u);
    EXPECT_NE(r.warnings[0].find("slot 25"), std::string::npos);

    // NumSlots absent: only slot 1, every other slot reported.
    Json one = measured(Json::array({row(1, 2, "Phase A", 5)}));
    one.erase("NumSlots");
    const DxfRun r1 = run(one);
    EXPECT_EQ(named(r1.cmds, "mi_addblocklabel").size(), 1u);
    EXPECT_EQ(r1.warnings.size(), 1u);
    one["NumSlots"] = 24.9;  // a real is cut to its whole part
    EXPECT_EQ(named(run(one).cmds, "mi_addblocklabel").size(), 2u);
}

// Each scalar is looked up on its own: first the key with the phase's suffix (_m for "Main", _a
// for "Aux"), then the plain key when that is missing, empty, not a number or zero. "Aux" thus
// takes 30 over its 0 and 8 over "x", but keeps its own 0.05. Other names, lower-case "main"
// included, use the plain keys.
TEST(CustomDxfWinding, CoilScalarsFallBackOneByOne) {
    const Json d{{"CoilRStart", 30}, {"CoilRStart_m", 42}, {"CoilRDepth_m", ""}, {"CoilRDepth", 8},
                 {"CoilHalfWidth", 1}, {"CoilHalfWidth_a", 0.05}, {"CoilRDepth_a", "x"}, {"CoilRStart_a", 0}};
    const struct {
        const char* phase;
        winding::CoilDims want;
    } cases[] = {
        {"Main", {42, 8, 1}},
        {"Aux", {30, 8, 0.05}},
        {"main", {30, 8, 1}},
        {"Phase B", {30, 8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        const auto got = winding::_coil_dims(d, c.phase);
        EXPECT_EQ(got.r_s, c.want.r_s);
        EXPECT_EQ(got.r_d, c.want.r_d);
        EXPECT_EQ(got.h_w, c.want.h_w);
    }

    // A half-width below 0.1 mm draws 0.1 mm to either side.
    Json thin = d;
    thin["NumSlots"] = 4;
    thin["WindingTable"] = Json::array({row(1, 0, "Aux", 3)});
    // The minimum applies to the drawing alone, as _coil_dims above still returns 0.05 for this
    // phase.
    const auto lines = named(run(thin).cmds, "mi_addsegment");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[0].num(1), 0.1, 1e-12);
    EXPECT_NEAR(lines[1].num(3), -0.1, 1e-12);
}

TEST(CustomDxfWinding, EmptyTableUnmeasuredRegionAndBadCells) {
    // An empty array, a null and, below, a missing key all count as no winding.
    for (const Json& t : {Json::array(), Json(nullptr)}) {
        Json d = measured(t);
        const DxfRun r = run(d);
        // Saved as it was opened: no material, circuit or drawing.
        for (const auto& c : r.cmds)
            if (c.name.rfind("mi_", 0) == 0) {
                // Commands without the mi_ prefix, such as opening the file, are left out of the
                // check.
                EXPECT_EQ(c.name, "mi_saveas") << c.text;
            }
        EXPECT_EQ(r.cmds.back().name, "mi_saveas");
    }
    Json absent = measured(Json::array());
    absent.erase("WindingTable");
    EXPECT_EQ(named(run(absent).cmds, "mi_saveas").size(), 1u);

    // No coil scalars for a drawn phase: refused before anything is drawn or saved.
    const char* message =
        "Coil region of phase 'Main' is not measured (CoilRStart and CoilRDepth must be positive): complete the coil "
        "step of the CAD import wizard.";
    // Missing, negative and NaN values must all be refused. NaN compares false with everything, so
    // a test written as "<= 0" would let it through.
    const std::vector<std::function<void(Json&)>> unmeasured = {
        [](Json& x) { x.erase("CoilRStart"); x.erase("CoilRDepth"); x.erase("CoilHalfWidth"); },
        [](Json& x) { x["CoilRDepth"] = -3; },
        [](Json& x) { x["CoilRStart"] = "nan"; },
    };
    for (const auto& change : unmeasured) {
        Json d = measured(Json::array({row(1, 2, "Main", 5)}));
        change(d);
        femm::ScopedRecording rec;
        testing::internal::CaptureStdout();
        try {
            winding::Drw_Wdg_custom(d);
            ADD_FAILURE() << "no error for " << d.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), message);
        }
        testing::internal::GetCapturedStdout();
        // Read after the exception to prove that the refusal came before any circuit, label or
        // save.
        const auto cmds = test_support::parse_commands(rec.last()->commands());
        femm::closefemm();
        EXPECT_EQ(named(cmds, "mi_addcircprop").size(), 0u);
        EXPECT_EQ(named(cmds, "mi_addblocklabel").size(), 0u);
        EXPECT_EQ(named(cmds, "mi_saveas").size(), 0u);
    }

    // Text must be a whole number: "24.0" is refused although the real 24.9 is cut to 24. A null
    // NumSlots is an error too, unlike an absent one.
    const std::vector<std::function<void(Json&)>> bad_cells = {
        [](Json& x) { x["WindingTable"][0]["Turns"] = "2.5"; },
        [](Json& x) { x["WindingTable"][0]["in slot"] = ""; },
        [](Json& x) { x["NumSlots"] = "24.0"; },
        [](Json& x) { x["NumSlots"] = nullptr; },
        [](Json& x) { x["WindingTable"][0]["Phase"] = "A\"B"; },  // refused by the connection
    };
    for (const auto& change : bad_cells) {
        Json d = measured(Json::array({row(1, 2, "Phase A", 5)}));
        change(d);
        femm::ScopedRecording rec;
        testing::internal::CaptureStdout();
        EXPECT_THROW(winding::Drw_Wdg_custom(d), std::invalid_argument) << d.dump();
        testing::internal::GetCapturedStdout();
        const auto cmds = test_support::parse_commands(rec.last()->commands());
        femm::closefemm();
        // Circuits are not checked here, unlike for the unmeasured region; what must hold is that
        // no label is placed and the file is not saved.
        EXPECT_EQ(named(cmds, "mi_addblocklabel").size(), 0u);
        EXPECT_EQ(named(cmds, "mi_saveas").size(), 0u);
    }
}

}  // namespace
