/*
 * Builds the record from closed formulas alone, so repeated calls give the same values.
 * full_size_record is the entry point: it calls study once without load and once on load, then
 * fills the curve, the map and the flux table. The sine series come from wave, directly or through
 * phases, and the map's grids from map_grid. The functions share no state.
 */
#pragma once
// The permanent-magnet results record of a full run's size, as the benchmarks that draw or
// report it need: two 37-step studies with per-step losses, inductances and 1000 gap samples,
// a 50-point torque-speed curve, a 50 x 50 efficiency map with its loss grids (the corner past
// the torque envelope null) and an 11 x 11 flux table.
#include <cmath>
#include <numbers>
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm_record {

// Dividing by n - 1 puts both ends of the period in the series, so the last sample repeats the
// first. n must not be 1, which would divide zero by zero and give NaN.
inline Json wave(int n, double amplitude, double phase) {
    Json out = Json::array();
    for (int k = 0; k < n; ++k) out.push_back(amplitude * std::sin(2 * std::numbers::pi * k / (n - 1) + phase));
    return out;
}

inline Json phases(int n, double amplitude) {
    return Json{{"Phase A", wave(n, amplitude, 0)}, {"Phase B", wave(n, amplitude, -2.0944)},
                {"Phase C", wave(n, amplitude, 2.0944)}};
}

inline Json study(bool on_load) {
    const int n = 37;
    const std::string t = on_load ? "L" : "NL";
    Json s{{"angles_degrees", Json::array()}, {"flux_linkages_Wb", phases(n, 0.05)}, {"torque_Nm", wave(n, 0.3, 0)}};
    // 37 steps of 2.5 degrees run from 0 to 90, both ends included.
    for (int k = 0; k < n; ++k) s["angles_degrees"].push_back(2.5 * k);
    if (on_load) {
        s["phase_currents_A"] = phases(n, 20);
        s["torque_Nm"] = wave(n, 0.4, 0);
        // Lifts the zero-mean ripple onto the load torque, so the values swing between about 6.4
        // and 7.2.
        for (auto& v : s["torque_Nm"]) v = v.get<double>() + 6.8;
        s["copper_loss"] = {{"per_step_total_copper_loss_W", wave(n, 3, 0)}};
        s["inductance"] = {{"type", "Apparent"}, {"Ld_H", wave(n, 1e-4, 0)}, {"Lq_H", wave(n, 2e-4, 0)},
                           {"Ld_avg_H", 4.7e-4}, {"Lq_avg_H", 1.9e-3}};
    } else {
        s["back_emf_V"] = phases(n, 29.4);
        s["inductance"] = {{"type", "Incremental (perturbation)"}, {"Ld_H", wave(n, 1e-4, 0)}, {"Lq_H", wave(n, 2e-4, 0)},
                           {"Ld_avg_H", 4.7e-4}, {"Lq_avg_H", 1.9e-3}};
    }
    // Both branches leave zero-mean waves here, so these shifts must follow them: Ld then stays
    // within 4e-4 to 6e-4.
    for (auto& v : s["inductance"]["Ld_H"]) v = v.get<double>() + 5e-4;
    for (auto& v : s["inductance"]["Lq_H"]) v = v.get<double>() + 1.9e-3;
    s["core_loss_" + t] = {{"per_step_stator_loss_W", wave(n, 2, 0)}, {"per_step_rotor_loss_W", wave(n, 1, 0)}};
    s["magnet_loss_" + t] = {{"per_step_loss_W", wave(n, 0.3, 0)}};
    s["Bn_" + t] = wave(1000, 0.9, 0.1);
    return s;
}

// A map grid over 50 speeds and 50 torques with the corner past the torque envelope null.
inline Json map_grid(double base, double speed_gain, double torque_gain) {
    Json g = Json::array();
    for (int i = 0; i < 50; ++i) {
        Json row = Json::array();
        for (int j = 0; j < 50; ++j) {
            // Integer division drops one column every two rows: rows 0 and 1 are full, row 49
            // keeps columns 0 to 25. The mask ignores the arguments, so the grids are null in the
            // same cells.
            if (j > 49 - i / 2) {
                row.push_back(nullptr);
                continue;
            }
            row.push_back(base + speed_gain * i + torque_gain * j + 0.05 * ((i * 7 + j * 3) % 11));
        }
        g.push_back(row);
    }
    return g;
}

inline Json full_size_record() {
    Json f;
    f["back_emf"] = study(false);
    f["torque_ripple"] = study(true);
    Json speeds = Json::array(), torques = Json::array();
    // The first speed is 0.01, not zero; the last, 4900, equals max_speed_rpm.
    for (int i = 0; i < 50; ++i) speeds.push_back(i == 0 ? 0.01 : 100.0 * i), torques.push_back(0.5 * i);
    f["torque_speed_curve"] = {{"speed_rpm", speeds}, {"torque_Nm", wave(50, 7, 0)}, {"power_W", wave(50, 3000, 0)},
                               {"base_speed_rpm", 2000.0}, {"max_speed_rpm", 4900.0}};
    Json map{{"speed_rpm_axis", speeds}, {"torque_Nm_axis", torques}};
    map["efficiency_pct"] = map_grid(62, 0.6, 0.2);
    map["P_cu_W"] = map_grid(10, 1, 20);
    map["P_core_W"] = map_grid(5, 4, 0.5);
    map["P_mag_W"] = map_grid(0.1, 0.2, 0.01);
    map["P_loss_W"] = map_grid(20, 6, 21);
    Json axis = Json::array(), ld = Json::array(), lq = Json::array();
    for (int i = 0; i < 11; ++i) axis.push_back(-50.0 + 10 * i);
    for (int i = 0; i < 11; ++i) {
        Json a = Json::array(), b = Json::array();
        // The product i * j is symmetric, so swapping the Id and Iq indices leaves both tables
        // unchanged.
        for (int j = 0; j < 11; ++j) a.push_back(4e-4 + 1e-6 * i * j), b.push_back(1.9e-3 - 2e-6 * i * j);
        ld.push_back(a), lq.push_back(b);
    }
    map["flux_lut"] = {{"inductance_type", "Apparent"}, {"Id_axis", axis}, {"Iq_axis", axis}, {"Ld_map", ld}, {"Lq_map", lq}};
    f["efficiency_map"] = map;
    return f;
}

}  // namespace pmsm_record
