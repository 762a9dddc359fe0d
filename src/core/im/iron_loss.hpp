#pragma once
// Iron losses from a solved magnetostatic model: element by element with the three-term
// (Bertotti) loss at each centroid's |B|, and the older stator-only estimate from one peak
// flux density.
#include <set>

#include "core/infra/json/json.hpp"

namespace im {

// The point (mm) of the loaded solution: whether it lies in iron (a relative permeability
// above 1) and its |B| (T): the element's own with the solution's smoothing off.
struct IronSample {
    bool iron = false;
    double B = 0.0;
};
IronSample sample_iron(double x, double y);

// P_iron_stator_W, P_iron_rotor_W, stator_n_elem, rotor_n_elem, stator_mass_kg,
// rotor_mass_kg, stator_B_rms_T, rotor_B_rms_T (weighted by mass), steel_props and
// rotor_loss_sums {hysteresis: Σ m·B^alpha, eddy: Σ m·B², excess: Σ m·B^1.5}, from which
// the rotor's loss at any frequency f is k_h·f·hysteresis + k_e·f²·eddy + k_exc·f^1.5·excess.
// Every iron element (relative permeability above 1: the groups' gap air, slot openings
// and shaft are left out), at its own flux density, of the two group sets (one in both
// counts as stator) at its side's frequency, each of mass density × lam_fill_factor (1
// when absent) × area × depth.
// A missing solution or model, or a failing pass, gives the zero record; a steel property
// that is no number throws.
Json _iron_loss_from_ans(const Json& ans_path, const Json& steel_props, double L_core_m,
                         const std::set<int>& group_stator_iron, const std::set<int>& group_rotor_iron,
                         double f_stator_Hz, double f_rotor_Hz);

// The same for the solution of a balanced three-phase set at one instant. Its field is a
// sinusoid in space, so each element holds its own peak times |cos θ|: summed over a pole
// pair, |B|² is half the peaks' and the loss would come out half. Each |B| is taken × √2
// (the B_rms values too), which gives the sum of the peaks' B² exactly.
Json _iron_loss_rotating_field(const Json& ans_path, const Json& steel_props, double L_core_m,
                               const std::set<int>& group_stator_iron, const std::set<int>& group_rotor_iron,
                               double f_stator_Hz, double f_rotor_Hz);

// Stator core loss in W from the stator steel's coefficients, the stator iron mass of the
// material weights and one peak flux density sampled from temp_IM_rated (1.2 T when it
// cannot be); 0.0 when it cannot compute. Never throws an ordinary error.
double _compute_core_loss(const Json& all_data, const Json& precomp);

}  // namespace im
