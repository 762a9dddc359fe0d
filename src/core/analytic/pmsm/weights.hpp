#pragma once
// The material-weight study: core, magnet and winding masses from the design data, the
// rotor inertia, the material names and the drive quantities, as the results file's
// material_weights section.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

// The 14 keys stator_weight … rotor_inertia. Slots larger than the stator ring give a
// stator mass of 0; NumPoles 0 throws std::domain_error; a Turns that is no whole number
// throws std::invalid_argument naming the row.
Json _calc_material_weights(const Json& all_data);

}  // namespace analytic::mec
