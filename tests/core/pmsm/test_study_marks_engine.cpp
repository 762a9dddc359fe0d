// The studies' marks end to end on the 12-slot 8-pole tooth-coil motor the builders draw,
// against the engine's own solves: the mean torque at the form's default 10 steps (nine
// places take the 18th harmonic for the mean), at 7 (six places take the 6th, the slotting's
// and the winding's first) and at 12 (resolved); the stator's iron loss at the default count
// read through the motor's symmetry against a count whose own steps hold the field's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

constexpr double kIq = 10;  // A peak on the q-axis, the 0° advanced drive's

Json study_data(const test_support::PmMotor& m) {
    Json data = test_support::pm_motor_data(m);
    data["InnerOuter"] = "Inner Rotor";
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    data["Speed_RPM"] = 1500;
    data["Drive_Method"] = "0deg advanced angle";
    data["Current (A)"] = kIq;
    return data;
}

// The mean band torque over one period of the torque: with balanced currents on the
// q-axis the slots and currents repeat every 15° on 12 slots and 8 poles; 12 places of it
// hold its harmonics to the 66th of the electrical period.
double reference_torque(const test_support::PmMotor& m) {
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    double sum = 0;
    constexpr int kPlaces = 12;
    for (int j = 0; j < kPlaces; ++j) {
        const double angle = 15.0 * j / kPlaces;
        femm::mi_modifyboundprop("SlidingBand", 10, angle);
        const std::vector<double> abc = modelprep::dq::InvClarkePark(0.0, kIq, angle * m.poles / 2.0, 3);
        for (int p = 0; p < 3; ++p) femm::mi_setcurrent(phases[p], abc[static_cast<std::size_t>(p)]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        sum += femm::mo_gapintegral("SlidingBand", 0);
    }
    femm::closefemm();
    return sum / kPlaces;
}

Json ripple_study(Json data, int steps, std::string* out) {
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    data["Num Steps_TorqueSim"] = steps;
    Json r;
    *out = pmsmtest::captured([&] { r = pmsm::CurrentStepping(data, "motor.FEM"); });
    return r;
}

TEST(StudyMarksEngine, TheMeanTorqueAtTheDefaultAFoldedAndAResolvedCount) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("study_marks");
    const test_support::PmMotor m = pmsmtest::tooth_coil_motor();
    test_support::build_pm_motor(m, "motor.FEM");
    const Json data = study_data(m);
    const double want = reference_torque(m);
    ASSERT_GT(want, 0.0);

    std::string out;
    const Json resolved = ripple_study(data, 12, &out);
    const Json& rs = resolved["torque_statistics"];
    EXPECT_NEAR(rs["average_Nm"].get<double>(), want, 0.01 * want);
    EXPECT_FALSE(rs.contains("not_resolved")) << rs;
    EXPECT_FALSE(resolved.contains("warnings")) << resolved["warnings"];

    for (const int steps : {7, 10}) {
        SCOPED_TRACE(steps);
        const Json folded = ripple_study(data, steps, &out);
        const Json& fs = folded["torque_statistics"];
        const std::string note = pmsm::not_resolved_of(fs, "average_Nm");
        EXPECT_EQ(note, "not resolved at " + std::to_string(steps) + " steps; " + std::to_string(steps + 1) +
                            " steps resolve it");
        // The mean of the d-q flux linkages, whose ripple is a small part of the band's,
        // stands beside it.
        EXPECT_NEAR(fs["average_dq_Nm"].get<double>(), want, 0.01 * want);
        ASSERT_TRUE(folded["warnings"].is_array());
        EXPECT_EQ(folded["warnings"][0].get<std::string>().rfind("Mean torque " + note + ": ", 0), 0u);
        EXPECT_NE(out.find("[TorqueRipple] Warning: Mean torque " + note), std::string::npos) << out;
        if (steps == 7) {
            // Six places read the 6th harmonic at one phase of it: the figure is off.
            EXPECT_GT(std::fabs(fs["average_Nm"].get<double>() - want), 0.01 * want);
        }
    }
}

// The stator's iron loss without current from the engine's own solves at `places` rotor
// positions over the electrical period, each read at the stator's centroids.
double stator_reference(const Json& data, const test_support::PmMotor& m, int places) {
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    pmsm::ElementList stator;
    pmsm::PeriodHistory B;
    B.plan = pmsm::period_plan(places, m.poles / 2, m.poles / 2);
    for (int k = 0; k < places; ++k) {
        femm::mi_modifyboundprop("SlidingBand", 10, 720.0 / m.poles * k / places);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (stator.empty()) stator = pmsm::iron_elements(pmsm::collect_group_elements(1));
        pmsm::FluxSample b = pmsm::sample_B_components(stator);
        B.add_step(k, std::move(b.Bx), std::move(b.By));
    }
    femm::closefemm();
    Json record;
    pmsmtest::captured([&] {
        record = pmsm::calculate_core_loss_mesh(stator, B, pmsm::_get_steel_coreloss_coeffs(data, "StatorSteel", "Stator"),
                                                1500, m.poles, 0.05, "reference");
    });
    return record["total_core_loss_W"].get<double>();
}

// Without current the stator's field repeats every 15° turned by two slot pitches and of
// the other sign: ten steps read through that give it 30 places of the electrical period
// (their own ten hold harmonics to the 4th), and its iron loss meets
// that of the engine's solves at 30 rotor positions.
TEST(StudyMarksEngine, TheStatorsIronLossThroughTheMotorsSymmetry) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("study_marks_iron");
    const test_support::PmMotor m = pmsmtest::tooth_coil_motor();
    test_support::build_pm_motor(m, "motor.FEM");
    Json data = study_data(m);
    data["CoreLoss_Enabled"] = true;
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    Json r;
    pmsmtest::captured([&] {
        r = pmsm::getbemf("motor.FEM", m.poles, 10, false, "Inner Rotor", data["WindingTable"], 1500, 1, data);
    });
    const Json& core = r["core_loss_NL"];
    EXPECT_TRUE(pmsm::not_resolved_of(core, "stator_core_loss_W").empty()) << core["not_resolved"];
    const double want = stator_reference(data, m, 30);
    // Within the 3 % an iron loss is held to: the series keeps the orders to the 7th (the
    // reference's 9th to 15th carry 1.7 %); the steps' own ten places read 3.4 % low.
    EXPECT_NEAR(core["stator_core_loss_W"].get<double>(), want, 0.03 * want);
}

}  // namespace
