#pragma once
// The differential (harmonic) leakage coefficient of one winding of a single-phase stator:
// every odd space harmonic from the 3rd on, triplens included (one winding cancels none).
#include <string>
#include <utility>
#include <vector>

#include "core/im/winding_factor.hpp"
#include "core/infra/json/json.hpp"

namespace im {

// σ_d = Σ (k_wν / (ν·k_w1))² over ν = 3, 5, … ≤ max(4·Q_s, 80), each term above 1e-14
// listed; k_w1 from `kw_result` (std::out_of_range when it has none). (0, []) for
// |k_w1| < 1e-09, no coil side of the winding or no turns.
std::pair<double, std::vector<HarmonicTerm>> _compute_differential_leakage_1ph(Json& all_data,
                                                                               const std::string& phase_tag,
                                                                               const Json& kw_result);

}  // namespace im
