#pragma once
// Results records of real induction-motor sweeps, made in milliseconds from fixed circuits
// through the engine's own torque-slip stages: a three-phase 4-pole motor of 5.5 kW with
// stator and rotor iron and 60 W of friction and windage at 1440 rpm, and a single-phase
// 4-pole capacitor-run motor of 316 W with rotor iron and 30 W at 1400 rpm. Call them
// outside any capture of stdout: they capture the stages' console lines themselves.
#include <gtest/gtest.h>

#include <numbers>

#include "core/im/record.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/json/json.hpp"

namespace test_support {

// The whole three-phase results file of the sweep: its `results` as the run writes them.
inline Json im_3ph_sweep_record() {
    using std::numbers::pi;
    const Json precomp{{"f_s", 50.0},
                       {"omega", 2 * pi * 50},
                       {"p", 2},
                       {"n_s", 1500.0},
                       {"R_s", 1.0},
                       {"L_ls", 0.005},
                       {"Lm_rated", 0.15},
                       {"V_phase", 230.0},
                       {"P_iron_stator_W", 100.0},
                       {"P_iron_rotor_W_rated", 2.0},
                       {"iron_loss_props", {{"k_h", 0.03}, {"k_e", 5e-05}, {"k_exc", 0.0002}, {"alpha", 1.8}}},
                       {"rotor_iron_B_rms_T", 0.9},
                       {"rotor_iron_mass_kg", 3.0},
                       {"skin_rated", {{"slip_rated", 0.04}}}};
    testing::internal::CaptureStdout();
    const im::TorqueSlip ts = im::EquivalentCircuitCurve(
        Json{{"Pfw", "60"}, {"Connection", "Y"}}, precomp, [](double f) { return 0.9 * (1.0 + 0.004 * f); },
        [](double) { return 0.008; });
    testing::internal::GetCapturedStdout();
    return Json{{"motor_family", "Three phase Induction motor"},
                {"solver", "equivalent-circuit-magnetostatic"},
                {"results", im::results_block(ts, Json::object())}};
}

// The whole single-phase results file of the sweep: the curve at its top level.
inline Json im_1ph_sweep_record() {
    using std::numbers::pi;
    const Json precomp{{"f_s", 50.0},     {"omega", 100 * pi}, {"V_phase", 230.0}, {"a_eff", 1.03},
                       {"R1_main", 12.0}, {"X1_main", 9.0},    {"R1_aux", 18.0},   {"X1_aux", 10.0},
                       {"drive_type", "PSC"}, {"drive_params", {{"C_run_F", 8e-06}}}, {"sw_speed", 75.0}};
    im::RotorCurves1ph curves;
    curves.R_r_main_curve = [](double f) { return 14.0 * (1.0 + 0.004 * f); };
    curves.L_lr_main_curve = [](double) { return 9.0 / (100 * pi); };
    testing::internal::CaptureStdout();
    const Json ts = im::_drf_slip_sweep_1ph(Json{{"NumPoles", "4"}, {"Pfw", "30"}, {"Rated_Speed_RPM", "1400"}},
                                            precomp, 250.0, 3000.0, curves, 12.0,
                                            Json{{"mass_kg", 1.5}, {"B_rms_T", 0.9}});
    testing::internal::GetCapturedStdout();
    const Json& fl = ts.at("full_load");
    return Json{{"motor_family", "Single phase Induction motor"},
                {"solver", "equivalent-circuit-1ph"},
                {"ts_curve", ts},
                {"torque_slip_curve", ts},
                {"results", {{"speed_rpm", fl.at("speed_rpm")}, {"torque_Nm", fl.at("torque_Nm")},
                             {"efficiency", fl.at("efficiency")}}}};
}

}  // namespace test_support
