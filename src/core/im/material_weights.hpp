#pragma once
// Active material masses of an induction motor, its rotor inertia and its material names.
#include "core/infra/json/json.hpp"

namespace im {

// stator_iron_kg, rotor_iron_kg, rotor_bar_kg, end_ring_kg, stator_copper_kg, total_kg,
// the four material names, rotor_inertia_kgm2, EndRing_Area_mm2_derived,
// EndRing_MeanDia_mm_derived, filename; a single-phase table (a row "Main") adds the main
// and auxiliary copper and conductor names. Iron and bar volumes come from the elements of a
// solved copy of temp_wdg.FEM (the iron elements of groups 1 and 2, all of the bar groups
// 21 and 22), else from the cross-section less the slots and bars; rings, copper and
// inertia always from dimensions. The bars' material is bar_material's.
// Throws std::invalid_argument when Corelength, StatorID, StatorOD or RotorOD is missing,
// unreadable or not above 0, and the readers' errors (end ring, wire fields, turns).
Json materialweightIM(const Json& all_data);

}  // namespace im
