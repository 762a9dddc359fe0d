// What the winding placements send, against a recording connection that accepts every
// command: the helpers and reading rules, the material loads, and the worked examples of
// the single-, double- and custom-layer placements with the cases that change them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/num.hpp"
#include "core/winding/frame.h"
#include "core/winding/materials.h"
#include "core/winding/winding.h"
#include "support/command_text.hpp"

namespace {

using test_support::Command;
using test_support::named;
using winding::Rotor;

constexpr double kPi = 3.14159265358979323846;

struct Recorded {
    std::vector<Command> cmds;  // after the connection's own commands and the open
    std::vector<std::string> warnings;
    std::string out;
};

using Op = std::function<std::vector<std::string>(const Json&)>;

Recorded record(const Op& op, const Json& d) {
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    Recorded r;
    try {
        r.warnings = op(d);
    } catch (...) {
        testing::internal::GetCapturedStdout();
        femm::closefemm();
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    auto ep = rec.last();
    femm::closefemm();
    r.cmds = test_support::parse_commands(ep->commands());
    std::size_t k = 0;
    while (k < r.cmds.size() && r.cmds[k].name != "open") ++k;
    EXPECT_LT(k, r.cmds.size());
    if (k < r.cmds.size()) {
        EXPECT_EQ(r.cmds[k].text, "open(\"temp_rotor.FEM\")");
        r.cmds.erase(r.cmds.begin(), r.cmds.begin() + static_cast<long>(k) + 1);
    }
    return r;
}

// Commands sent before the failure, and its text.
std::vector<Command> record_failure(const Op& op, const Json& d, std::string* what) {
    femm::ScopedRecording rec;
    testing::internal::CaptureStdout();
    try {
        op(d);
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        *what = e.what();
    }
    testing::internal::GetCapturedStdout();
    auto ep = rec.last();
    femm::closefemm();
    return test_support::parse_commands(ep->commands());
}

Json row(Json in, Json out, std::string phase, Json turns) {
    return Json{{"Coil No.", "1"}, {"in slot", in}, {"Out slot", out}, {"Phase", phase}, {"Turns", turns}};
}

// The slot's coil room by hand (inner rotor; the outer one runs inwards from x = 46.99): the
// opening's corners at x = 50 cos(1/50 rad) = 49.99, the body from n5 = (52.99, 3) to
// n7 = (52.99 + Hs2, 4). The wedge (50.99, 1) -> n5 turns 39.29 degrees into the side
// (Hs2, 1); the R2 = 1 fillet ends 0.357 along the side, deeper than the 0.2 clearance, so
// the coils' top edge runs through its end, x = 53.3452, y = +-3.0355. With Hs2 = 10 the
// slot bottom crosses the axis at |n7| = 63.1169.
Json slot_data(int slots, double hs2 = 10) {
    return Json{{"NumSlots", std::to_string(slots)},
                {"StatorID", 100},
                {"StatorOD", 100},
                {"Hs0", 1},
                {"Hs1", 2},
                {"Hs2", hs2},
                {"Bs0", 2},
                {"Bs1", 6},
                {"Bs2", 8},
                {"R1", 0.5},
                {"R2", 1},
                {"Winding", "Copper"},
                {"WindingTable", Json::array()}};
}

struct Label {
    double x, y, r, deg;
    std::string material, circuit;
    double group, turns;
};

// Every add-label / select / set-property / clear quadruple, in order.
std::vector<Label> labels(const std::vector<Command>& cmds) {
    std::vector<Label> out;
    for (std::size_t i = 0; i + 3 < cmds.size(); ++i) {
        if (cmds[i].name != "mi_addblocklabel") continue;
        EXPECT_EQ(cmds[i + 1].name, "mi_selectlabel");
        EXPECT_EQ(cmds[i + 1].args, cmds[i].args);
        const Command& p = cmds[i + 2];
        EXPECT_EQ(p.name, "mi_setblockprop");
        EXPECT_EQ(cmds[i + 3].text, "mi_clearselected()");
        EXPECT_EQ(p.num(1), 1);
        EXPECT_EQ(p.num(2), 0);
        EXPECT_EQ(p.num(4), 0);
        const double x = cmds[i].num(0), y = cmds[i].num(1);
        out.push_back({x, y, std::hypot(x, y), std::atan2(y, x) * 180 / kPi, p.args[0], p.args[3], p.num(5), p.num(6)});
    }
    return out;
}

std::vector<std::string> circuits(const std::vector<Command>& cmds) {
    std::vector<std::string> out;
    for (const auto& c : named(cmds, "mi_addcircprop")) {
        EXPECT_EQ(c.num(1), 0);
        EXPECT_EQ(c.num(2), 1);
        out.push_back(c.args[0]);
    }
    return out;
}

// The command's first arguments, each to within 1e-6.
void expect_args(const Command& c, const std::vector<double>& want) {
    ASSERT_GE(c.args.size(), want.size()) << c.text;
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(c.num(i), want[i], 1e-6) << c.text << " arg " << i;
}

// ---------------------------------------------------------------- helpers and reading

TEST(WindingFrame, GeometryHelpersAndReadingRules) {
    const auto p = builders::polar2cart(10, 90);
    EXPECT_EQ(p.y, 10.0);
    EXPECT_NE(p.x, 0.0);
    EXPECT_NEAR(p.x, 6.1e-16, 1e-17);
    const struct {
        double x, y, r, theta;
    } polar[] = {{-1, 0, 1, 180}, {0, -2, 2, -90}, {0, 0, 0, 0}};
    for (const auto& c : polar) {
        const auto q = builders::cart2polar(c.x, c.y);
        EXPECT_EQ(q.r, c.r);
        EXPECT_EQ(q.theta, c.theta);
    }
    const auto rp = builders::rotated_point(1, 0, 90);
    EXPECT_EQ(rp.y, 1.0);
    EXPECT_NE(rp.x, 0.0);
    EXPECT_NEAR(rp.x, 6.1e-17, 1e-18);
    const auto back = builders::rotated_point(builders::rotated_point(3, -4, 37).x, builders::rotated_point(3, -4, 37).y, -37);
    EXPECT_NEAR(back.x, 3, 1e-12);
    EXPECT_NEAR(back.y, -4, 1e-12);

    EXPECT_EQ(num::whole_number(Json(" +3 ")), 3);
    EXPECT_EQ(num::whole_number(Json(36.0)), 36);
    EXPECT_EQ(num::whole_number(Json(-2.7)), -2);
    EXPECT_EQ(num::whole_number(Json(-5)), -5);
    for (const Json& bad : {Json("24.0"), Json(""), Json(nullptr), Json("abc"), Json(true), Json::array({1}),
                            Json(std::numeric_limits<double>::quiet_NaN())})
        EXPECT_THROW(num::whole_number(bad), std::invalid_argument) << bad.dump();

    EXPECT_EQ(winding::slot_angle(7, 24), 90.0);
    EXPECT_EQ(winding::slot_angle(36, 36), 350.0);
    EXPECT_EQ(winding::slot_angle(0, 24), -15.0);

    EXPECT_EQ(winding::fixed_circuits(Json::object()), (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    EXPECT_EQ(winding::fixed_circuits(Json{{"Mot_Family", "PMSM"}}),
              (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    EXPECT_EQ(winding::fixed_circuits(Json{{"Mot_Family", "Single phase Induction motor"}}),
              (std::vector<std::string>{"Main", "Aux"}));
    // The console line never fails.
    Json odd{{"x", std::numeric_limits<double>::quiet_NaN()}, {"t", std::string("\xff\xfe")}};
    EXPECT_NO_THROW(winding::project_line(odd));
    EXPECT_EQ(winding::project_line(odd).find('\n'), std::string::npos);
}

// ---------------------------------------------------------------- materials

struct MaterialCase {
    const char* name;
    Json data;
    std::string phase;
    std::string material;
    std::vector<std::string> loads;
};

class WindingMaterials : public testing::TestWithParam<MaterialCase> {};

TEST_P(WindingMaterials, ChoiceAndLoads) {
    const auto& c = GetParam();
    EXPECT_EQ(winding::_spim_material_for_phase(c.data, c.phase), c.material);
    femm::ScopedRecording rec;
    femm::openfemm();
    const auto loaded = winding::_load_spim_winding_materials(c.data);
    std::vector<std::string> got;
    for (const auto& cmd : named(test_support::parse_commands(rec.last()->commands()), "mi_getmaterial"))
        got.push_back(cmd.args[0]);
    femm::closefemm();
    EXPECT_EQ(got, c.loads);
    EXPECT_EQ(loaded, c.loads);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindingMaterials,
    testing::Values(
        MaterialCase{"MainSet", {{"Winding_Main", "Cu1"}, {"Winding", "W"}}, "Main", "Cu1", {"Cu1"}},
        MaterialCase{"MainEmptyWinding", {{"Winding_Main", ""}, {"Winding", "W"}}, "Main", "W", {"W"}},
        MaterialCase{"MainNothing", Json::object(), "Main", "Copper", {}},
        MaterialCase{"AuxSet", {{"Winding_Aux", "Al"}, {"Winding", "W"}}, "Aux", "Al", {"Al"}},
        MaterialCase{"AuxNullWinding", {{"Winding_Aux", nullptr}, {"Winding", "W"}}, "Aux", "W", {"W"}},
        MaterialCase{"PhaseIgnoresMain", {{"Winding_Main", "Cu1"}, {"Winding", "W"}}, "Phase A", "W", {"Cu1"}},
        MaterialCase{"LowerMain", {{"Winding_Main", "Cu1"}}, "main", "Copper", {"Cu1"}},
        MaterialCase{"WindingEmpty", {{"Winding", ""}}, "Phase A", "", {}},
        MaterialCase{"SameNameOnce", {{"Winding_Main", "Cu"}, {"Winding_Aux", "Cu"}}, "Aux", "Cu", {"Cu"}},
        MaterialCase{"MainThenAux", {{"Winding_Main", "A"}, {"Winding_Aux", "B"}}, "Main", "A", {"A", "B"}},
        MaterialCase{"OnlyAux", {{"Winding_Main", ""}, {"Winding_Aux", "B"}, {"Winding", "W"}}, "Aux", "B", {"B"}},
        MaterialCase{"OnlyWinding", {{"Winding", "W"}}, "Phase B", "W", {"W"}},
        MaterialCase{"BlanksAreSet", {{"Winding", "  "}}, "Phase B", "  ", {"  "}},
        MaterialCase{"MainNotWinding", {{"Winding_Main", "A"}, {"Winding", "W"}}, "Main", "A", {"A"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindingMaterials, LabelsLoadWhatTheyNameOnceAndRefuseEmpty) {
    // Main set, Aux unset: the Aux labels name Winding, loaded once before the first of them.
    Json d = slot_data(24);
    d["Mot_Family"] = "Single phase Induction motor";
    d["Winding_Main"] = "Cu1";
    d["Winding"] = "W";
    d["WindingTable"] = Json::array();
    for (int i = 0; i < 12; ++i)
        d["WindingTable"].push_back(row(std::to_string(2 * i + 1), std::to_string(2 * i + 2), i % 2 ? "Aux" : "Main", "5"));
    const auto r = record(winding::Drw_Wdg_SL_IR, d);
    EXPECT_TRUE(r.warnings.empty());
    std::vector<std::string> loads;
    std::size_t first_aux_label = 0, w_load = 0;
    for (std::size_t i = 0; i < r.cmds.size(); ++i) {
        if (r.cmds[i].name == "mi_getmaterial") {
            loads.push_back(r.cmds[i].args[0]);
            if (r.cmds[i].args[0] == "W") w_load = i;
        }
        if (!first_aux_label && r.cmds[i].name == "mi_setblockprop" && r.cmds[i].args[3] == "Aux") first_aux_label = i;
    }
    EXPECT_EQ(loads, (std::vector<std::string>{"Cu1", "W"}));
    EXPECT_LT(w_load, first_aux_label);
    for (const auto& l : labels(r.cmds)) EXPECT_EQ(l.material, l.circuit == "Main" ? "Cu1" : "W");

    Json e = slot_data(24);
    e["Winding"] = "";
    e["WindingTable"] = Json::array({row("1", "4", "Phase A", "25")});
    std::string what;
    const auto cmds = record_failure(winding::Drw_Wdg_SL_IR, e, &what);
    EXPECT_EQ(what, "Winding material for phase 'Phase A' is empty: choose a winding material on the geometry page.");
    EXPECT_TRUE(named(cmds, "mi_saveas").empty());
    EXPECT_TRUE(named(cmds, "mi_addblocklabel").empty());
}

// ---------------------------------------------------------------- single layer

TEST(SingleLayer, WorkedExampleInner) {
    Json d = slot_data(24);
    d["WindingTable"] = Json::array({row("1", "4", "Phase A", "25")});
    d["WindingTable"].push_back(row("2", "3", "Phase B", 3));
    for (int s = 5; s < 24; s += 2) d["WindingTable"].push_back(row(std::to_string(s), std::to_string(s + 1), "Phase C", 3));
    const auto r = record(winding::Drw_Wdg_SL_IR, d);
    // The coil's top edge (two nodes and a segment), its selection, group, clear: its sides
    // and bottom are the slot's own.
    ASSERT_GE(r.cmds.size(), 9u);
    EXPECT_EQ(r.cmds[0].name, "mi_addnode");
    EXPECT_EQ(r.cmds[2].name, "mi_addsegment");
    EXPECT_EQ(r.cmds[3].name, "mi_selectsegment");
    EXPECT_EQ(r.cmds[4].text, "mi_setgroup(11)");
    EXPECT_EQ(r.cmds[5].text, "mi_clearselected()");
    EXPECT_EQ(r.cmds[6].text, "mi_selectgroup(11)");
    EXPECT_EQ(r.cmds[7].text, "mi_copyrotate(0,0,15,23)");
    EXPECT_EQ(r.cmds[8].text, "mi_clearselected()");
    EXPECT_EQ(named(r.cmds, "mi_addsegment").size(), 1u);
    expect_args(r.cmds[2], {53.345202, 3.035520, 53.345202, -3.035520});
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    const auto ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 24u);
    // Midway between the top edge and the slot bottom.
    EXPECT_NEAR(ls[0].r, 0.5 * (53.345202 + 63.116877), 1e-6);
    EXPECT_NEAR(ls[0].deg, 0, 1e-12);
    EXPECT_EQ(ls[0].turns, -25);
    EXPECT_NEAR(ls[1].deg, 45, 1e-12);
    EXPECT_EQ(ls[1].turns, 25);
    EXPECT_EQ(ls[0].circuit, "Phase A");
    EXPECT_EQ(ls[0].group, 11);
    EXPECT_EQ(ls[0].material, "Copper");
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_EQ(r.cmds.back().text, "mi_saveas(\"temp_wdg.FEM\")");
}

TEST(SingleLayer, OuterRadiiSidesAndFamilies) {
    Json d = slot_data(2);
    d["WindingTable"] = Json::array({row("1", "2", "Main", "7")});
    d["Mot_Family"] = "Single phase Induction motor";
    auto r = record(winding::Drw_Wdg_SL_OR, d);
    // The body from (46.99, 3) inwards; the top edge through the fillet's end at 46.6348, the
    // slot bottom bulging towards the centre to 36.7744.
    expect_args(r.cmds[2], {46.634799, 3.035520, 46.634799, -3.035520});
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Main", "Aux"}));
    EXPECT_NEAR(labels(r.cmds)[0].r, 41.704577, 1e-6);

    // Without a top fillet the edge lies the clearance (0.2) below the body's top, x =
    // 53.19, and reaches the sides there: Bs1 / 2 + 0.2 (Bs2 - Bs1) / (2 Hs2).
    const struct {
        double bs1, bs2, half;
    } cases[] = {{4, 3, 1.99}, {3, 4, 1.51}, {4, 4, 2.0}};
    for (const auto& c : cases) {
        Json e = slot_data(2);
        e["Bs1"] = c.bs1;
        e["Bs2"] = c.bs2;
        e["R2"] = 0;
        e["WindingTable"] = Json::array({row("1", "2", "Phase A", "1")});
        const auto q = record(winding::Drw_Wdg_SL_IR, e);
        expect_args(q.cmds[2], {53.19, c.half, 53.19, -c.half});
    }
}

TEST(SingleLayer, WarningsForSidesWithoutCurrentOfTheirOwn) {
    Json d = slot_data(9);
    d["Hs2"] = 10;
    for (int i = 0; i < 4; ++i) d["WindingTable"].push_back(row(std::to_string(i + 1), std::to_string(i + 5), "Phase A", 4));
    d["WindingTable"].push_back(row("9", "9", "Phase A", 4));  // never read
    auto r = record(winding::Drw_Wdg_SL_IR, d);
    EXPECT_EQ(labels(r.cmds).size(), 8u);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find("slot 9"), std::string::npos);
    EXPECT_NE(r.out.find(r.warnings[0]), std::string::npos);

    Json e = slot_data(4);
    e["WindingTable"] = Json::array({row("1", "1", "Phase A ", 2), row("2", "4", "Phase B", 2)});
    r = record(winding::Drw_Wdg_SL_IR, e);
    // In equal to out: one coincident label; "Phase A " is no circuit (twice); slot 3 empty.
    EXPECT_EQ(labels(r.cmds)[0].circuit, "Phase A ");
    EXPECT_EQ(r.warnings.size(), 4u);
}

// ---------------------------------------------------------------- double layer

TEST(DoubleLayer, LayersOccupancyAndRowsRead) {
    for (Rotor rotor : {Rotor::Inner, Rotor::Outer}) {
        const bool inner = rotor == Rotor::Inner;
        Json d = slot_data(24);
        d["WindingTable"] = Json::array({row("1", "6", "Phase A", 10), row("6", "11", "Phase B", 3),
                                         row("6", "12", "Phase C", 3)});
        for (int i = 3; i < 24; ++i) d["WindingTable"].push_back(row(std::to_string(i + 10), std::to_string(i + 11), "Phase A", 1));
        d["WindingTable"].push_back(row("1", "2", "Phase A", 99));  // row 25: ignored
        const auto r = record(rotor == Rotor::Inner ? winding::Drw_Wdg_DL_IR : winding::Drw_Wdg_DL_OR, d);
        // The top edge, and the edge between the layers half way down to the slot bottom.
        const double top = inner ? 53.345202 : 46.634799, bottom = inner ? 63.116877 : 36.774354;
        const double split = 0.5 * (top + bottom);
        const auto segs = named(r.cmds, "mi_addsegment");
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_NEAR(segs[0].num(0), top, 1e-6);
        EXPECT_NEAR(segs[1].num(0), split, 1e-6);
        EXPECT_EQ(r.cmds[8].text, "mi_setgroup(11)");
        EXPECT_EQ(r.cmds[11].text, "mi_copyrotate(0,0,15,23)");
        const auto ls = labels(r.cmds);
        const double l1 = 0.5 * (top + split), l2 = 0.5 * (split + bottom);
        EXPECT_NEAR(ls[0].r, l1, 1e-6);
        EXPECT_NEAR(ls[0].deg, 0, 1e-12);
        EXPECT_EQ(ls[0].turns, -10);
        EXPECT_NEAR(ls[1].r, l1, 1e-6);
        EXPECT_NEAR(ls[1].deg, 75, 1e-12);
        EXPECT_EQ(ls[1].turns, 10);
        EXPECT_NEAR(ls[2].r, l2, 1e-6);
        EXPECT_NEAR(ls[2].deg, 75, 1e-12);
        EXPECT_EQ(ls[2].circuit, "Phase B");
        EXPECT_EQ(ls[3].circuit, "Phase B");  // the third side in slot 6 got no label
        std::size_t full = 0;
        for (const auto& w : r.warnings) full += w == "Warning: Slot 6 is already full!";
        EXPECT_EQ(full, 1u);
        EXPECT_NE(r.out.find("Warning: Slot 6 is already full!\n"), std::string::npos);
        for (const auto& l : ls) EXPECT_NE(l.turns, 99);
    }
    Json d = slot_data(24);
    d["WindingTable"] = Json::array({row("1", "6", "Phase A", 10)});
    std::string what;
    const auto cmds = record_failure(winding::Drw_Wdg_DL_IR, d, &what);
    EXPECT_NE(what.find("row 2"), std::string::npos);
    EXPECT_EQ(labels(cmds).size(), 2u);
    EXPECT_TRUE(named(cmds, "mi_saveas").empty());
}

// ---------------------------------------------------------------- tooth coils

Json srm_data(double od, double id, double yoke, int teeth) {
    return Json{{"Mot_Family", "SRM"}, {"StatorOD", od},   {"StatorID", id}, {"YokeThickness", yoke},
                {"Embrace", 0.5},      {"NumTeeth", teeth}, {"Winding", "Copper"}, {"WindingTable", Json::array()}};
}

struct Sector {
    double r_lo, r_hi, th_lo, th_hi;
};

Sector first_sector(const std::vector<Command>& cmds) {
    const auto segs = named(cmds, "mi_addsegment");
    const auto a = builders::cart2polar(segs.at(0).num(0), segs.at(0).num(1));
    const auto b = builders::cart2polar(segs.at(0).num(2), segs.at(0).num(3));
    const auto c = builders::cart2polar(segs.at(1).num(0), segs.at(1).num(1));
    return {std::min(a.r, b.r), std::max(a.r, b.r), a.theta, c.theta};
}

TEST(ToothCoils, DoubleLayerInnerAndOuter) {
    // Slots deep enough for the sector as laid out: from 0.1 to 0.5 of the tooth length
    // past the face, from 0.6 (outer rotor 0.7) to 0.9 (1.0) of the tooth angle.
    Json d = srm_data(100, 40, 8, 6);
    d["WindingTable"] = Json::array({row("3", "4", "Phase A", 12), row("5", "5", "Phase B", 12)});
    auto r = record(winding::Drw_Wdg_DL_IR, d);
    auto s = first_sector(r.cmds);
    EXPECT_NEAR(s.r_lo, 22.2, 1e-12);
    EXPECT_NEAR(s.r_hi, 31, 1e-12);
    EXPECT_NEAR(s.th_lo, 18, 1e-12);
    EXPECT_NEAR(s.th_hi, 27, 1e-12);
    const auto arcs = named(r.cmds, "mi_addarc");
    ASSERT_EQ(arcs.size(), 2u);
    EXPECT_NEAR(arcs[0].num(4), 9, 1e-12);
    EXPECT_EQ(arcs[0].num(5), 1);
    EXPECT_NEAR(std::hypot(arcs[0].num(0), arcs[0].num(1)), 31, 1e-12);
    const auto mirror = named(r.cmds, "mi_mirror");
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(mirror[0].text, "mi_mirror(0,0,100,0)");
    EXPECT_EQ(named(r.cmds, "mi_copyrotate").at(0).text, "mi_copyrotate(0,0,60,5)");
    const auto ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_NEAR(ls[0].r, 26.6, 1e-12);
    EXPECT_NEAR(ls[0].deg, -22.5, 1e-12);
    EXPECT_EQ(ls[0].turns, -12);
    EXPECT_NEAR(ls[1].deg, 22.5, 1e-12);
    EXPECT_NEAR(ls[2].deg, 37.5, 1e-12);  // row 1 at tooth 1, whatever its slot cells say
    EXPECT_NEAR(ls[3].deg, 82.5, 1e-12);
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    EXPECT_EQ(r.warnings.size(), 8u);  // four teeth without rows, two sectors each

    d["Embrace"] = 0.45;
    r = record(winding::Drw_Wdg_DL_OR, d);
    s = first_sector(r.cmds);
    EXPECT_NEAR(s.r_lo, 39, 1e-12);
    EXPECT_NEAR(s.r_hi, 47.8, 1e-12);
    EXPECT_NEAR(s.th_lo, 18.9, 1e-12);
    EXPECT_NEAR(s.th_hi, 27, 1e-12);
    EXPECT_NEAR(labels(r.cmds)[0].r, 43.4, 1e-12);
    EXPECT_NEAR(labels(r.cmds)[0].deg, -22.95, 1e-12);
    EXPECT_NEAR(labels(r.cmds)[3].deg, 60 + 22.95, 1e-12);
    d["Embrace"] = 0.5;

    Json no_teeth = d;
    no_teeth.erase("NumTeeth");
    std::string what;
    auto cmds = record_failure(winding::Drw_Wdg_DL_IR, no_teeth, &what);
    EXPECT_TRUE(named(cmds, "mi_addnode").empty());
    no_teeth["NumTeeth"] = 0;
    cmds = record_failure(winding::Drw_Wdg_DL_IR, no_teeth, &what);
    EXPECT_NE(what.find("NumTeeth"), std::string::npos);
    EXPECT_TRUE(named(cmds, "mi_addnode").empty());
}

// Where the sector as laid out would reach the steel or the neighbouring coil, it stops
// 5 % of the slot depth short of it. The builder puts the slot bottom two yoke thicknesses
// inside the yoke circle and draws the tooth sides parallel.
TEST(ToothCoils, SectorsStayInsideTheDrawnSlot) {
    const double deg = 180 / M_PI;
    const struct {
        const char* what;
        std::vector<std::string> (*op)(const Json&);
        double od, id, yoke, embrace;
        double r_lo, r_hi, th_lo, th_hi;
    } cases[] = {
        // Slot bottom at 30 mm, 10 mm deep: the sector's end moves in from 30 to 29.5.
        {"inner, ending on the slot bottom", winding::Drw_Wdg_DL_IR, 100, 40, 10, 0.5, 22, 29.5, 18, 27},
        // Slot bottom at 26 mm, 6 mm deep: the sector reached 29 mm, into the yoke.
        {"inner, past the slot bottom", winding::Drw_Wdg_DL_IR, 100, 40, 12, 0.5, 21.8, 25.7, 18, 27},
        // Slot bottom at 40 mm; the sector also met its neighbour's on the slot's centre line.
        {"outer, on the bottom and the centre line", winding::Drw_Wdg_DL_OR, 100, 40, 10, 0.5, 40.5, 48, 21,
         30 - std::asin(0.25 / 40.5) * deg},
        // Tooth half-width 9.338 mm, slot 15 mm deep: at 28.75 mm the side lies at 18.95
        // degrees, past the sector's 18.9.
        {"outer, cutting into the tooth", winding::Drw_Wdg_DL_OR, 80, 20, 7.5, 0.45, 28.75, 37.75,
         std::asin((40 * std::sin(13.5 / deg) + 0.75) / 28.75) * deg, 27},
        {"custom layer, inner", winding::Drw_Wdg_CW_IR, 100, 40, 12, 0.5, 21.8, 25.7, 18, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json d = srm_data(c.od, c.id, c.yoke, 6);
        d["Embrace"] = c.embrace;
        const auto r = record(c.op, d);
        const Sector s = first_sector(r.cmds);
        EXPECT_NEAR(s.r_lo, c.r_lo, 1e-9);
        EXPECT_NEAR(s.r_hi, c.r_hi, 1e-9);
        EXPECT_NEAR(s.th_lo, c.th_lo, 1e-9);
        EXPECT_NEAR(s.th_hi, c.th_hi, 1e-9);
    }

    // A slot that cannot hold a coil is refused before anything is drawn.
    const struct {
        double yoke, embrace;
        const char* message;
    } refused[] = {
        {15, 0.5, "Drw_Wdg_DL_IR: the slots are too shallow for a tooth coil: with YokeThickness 15 mm the slot "
                  "bottom lies 0 mm from the tooth face."},
        {8, 0.95, "Drw_Wdg_DL_IR: the slots are too narrow for a tooth coil: with Embrace 0.95 the teeth leave no "
                  "room for a coil beside them."},
    };
    for (const auto& c : refused) {
        Json d = srm_data(100, 40, c.yoke, 6);
        d["Embrace"] = c.embrace;
        std::string what;
        const auto cmds = record_failure(winding::Drw_Wdg_DL_IR, d, &what);
        EXPECT_EQ(what, c.message);
        EXPECT_TRUE(named(cmds, "mi_addnode").empty());
    }
}

// Over the builder's range (teeth no wider than the root circle allows) every sector is
// either refused or lies inside its slot with the clearance: its corners, where it comes
// nearest to the tooth side, the slot bottom and the slot's centre line, are checked.
TEST(ToothCoils, EverySectorClearsTheSlotOrIsRefused) {
    const double deg = M_PI / 180;
    std::size_t placed = 0, refused = 0;
    for (const bool inner : {true, false})
        for (const int nt : {4, 6, 8, 12})
            for (const double embrace : {0.2, 0.35, 0.5, 0.65, 0.8})
                for (const double yoke_share : {0.05, 0.15, 0.25, 0.3, 0.34}) {
                    const double od = 120, id = 50, yoke = yoke_share * 0.5 * (od - id);
                    const double face = inner ? 0.5 * id : 0.5 * od;
                    const double root = inner ? 0.5 * od - 2 * yoke : 0.5 * id + 2 * yoke;
                    const double half = face * std::sin(0.5 * embrace * 360 / nt * deg);
                    if (half > root) continue;  // the builder refuses such teeth
                    SCOPED_TRACE(testing::Message() << (inner ? "inner " : "outer ") << nt << " teeth, embrace "
                                                    << embrace << ", yoke " << yoke);
                    winding::ToothSector t;
                    try {
                        t = winding::tooth_sector(inner, nt, od, id, embrace, yoke, "op");
                    } catch (const std::invalid_argument& e) {
                        ++refused;
                        const std::string what = e.what();
                        EXPECT_TRUE(what.find("YokeThickness") != std::string::npos ||
                                    what.find("Embrace") != std::string::npos)
                            << what;
                        continue;
                    }
                    ++placed;
                    const double gap = 0.05 * std::abs(root - face) * (1 - 1e-9);
                    for (const builders::Point p : {t.p1, t.p2, t.p3, t.p4}) {
                        const double r = std::hypot(p.x, p.y), th = std::atan2(p.y, p.x);
                        EXPECT_GE(p.y - half, gap);                                 // beside the tooth
                        EXPECT_GE(r * std::sin(M_PI / nt - th), 0.5 * gap);        // short of the centre line
                        EXPECT_GE(inner ? root - r : r - root, gap);                // above the slot bottom
                        EXPECT_GT(inner ? r - face : face - r, 0);                  // inside the face
                    }
                }
    EXPECT_GT(placed, 50u);
    EXPECT_GT(refused, 5u);
}

TEST(ToothCoils, CustomLayerUsesInSlotAndDefinesTableCircuits) {
    Json d = srm_data(200, 100, 15, 6);
    d["WindingTable"] = Json::array({row("2", "x", "Phase B", 5), row("0", "x", "Phase A", 5)});
    d["WindingTable"][0].erase("Out slot");
    d["WindingTable"][1].erase("Out slot");
    auto r = record(winding::Drw_Wdg_CW_IR, d);
    const auto s = first_sector(r.cmds);
    EXPECT_NEAR(s.r_lo, 53.5, 1e-12);
    EXPECT_NEAR(s.r_hi, 67.5, 1e-12);
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Phase B", "Phase A"}));
    const auto ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_NEAR(ls[0].r, 60.5, 1e-12);
    EXPECT_NEAR(ls[0].deg, 37.5, 1e-12);
    EXPECT_NEAR(ls[1].deg, 82.5, 1e-12);
    EXPECT_NEAR(ls[2].deg, -82.5, 1e-12);
    EXPECT_NEAR(ls[3].deg, -37.5, 1e-12);
    // The mirror is followed straight by the next group selection.
    for (std::size_t i = 0; i + 1 < r.cmds.size(); ++i)
        if (r.cmds[i].name == "mi_mirror") {
            EXPECT_EQ(r.cmds[i + 1].text, "mi_selectgroup(11)");
        }

    d["WindingTable"] = Json::array();
    r = record(winding::Drw_Wdg_CW_OR, d);
    EXPECT_EQ(named(r.cmds, "mi_addsegment").size(), 2u);  // the rest are copies
    EXPECT_TRUE(circuits(r.cmds).empty());
    EXPECT_TRUE(labels(r.cmds).empty());
    EXPECT_EQ(r.cmds.back().text, "mi_saveas(\"temp_wdg.FEM\")");
    EXPECT_EQ(r.warnings.size(), 12u);
}

// ---------------------------------------------------------------- custom layer

TEST(CustomLayer, StackedSidesCornersAndCircuits) {
    Json d = slot_data(12, 20);
    d["WindingTable"] = Json::array({row("2", "5", "Phase A", 10), row("2", "8", "Phase B", 10)});
    auto r = record(winding::Drw_Wdg_CW_IR, d);
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Phase A", "Phase B"}));
    const auto segs = named(r.cmds, "mi_addsegment");
    ASSERT_EQ(segs.size(), 4u);  // two sides in slot 2 (the top edge and one between), one in 5 and 8
    // Slot 2: from the top edge (53.3452) to the slot bottom (|n7| = 73.1094 with Hs2 20) in
    // two layers of equal depth.
    auto ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_NEAR(ls[0].r, 58.305959, 1e-6);
    EXPECT_EQ(ls[0].circuit, "Phase A");
    EXPECT_EQ(ls[0].turns, -10);
    EXPECT_NEAR(ls[1].r, 68.168335, 1e-6);
    EXPECT_EQ(ls[1].circuit, "Phase B");
    EXPECT_TRUE(r.warnings.empty());

    d["WindingTable"] = Json::array({row("2", "13", "Phase A", 10), row("0", "3", "Phase C", 1)});
    r = record(winding::Drw_Wdg_CW_IR, d);
    EXPECT_EQ(circuits(r.cmds), (std::vector<std::string>{"Phase A", "Phase C"}));
    ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_NEAR(ls[0].r, 63.237147, 1e-6);
    d["Hs2"] = 10;
    r = record(winding::Drw_Wdg_CW_IR, d);
    // Slot 2's top edge turned to 30 degrees.
    expect_args(named(r.cmds, "mi_addsegment")[0], {44.680540, 29.301438, 47.716060, 24.043763});
    ls = labels(r.cmds);
    EXPECT_NEAR(ls[0].x, 50.429559, 1e-6);
    EXPECT_NEAR(ls[0].y, 29.115520, 1e-6);
    EXPECT_EQ(r.warnings.size(), 2u);  // slots 13 and 0

    r = record(winding::Drw_Wdg_CW_OR, d);
    expect_args(named(r.cmds, "mi_addsegment")[0], {38.869161, 25.946237, 41.904681, 20.688562});
    EXPECT_NEAR(labels(r.cmds)[0].x, 36.117223, 1e-6);
    EXPECT_NEAR(labels(r.cmds)[0].y, 20.852288, 1e-6);

    // Three sides in slot 4 of the outer-rotor stator: three layers of equal depth from the
    // top edge (46.6548) to the bottom (36.7744).
    d["WindingTable"] = Json::array({row("4", "4", "Phase A", 1), row("4", "6", "Phase B", 1)});
    r = record(winding::Drw_Wdg_CW_OR, d);
    ls = labels(r.cmds);
    ASSERT_EQ(ls.size(), 4u);
    EXPECT_NEAR(ls[0].r, 44.991392, 1e-6);
    EXPECT_NEAR(ls[1].r, 41.704577, 1e-6);
    EXPECT_NEAR(ls[2].r, 38.417762, 1e-6);
    EXPECT_EQ(named(r.cmds, "mi_addsegment").size(), 3u + 1u);

    d["NumSlots"] = 0;
    r = record(winding::Drw_Wdg_CW_IR, d);
    EXPECT_TRUE(named(r.cmds, "mi_addnode").empty());
    EXPECT_EQ(circuits(r.cmds).size(), 2u);
    EXPECT_EQ(r.cmds.back().text, "mi_saveas(\"temp_wdg.FEM\")");
}

// ---------------------------------------------------------------- failures

TEST(WindingFailures, EachStopsBeforeTheSave) {
    struct Case {
        const char* name;
        Op op;
        std::function<void(Json&)> edit;
        std::string what;     // part of the message
        bool drawn;           // whether a region was drawn before the failure
    };
    const std::vector<Case> cases = {
        {"SlotsDecimalSingle", winding::Drw_Wdg_SL_IR, [](Json& d) { d["NumSlots"] = "24.0"; }, "NumSlots", true},
        {"SlotsDecimalDouble", winding::Drw_Wdg_DL_OR, [](Json& d) { d["NumSlots"] = "24.0"; }, "NumSlots", true},
        {"SlotsDecimalCustom", winding::Drw_Wdg_CW_IR, [](Json& d) { d["NumSlots"] = "24.0"; }, "NumSlots", false},
        {"SlotsZero", winding::Drw_Wdg_SL_IR, [](Json& d) { d["NumSlots"] = 0; }, "division by zero", true},
        {"NoTurns", winding::Drw_Wdg_SL_IR, [](Json& d) { d["WindingTable"][1].erase("Turns"); }, "row 2", true},
        {"Srm", winding::Drw_Wdg_SL_OR, [](Json& d) { d["Mot_Family"] = "SRM"; },
         "SRM winding design not yet implemented.", false},
        {"QuotePhase", winding::Drw_Wdg_DL_IR, [](Json& d) { d["WindingTable"][0]["Phase"] = "A\"B"; }, "mi_setblockprop",
         true},
        {"QuotePhaseCustom", winding::Drw_Wdg_CW_IR, [](Json& d) { d["WindingTable"][0]["Phase"] = "A\"B"; },
         "mi_addcircprop", false},
        {"NoTable", winding::Drw_Wdg_CW_OR, [](Json& d) { d.erase("WindingTable"); }, "WindingTable", false},
        // 0.3 deep: the clearances below the top (0.2) and above the sides' ends leave nothing.
        {"ShallowBody", winding::Drw_Wdg_SL_IR, [](Json& d) { d["Hs2"] = 0.3; }, "leaves no room for a coil", false},
        {"ShallowBodyDouble", winding::Drw_Wdg_DL_OR, [](Json& d) { d["Hs2"] = 0.3; }, "Drw_Wdg_DL_OR: the slot body",
         false},
    };
    for (const auto& c : cases) {
        Json d = slot_data(4);
        d["WindingTable"] = Json::array({row("1", "2", "Phase A", 3), row("3", "4", "Phase B", 3), row("2", "1", "Phase C", 3),
                                         row("4", "3", "Phase A", 3)});
        c.edit(d);
        std::string what;
        const auto cmds = record_failure(c.op, d, &what);
        EXPECT_NE(what.find(c.what), std::string::npos) << c.name << ": " << what;
        EXPECT_TRUE(named(cmds, "mi_saveas").empty()) << c.name;
        EXPECT_EQ(!named(cmds, "mi_addnode").empty(), c.drawn) << c.name;
    }
}

}  // namespace
