// Ceiling-fan placements against a recording connection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/winding/ceiling_fan.h"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;

struct FanRun {
    std::vector<Command> cmds;
    std::vector<std::string> warnings;
};

using Op = std::vector<std::string> (*)(const Json&);

FanRun run(Op op, const Json& d, std::string* out = nullptr) {
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    FanRun r;
    try {
        r.warnings = op(d);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        femm::closefemm();
        throw;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    auto ep = rec.last();
    femm::closefemm();
    r.cmds = test_support::parse_commands(ep->commands());
    return r;
}

FanRun run_sl(const Json& d) { return run(winding::Drw_Wdg_SL_OR_CFIM, d); }

// A failing call: what it sent before the error.
std::vector<Command> failing(Op op, const Json& d) {
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    EXPECT_ANY_THROW(op(d));
    testing::internal::GetCapturedStdout();
    auto cmds = test_support::parse_commands(rec.last()->commands());
    femm::closefemm();
    return cmds;
}

// Where a segment's ends lie along the slot axis at `deg` degrees.
double along(const Command& seg, int end, double deg) {
    const double a = deg * M_PI / 180;
    return seg.num(2 * end) * std::cos(a) + seg.num(2 * end + 1) * std::sin(a);
}

// Both kinds of slot alike. Their coil room by hand, along the slot's axis: the opening's
// corners at x = 50 cos(1/50 rad) = 49.99, the body from n5 = (47.99, 3) to n7 = (37.99, 2);
// the wedge (48.99, 1) -> n5 turns 69.1 degrees into the side (-10, -1), so the R2 = 1
// fillet ends 0.689 down the side, deeper than the 0.2 clearance: the coils' top edge runs
// through it at x = 47.3043, y = +-2.9314. The slot bottom bulges inwards to 37.9374; two
// layers meet half way, at 42.6208.
Json fan(Json rows) {
    Json d = Json{{"StatorOD", 100}, {"NumSlots", 8}};
    for (const char* s : {"_m", "_a"}) {
        const std::string k(s);
        d["Hs0" + k] = 1;
        d["Hs1" + k] = 1;
        d["Hs2" + k] = 10;
        d["Bs0" + k] = 2;
        d["Bs1" + k] = 6;
        d["Bs2" + k] = 4;
        d["R1" + k] = 1;
        d["R2" + k] = 1;
    }
    d["WindingTable"] = std::move(rows);
    return d;
}

Json row(const char* phase, int in, int out, int turns) {
    return Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)}, {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

TEST(CeilingFanSingleLayer, WorkedExampleOutlinesCircuitsAndLabels) {
    const FanRun r = run_sl(fan(Json::array({row("Main", 1, 3, 100), row("Aux", 2, 4, 80)})));
    // One top edge per slot kind, the main one turned to 22.5 degrees; the coils' sides
    // and bottoms are the slots' own.
    const auto lines = named(r.cmds, "mi_addsegment");
    ASSERT_EQ(lines.size(), 2u);
    const double edges[2][4] = {{42.581628, 20.810840, 44.825244, 15.394272}, {47.304258, 2.931426, 47.304258, -2.931426}};
    for (int j = 0; j < 2; ++j)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(lines[j].num(k), edges[j][k], 1e-6) << j << " " << k;
    const auto sel = named(r.cmds, "mi_selectsegment");
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_NEAR(sel[0].num(0), 43.703436, 1e-6);
    EXPECT_NEAR(sel[0].num(1), 18.102556, 1e-6);
    EXPECT_NEAR(sel[1].num(0), 47.304258, 1e-6);
    EXPECT_NEAR(sel[1].num(1), 0, 1e-12);
    const auto rot = named(r.cmds, "mi_copyrotate");
    ASSERT_EQ(rot.size(), 1u);
    EXPECT_EQ(rot[0].text, "mi_copyrotate(0,0,45,7)");
    const auto circ = named(r.cmds, "mi_addcircprop");
    ASSERT_EQ(circ.size(), 2u);
    EXPECT_EQ(circ[0].args[0], "Main");
    EXPECT_EQ(circ[1].args[0], "Aux");

    const auto labels = named(r.cmds, "mi_addblocklabel");
    const auto props = named(r.cmds, "mi_setblockprop");
    ASSERT_EQ(labels.size(), 4u);
    ASSERT_EQ(props.size(), 4u);
    // Midway between the top edge and the slot bottom, 42.6208 from the centre.
    const double want[4][3] = {
        {39.3765, 16.3103, -100}, {-16.3103, 39.3765, 100}, {30.1375, 30.1375, -80}, {-30.1375, 30.1375, 80}};
    for (int j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(labels[j].num(0), want[j][0], 1e-4);
        EXPECT_NEAR(labels[j].num(1), want[j][1], 1e-4);
        EXPECT_EQ(props[j].num(6), want[j][2]);
        EXPECT_EQ(props[j].num(5), 11);
        EXPECT_EQ(props[j].args[3], j < 2 ? "Main" : "Aux");
    }
    EXPECT_EQ(named(r.cmds, "mi_saveas").size(), 2u);  // after each row
}

TEST(CeilingFanSingleLayer, PageShapedTableCompletesAndWarnsAboutEmptyRegions) {
    Json rows = Json::array();
    for (int k = 1; k <= 4; ++k) rows.push_back(row(k % 2 ? "Main" : "Aux", k, k + 4, 10));
    const FanRun r = run_sl(fan(rows));
    EXPECT_EQ(named(r.cmds, "mi_addblocklabel").size(), 8u);
    EXPECT_EQ(named(r.cmds, "mi_saveas").size(), 4u);
    EXPECT_EQ(r.warnings.size(), 8u);  // 16 regions, 8 labelled

    const FanRun empty = run_sl(fan(Json::array()));
    EXPECT_EQ(named(empty.cmds, "mi_saveas").size(), 1u);
    EXPECT_EQ(empty.warnings.size(), 16u);
}

TEST(CeilingFanSingleLayer, OtherPhasesAndBadRows) {
    const FanRun r = run_sl(fan(Json::array({row("Phase A", 1, 1, 5)})));
    // Auxiliary slot, no circuit of its own, and both sides on one point.
    const auto labels = named(r.cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NEAR(labels[0].num(0), 42.620825, 1e-6);
    EXPECT_GE(r.warnings.size(), 2u + 15u);

    Json bad = fan(Json::array({row("Main", 1, 3, 10), row("Main", 2, 4, 10)}));
    bad["WindingTable"][1]["Turns"] = "";
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    EXPECT_THROW(winding::Drw_Wdg_SL_OR_CFIM(bad), std::invalid_argument);
    testing::internal::GetCapturedStdout();
    const auto cmds = test_support::parse_commands(rec.last()->commands());
    femm::closefemm();
    EXPECT_EQ(named(cmds, "mi_saveas").size(), 1u);  // the first row only

    Json absent = fan(Json::array());
    absent.erase("WindingTable");
    femm::ScopedRecording rec2;
    testing::internal::CaptureStdout();
    EXPECT_ANY_THROW(winding::Drw_Wdg_SL_OR_CFIM(absent));
    testing::internal::GetCapturedStdout();
    femm::closefemm();
}

TEST(CeilingFanDoubleLayer, WorkedExampleLayersAndOccupancy) {
    const FanRun r = run(winding::Drw_Wdg_DL_OR_CFIM, fan(Json::array({row("Main", 1, 3, 100), row("Main", 1, 5, 50),
                                                                        row("Aux", 2, 4, 80)})));
    // Per slot kind the top edge and the edge between the layers, along the slot's axis.
    const auto lines = named(r.cmds, "mi_addsegment");
    ASSERT_EQ(lines.size(), 4u);
    const double at[2] = {47.304258, 42.620825};
    for (int layer = 0; layer < 2; ++layer)
        for (int end = 0; end < 2; ++end) {
            EXPECT_NEAR(along(lines[layer], end, 22.5), at[layer], 1e-6);
            EXPECT_NEAR(along(lines[2 + layer], end, 0), at[layer], 1e-6);
        }
    const auto sel = named(r.cmds, "mi_selectsegment");
    ASSERT_EQ(sel.size(), 4u);
    EXPECT_NEAR(sel[2].num(0), 47.304258, 1e-6);
    EXPECT_NEAR(sel[3].num(0), 42.620825, 1e-6);
    // Each kind's edges are drawn, then selected, then grouped once.
    const auto nm = test_support::names(r.cmds);
    std::size_t first_aux_select = 0, seen = 0;
    for (std::size_t i = 0; i < nm.size(); ++i)
        if (nm[i] == "mi_selectsegment" && ++seen == 3) first_aux_select = i;
    EXPECT_EQ(nm[first_aux_select - 1], "mi_addsegment");
    EXPECT_EQ(nm[first_aux_select + 2], "mi_setgroup");
    EXPECT_EQ(named(r.cmds, "mi_copyrotate").at(0).text, "mi_copyrotate(0,0,45,7)");
    const auto circ = named(r.cmds, "mi_addcircprop");
    ASSERT_EQ(circ.size(), 2u);
    EXPECT_EQ(circ[0].args[0], "Main");
    EXPECT_EQ(circ[1].args[0], "Aux");

    const auto labels = named(r.cmds, "mi_addblocklabel");
    const auto props = named(r.cmds, "mi_setblockprop");
    ASSERT_EQ(labels.size(), 6u);
    // Layer 1 midway between 47.3043 and 42.6208, layer 2 between 42.6208 and 37.9374.
    const double want[6][3] = {{41.5400, 17.2064, -100},  {-17.2064, 41.5400, 100}, {37.2130, 15.4141, -50},
                               {-41.5400, -17.2064, 50},  {31.7933, 31.7933, -80},  {-31.7933, 31.7933, 80}};
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(labels[j].num(0), want[j][0], 1e-4);
        EXPECT_NEAR(labels[j].num(1), want[j][1], 1e-4);
        EXPECT_EQ(props[j].num(6), want[j][2]);
        EXPECT_EQ(props[j].args[3], j < 4 ? "Main" : "Aux");
    }
    EXPECT_EQ(named(r.cmds, "mi_saveas").size(), 1u);
    EXPECT_EQ(r.cmds.back().name, "mi_saveas");
    EXPECT_EQ(r.warnings.size(), 32u - 6u);  // the regions no coil side reaches
}

TEST(CeilingFanDoubleLayer, SharedPointsUnknownPhasesAndFailures) {
    // A third "Main" side in slot 1 lands on the second one; two auxiliary-slot phases
    // share the layer-1 point; "Phase A" has no circuit here.
    const FanRun r = run(winding::Drw_Wdg_DL_OR_CFIM,
                         fan(Json::array({row("Main", 1, 1, 10), row("Main", 1, 2, 10), row("Phase A", 3, 4, 10),
                                          row("Aux", 3, 5, 10)})));
    int shared = 0, circuitless = 0;
    for (const auto& w : r.warnings) {
        shared += w.find("already placed") != std::string::npos;
        circuitless += w.find("names no circuit") != std::string::npos;
    }
    EXPECT_EQ(shared, 2);
    EXPECT_EQ(circuitless, 2);
    const auto labels = named(r.cmds, "mi_addblocklabel");
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[2].text, labels[1].text);  // layer 2 again
    EXPECT_NEAR(std::hypot(labels[4].num(0), labels[4].num(1)), 44.962541, 1e-6);

    // Empty table: outlines and both circuits, no label, one save.
    const FanRun empty = run(winding::Drw_Wdg_DL_OR_CFIM, fan(Json::array()));
    EXPECT_EQ(named(empty.cmds, "mi_addblocklabel").size(), 0u);
    EXPECT_EQ(named(empty.cmds, "mi_addcircprop").size(), 2u);
    EXPECT_EQ(named(empty.cmds, "mi_saveas").size(), 1u);
    EXPECT_EQ(empty.warnings.size(), 32u);

    // A bad row, an absent table or a bad NumSlots saves nothing.
    Json bad = fan(Json::array({row("Main", 1, 3, 10), row("Main", 2, 4, 10)}));
    bad["WindingTable"][1]["Out slot"] = "";
    auto cmds = failing(winding::Drw_Wdg_DL_OR_CFIM, bad);
    EXPECT_EQ(named(cmds, "mi_saveas").size(), 0u);
    EXPECT_EQ(named(cmds, "mi_addblocklabel").size(), 2u);
    Json absent = fan(Json::array());
    absent.erase("WindingTable");
    cmds = failing(winding::Drw_Wdg_DL_OR_CFIM, absent);
    EXPECT_EQ(named(cmds, "mi_addcircprop").size(), 2u);
    EXPECT_EQ(named(cmds, "mi_saveas").size(), 0u);
    for (const Json& slots : {Json("8.0"), Json(0), Json("")}) {
        Json d = fan(Json::array());
        d["NumSlots"] = slots;
        cmds = failing(winding::Drw_Wdg_DL_OR_CFIM, d);
        EXPECT_EQ(named(cmds, "mi_addsegment").size(), 0u) << slots.dump();
    }
}

