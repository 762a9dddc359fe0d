/*
 * Evaluates a d-q point's voltage and solves the same equation for speed, so a finite,
 * non-negative dq_speed_limit result put into dq_voltage gives back V_max.
 */
#include "core/pmsm/torque_speed/dq_voltage.hpp"

#include <cmath>
#include <limits>

#include "core/modelprep/readers.hpp"

namespace pmsm {

double phase_voltage_limit(const Json& all_data) {
    return modelprep::_fget(all_data, "DC Bus Voltage (V)", 300.0) / std::sqrt(3.0) * modelprep::_conn_factor(all_data);
}

double dq_voltage(const DqState& p, double R, double conn_factor, double w) {
    const double v_d = R * p.I_d / conn_factor - w * p.psi_q;
    const double v_q = R * p.I_q / conn_factor + w * p.psi_d;
    return std::hypot(v_d, v_q);
}

// |v|² = |Ri|² + 2ωR(i_q·ψ_d − i_d·ψ_q) + ω²|ψ|²: its larger root.
double dq_speed_limit(const DqState& p, double R, double conn_factor, double V_max) {
    const double id = p.I_d / conn_factor, iq = p.I_q / conn_factor;
    const double a = p.psi_d * p.psi_d + p.psi_q * p.psi_q;
    const double b = R * (iq * p.psi_d - id * p.psi_q);
    const double c = R * R * (id * id + iq * iq) - V_max * V_max;
    // Past this test c ≤ 0, so b² − a·c cannot be negative and the larger root is at least 0.
    if (c > 0) return -1.0;
    if (a <= 1e-18) return std::numeric_limits<double>::infinity();
    // With R = 0, ψ_d = 0.1, ψ_q = 0 and V_max = 100, a = 0.01, b = 0 and c = −10000, giving 10 /
    // 0.01 = 1000 rad/s.
    return (-b + std::sqrt(b * b - a * c)) / a;
}

}  // namespace pmsm
