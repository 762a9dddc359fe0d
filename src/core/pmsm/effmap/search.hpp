#pragma once
// The efficiency map's last phase: for every speed × torque cell the operating point of
// least total loss that makes the commanded torque within the voltage and current limits
// at that speed, its losses scaled to the speed, and the efficiency_map record. The
// operating points are those of the table between its solved points (operating_points):
// a cell none reaches stays empty; output power is the chosen point's torque times the
// speed, so no cell claims more than the table makes. The first speed is standstill, whose
// cells hold the copper loss of the current that makes the torque and no output. A cell of
// no torque is the spinning motor without load: the least-loss point of no torque within
// the voltage limit (the zero-current point until the magnets alone need the whole voltage,
// then the d-current that holds it), its losses scaled to the speed, no output.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/tables.hpp"

namespace pmsm {

// What the set-up and the point table hand to the search.
struct EffMapTables {
    Json all_data;
    double I_max = 0, step_A = 0;
    std::int64_t speed_steps = 2;
    double V_DC = 0, cf = 1, V_max = 0;
    std::int64_t NumPoles = 4, pole_pairs = 2;
    double RPM_base = 1000, freq_base = 0;
    std::int64_t parallel_paths = 1;
    double P_fw_rated = 0, R_dc = 0;
    std::vector<std::string> phases;
    bool core_loss_enabled = false, magnet_loss_enabled = false;
    std::vector<double> Id_axis, Iq_axis;
    std::int64_t n_rotor = 5;
    Json ind_type = "Apparent";
    std::vector<Json> lut;
    Grid psi_d_map, psi_q_map, torque_map;
    double psi_pm = 0;
    Grid Ld_map, Lq_map;
    double n_max_rpm = 0, speed_max = 0;
    std::string top_speed_rule;  // what set speed_max
    std::vector<double> speed_rpm_vec;
    double T_max_lut = 0;
    std::vector<double> torque_vec;
};

// Prints the building and completion lines and returns the record. Throws when the
// table makes no positive torque.
Json efficiency_map_record(const EffMapTables& t);

}  // namespace pmsm
