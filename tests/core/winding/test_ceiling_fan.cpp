// Ceiling-fan single-layer placement against a recording connection.
#include <gtest/gtest.h>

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

FanRun run_sl(const Json& d) {
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    FanRun r;
    try {
        r.warnings = winding::Drw_Wdg_SL_OR_CFIM(d);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        femm::closefemm();
        throw;
    }
    testing::internal::GetCapturedStdout();
    auto ep = rec.last();
    femm::closefemm();
    r.cmds = test_support::parse_commands(ep->commands());
    return r;
}

Json fan(Json rows) {
    Json d = Json{{"StatorOD", 100}, {"NumSlots", 8}};
    for (const char* s : {"_m", "_a"}) {
        const std::string k(s);
        d["Hs0" + k] = 1;
        d["Hs1" + k] = 1;
        d["Hs2" + k] = 10;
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
    const auto lines = named(r.cmds, "mi_addsegment");
    ASSERT_EQ(lines.size(), 8u);
    const double main_corners[4][2] = {{43.8679, 19.5237}, {35.5529, 16.0795}, {36.5097, 13.7698}, {44.8246, 17.2140}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(lines[j].num(0), main_corners[j][0], 1e-4);
        EXPECT_NEAR(lines[j].num(1), main_corners[j][1], 1e-4);
    }
    const double aux[5][2] = {{48, 1}, {39, 1}, {39, -1}, {48, -1}, {48, 1}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(lines[4 + j].num(0), aux[j][0], 1e-9);
        EXPECT_NEAR(lines[4 + j].num(1), aux[j][1], 1e-9);
        EXPECT_NEAR(lines[4 + j].num(2), aux[j + 1][0], 1e-9);
        EXPECT_NEAR(lines[4 + j].num(3), aux[j + 1][1], 1e-9);
    }
    const auto sel = named(r.cmds, "mi_selectsegment");
    ASSERT_EQ(sel.size(), 8u);
    const double aux_sel[4][2] = {{43.5, 1}, {39, 0}, {43.5, -1}, {48, 0}};
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(sel[4 + j].num(0), aux_sel[j][0], 1e-9);
        EXPECT_NEAR(sel[4 + j].num(1), aux_sel[j][1], 1e-9);
    }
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
    const double want[4][3] = {
        {40.1888, 16.6467, -100}, {-16.6467, 40.1888, 100}, {30.7591, 30.7591, -80}, {-30.7591, 30.7591, 80}};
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
    EXPECT_NEAR(labels[0].num(0), 43.5, 1e-9);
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

}  // namespace
