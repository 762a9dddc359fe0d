#pragma once
// Stage 1 of the three-phase run: the analytical equivalent-circuit parameters of the
// machine in one record, which the later stages receive as `precomp`.
#include "core/infra/json/json.hpp"

namespace im {

// The 29-entry pre-computation record (winding, winding_factor, rotor_resistance,
// stator_leakage, rotor_leakage, lm_analytical, skin_rated, N_s … phi_offset_rad). Checks
// the inputs first; a missing resistance, a resistance not above 0 and a rated slip outside
// (0, 1) throw std::invalid_argument with the user's message. Prints the summary block and
// the plausibility warnings.
Json precompute_all(Json& all_data);

// The record's JSON copy for the results file: every entry, in order.
Json precomp_to_flat_dict(const Json& precomp);

}  // namespace im
