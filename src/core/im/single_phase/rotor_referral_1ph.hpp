#pragma once
// The cage rotor referred to the main and to the auxiliary winding of a single-phase motor,
// with direct current in the bars (skin effect comes with the rotor curves).
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace im {

// transform_main, transform_aux, R2_prime_main, R2_prime_aux, L2_prime_main, L2_prime_aux,
// X2_prime_main, X2_prime_aux, L2_slot_end_main, L2_slot_end_aux, R_bar_eff, lam_slot_r,
// lam_end_r, sigma_dr, rr_dict (compute_rotor_bar_resistance's record). Auxiliary values
// are 0 without auxiliary turns. Throws for missing end-ring dimensions, fewer than 1 rotor
// slot and an unavailable bar resistivity.
Json _compute_rotor_referred_1ph(Json& all_data, std::int64_t N_main, double k_ws_main, std::int64_t N_aux,
                                 double k_ws_aux, double Lm_main_analytical, double a_p = 1.0);

}  // namespace im
