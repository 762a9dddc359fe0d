#pragma once
// Friction and windage at a speed, for every family: the project's one figure (Pfw) holds at
// the motor's rated speed, and the loss goes in proportion to speed from it, nothing at
// standstill.
#include "core/infra/json/json.hpp"

namespace inputs {

// The speed at which a permanent-magnet project's friction and windage figure holds:
// Rated_Speed, else the motor speed (Speed_RPM), else its default.
double rated_speed_of(const Json& all_data);
// An induction-motor project's rated speed: Rated_Speed_RPM, else Operating_Speed_RPM, else
// 0.97 of the synchronous speed `n_sync` (rpm).
double induction_rated_speed_of(const Json& all_data, double n_sync);
// Friction and windage (W) at a speed, in proportion to speed from P_fw_rated at rated_rpm
// (taken as at least 1 rpm); 0 when P_fw_rated is not above 0.
double friction_windage_at(double P_fw_rated, double rated_rpm, double speed_rpm);

}  // namespace inputs
