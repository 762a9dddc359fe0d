/*
 * Turns the coil table of one winding into its fundamental winding factor by adding the coil sides
 * as phasors and dividing by their total turns. The skew factor multiplies the result, and the
 * same coil sides supply the angle log and the average pitch.
 */
#include "core/im/single_phase/winding_factor_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "core/im/coil_table.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/winding_factor.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

using std::numbers::pi;
using infra::format_fixed;

Json _compute_winding_factor_per_phase(Json& all_data, const std::string& phase_tag) {
    const Json g = _gather_inputs(all_data);
    const std::int64_t p = g["p"].get<std::int64_t>(), Q_s = g["Q_s"].get<std::int64_t>();
    const double skew = g["skew"].get<double>();
    require_stator_slots(Q_s);
    // Electrical angle between neighbouring slots, in radians: 2 pole pairs in 36 slots give 20
    // degrees.
    const double gamma = static_cast<double>(p) * 2.0 * pi / static_cast<double>(Q_s);

    const PhaseSides ps = phase_sides(coil_rows(all_data), phase_tag, Q_s);
    std::int64_t denom = 0;
    Json log = Json::array();
    for (const CoilSide& s : ps.sides) {
        denom += s.turns;
        // Angles count from slot 1 and are not wrapped at 360 degrees: at 20 degrees a slot, slot
        // 36 logs 700.
        log.push_back(Json::array({s.slot, s.direction, static_cast<double>(s.slot - 1) * gamma * (180.0 / pi)}));
    }
    // Guards the division by the turn total just below.
    if (denom == 0) throw std::invalid_argument("[SimulateIM 1ph] No valid coil sides for phase '" + fem::text::excerpt(phase_tag) + "'.");

    const double k_w1 = std::abs(side_phasor(ps.sides, 1, gamma)) / static_cast<double>(denom);
    // The skew is in mechanical degrees, and the factor p makes it electrical.
    const double k_skew = std::abs(skew) > 1e-09 ? skew_factor(skew * pi / 180.0 * static_cast<double>(p)) : 1.0;
    const double k_ws = k_w1 * k_skew;

    require_pole_pairs(p);
    const double tau_p_slots = static_cast<double>(Q_s) / (2.0 * static_cast<double>(p));
    // Without any recorded pitch the winding counts as full-pitched and y_frac is 1. With 36 slots
    // and 4 poles the pole pitch is 9 slots, so an average pitch of 8 gives 0.889.
    double avg_pitch = tau_p_slots;
    if (!ps.pitches.empty()) {
        double sum = 0.0;
        for (std::int64_t y : ps.pitches) sum += static_cast<double>(y);
        avg_pitch = sum / static_cast<double>(ps.pitches.size());
    }

    // Sorts indices for the printed line only; the returned log keeps the order of the coil sides.
    std::vector<std::size_t> order(log.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return log[a][0].get<std::int64_t>() < log[b][0].get<std::int64_t>();
    });
    std::string angles = "[";
    for (std::size_t k = 0; k < order.size(); ++k)
        angles += (k ? ", " : "") + infra::format_real(infra::round_half_even(log[order[k]][2].get<double>(), 2));
    say("[WF-1ph '" + fem::text::excerpt(phase_tag) + "']  k_w1=" + format_fixed(k_w1, 6) + "  k_skew=" + format_fixed(k_skew, 6) +
        "  k_ws=" + format_fixed(k_ws, 6));
    say("  coil-side angles: " + angles + "]");

    Json wf = Json::object();
    wf["k_w1"] = k_w1;
    wf["k_skew"] = k_skew;
    wf["k_ws"] = k_ws;
    wf["coil_side_log"] = log;
    wf["coil_pitches"] = ps.pitches;
    wf["avg_pitch"] = avg_pitch;
    wf["tau_p_slots"] = tau_p_slots;
    wf["y_frac"] = avg_pitch / tau_p_slots;
    return wf;
}

}  // namespace im
