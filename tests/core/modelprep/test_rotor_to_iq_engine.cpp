// The rotor position of "Set rotor to Iq" on a real machine: a 36-slot, 4-pole surface-magnet
// motor from the builders with a single-layer winding listed phase by phase. Turned to the
// returned angle, the magnets' flux lies on the d-axis and a positive q current drives.
#include <gtest/gtest.h>

#include <cmath>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/winding/winding.h"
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

TEST(RotorToIqEngine, TheReturnedAngleIsTheDAxis) {
    test_support::EngineFolder folder("iq");
    const Json data = spm_36_4_data();
    builders::Geo_Stator_IR(36, 150, 102, 0.5, 1, 12, 2.5, 4, 5, 0.5, 0.5, "M-19 Steel");
    builders::Geo_Rotor_IR_SPM(4, 99, 30, 3, 1, 0.8, "M-19 Steel", "N42");
    testing::internal::CaptureStdout();
    const auto warnings = winding::Drw_Wdg_SL_IR(data);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(warnings.empty());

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

}  // namespace
