// The apparent d-q inductance of rotors with magnets against the incremental one at the
// same operating point. With linear steel the two are one inductance. With the steel
// saturated (an interior-magnet rotor's bridges by its magnets, a PM-assisted rotor's
// flux paths by its q-axis current) they part by what saturation makes of the secant and
// the slope, and the apparent one stays positive: the magnets' flux is taken out at each
// step's own operating point, not from a solve without current.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_test_support.hpp"
#include "reluctance_motors.hpp"
#include "support/engine_folder.hpp"
#include "support/pm_motors.hpp"

namespace {

constexpr double kDeg = std::numbers::pi / 180;

struct Case {
    const char* name;
    bool pm_assisted;   // else the builders' flat interior-magnet rotor
    bool linear_steel;  // M-19 replaced by a steel of constant permeability 800
    double gamma_deg;   // current angle from the d-axis, 10 A
    // Apparent over incremental, the least and the most each axis may give.
    double ld_lo, ld_hi, lq_lo, lq_hi;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// With linear steel they agree to 2e-4. Saturated, the interior rotor's apparent Ld is 0.77
// times the incremental one at these two positions (0.96 over four), its Lq 1.23 times; the
// PM-assisted rotor's Ld 1.58 times and its Lq 2.47 times, as the same rotor without
// magnets gives them (Ld 1.2 to 1.8 times, Lq 1.0 to 2.1 times from 3 to 20 A): saturation's
// secant against its slope. The magnets' flux taken from a solve without current gave the
// interior rotor an Ld of -0.45 mH and the linear one 6 % off.
const Case kCases[] = {
    {"InteriorSaturated", false, false, 100, 0.7, 1.1, 1.0, 1.4},
    {"InteriorLinearSteel", false, true, 100, 0.995, 1.005, 0.995, 1.005},
    {"PmAssistedSaturated", true, false, 125, 1.2, 2.0, 1.5, 3.5},
    {"PmAssistedLinearSteel", true, true, 125, 0.995, 1.005, 0.995, 1.005},
};

class ApparentInductance : public ::testing::TestWithParam<Case> {
protected:
    test_support::EngineFolder folder_{"apparent_ind"};
};

TEST_P(ApparentInductance, AgreesWithTheIncrementalWhereTheSteelIsLinear) {
    const Case& c = GetParam();
    const test_support::PmMotor ipm;
    // The PM-assisted rotor drawn with pole 0's barrier axis on +x, its magnet outwards.
    const pmsmtest::SynRmMotor pma{.magnets = true, .barrier_axis_deg = 0};
    Json data = c.pm_assisted ? pmsmtest::synrm_data(pma) : test_support::pm_motor_data(ipm);
    femm::openfemm(1);
    if (c.pm_assisted) pmsmtest::build_synrm(pma);
    else test_support::build_pm_assembly(ipm);
    if (c.linear_steel) {
        femm::mi_modifymaterial("M-19 Steel", 1, 800.0);
        femm::mi_modifymaterial("M-19 Steel", 2, 800.0);
    }
    // The study model: band angle 0 on the d-axis.
    modelprep::AddBoundaryCondition(data);
    modelprep::SetInitialAngle(modelprep::SetRotortoIq(data));
    femm::mi_saveas("motor.FEM");
    femm::closefemm();

    data["Current (A)"] = "10";
    data["Speed_RPM"] = "3000";
    data["Drive_Method"] = "MTPA";
    // The operating point given, not searched: both runs at the same currents.
    data["_MTPA_fixed"] = true;
    data["_Id_best"] = 10 * std::cos(c.gamma_deg * kDeg);
    data["_Iq_best"] = 10 * std::sin(c.gamma_deg * kDeg);
    data["Num Steps_TorqueSim"] = "3";
    data["phase_resistance"] = "0.2";
    data["Inductance_Enabled"] = true;
    Json ind[2];
    for (int k = 0; k < 2; ++k) {
        data["Inductance_Type"] = k == 0 ? "Apparent" : "Incremental";
        Json r;
        femm::openfemm(1);
        femm::opendocument("motor.FEM");
        pmsmtest::captured([&] { r = pmsm::CurrentStepping(data, "motor.FEM"); });
        if (femm::default_client().is_open()) femm::closefemm();
        ind[k] = r["inductance"];
        ASSERT_FALSE(ind[k].contains("error")) << ind[k];
    }
    const Json& app = ind[0];
    ASSERT_TRUE(app.contains("psi_m_d_Wb")) << "the magnets' flux at each step's operating point: " << app;
    const double ld = app["Ld_avg_H"].get<double>(), lq = app["Lq_avg_H"].get<double>();
    const double ld_inc = ind[1]["Ld_avg_H"].get<double>(), lq_inc = ind[1]["Lq_avg_H"].get<double>();
    EXPECT_GT(ld, 0.0) << app;
    EXPECT_GE(ld / ld_inc, c.ld_lo) << ld << " against " << ld_inc << " H";
    EXPECT_LE(ld / ld_inc, c.ld_hi) << ld << " against " << ld_inc << " H";
    EXPECT_GE(lq / lq_inc, c.lq_lo) << lq << " against " << lq_inc << " H";
    EXPECT_LE(lq / lq_inc, c.lq_hi) << lq << " against " << lq_inc << " H";
    // The magnets' d-axis flux is most of the magnets' flux: the model's band angle 0 is
    // their axis.
    for (std::size_t k = 0; k < app["psi_m_d_Wb"].size(); ++k)
        EXPECT_GT(app["psi_m_d_Wb"][k].get<double>(), 3 * std::fabs(app["psi_m_q_Wb"][k].get<double>())) << k;
}

INSTANTIATE_TEST_SUITE_P(Rotors, ApparentInductance, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
