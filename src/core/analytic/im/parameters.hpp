#pragma once
// The per-phase T-circuit of a three-phase cage motor from closed forms, with no field
// solution: R1, R2' (DC), X1, X2' and its bar-slot share, saturated Xm and Rc.
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// im_parameters: R1, R2_prime_dc, X1, X2_prime, X2_prime_slot, Xm, Rc (Ω per phase at
// `freq`) and diagnostics (28 entries). A design whose dimensions cannot be established
// gets _fallback_params(R1). winding::GetResistance may write "Resistance_Coil" into the
// rows of all_data's coil table. Prints a trace on standard output. Geometry the
// description refuses (inputs::im_geometry_refusals), and a phase voltage or frequency that
// is not finite, throw std::invalid_argument before anything is read or printed.
Json compute_im_parameters(Json& all_data, double V_phase, double freq);

// R2' 0.8, X1 2.0, X2' 2.0 (slot 1.8), Xm 50, Rc 500 Ω with the given R1.
Json _fallback_params(double R1);

}  // namespace analytic::mec_im
