#pragma once
// The efficiency map's top speed, read from the two table points every current grid
// solves alike, so that it is the motor's and not the grids': the current limit on the −d
// axis (Id = −I_max, Iq = 0) and on the q axis (Id = 0, Iq = I_max).
//
// Within the current limit the flux linkage is least at Id = −I_max, Iq = 0, where the
// torque is nil: the speed at which that point needs the whole voltage (resistance
// included) is the motor's own end at Max Current, the speed beyond which it can make no
// torque. A motor whose d-axis flux linkage crosses zero within the current limit can spin
// without end, and one whose end lies very far makes next to no torque over most of the way:
// the top speed is then held at kTopSpeedBaseSpeeds times the speed at which Max Current on
// the q axis needs the whole voltage.
#include <cstdint>
#include <string>

#include "core/pmsm/torque_speed/dq_voltage.hpp"

namespace pmsm {

inline constexpr double kTopSpeedBaseSpeeds = 10.0;

struct TopSpeed {
    double omega_elec = 0;  // rad/s, electrical
    double rpm = 0;
    double psi = 0;         // |ψ| of the point that set it, Wb
    bool capped = false;    // held at kTopSpeedBaseSpeeds q-axis base speeds
    std::string rule;       // what set it, said for the record
};

// `end` the table point at (−I_max, 0), `q_axis` the one at (0, I_max), line currents;
// R the phase resistance, conn_factor the winding's connection. Throws
// std::invalid_argument when the bus cannot drive Max Current even at standstill, or when
// neither point carries a flux linkage.
TopSpeed map_top_speed(const DqState& end, const DqState& q_axis, double R, double conn_factor, double V_max,
                       std::int64_t pole_pairs);

}  // namespace pmsm
