/*
 * Turns the voltage limits of two full-current points into one top speed and a sentence saying
 * what set it. The d-axis end wins if it exists and lies within the cap; otherwise the cap, a
 * multiple of the q-axis speed, applies.
 */
#include "core/pmsm/effmap/top_speed.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/infra/text_form.hpp"

namespace pmsm {

TopSpeed map_top_speed(const DqState& end, const DqState& q_axis, double R, double conn_factor, double V_max,
                       std::int64_t pole_pairs) {
    // Converts electrical rad/s to mechanical rpm: with 2 pole pairs, 1 rad/s is 60 / (4π) = 4.775
    // rpm. Counts below 1 are taken as 1.
    const double to_rpm = 60.0 / (2.0 * std::numbers::pi * static_cast<double>(std::max<std::int64_t>(pole_pairs, 1)));
    const double w_end = dq_speed_limit(end, R, conn_factor, V_max);
    const double w_q = dq_speed_limit(q_axis, R, conn_factor, V_max);
    // A negative limit marks a point whose voltage is exceeded even at standstill.
    if (w_end < 0 || w_q < 0) {
        const double I = std::hypot(end.I_d, end.I_q);
        throw std::invalid_argument("The bus cannot drive Max Current (A) " + infra::format_general(I, 12) +
                                    " A even at standstill: the winding's resistance takes " +
                                    infra::format_fixed(R * I / conn_factor, 2) + " V of the " +
                                    infra::format_fixed(V_max, 2) + " V the bus gives a phase.");
    }
    const std::string q_base = "the speed at which Max Current on the q axis needs the whole bus voltage";
    const std::string times = infra::format_general(kTopSpeedBaseSpeeds, 6) + " times " + q_base;
    // A d-axis flux linkage that passes zero within the current limit needs no voltage there.
    const bool without_end = end.psi_d <= 0.0 || !std::isfinite(w_end);
    const double w_cap = kTopSpeedBaseSpeeds * w_q;
    TopSpeed t;
    // With w_q = 400 the cap is 4000: an end at 3000 is taken as it is, one at 5000 gives 4000
    // with capped set.
    if (!without_end && w_end <= w_cap) {
        t.omega_elec = w_end;
        t.psi = std::hypot(end.psi_d, end.psi_q);
        t.rule = "the speed at which Max Current on the -d axis needs the whole bus voltage, beyond which the "
                 "motor makes no torque";
    } else if (std::isfinite(w_cap)) {
        t.omega_elec = w_cap;
        t.psi = std::hypot(q_axis.psi_d, q_axis.psi_q);
        t.capped = true;
        t.rule = without_end ? times + ": at Max Current the d-axis flux linkage passes zero, so the motor "
                                       "weakens its field without end"
                             : times + ", short of the motor's end at " + infra::format_fixed(w_end * to_rpm, 1) +
                                   " rpm, beyond which it makes no torque";
    } else {
        // Reached only when the q axis gives no finite limit and the end point sets none either.
        throw std::invalid_argument(
            "No flux linkage at Max Current on either axis: no voltage limit bounds the efficiency map's speed.");
    }
    t.rpm = t.omega_elec * to_rpm;
    return t;
}

}  // namespace pmsm
