// The placements run against the engine on the test stators: every coil box closed and
// labelled once, groups as drawn, reproducible output, and failures that leave the
// earlier temp_wdg.FEM alone.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/srm/srm.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/winding.h"
#include "fem/io/fem_file.hpp"
#include "support/engine_folder.hpp"
#include "support/region_audit.hpp"
#include "support/solve_setup.hpp"
#include "support/test_stators.hpp"

namespace {

using fem::model::Document;

// The test stator stands in for the rotor model: the placements only add to it.
void make_rotor_model(bool inner) {
    if (inner)
        test_support::build_ir_test_stator();
    else
        test_support::build_or_test_stator();
    femm::closefemm();
    std::filesystem::copy_file("temp_stator.FEM", "temp_rotor.FEM", std::filesystem::copy_options::overwrite_existing);
}

Json row(int in, int out, const std::string& phase, int turns) {
    return Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string(out)}, {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

Json ir_data() {
    return Json{{"NumSlots", "36"}, {"StatorID", 102}, {"Hs0", 0.5}, {"Hs1", 1},  {"Hs2", 12},
                {"Bs0", 2.5},       {"Bs1", 3.5},      {"Bs2", 5},   {"R1", 1},   {"R2", 0.5},
                {"Winding", "Copper"}, {"WindingTable", Json::array()}};
}

const char* kPhases[] = {"Phase A", "Phase B", "Phase C"};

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

// Faces holding a group-11 label, each with exactly one label; no stray or dangling pieces.
std::size_t winding_faces(const Document& d) {
    const auto audit = test_support::audit_regions(d);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty()) << audit.describe();
    std::size_t n = 0;
    for (const auto& f : audit.faces) {
        bool winding = false;
        for (const auto& l : f.labels) winding = winding || l.group == 11;
        if (!winding) continue;
        ++n;
        EXPECT_EQ(f.labels.size(), 1u) << audit.describe();
    }
    return n;
}

TEST(WindingEngine, SingleAndDoubleLayerFillEverySlot) {
    test_support::EngineFolder folder("wdg");
    make_rotor_model(true);
    const Document before = fem::io::load_fem("temp_rotor.FEM");

    Json sl = ir_data();
    for (int i = 0; i < 18; ++i) sl["WindingTable"].push_back(row(2 * i + 1, 2 * i + 2, kPhases[i % 3], 20));
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_SL_IR(sl); }).empty());
    Document d = fem::io::load_fem("temp_wdg.FEM");
    // One edge across each slot below its top: the coil's sides and bottom are the slot's,
    // the edge's ends split the sides (whose pieces stay the stator's).
    std::size_t g11 = 0, g1 = 0, g1_before = 0;
    for (const auto& s : d.segments) g11 += s.group == 11, g1 += s.group == 1;
    for (const auto& s : before.segments) g1_before += s.group == 1;
    EXPECT_EQ(g11, 36u);
    EXPECT_EQ(g1, g1_before + 2 * 36);
    EXPECT_EQ(winding_faces(d), 36u);
    EXPECT_EQ(d.nodes.size(), before.nodes.size() + 36 * 2);
    for (std::size_t k = before.nodes.size(); k < d.nodes.size(); ++k) EXPECT_EQ(d.nodes[k].group, 0);

    Json dl = ir_data();
    for (int i = 0; i < 36; ++i) dl["WindingTable"].push_back(row(i + 1, (i + 3) % 36 + 1, kPhases[i % 3], 10));
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_DL_IR(dl); }).empty());
    d = fem::io::load_fem("temp_wdg.FEM");
    EXPECT_EQ(winding_faces(d), 72u);
    std::size_t circuits = d.circuits.size();
    EXPECT_EQ(circuits, before.circuits.size() + 3);
    const std::string first = test_support::file_bytes("temp_wdg.FEM");
    quiet([&] { return winding::Drw_Wdg_DL_IR(dl); });
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), first);

    // Failures keep the saved model byte for byte and never touch the rotor model.
    const std::string rotor = test_support::file_bytes("temp_rotor.FEM");
    const std::vector<std::function<void(Json&)>> breaks = {
        [](Json& x) { x["NumSlots"] = "36.0"; },
        [](Json& x) { x["WindingTable"][3].erase("Turns"); },
        [](Json& x) { x["WindingTable"][0]["Phase"] = "A\"B"; },
        [](Json& x) { x["Winding"] = ""; },
    };
    for (const auto& b : breaks) {
        Json bad = dl;
        b(bad);
        EXPECT_ANY_THROW(quiet([&] { return winding::Drw_Wdg_DL_IR(bad); }));
        EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), first);
        EXPECT_EQ(test_support::file_bytes("temp_rotor.FEM"), rotor);
    }
}

