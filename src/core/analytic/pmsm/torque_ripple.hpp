#pragma once
// The on-load study at one operating point: the d-q average torque with a cogging term
// (2 %) and a second-harmonic term (1 %) laid over it, phase currents and magnet flux
// linkages over one electrical period, copper loss and, when switched on, the on-load
// core and magnet losses.
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// The torque_ripple section (21 keys). Drive_Method "MTPA" (the default) takes the MTPA
// split at Current (A); any other text puts the whole current on the q axis.
Json _calc_torque_ripple(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p);

}  // namespace analytic::mec
