// The rotor position of "Set rotor to Iq" on a real machine: a 36-slot, 4-pole surface-magnet
// motor from the builders with a single-layer winding listed phase by phase. Turned to the
// returned angle, the magnets' flux lies on the d-axis and a positive q current drives; the
// same motor exported as a drawing and turned in it is the same machine.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/builders/rotor/rotor.hpp"
#include "core/dxf/build_payload.hpp"
#include "core/dxf/orientation.hpp"
#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/groups.h"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/flux_sampling.hpp"
#include "core/winding/winding.h"
#include "fem/io/fem_file.hpp"
#include "support/drawn_winding.hpp"
#include "support/engine_folder.hpp"

namespace {

const char* kPhases[3] = {"Phase A", "Phase B", "Phase C"};

// Each coil spans nine slots; A starts in slots 1 to 3 and 19 to 21, B six slots (120
// electrical degrees) on, C twelve.
Json spm_36_4_data() {
    Json table = Json::array();
    for (int p = 0; p < 3; ++p)
        for (int group : {0, 18})
            for (int k = 0; k < 3; ++k) {
                const int in = 6 * p + group + k;  // from 0
                table.push_back(Json{{"Phase", kPhases[p]},
                                     {"in slot", std::to_string(in % 36 + 1)},
                                     {"Out slot", std::to_string((in + 9) % 36 + 1)},
                                     {"Turns", "10"}});
            }
    return Json{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"NumSlots", "36"}, {"NumPoles", "4"},
                {"StatorOD", 150},      {"StatorID", 102},             {"RotorOD", 99},       {"Corelength", "50"},
                {"Hs0", 0.5},           {"Hs1", 1},                    {"Hs2", 12},           {"Bs0", 2.5},          {"Bs1", 4},
                {"Bs2", 5},             {"R1", 0.5},                   {"R2", 0.5},           {"Winding", "Copper"},
                {"WindingTable", table}};
}

struct Result {
    double torque, psi_d, psi_q;
};

Result solve_with(double id, double iq) {
    const auto abc = modelprep::dq::InvClarkePark(id, iq, 0);
    for (int k = 0; k < 3; ++k) femm::mi_setcurrent(kPhases[k], abc[static_cast<std::size_t>(k)]);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    double psi[3];
    for (int k = 0; k < 3; ++k) psi[k] = femm::mo_getcircuitproperties(kPhases[k]).flux_linkage.real();
    const auto [d, q] = modelprep::dq::ClarkePark(psi[0], psi[1], psi[2], 0);
    Result r{femm::mo_gapintegral("SlidingBand", 0), d, q};
    femm::mo_close();
    return r;
}

void build_spm_36_4(const Json& data) {
    builders::Geo_Stator_IR(36, 150, 102, 0.5, 1, 12, 2.5, 4, 5, 0.5, 0.5, "M-19 Steel");
    builders::Geo_Rotor_IR_SPM(4, 99, 30, 3, 1, 0.8, "M-19 Steel", "N42");
    testing::internal::CaptureStdout();
    const auto warnings = winding::Drw_Wdg_SL_IR(data);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(warnings.empty());
}

TEST(RotorToIqEngine, TheReturnedAngleIsTheDAxis) {
    test_support::EngineFolder folder("iq");
    const Json data = spm_36_4_data();
    build_spm_36_4(data);

    const double angle = modelprep::SetRotortoIq(data);
    EXPECT_EQ(angle, 55.0);  // the first coil pair's run would give 145
    femm::opendocument("temp_wdg.FEM");
    modelprep::SetInitialAngle(angle);  // pole 0, magnetised outwards along +x, onto it
    modelprep::AddBoundaryCondition(data);
    femm::mi_saveas("temp_Bemf.FEM");

    const Result open = solve_with(0, 0);
    EXPECT_GT(open.psi_d, 0.05);
    EXPECT_LT(std::abs(open.psi_q), 0.01 * open.psi_d);

    femm::opendocument("temp_Bemf.FEM");
    const Result loaded = solve_with(0, 10);
    // 3/2 pole pairs psi_m i_q for a machine without saliency.
    EXPECT_GT(loaded.torque, 0);
    EXPECT_NEAR(loaded.torque, 1.5 * 2 * open.psi_d * 10, 0.1 * loaded.torque);
}

