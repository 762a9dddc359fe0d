#pragma once
// Torque and power over speed at the rated current amplitude under the inverter's
// voltage limit: the current angle scanned from the q-axis (90°) to the −d-axis (180°) on
// the open model (each angle the mean over the torque ripple, see current_angle_scan),
// then an analytic speed sweep over the smooth curve through those angles that keeps, at
// each speed, the feasible angle of greatest torque: MTPA at low speed, field weakening
// above the base speed, up to the speed at which torque at the current limit is gone.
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

// Slice records as one machine of the whole stack: their scanned flux linkages and
// torques added at each current angle and one envelope made of the sum, with the first
// slice's limits; {"error": …} for no slice.
Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slice_results, const std::string& base_filename);

}  // namespace pmsm
