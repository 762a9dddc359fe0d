// The efficiency map's point sweep on motors the builders draw, integral and fractional
// slot: torque and d-q flux linkages at every "Rotor Sweep Steps" count the form allows,
// against the engine's own solves at 60 places of the electrical period averaged here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

const std::vector<std::string> kPhases{"Phase A", "Phase B", "Phase C"};
constexpr double kId = -5, kIq = 20;  // A peak, rotor frame
constexpr double kRpm = 1500;

struct Means {
    double torque = 0, psi_d = 0, psi_q = 0;
};

// The solves at `places` even positions over the electrical period, the currents of
// (kId, kIq) turned with the rotor, their torque and d-q flux linkages averaged.
Means fine_sweep(int pole_pairs, int places) {
    Means m;
    for (int k = 0; k < places; ++k) {
        const double mech = 360.0 / pole_pairs * k / places, elec = mech * pole_pairs;
        femm::mi_modifyboundprop("SlidingBand", 10, mech);
        const std::vector<double> abc = modelprep::dq::InvClarkePark(kId, kIq, elec, 3);
        for (std::size_t j = 0; j < 3; ++j) femm::mi_setcurrent(kPhases[j], abc[j]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        m.torque += femm::mo_gapintegral("SlidingBand", 0) / places;
        double psi[3];
        for (std::size_t j = 0; j < 3; ++j) psi[j] = femm::mo_getcircuitproperties(kPhases[j]).flux_linkage.real();
        const auto [d, q] = modelprep::dq::ClarkePark(psi[0], psi[1], psi[2], elec);
        m.psi_d += d / places;
        m.psi_q += q / places;
    }
    return m;
}

// The stator's iron loss from solves at `steps` even positions over the electrical period,
// read at the elements' own centroids.
double stator_loss_direct(const Json& data, const pmsm::ElementList& stator, int pole_pairs, int steps) {
    pmsm::PeriodHistory B;
    B.plan = pmsm::period_plan(steps, pole_pairs, pole_pairs);
    for (int k = 0; k < steps; ++k) {
        const double mech = 360.0 / pole_pairs * k / steps, elec = mech * pole_pairs;
        femm::mi_modifyboundprop("SlidingBand", 10, mech);
        const std::vector<double> abc = modelprep::dq::InvClarkePark(kId, kIq, elec, 3);
        for (std::size_t j = 0; j < 3; ++j) femm::mi_setcurrent(kPhases[j], abc[j]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        pmsm::FluxSample b = pmsm::sample_B_components(stator);
        B.add_step(k, std::move(b.Bx), std::move(b.By));
    }
    const pmsm::IronLoss loss = pmsm::iron_loss_parts(
        stator, B, pmsm::_get_steel_coreloss_coeffs(data, "StatorSteel", "Stator"), kRpm, 0.05);
    return loss.hysteresis_W + loss.eddy_W;
}

test_support::PmMotor nine_slot_eight_pole() {
    test_support::PmMotor m = pmsmtest::ten_pole_tooth_coil_motor();
    m.slot_count = 9;
    m.poles = 8;
    return m;
}

struct Case {
    const char* name;
    test_support::PmMotor motor;
    std::vector<int> counts;
};

// Two, three and six steps over the electrical period of a three-phase motor land on one
// place of its torque ripple, which repeats every sixth of it (36 slots and 6 poles read
// 4.5 % high); four on two. Every count the form allows on the 36-slot motor.
TEST(EffMapSweepEngine, PointTorqueAndFluxHoldWhateverTheStepCount) {
    losstest::DebugSwitch debug(false);
    const Case cases[] = {
        {"36 slots 6 poles, interior magnets", pmsmtest::six_pole_interior_motor(), {2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"24 slots 4 poles, surface magnets", pmsmtest::surface_24_4(), {2, 3, 4}},
        {"12 slots 10 poles, tooth coils", pmsmtest::ten_pole_tooth_coil_motor(), {2, 3, 6}},
        {"9 slots 8 poles, tooth coils", nine_slot_eight_pole(), {2, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::EngineFolder folder("effmap_sweep");
        test_support::build_pm_motor(c.motor, "motor.FEM");
        const Json data = test_support::pm_motor_data(c.motor);
        const int p = c.motor.poles / 2;
        femm::openfemm(1);
        femm::opendocument("motor.FEM");
        const Means ref = fine_sweep(p, 60);
        const double psi = std::hypot(ref.psi_d, ref.psi_q);
        // The mean torque is the flux linkages' (the co-energy's slope averages out).
        EXPECT_NEAR(1.5 * p * (ref.psi_d * kIq - ref.psi_q * kId), ref.torque, 0.02 * std::fabs(ref.torque));
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const pmsm::ElementList stator = pmsm::iron_elements(pmsm::collect_group_elements(1));
        ASSERT_FALSE(stator.empty());
        for (int n : c.counts) {
            SCOPED_TRACE(n);
            Json pt;
            pmsmtest::captured([&] {
                pt = pmsm::_run_lut_point_swept("motor.FEM", kId, kIq, c.motor.poles, "Inner Rotor", n, data, 1,
                                                kPhases, stator, {}, {}, true, false, kRpm, 0.2);
            });
            EXPECT_NEAR(pt["torque"].get<double>(), ref.torque, 0.01 * std::fabs(ref.torque));
            EXPECT_NEAR(pt["psi_d"].get<double>(), ref.psi_d, 0.01 * psi);
            EXPECT_NEAR(pt["psi_q"].get<double>(), ref.psi_q, 0.01 * psi);
            if (n == 6) {
                // The stator's field over the electrical period from the solves of one
                // ripple period, against its own solves there.
                const Json& b = pt["base_losses"];
                const double got = b["P_hyst_stator_base_W"].get<double>() + b["P_eddy_stator_base_W"].get<double>();
                const double want = stator_loss_direct(data, stator, p, n);
                ASSERT_GT(want, 0.0);
                EXPECT_NEAR(got, want, 0.03 * want);
            }
        }
        femm::closefemm();
    }
}

}  // namespace

namespace {

// The map of the 36-slot motor on a small grid: its peak table torque, top speed, magnet
// flux linkage and best efficiency at 2, 3 and 6 steps (today's one place of the ripple)
// against 7, whose steps fall on seven.
TEST(EffMapSweepEngine, MapHoldsWhateverTheStepCount) {
    losstest::DebugSwitch debug(false);
    const test_support::PmMotor motor = pmsmtest::six_pole_interior_motor();
    Json data = test_support::pm_motor_data(motor);
    data["Max Current (A)"] = "20";
    data["Current Step"] = "10";
    data["CoreLoss_Enabled"] = true;
    data["MagnetEddyLoss_Enabled"] = false;
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    data["DC Bus Voltage (V)"] = "300";
    data["Speed_RPM"] = "1500";
    data["Speed Step"] = "10";
    auto run = [&](int steps) {
        test_support::EngineFolder folder("effmap_sweep_map");
        test_support::build_pm_motor(motor, "motor.FEM");
        pmsmtest::ScopedCores cores(1);
        data["Eff_Rotor_Steps"] = std::to_string(steps);
        femm::openfemm(1);
        Json r;
        pmsmtest::captured([&] { r = pmsm::EfficiencyMap(data, "motor.FEM"); });
        if (femm::default_client().is_open()) femm::closefemm();
        return r;
    };
    auto best = [](const Json& r) {
        double most = 0;
        for (const Json& row : r["efficiency_pct"])
            for (const Json& v : row)
                if (v.is_number()) most = std::max(most, v.get<double>());
        return most;
    };
    const Json want = run(7);
    ASSERT_FALSE(want.contains("error")) << want.dump();
    const Json& w = want["simulation_parameters"];
    ASSERT_GT(w["T_max_lut"].get<double>(), 0.0);
    for (int steps : {2, 3, 6}) {
        SCOPED_TRACE(steps);
        const Json got = run(steps);
        ASSERT_FALSE(got.contains("error")) << got.dump();
        const Json& g = got["simulation_parameters"];
        for (const char* key : {"T_max_lut", "n_max_rpm", "psi_pm_Wb"})
            EXPECT_NEAR(g[key].get<double>(), w[key].get<double>(), 0.01 * std::fabs(w[key].get<double>())) << key;
        EXPECT_NEAR(best(got), best(want), 1.0);
    }
}

}  // namespace
