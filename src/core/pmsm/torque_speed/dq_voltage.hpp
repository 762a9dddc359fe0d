#pragma once
// The steady-state voltage of a d-q operating point, which the torque-speed envelope and the
// efficiency map both hold against the inverter's limit: v_d = R·i_d − ω·ψ_q,
// v_q = R·i_q + ω·ψ_d, with the winding currents i = I / conn_factor of the line currents I
// and ω the electrical angular speed.
#include "core/infra/json/json.hpp"

namespace pmsm {

// The peak phase voltage the DC bus gives the winding (blank bus: 300 V): V_DC/√3 in the
// winding's connection.
double phase_voltage_limit(const Json& all_data);

struct DqState {
    double I_d = 0, I_q = 0;      // line-current amplitude's d and q parts, A
    double psi_d = 0, psi_q = 0;  // Wb
};

// |v| at electrical speed w, V.
double dq_voltage(const DqState& p, double R, double conn_factor, double w);

// The highest electrical speed (rad/s) at which |v| stays within V_max: −1 when not even
// standstill does, +∞ when the point has no flux linkage.
double dq_speed_limit(const DqState& p, double R, double conn_factor, double V_max);

}  // namespace pmsm
