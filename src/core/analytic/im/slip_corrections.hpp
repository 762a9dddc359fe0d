#pragma once
// Operating-point corrections of the parameter set: deep-bar skin effect at a slip, the
// core loss of one iron region, and the extra cage loss that the skin effect causes.
#include <string_view>
#include <utility>

#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// (R2', X2') at `slip` of supply frequency `freq` for rectangular bars Hs2_r deep: R2'
// scaled by kR, the bar-slot share of X2' by kX; the DC pair below a slip of 1e-4, at
// f <= 0 or for ξ < 0.05. A negative conductivity throws std::invalid_argument.
std::pair<double, double> compute_rotor_skin_effect(const Json& all_data, double R2_prime_dc, double X2_prime_dc,
                                                    double X2_prime_slot_dc, double slip, double freq);

// kR and kX of a bar ξ skin depths deep; the deep-bar limits ξ and 3/(2ξ) where the
// hyperbolic forms leave the floating-point range.
std::pair<double, double> deep_bar_factors(double xi);

// Bertotti loss (W) of "stator_yoke", "stator_teeth", "rotor_yoke" or "rotor_teeth" from
// the parameter set's diagnostics; 0 for any other region, f, B, mass or kh not positive.
double compute_core_loss(const Json& diagnostics, double freq, std::string_view region);

// 3·I2'²·(R2'(s) − R2'dc) in W, 0 when that difference or the current is not positive.
double compute_rotor_bar_eddy_loss(const Json& all_data, double I_2_prime, double R2_prime_dc, double R2_prime_s);

}  // namespace analytic::mec_im
