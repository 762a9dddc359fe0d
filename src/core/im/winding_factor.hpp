#pragma once
// Winding factors of the stator winding from the coil table's coil-side phasors (star of
// slots): the fundamental with its skew factor, and the harmonic (differential) leakage.
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace im {

// k_w1, k_skew, k_ws, k_p_avg, k_d_derived (NaN without a two-sided coil), chosen_phase,
// coil_side_log ([slot, direction, alpha_deg] per side, table order). Runs the input
// check first; prints its diagnostic lines and the k_ws range warning.
Json compute_winding_factor(Json& all_data);

struct HarmonicTerm {
    int nu = 0;           // order 6k ± 1
    double k_w = 0.0;     // winding factor of that order with its skew factor, sign kept
    double term = 0.0;    // (k_w / (nu · k_w1))²
};

// σ_d = Σ (k_wν / (ν·k_w1))² over the orders 6k ± 1, k = 1 … max(Q_s // 2p, 20), with the
// orders that contribute (term > 1e-12). (0, []) when nothing can be formed.
std::pair<double, std::vector<HarmonicTerm>> _compute_differential_leakage(Json& all_data,
                                                                           const Json& winding_factor_result);

}  // namespace im