// The builders' motor as a drawing turned by `turn` degrees whole, its regions marked as the
// CAD import wizard's user marks them (from the built model's labels, turned alike), and
// wound on the drawing with the same table: the project data of that import.
Json turned_import(const fem::model::Document& built, const std::string& dxf_path, double turn) {
    const std::vector<dxf::Geometry> polys = dxf::rotate_polys(dxf::load_dxf_polygons(dxf_path), turn);
    const double c = std::cos(turn * std::numbers::pi / 180), s = std::sin(turn * std::numbers::pi / 180);
    std::vector<dxf::Region> regions;
    for (const dxf::Geometry& poly : polys) {
        dxf::Region r(poly);
        for (const auto& l : built.labels) {
            if (!poly.contains(dxf::Point{l.x * c - l.y * s, l.x * s + l.y * c})) continue;
            if (l.group == modelprep::GROUP_MAGNET) {
                r.tag = dxf::TAG_MAGNET;
                r.material = "N42";
                r.magnetization_angle = l.magdir + turn;
                r.component = "magnet";
            } else if (!l.circuit.empty()) {
                r.tag = dxf::TAG_COIL;
            } else if (l.material == "M-19 Steel") {
                r.tag = std::hypot(l.x, l.y) > 51 ? dxf::TAG_STATOR : dxf::TAG_ROTOR;
                r.material = "M-19 Steel";
                r.component = r.tag == dxf::TAG_ROTOR ? "rotor" : "stator";
            } else if (std::hypot(l.x, l.y) < 1e-9) {
                r.tag = dxf::TAG_SHAFT;
                r.component = "rotor";
            }
        }
        regions.push_back(std::move(r));
    }
    const dxf::CadPayload payload = dxf::build_payload(regions, "PMSM", "Custom DXF", 2);
    Json d = spm_36_4_data();
    const Json page2 = payload.to_page2_vars();
    for (const auto& [k, v] : page2.items()) d[k] = v;
    d["_CadPayloadSerialized"] = payload.to_serializable();
    d["wire_size"] = "1.0";
    d["num_wires"] = "1";
    test_support::wind_drawing(payload, d);
    return d;
}

struct Machine {
    double psi_m, psi_q0, torque, L_d, L_q, B_tooth;
};

// The motor of temp_wdg.FEM set to Iq: magnet flux, torque at 10 A on q, the apparent
// inductances of 5 A on either axis, and the mean flux density the loss estimate samples
// along the tooth after slot 1 at the last of them.
Machine set_to_iq_and_solve(const Json& d) {
    femm::opendocument("temp_wdg.FEM");
    modelprep::SetInitialAngle(modelprep::SetRotortoIq(d));
    modelprep::AddBoundaryCondition(d);
    femm::mi_saveas("temp_Bemf.FEM");
    Machine m{};
    const Result open = solve_with(0, 0);
    m.psi_m = open.psi_d;
    m.psi_q0 = open.psi_q;
    femm::opendocument("temp_Bemf.FEM");
    m.torque = solve_with(0, 10).torque;
    femm::opendocument("temp_Bemf.FEM");
    m.L_d = (solve_with(-5, 0).psi_d - open.psi_d) / -5;
    femm::opendocument("temp_Bemf.FEM");
    m.L_q = (solve_with(0, 5).psi_q - open.psi_q) / 5;
    m.B_tooth = pmsm::get_stator_rotor_fluxdensity(d, "temp_Bemf.FEM").Bs_tooth;
    return m;
}

// Half a slot pitch puts slot 1 on +5 degrees; 37.3 degrees puts the slot nearest +x at
// -2.7 degrees, so slot 1 is a slot earlier than on the builders' drawing and the rotor
// must come round by the same slot. The turned meshes differ: their figures agree with the
// unturned one's to the mesh's own scatter, about a thousandth; the tooth's |B|, point
// samples along one line near the q-axis where the field bends round the tooth tips, to a
// few hundredths (a line down the slot beside it reads a fraction of it). The torque is the
// surface-magnet motor's 3/2 p psi_m i_q (3.45 N m) to half a percent.
TEST(RotorToIqEngine, AMotorDrawnTurnedIsSetToIqAsTheMotorItCameFrom) {
    test_support::EngineFolder folder("iq_drawn");
    build_spm_36_4(spm_36_4_data());
    const fem::model::Document built = fem::io::load_fem("temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    femm::mi_savedxf(folder.file("motor.dxf").string());
    femm::closefemm();

    std::vector<Machine> seen;
    for (const double turn : {0.0, 5.0, 37.3}) {
        SCOPED_TRACE("drawing turned by " + std::to_string(turn) + " deg");
        femm::openfemm(1);
        const Json d = turned_import(built, folder.file("motor.dxf").string(), turn);
        seen.push_back(set_to_iq_and_solve(d));
        const Machine& m = seen.back();
        EXPECT_GT(m.psi_m, 0.05);
        // The magnets' flux on d: a rotor a slot off (20 electrical degrees) has a third of
        // it on q.
        EXPECT_LT(std::abs(m.psi_q0), 0.02 * m.psi_m);
        EXPECT_NEAR(m.torque, 1.5 * 2 * m.psi_m * 10, 0.005 * m.torque);
        if (seen.size() == 1) continue;
        const Machine& o = seen.front();
        EXPECT_NEAR(m.psi_m / o.psi_m, 1.0, 0.002) << m.psi_m << " Wb against " << o.psi_m;
        EXPECT_NEAR(m.torque / o.torque, 1.0, 0.003) << m.torque << " N m against " << o.torque;
        EXPECT_NEAR(m.L_d / o.L_d, 1.0, 0.005) << m.L_d << " H against " << o.L_d;
        EXPECT_NEAR(m.L_q / o.L_q, 1.0, 0.005) << m.L_q << " H against " << o.L_q;
        EXPECT_NEAR(m.B_tooth / o.B_tooth, 1.0, 0.05) << m.B_tooth << " T against " << o.B_tooth;
    }
}

}  // namespace
