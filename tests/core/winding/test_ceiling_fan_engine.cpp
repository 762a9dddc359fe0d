// The ceiling-fan and imported-slot windings on the engine: the 8-slot ceiling-fan
// stator of the worked examples inside an outer cage, replayed, reopened and audited;
// the single layer meshed and solved; an imported stator's winding and its empty table.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/ceiling_fan.h"
#include "core/winding/custom_dxf.h"
#include "fem/io/fem_file.hpp"
#include "support/engine_folder.hpp"
#include "support/region_audit.hpp"
#include "support/solve_setup.hpp"
#include "support/test_stators.hpp"

namespace {

using fem::model::Document;
using Op = std::vector<std::string> (*)(const Json&);

std::vector<std::string> quiet(const std::function<std::vector<std::string>()>& f) {
    testing::internal::CaptureStdout();
    try {
        auto w = f();
        testing::internal::GetCapturedStdout();
        return w;
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
}

Json row(const char* phase, int in, int out, int turns) {
    return Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)}, {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// The worked examples' slots: StatorOD 100, 8 slot pairs, Hs0 = Hs1 = 1, Hs2 10,
// Bs1 6, Bs2 4, R1 = R2 = 1 for both kinds.
Json fan(Json rows) {
    Json d{{"StatorOD", 100}, {"NumSlots", 8}, {"Winding", "Copper"}};
    for (const std::string k : {"_m", "_a"}) {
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

// Every main and every auxiliary slot once: main coils 1→2, 3→4, ..., auxiliary the same.
Json full_table(int turns_main, int turns_aux) {
    Json rows = Json::array();
    for (int k = 1; k <= 8; k += 2) rows.push_back(row("Main", k, k + 1, turns_main));
    for (int k = 1; k <= 8; k += 2) rows.push_back(row("Aux", k, k + 1, turns_aux));
    return rows;
}

constexpr double kRotorOD = 130;

// The ceiling-fan stator with those slots inside an outer cage on RotorID 104.
void build_fan_model() {
    quiet([] {
        builders::Geo_Stator_CF(8, 100, 40, 1, 1, 10, 2, 6, 4, 1, 1, 1, 1, 10, 2, 6, 4, 1, 1, 0, "M-19 Steel");
        builders::Geo_Rotor_OR_IM(16, kRotorOD, 104, 0.5, 0.5, 1, 8, 1.5, 3.5, 2, 0, 0, "Aluminum 1100", "M-19 Steel");
        return std::vector<std::string>{};
    });
    femm::closefemm();
}

struct Winding {
    std::size_t faces = 0;  // faces holding a group-11 label, each exactly one
    std::size_t labels = 0;
};

Winding audit_winding(const Document& d) {
    const auto audit = test_support::audit_regions(d);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty()) << audit.describe();
    Winding w;
    for (const auto& f : audit.faces) {
        bool winding = false;
        for (const auto& l : f.labels) winding = winding || l.group == 11;
        if (!winding) continue;
        ++w.faces;
        EXPECT_EQ(f.labels.size(), 1u) << audit.describe();
    }
    for (const auto& l : d.labels) w.labels += l.group == 11;
    return w;
}

class FanEngine : public ::testing::Test {
protected:
    void SetUp() override {
        build_fan_model();
        rotor_ = fem::io::load_fem("temp_rotor.FEM");
    }
    // Everything the placement added is in the winding group, but for the pieces of the
    // slot sides its edges split, which stay the stator's.
    void expect_added_in_group_11(const Document& d) const {
        std::size_t added = 0, split = 0;
        for (std::size_t i = rotor_.segments.size(); i < d.segments.size(); ++i) {
            added += d.segments[i].group == 11;
            split += d.segments[i].group == 1;
        }
        EXPECT_EQ(added + split, d.segments.size() - rotor_.segments.size());
        EXPECT_GT(added, 0u);
        for (std::size_t i = rotor_.labels.size(); i < d.labels.size(); ++i) EXPECT_EQ(d.labels[i].group, 11);
        EXPECT_EQ(d.arcs.size(), rotor_.arcs.size());
    }
    test_support::EngineFolder folder_{"cfwdg"};
    Document rotor_;
};

TEST_F(FanEngine, SingleLayerFillsEveryRegionAndSavesRowByRow) {
    EXPECT_TRUE(quiet([] { return winding::Drw_Wdg_SL_OR_CFIM(fan(full_table(100, 80))); }).empty());
    Document d = fem::io::load_fem("temp_wdg.FEM");
    expect_added_in_group_11(d);
    Winding w = audit_winding(d);
    EXPECT_EQ(w.faces, 16u);
    EXPECT_EQ(w.labels, 16u);
    EXPECT_EQ(d.labels.size(), rotor_.labels.size() + 16);

    // The page's table of NumSlots / 2 rows completes and names the 8 empty regions.
    Json page = Json::array();
    for (int k = 1; k <= 4; ++k) page.push_back(row(k % 2 ? "Main" : "Aux", 2 * k - 1, 2 * k, 10));
    EXPECT_EQ(quiet([&] { return winding::Drw_Wdg_SL_OR_CFIM(fan(page)); }).size(), 8u);
    d = fem::io::load_fem("temp_wdg.FEM");
    w = audit_winding(d);
    EXPECT_EQ(w.labels, 8u);

    // A bad third row: the file holds the first two rows.
    Json bad = fan(full_table(100, 80));
    bad["WindingTable"][2]["in slot"] = "x";
    EXPECT_ANY_THROW(quiet([&] { return winding::Drw_Wdg_SL_OR_CFIM(bad); }));
    d = fem::io::load_fem("temp_wdg.FEM");
    EXPECT_EQ(audit_winding(d).labels, 4u);
}

TEST_F(FanEngine, DoubleLayerAndCoilTableRegions) {
    Json rows = Json::array();
    for (int k = 1; k <= 8; ++k) rows.push_back(row("Main", k, k % 8 + 1, 50));
    for (int k = 1; k <= 8; ++k) rows.push_back(row("Aux", k, k % 8 + 1, 40));
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_DL_OR_CFIM(fan(rows)); }).empty());
    Document d = fem::io::load_fem("temp_wdg.FEM");
    expect_added_in_group_11(d);
    EXPECT_EQ(audit_winding(d).faces, 32u);
    const std::string first = test_support::file_bytes("temp_wdg.FEM");
    quiet([&] { return winding::Drw_Wdg_DL_OR_CFIM(fan(rows)); });
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), first);  // no doubled winding

    // A bad row saves nothing.
    Json bad = fan(rows);
    bad["WindingTable"][5]["Turns"] = "2.5";
    EXPECT_ANY_THROW(quiet([&] { return winding::Drw_Wdg_DL_OR_CFIM(bad); }));
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), first);

    // Coil table: three sides stacked in main slot 1, two phases in the auxiliary slots;
    // regions only where the table names a slot.
    const Json table = Json::array({row("Main", 1, 3, 20), row("Main", 1, 5, 20), row("Main", 7, 1, 20),
                                    row("Aux", 2, 4, 30), row("Phase A", 6, 8, 5)});
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_CW_OR_CFIM(fan(table)); }).empty());
    d = fem::io::load_fem("temp_wdg.FEM");
    expect_added_in_group_11(d);
    EXPECT_EQ(audit_winding(d).faces, 10u);
    EXPECT_EQ(d.circuits.size(), rotor_.circuits.size() + 3);
}

