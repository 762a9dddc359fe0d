/*
 * Finds the speed at which a project's friction and windage figure holds, by nested reader
 * defaults, and scales that loss linearly to another speed.
 */
#include "core/inputs/friction_windage.hpp"

#include <algorithm>

#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"

namespace inputs {

double rated_speed_of(const Json& all_data) {
    return modelprep::_fget(all_data, "Rated_Speed", modelprep::_fget(all_data, pm::speed.key, pm::speed.blank.value));
}

double induction_rated_speed_of(const Json& all_data, double n_sync) {
    return modelprep::_fget(all_data, "Rated_Speed_RPM", modelprep::_fget(all_data, "Operating_Speed_RPM", 0.97 * n_sync));
}

double friction_windage_at(double P_fw_rated, double rated_rpm, double speed_rpm) {
    // The 1 rpm floor prevents division by zero. For example, 50 W rated at 1500 rpm becomes 100 W
    // at 3000 rpm.
    return P_fw_rated > 0 ? P_fw_rated * speed_rpm / std::max(rated_rpm, 1.0) : 0.0;
}

}  // namespace inputs
