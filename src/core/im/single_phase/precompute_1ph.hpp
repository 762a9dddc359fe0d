#pragma once
// Stage 1 of the single-phase run: the equivalent-circuit quantities of the "Main" and
// "Aux" windings from the project data alone.
#include "core/infra/json/json.hpp"

namespace im {

// Carter's factor of a slotted surface: slot pitch τ, opening b and gap g in m; 1.0 for a
// non-positive b or g, or when τ − b²/(5g + b) is not positive. Never below 1.
double _kc(double tau, double b, double g);

// The bore diameters on both sides of the air gap, in mm: StatorID and RotorOD (defaults 100
// and 150) for an inner rotor, StatorOD and RotorID (defaults 98 and 100, as the air gap reads
// them) for an outer rotor.
struct GapDiameters {
    double stator_mm = 0.0, rotor_mm = 0.0;
};
GapDiameters gap_diameters_mm(const Json& all_data);

// The 38-entry precompute record (Lm_FEMM = Lm_main_analytical). Input errors of the
// stages it calls pass through unchanged.
Json precompute_all_1ph(Json& all_data);

}  // namespace im
