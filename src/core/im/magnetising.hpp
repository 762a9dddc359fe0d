#pragma once
// The unsaturated magnetising inductance per phase, and the deep-bar factors of the rotor
// bars at a slip.
#include <utility>

#include "core/infra/json/json.hpp"

namespace im {

// Lm_analytical (H), g_eff (m: the gap times both Carter factors), tau_p (m).
// Lm = 6·μ0·τ_p·L·(N_eff·k_ws)² / (π²·p·g_eff); 0 when g_eff is not positive.
Json compute_lm_analytical(const Json& all_data, double k_ws, double k_cs, double k_cr);

// (k_r ≥ 1, k_x ≤ 1) of a rectangular bar of depth h_bar at the rotor frequency
// |slip|·f_s, with the bars' resistivity (bar_resistivity); (1, 1) where the bar is
// shallow against the skin depth.
std::pair<double, double> skin_effect_factors(double slip, const Json& all_data);

}  // namespace im
