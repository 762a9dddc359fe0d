#pragma once
// Winding factors of the stator winding from the coil table's coil-side phasors (star of
// slots): the fundamental with its skew factor, and the harmonic (differential) leakage.
#include <complex>
#include <utility>
#include <vector>

#include "core/im/coil_table.hpp"
#include "core/infra/json/json.hpp"

namespace im {

// Σ direction·turns·e^(j·(slot − 1)·ν·γ) over the coil sides: the phasor of order ν of a
// winding whose neighbouring slots lie γ electrical radians apart.
std::complex<double> side_phasor(const std::vector<CoilSide>& sides, std::int64_t nu, double gamma);

// sin(a/2)/(a/2) of an electrical skew angle a (rad); 1 for a vanishing angle.
double skew_factor(double a);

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
