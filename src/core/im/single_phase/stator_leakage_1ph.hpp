#pragma once
// Stator leakage of one winding of a single-phase motor: slot (Richter's permeance of the
// parametric slot), tooth tip, differential and end winding summed coil by coil.
#include <cstdint>
#include <string>

#include "core/infra/json/json.hpp"

namespace im {

struct SlotPermeance {
    double total = 0.0, lip = 0.0, taper = 0.0, body = 0.0;
};
// Lip Hs0/Bs0, wedge taper and conductor-filled body of the stator slot (Hs0, Hs1, Hs2,
// Bs0, Bs1, Bs2 in mm; defaults 0.5, 1.0, 10.0, 2.0, 4.0, 4.0). Prints its line.
SlotPermeance _stator_slot_permeance_richter(const Json& all_data);

// L_ls, L_ls_slot, L_ls_tooth, L_ls_diff, L_ls_end, L_ls_inplane (H), X1, X_slot, X_diff,
// X_end (Ω), lam_slot, sigma_d, tau_p (m), k_cs. `Lm_ph` is the magnetising inductance
// referred to this winding; a_p is cut to a whole number of at least 1. Throws for fewer
// than 1 slot and for a coil cell of the winding that is no whole number.
Json _compute_stator_leakage_1ph(Json& all_data, const std::string& phase_tag, std::int64_t N_ph, double k_ws,
                                 const Json& kw_result, double Lm_ph, double a_p = 1.0);

}  // namespace im
