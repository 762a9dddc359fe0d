/*
 * Sums the squared, order-weighted winding factors of one winding's odd harmonics, relative to its
 * fundamental, and returns the sum with the terms that made it up. Coil sides come from the coil
 * table and the fundamental's factor from the caller.
 */
#include "core/im/single_phase/differential_leakage_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/coil_table.hpp"
#include "core/im/inputs.hpp"

namespace im {

std::pair<double, std::vector<HarmonicTerm>> _compute_differential_leakage_1ph(Json& all_data,
                                                                               const std::string& phase_tag,
                                                                               const Json& kw_result) {
    using std::numbers::pi;
    const Json g = _gather_inputs(all_data);
    const std::int64_t p = g["p"].get<std::int64_t>(), Q_s = g["Q_s"].get<std::int64_t>();
    const double skew = g["skew"].get<double>();
    const double k_w1 = kw_result.at("k_w1").get<double>();
    // k_w1 divides every term below, so a vanishing fundamental ends the calculation with zero
    // leakage.
    if (std::abs(k_w1) < 1e-09) return {0.0, {}};
    require_stator_slots(Q_s);
    // Slot pitch in electrical radians: p = 1 and 24 slots give 2π/24, or 15°.
    const double gamma = static_cast<double>(p) * 2.0 * pi / static_cast<double>(Q_s);

    const PhaseSides ps = phase_sides(coil_rows(all_data), phase_tag, Q_s);
    double total_turns = 0.0;
    for (const CoilSide& s : ps.sides) total_turns += static_cast<double>(s.turns);
    if (ps.sides.empty() || total_turns == 0.0) return {0.0, {}};

    // 24 slots sum up to order 96; 16 slots would give 64 and are raised to 80.
    const std::int64_t nu_max = std::max<std::int64_t>(4 * Q_s, 80);
    double sigma_d = 0.0;
    std::vector<HarmonicTerm> table;
    for (std::int64_t nu = 3; nu <= nu_max; nu += 2) {
        const double k_nosk = std::abs(side_phasor(ps.sides, nu, gamma)) / total_turns;
        // Skew in mechanical degrees becomes the electrical angle of this harmonic, growing with
        // p·ν; without skew the factor is 1.
        const double k_sk = std::abs(skew) > 1e-09
                                ? skew_factor(skew * pi / 180.0 * static_cast<double>(p) * static_cast<double>(nu))
                                : 1.0;
        const double k_wnu = k_nosk * k_sk;
        const double r = k_wnu / (static_cast<double>(nu) * k_w1);
        const double term = r * r;
        // With k_wν = 0.3 at ν = 3 and k_w1 = 0.9 the term is (0.3/2.7)² ≈ 0.0123. Negligible
        // terms are left out of both sum and table, so the two agree.
        if (term > 1e-14) {
            sigma_d += term;
            table.push_back({static_cast<int>(nu), k_wnu, term});
        }
    }
    return {sigma_d, table};
}

}  // namespace im
