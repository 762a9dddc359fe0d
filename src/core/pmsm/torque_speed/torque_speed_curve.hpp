#pragma once
// Torque and power over speed at the rated current amplitude under the inverter's
// voltage limit: twelve current angles from the q-axis towards −d solved on the open
// model, then an analytic speed sweep that keeps, at each speed, the feasible angle of
// greatest torque (MTPA at low speed, field weakening above the base speed).
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

// The torque_speed_curve record. The model must be open on the calling thread's
// connection; it is neither opened, saved nor closed here (only its solution view).
// Fewer than two phases and zero pole pairs throw std::invalid_argument.
Json TorqueSpeedCurve(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback = {},
                      infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");

// Slice records combined on the first slice's speed axis: torque and power summed,
// currents, angle, voltage and base speed averaged; {"error": …} for no slice.
Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slice_results, const std::string& base_filename);

}  // namespace pmsm
