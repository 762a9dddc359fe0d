/*
 * Derives winding factors for one chosen phase of the stator winding by adding its coil sides as
 * rotating phasors and comparing the length of the sum with the plain turn count. Both entry
 * points take their inputs through gathered, pick the phase and its sides from the coil table, and
 * share side_phasor and skew_factor. compute_winding_factor works at order 1 and also prints a
 * trace; its k_w1 must then be handed to _compute_differential_leakage, which divides every
 * harmonic by it. Both calls should see the same table, since the sides are read afresh each time.
 */
#include "core/im/winding_factor.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>

#include "core/im/coil_table.hpp"
#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

using std::numbers::pi;

double degrees(double rad) { return rad * (180.0 / pi); }

struct Gathered {
    std::int64_t p = 0, Q_s = 0;
    // Mechanical degrees: the callers multiply by pi/180 and by p to get the electrical angle
    // skew_factor expects.
    double skew = 0.0;
};

Gathered gathered(Json& all_data) {
    const Json g = _gather_inputs(all_data);
    return {g["p"].get<std::int64_t>(), g["Q_s"].get<std::int64_t>(), g["skew"].get<double>()};
}

}  // namespace

// Slot 1 lies at angle zero. With Q_s = 36 and p = 2, gamma is 20 degrees, so a one-turn coil in
// slots 1 (+1) and 10 (-1) gives 1 and -1·e^(j·180°) = 1: the sides add up to 2, the full turn
// count.
std::complex<double> side_phasor(const std::vector<CoilSide>& sides, std::int64_t nu, double gamma) {
    std::complex<double> ph = 0.0;
    for (const CoilSide& s : sides)
        ph += static_cast<double>(s.direction) * static_cast<double>(s.turns) *
              std::polar(1.0, static_cast<double>(s.slot - 1) * static_cast<double>(nu) * gamma);
    return ph;
}

// The branch avoids 0/0 at no skew. The sign is kept: a = 3·pi gives sin(3·pi/2)/(3·pi/2), about
// -0.212.
double skew_factor(double a) {
    const double h = a / 2.0;
    return std::abs(h) > 1e-09 ? std::sin(h) / h : 1.0;
}

Json compute_winding_factor(Json& all_data) {
    const Gathered in = gathered(all_data);
    require_stator_slots(in.Q_s);
    const double gamma = static_cast<double>(in.p) * 2.0 * pi / static_cast<double>(in.Q_s);
    const Json& rows = coil_rows(all_data);
    const std::string phase = chosen_phase(rows);
    if (phase.empty())
        throw std::invalid_argument("[SimulateIM] WindingTable has no Phase entries — cannot compute winding factor.");

    const PhaseSides ps = phase_sides(rows, phase, in.Q_s);
    const std::complex<double> phasor = side_phasor(ps.sides, 1, gamma);
    // Turns are summed without direction, which is the length the phasor would have if all sides
    // lined up. With directions of ±1 and non-negative turns, k_w1 therefore cannot exceed 1
    // beyond rounding.
    double denominator = 0.0;
    Json log = Json::array();
    for (const CoilSide& s : ps.sides) {
        const double alpha = static_cast<double>(s.slot - 1) * gamma;
        denominator += static_cast<double>(s.turns);
        log.push_back(Json::array({s.slot, s.direction, degrees(alpha)}));
    }
    // Also catches an empty side list, which would otherwise give 0/0 below.
    if (denominator == 0.0)
        throw std::invalid_argument("[SimulateIM] No valid coil sides found in phase '" + phase +
                                    "'. Check that WindingTable rows have Turns > 0 and valid slot numbers.");

    const double k_w1 = std::abs(phasor) / denominator;
    // A skew of 10 degrees with p = 2 is 0.349 rad electrical, giving a factor of about 0.995.
    const double k_skew =
        std::abs(in.skew) > 1e-09 ? skew_factor(in.skew * pi / 180.0 * static_cast<double>(in.p)) : 1.0;
    const double k_ws = k_w1 * k_skew;

    say("[WF] Phasor winding factor — phase '" + fem::text::excerpt(phase) + "', p=" + std::to_string(in.p) +
        ", Q_s=" + std::to_string(in.Q_s));
    say("[WF]   gamma = " + infra::format_fixed(degrees(gamma), 4) + " deg/slot");
    say("[WF]   " + rjust("Slot", 5) + "  " + rjust("Dir", 4) + "  " + rjust("alpha_deg", 10));
    // Sorts indices instead of the log itself, because the log is returned in table order. The
    // stable sort keeps that order for sides sharing a slot.
    std::vector<std::size_t> order(log.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return log[a][0].get<std::int64_t>() < log[b][0].get<std::int64_t>();
    });
    for (std::size_t i : order) {
        const int dir = log[i][1].get<int>();
        say("[WF]   " + rjust(std::to_string(log[i][0].get<std::int64_t>()), 5) + "  " +
            rjust(dir < 0 ? "-1" : "+1", 4) + "  " + rjust(infra::format_fixed(log[i][2].get<double>(), 3), 10));
    }

    // The pole pairs are checked here because tau is the first value that divides by p.
    require_pole_pairs(in.p);
    const double tau = static_cast<double>(in.Q_s) / (2.0 * static_cast<double>(in.p));
    // Both stay NaN when there is no pitch to average; k_d_derived also stays NaN when k_p_avg is
    // too near zero to divide by.
    double k_p_avg = std::nan(""), k_d_derived = std::nan("");
    if (!ps.pitches.empty()) {
        double sum = 0.0;
        for (std::int64_t y : ps.pitches) sum += static_cast<double>(y);
        const double avg = sum / static_cast<double>(ps.pitches.size());
        const double y = avg / tau;
        // This is the factor of the average pitch, not the average of the coils' factors. For tau
        // = 9, pitches 7 and 9 average 8 and give sin(80°) = 0.985, while their own factors
        // average 0.970.
        k_p_avg = std::sin(pi / 2.0 * y);
        if (std::abs(k_p_avg) > 1e-09) k_d_derived = k_w1 / k_p_avg;
        say("[WF]   avg_pitch=" + infra::format_fixed(avg, 2) + " slots, tau_p=" + infra::format_fixed(tau, 2) +
            " slots, y/tau=" + infra::format_fixed(y, 4) + ", k_p_avg=" + infra::format_fixed(k_p_avg, 4) +
            ", k_d_derived=" + infra::format_fixed(k_d_derived, 4));
    }
    say("[WF]   k_w1=" + infra::format_fixed(k_w1, 6) + "  k_skew=" + infra::format_fixed(k_skew, 6) +
        "  k_ws=" + infra::format_fixed(k_ws, 6));
    if (k_ws < 0.7 || k_ws > 1.0)
        say("[WF] WARNING: k_ws = " + infra::format_fixed(k_ws, 4) + " is outside normal range [0.7, 1.0]");

    Json wf = Json::object();
    wf["k_w1"] = k_w1;
    wf["k_skew"] = k_skew;
    wf["k_ws"] = k_ws;
    wf["k_p_avg"] = k_p_avg;
    wf["k_d_derived"] = k_d_derived;
    wf["chosen_phase"] = phase;
    wf["coil_side_log"] = log;
    return wf;
}