TEST(WindingEngine, CustomLayerBoxesOnlyInNamedSlots) {
    test_support::EngineFolder folder("wdg");
    make_rotor_model(false);
    Json d{{"NumSlots", 12}, {"StatorOD", test_support::kOrStatorOD}, {"Hs0", 1}, {"Hs1", 2}, {"Hs2", 15},
           {"Bs0", 3},       {"Bs1", 8},  {"Bs2", 6},  {"R1", 0},  {"R2", 0}, {"Winding", "Copper"}};
    d["WindingTable"] = Json::array({row(2, 5, "Phase A", 10), row(2, 8, "Phase B", 10), row(4, 4, "Phase C", 3)});
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_CW_OR(d); }).empty());
    const Document m = fem::io::load_fem("temp_wdg.FEM");
    EXPECT_EQ(winding_faces(m), 6u);
}

TEST(WindingEngine, ToothCoilsOnASwitchedReluctanceStator) {
    test_support::EngineFolder folder("wdg");
    builders::Geo_Stator_IR_SRM(6, 100, 40, 0.5, 8, "M-19 Steel");
    femm::closefemm();
    std::filesystem::copy_file("temp_stator.FEM", "temp_rotor.FEM");
    Json d{{"Mot_Family", "SRM"}, {"NumTeeth", "6"}, {"StatorOD", 100}, {"StatorID", 40},
           {"Embrace", 0.5},      {"YokeThickness", 8}, {"Winding", "Copper"}};
    d["WindingTable"] = Json::array();
    for (int i = 0; i < 6; ++i) d["WindingTable"].push_back(row(i + 1, i + 2, kPhases[i % 3], 15));
    for (auto op : {winding::Drw_Wdg_DL_IR, winding::Drw_Wdg_CW_IR}) {
        EXPECT_TRUE(quiet([&] { return op(d); }).empty());
        const Document m = fem::io::load_fem("temp_wdg.FEM");
        std::size_t segs = 0, arcs = 0;
        for (const auto& s : m.segments) segs += s.group == 11;
        for (const auto& a : m.arcs)
            if (a.group == 11) {
                ++arcs;
                EXPECT_GT(a.angle_deg, 0);
                EXPECT_LT(a.angle_deg, 180);
                EXPECT_EQ(a.maxseg_deg, 1);
            }
        EXPECT_EQ(segs, 24u);
        EXPECT_EQ(arcs, 24u);
        EXPECT_EQ(winding_faces(m), 12u);
    }
}

// Tooth coils on the two stators whose laid-out sectors met the steel: the inner one's
// reached past the slot bottom into the yoke, the outer one's cut into the tooth side.
// Each sector now lies inside its slot: every region holds one label, the engine meshes
// no unlabelled piece, and each coil keeps the whole area of its sector.
TEST(WindingEngine, ToothCoilsStayInsideTheSlots) {
    const double rad = M_PI / 180;
    const struct {
        bool inner;
        double od, id, embrace, yoke;
        double sector_area;  // mm2, 0.5 (th_hi - th_lo) (r_hi^2 - r_lo^2) by hand
    } cases[] = {
        {true, 100, 40, 0.5, 12, 0.5 * 9 * rad * (25.7 * 25.7 - 21.8 * 21.8)},
        {false, 80, 20, 0.45, 7.5, 0.5 * (27 - 20.54118026) * rad * (37.75 * 37.75 - 28.75 * 28.75)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inner ? "inner" : "outer");
        test_support::EngineFolder folder("wdg");
        if (c.inner)
            builders::Geo_Stator_IR_SRM(6, c.od, c.id, c.embrace, c.yoke, "M-19 Steel");
        else
            builders::Geo_Stator_OR_SRM(6, c.od, c.id, c.embrace, c.yoke, "M-19 Steel");
        femm::closefemm();
        std::filesystem::copy_file("temp_stator.FEM", "temp_rotor.FEM");
        Json d{{"Mot_Family", "SRM"}, {"NumTeeth", "6"},     {"StatorOD", c.od},   {"StatorID", c.id},
               {"Embrace", c.embrace}, {"YokeThickness", c.yoke}, {"Winding", "Copper"}};
        d["WindingTable"] = Json::array();
        for (int i = 0; i < 6; ++i) d["WindingTable"].push_back(row(i + 1, i + 2, kPhases[i % 3], 15));
        EXPECT_TRUE(quiet([&] { return c.inner ? winding::Drw_Wdg_DL_IR(d) : winding::Drw_Wdg_DL_OR(d); }).empty());

        femm::openfemm();
        femm::opendocument("temp_wdg.FEM");
        if (c.inner) {
            test_support::prepare_for_solve({0, 0}, 0.5 * c.od);
        } else {
            builders::add_circle(0.6 * c.od, 0, builders::FirstHalf::Upper);
            test_support::prepare_for_solve({0.55 * c.od, 0}, 0.6 * c.od, 0);
        }
        femm::mi_saveas("solve_wdg.FEM");
        const Document model = fem::io::load_fem("solve_wdg.FEM");
        const auto audit = test_support::audit_regions(model);
        EXPECT_EQ(audit.unlabelled(), 0u) << audit.describe();
        EXPECT_EQ(winding_faces(model), 12u);
        for (const auto& f : audit.faces)
            if (f.labels.size() == 1 && f.labels[0].group == 11) {
                EXPECT_NEAR(f.area, c.sector_area, 0.01 * c.sector_area) << audit.describe();
            }

        testing::internal::CaptureStderr();
        femm::mi_analyze();
        const std::string warnings = testing::internal::GetCapturedStderr();
        EXPECT_EQ(warnings.find("no label"), std::string::npos) << warnings;
        femm::mi_loadsolution();
        femm::closefemm();
    }
}

