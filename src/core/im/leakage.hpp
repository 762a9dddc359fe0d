#pragma once
// Leakage inductances per phase of the three-phase equivalent circuit: the stator's slot,
// tooth-tip and end-winding parts, the cage's slot and end-ring parts referred to the
// stator, and the cage's differential (zigzag) leakage.
#include <tuple>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace im {

// L_ls, lambda_slot_s, lambda_tooth_s, lambda_end_s, tau_s, tau_p, k_cs, L_endturn,
// L_ls_slot, L_ls_tooth, L_ls_end. The differential part is not in it; k_ws does not
// change it. Prints the breakdown (and an over-pitch warning).
Json compute_stator_leakage_inductance(const Json& all_data, double k_ws = 0.0);

// L_lr, lambda_slot_r, lambda_end_r, tau_r, k_cr, L_lr_slot, L_lr_end, lambda_body,
// lambda_trans, lambda_bridge, lambda_neck (Richter permeance of the rotor slot).
Json compute_rotor_leakage_inductance(const Json& all_data, double k_ws);

// (σ_dr, σ_dr·Lm, [(order to 2 decimals, 1/order²)] sorted by order) over the cage's
// harmonic orders k·N_r/p ± 1; zeros when N_r, p or Lm is not positive.
struct RotorHarmonic {
    double nu = 0.0;
    double term = 0.0;
};
std::tuple<double, double, std::vector<RotorHarmonic>> _compute_rotor_differential_leakage(const Json& all_data,
                                                                                            double Lm);

}  // namespace im
