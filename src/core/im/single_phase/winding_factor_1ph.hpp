#pragma once
// The fundamental winding factor of one winding of a single-phase stator ("Main" or "Aux")
// from its coil sides' phasor sum, with the skew factor and the coil-pitch figures.
#include <string>

#include "core/infra/json/json.hpp"

namespace im {

// k_w1, k_skew, k_ws, coil_side_log ([slot, direction, electrical degrees] per counted side),
// coil_pitches, avg_pitch, tau_p_slots, y_frac. Runs _gather_inputs first. Throws
// std::invalid_argument when the winding has no counted side, for fewer than 1 slot or
// 2 poles, and for a coil cell of the winding that is no whole number.
Json _compute_winding_factor_per_phase(Json& all_data, const std::string& phase_tag);

}  // namespace im