// The single layer meshed and solved with 1 A in "Main": the source density of every coil
// side is its turns over its area, and the main winding links positive flux.
TEST_F(FanEngine, SingleLayerMeshesAndSolves) {
    EXPECT_TRUE(quiet([] { return winding::Drw_Wdg_SL_OR_CFIM(fan(full_table(100, 80))); }).empty());
    femm::openfemm();
    femm::opendocument("temp_wdg.FEM");
    test_support::prepare_for_solve(builders::polar2cart(51, 11.25), kRotorOD / 2);
    femm::mi_setcurrent("Main", 1);
    femm::mi_setcurrent("Aux", 0);
    femm::mi_saveas("solve_cf.FEM");

    const Document model = fem::io::load_fem("solve_cf.FEM");
    const auto audit = test_support::audit_regions(model);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty()) << audit.describe();
    for (const auto& f : audit.faces) EXPECT_EQ(f.labels.size(), 1u) << audit.describe();
    EXPECT_EQ(audit_winding(model).faces, 16u);

    femm::mi_analyze();
    femm::mi_loadsolution();
    const auto sides = test_support::expect_coil_densities(audit, "Main", 1.0);
    EXPECT_EQ(sides.driven, 8u);
    EXPECT_EQ(sides.undriven, std::vector<std::string>(8, "Aux"));
    const auto m = femm::mo_getcircuitproperties("Main");
    EXPECT_NEAR(m.current.real(), 1, 1e-12);
    EXPECT_GT(m.flux_linkage.real(), 0);
    femm::closefemm();
}

// An imported inner-rotor stator stands in for a drawn one: the coil region measured on
// its slot 1, two layers per slot.
TEST(CustomDxfEngine, RegionsInEverySlotAndTheEmptyTableKeepsTheModel) {
    test_support::EngineFolder folder("cfwdg");
    test_support::build_ir_test_stator();
    femm::closefemm();
    std::filesystem::copy_file("temp_stator.FEM", "temp_rotor.FEM");
    const Document rotor = fem::io::load_fem("temp_rotor.FEM");

    // Body from 51 + 0.5 + 1 outward, 12 deep, at least 3.5 wide.
    Json d{{"NumSlots", 36},        {"CoilRStart", 52.5}, {"CoilRDepth", 12},
           {"CoilHalfWidth", 1.5},  {"Winding", "Copper"}, {"WindingTable", Json::array()}};
    const std::string rotor_bytes = test_support::file_bytes("temp_rotor.FEM");
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_custom(d); }).empty());
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), rotor_bytes);

    const char* phases[] = {"Phase A", "Phase B", "Phase C"};
    for (int k = 0; k < 36; ++k) d["WindingTable"].push_back(row(phases[k % 3], k + 1, (k + 9) % 36 + 1, 12));
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_custom(d); }).empty());
    const Document m = fem::io::load_fem("temp_wdg.FEM");
    EXPECT_EQ(audit_winding(m).faces, 72u);
    EXPECT_EQ(m.circuits.size(), rotor.circuits.size() + 3);
    const std::string saved = test_support::file_bytes("temp_wdg.FEM");

    // Unmeasured: refused, the earlier file kept.
    d.erase("CoilRStart");
    EXPECT_THROW(quiet([&] { return winding::Drw_Wdg_custom(d); }), std::invalid_argument);
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), saved);
}

}  // namespace
