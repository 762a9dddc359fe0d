#pragma once
// The efficiency over a grid of shaft speeds and torques from the d-q model: for each
// cell, the best efficiency among a fixed table of current points that give at least
// three quarters of the torque within the voltage limit; copper loss and iron loss
// scaled with frequency from the no-load loss at the operating speed.
#include <cstdint>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace analytic::mec {

// The efficiency_map section: speed_rpm_axis, torque_Nm_axis, efficiency_pct (null for
// an unreachable cell, two decimals, ties to even) and solver "MEC". Reports (cell,
// total, "Efficiency map: cell/total") every 30th cell; a stop check answering true
// throws infra::SimulationAborted "Simulation aborted" before the cell.
Json _calc_efficiency_map(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p,
                          const infra::ProgressCallback& progress_callback = {},
                          const infra::StopCheck& stop_check_callback = {});

// The iron loss at f_t from the loss P_core_ref at f_ref: half grows with f, half with f².
double P_core_scaled(double f_t, double f_ref, double P_core_ref);

}  // namespace analytic::mec