// The assembled model solved: a 24-slot stator, a cage rotor inside it and a complete
// four-pole double-layer winding (every slot twice, full pitch). The test adds the gap
// air, an A = 0 circle outside and the problem definition.
TEST(WindingEngine, DoubleLayerOnACageRotorMeshesAndSolves) {
    test_support::EngineFolder folder("wdg");
    builders::Geo_Stator_IR(24, 160, 100, 1, 2, 10, 3, 6, 8, 0.5, 1, "M-19 Steel");
    quiet([] {
        builders::Geo_Rotor_IR_IM(28, 98, 40, 0.5, 0.5, 1, 8, 1.5, 3.5, 2, 0, 0, "Aluminum 1100", "M-19 Steel");
        return std::vector<std::string>{};
    });
    Json data{{"NumSlots", "24"}, {"StatorID", 100}, {"Hs0", 1}, {"Hs1", 2},  {"Hs2", 10},
              {"Bs0", 3},         {"Bs1", 6},        {"Bs2", 8}, {"R1", 0.5}, {"R2", 1},
              {"Winding", "Copper"}, {"WindingTable", Json::array()}};
    // Slots by pole pitch: A+ A+ C- C- B+ B+ A- A- ...; the coil from slot s runs six slots
    // on, entered the other way round where slot s holds a "-" side, so each slot gets two
    // sides of one phase and sign.
    for (int s = 1; s <= 24; ++s) {
        const int group = (s - 1) / 2;
        const int other = (s + 5) % 24 + 1;
        const bool reversed = group % 2 == 1;
        data["WindingTable"].push_back(row(reversed ? other : s, reversed ? s : other, kPhases[group % 3], 10));
    }
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_DL_IR(data); }).empty());
    const std::string saved = test_support::file_bytes("temp_wdg.FEM");
    EXPECT_TRUE(quiet([&] { return winding::Drw_Wdg_DL_IR(data); }).empty());
    EXPECT_EQ(test_support::file_bytes("temp_wdg.FEM"), saved);

    femm::openfemm();
    femm::opendocument("temp_wdg.FEM");
    test_support::prepare_for_solve({49.5, 0.01}, 80);
    femm::mi_setcurrent("Phase A", 10);
    femm::mi_setcurrent("Phase B", 0);
    femm::mi_setcurrent("Phase C", 0);
    femm::mi_saveas("solve_wdg.FEM");

    // Every region holds exactly one label.
    const Document model = fem::io::load_fem("solve_wdg.FEM");
    const auto audit = test_support::audit_regions(model);
    EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
    EXPECT_TRUE(audit.stray.empty()) << audit.describe();
    for (const auto& f : audit.faces) EXPECT_EQ(f.labels.size(), 1u) << audit.describe();
    EXPECT_EQ(winding_faces(model), 48u);

    femm::mi_analyze();
    femm::mi_loadsolution();
    const auto sides = test_support::expect_coil_densities(audit, "Phase A", 10.0);
    EXPECT_EQ(sides.driven, 16u);
    EXPECT_EQ(sides.undriven.size(), 32u);
    const auto a = femm::mo_getcircuitproperties("Phase A");
    EXPECT_NEAR(a.current.real(), 10, 1e-12);
    EXPECT_GT(a.flux_linkage.real(), 0);
    femm::closefemm();
}

}  // namespace