TEST(CeilingFanCoilTable, WorkedExampleStacksAndOwnCircuits) {
    std::string printed;
    const FanRun r = run(winding::Drw_Wdg_CW_OR_CFIM, fan(Json::array({row("Main", 1, 3, 100)})), &printed);
    EXPECT_EQ(printed, "");  // no project line of its own
    const auto lines = named(r.cmds, "mi_addsegment");
    ASSERT_EQ(lines.size(), 2u);  // named slots only: main slots 1 and 3
    EXPECT_NEAR(along(lines[0], 0, 22.5), 47.304258, 1e-6);
    EXPECT_NEAR(along(lines[0], 1, 22.5), 47.304258, 1e-6);
    EXPECT_NEAR(lines[0].num(0) * std::sin(-22.5 * M_PI / 180) + lines[0].num(1) * std::cos(-22.5 * M_PI / 180),
                2.931426, 1e-6);
    const auto labels = named(r.cmds, "mi_addblocklabel");
    const auto props = named(r.cmds, "mi_setblockprop");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NEAR(labels[0].num(0), 39.3765, 1e-4);
    EXPECT_NEAR(labels[0].num(1), 16.3103, 1e-4);
    EXPECT_EQ(props[0].num(6), -100);
    EXPECT_NEAR(std::atan2(labels[1].num(1), labels[1].num(0)) * 180 / M_PI, 112.5, 1e-9);
    EXPECT_EQ(props[1].num(6), 100);
    ASSERT_EQ(named(r.cmds, "mi_addcircprop").size(), 1u);
    EXPECT_EQ(named(r.cmds, "mi_copyrotate").size(), 0u);
    EXPECT_EQ(named(r.cmds, "mi_saveas").size(), 1u);
    EXPECT_TRUE(r.warnings.empty());

    // Two "Main" sides in slot 1 share its depth; "Phase A" gets its circuit and the
    // auxiliary slots and parameters.
    Json d = fan(Json::array({row("Main", 1, 3, 100), row("Main", 1, 5, 50), row("Phase A", 2, 2, 7)}));
    d["Hs2_a"] = 20;
    const FanRun two = run(winding::Drw_Wdg_CW_OR_CFIM, d);
    const auto l2 = named(two.cmds, "mi_addsegment");
    ASSERT_EQ(l2.size(), 6u);  // two layers in main slot 1 and auxiliary slot 2, one in main slots 3 and 5
    EXPECT_NEAR(along(l2[0], 0, 22.5), 47.304258, 1e-6);
    EXPECT_NEAR(along(l2[1], 0, 22.5), 42.620825, 1e-6);
    // Keys in first-named order: (Main,1), (Main,3), (Main,5), (Phase A,2) with two sides,
    // in the auxiliary slot 20 deep: from its top edge (47.3377) half way to its bottom (27.9186).
    EXPECT_NEAR(along(l2[4], 0, 45), 47.337703, 1e-6);
    EXPECT_NEAR(along(l2[5], 0, 45), 37.628170, 1e-6);
    const auto c2 = named(two.cmds, "mi_addcircprop");
    ASSERT_EQ(c2.size(), 2u);
    EXPECT_EQ(c2[0].args[0], "Main");
    EXPECT_EQ(c2[1].args[0], "Phase A");
    const auto p2 = named(two.cmds, "mi_setblockprop");
    ASSERT_EQ(p2.size(), 6u);
    EXPECT_EQ(p2[4].num(6), -7);  // the in-slot side first, nearest the gap
    EXPECT_EQ(p2[5].num(6), 7);
    EXPECT_TRUE(two.warnings.empty());
}

