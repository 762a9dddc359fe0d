#pragma once
// The torque-speed envelope at the current limit under the DC-bus voltage limit
// (V_max = V_DC/√3): thirteen current angles at full current, the best one that fits the
// voltage at each of up to fifty speeds.
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// The torque_speed_curve section (11 keys). A drive that cannot supply the standstill
// voltage gives seven empty lists and zero base and maximum speeds.
Json _calc_torque_speed_curve(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p);

}  // namespace analytic::mec
