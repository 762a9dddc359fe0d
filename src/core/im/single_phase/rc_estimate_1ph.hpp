#pragma once
// The core-loss resistance of the single-phase circuit when no solved field gives the
// stator iron loss: the stator steel's loss at 1.2 T peak over the stator iron mass.
#include "core/infra/json/json.hpp"

namespace im {

// max(100, min(10000, V_phase²/P_core)) Ω, or 5000 Ω whenever the estimate cannot be made
// (no steel name, library, coefficients, mass or loss, or any failure). Never throws.
double _estimate_Rc_1ph(const Json& all_data, const Json& precomp_1ph, const Json& material_weights);

}  // namespace im