// Unlike compute_winding_factor, an absent phase or a zero turn count yields zero leakage here
// instead of an exception.
std::pair<double, std::vector<HarmonicTerm>> _compute_differential_leakage(Json& all_data,
                                                                           const Json& winding_factor_result) {
    const Gathered in = gathered(all_data);
    const double k_w1 = winding_factor_result.at("k_w1").get<double>();
    if (std::abs(k_w1) < 1e-09) return {0.0, {}};
    require_stator_slots(in.Q_s);
    const double gamma = static_cast<double>(in.p) * 2.0 * pi / static_cast<double>(in.Q_s);
    const Json& rows = coil_rows(all_data);
    const std::string phase = chosen_phase(rows);
    if (phase.empty()) return {0.0, {}};
    const PhaseSides ps = phase_sides(rows, phase, in.Q_s);
    if (ps.sides.empty()) return {0.0, {}};
    double total_turns = 0.0;
    for (const CoilSide& s : ps.sides) total_turns += static_cast<double>(s.turns);
    if (total_turns == 0.0) return {0.0, {}};

    require_pole_pairs(in.p);
    // This limits k, not the order: Q_s = 36 and p = 2 give 9, raised to 20, so the orders run up
    // to 121.
    const std::int64_t nu_max_k = std::max<std::int64_t>(floor_div(in.Q_s, 2 * in.p), 20);
    double sigma_d = 0.0;
    std::vector<HarmonicTerm> table;
    for (std::int64_t k = 1; k <= nu_max_k; ++k) {
        // Multiples of three are left out because they cancel between the phases of a balanced
        // three-phase winding.
        for (const std::int64_t nu : {6 * k - 1, 6 * k + 1}) {
            const double k_nosk = std::abs(side_phasor(ps.sides, nu, gamma)) / total_turns;
            // The skew angle grows with the order, so this factor can turn negative; squaring
            // removes the sign from term, but the table keeps it.
            const double k_sk = std::abs(in.skew) > 1e-09
                                    ? skew_factor(in.skew * pi / 180.0 * static_cast<double>(in.p) *
                                                  static_cast<double>(nu))
                                    : 1.0;
            const double k_wnu = k_nosk * k_sk;
            const double r = k_wnu / (static_cast<double>(nu) * k_w1);
            const double term = r * r;
            // One threshold governs both the sum and the table, so the table's terms always add up
            // to sigma_d.
            if (term > 1e-12) {
                sigma_d += term;
                table.push_back({static_cast<int>(nu), k_wnu, term});
            }
        }
    }
    return {sigma_d, table};
}

}  // namespace im
