#pragma once
// Masses of the iron regions and the cage, and the Bertotti loss of one region.
#include "core/analytic/im/dimensions.hpp"
#include "core/analytic/im/inputs.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

struct MassRecord {
    double stator_yoke_mass_kg, stator_teeth_mass_kg, rotor_yoke_mass_kg, rotor_teeth_mass_kg;
    double rotor_bar_mass_kg, end_ring_mass_kg;
};

// Steel regions at density × stacking factor (7650 × 0.97 when the library has no such
// steel), the cage at the bar material's density (2700 when not given); never negative.
MassRecord _compute_masses(const Dimensions& geom, const Json& all_data);

// (kh·f·B^n + kc·f²·B²)·mass in W; 0 when f, B or mass is not positive.
double _bertotti(const SteelCoeffs& coeffs, double freq, double B, double mass);

}  // namespace analytic::mec_im