TEST(CeilingFanCoilTable, EmptyTableSharedAuxSlotAndFailures) {
    const FanRun empty = run(winding::Drw_Wdg_CW_OR_CFIM, fan(Json::array()));
    EXPECT_EQ(named(empty.cmds, "mi_addcircprop").size(), 0u);
    EXPECT_EQ(named(empty.cmds, "mi_addsegment").size(), 0u);
    EXPECT_EQ(named(empty.cmds, "mi_saveas").size(), 1u);
    Json no_slots = fan(Json::array());
    no_slots["NumSlots"] = "";
    EXPECT_EQ(named(failing(winding::Drw_Wdg_CW_OR_CFIM, no_slots), "mi_saveas").size(), 0u);
    no_slots["NumSlots"] = 0;
    EXPECT_EQ(named(failing(winding::Drw_Wdg_CW_OR_CFIM, no_slots), "mi_saveas").size(), 0u);

    // "Aux" and "Phase B" both stack from the top of auxiliary slot 2: one point.
    const FanRun shared = run(winding::Drw_Wdg_CW_OR_CFIM, fan(Json::array({row("Aux", 2, 4, 5), row("Phase B", 2, 6, 5)})));
    ASSERT_EQ(shared.warnings.size(), 1u);
    EXPECT_NE(shared.warnings[0].find("already placed"), std::string::npos);

    Json bad = fan(Json::array({row("Main", 1, 3, 10), row("Main", 2, 4, 10)}));
    bad["WindingTable"][1]["Turns"] = "2.5";
    const auto cmds = failing(winding::Drw_Wdg_CW_OR_CFIM, bad);
    EXPECT_EQ(named(cmds, "mi_addcircprop").size(), 0u);  // the table pass fails before any circuit
    EXPECT_EQ(named(cmds, "mi_saveas").size(), 0u);
    Json absent = fan(Json::array());
    absent.erase("WindingTable");
    EXPECT_EQ(named(failing(winding::Drw_Wdg_CW_OR_CFIM, absent), "mi_addcircprop").size(), 0u);
    Json quoted = fan(Json::array({row("Main", 1, 3, 10), row("Ph\"B", 2, 4, 10)}));
    EXPECT_EQ(named(failing(winding::Drw_Wdg_CW_OR_CFIM, quoted), "mi_saveas").size(), 0u);
}

}  // namespace
