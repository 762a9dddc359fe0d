#pragma once
// The motor families the permanent-magnet engine runs, as Mot_Family (or MotorFamily)
// names them; exact text, case included.
#include "core/infra/json/json.hpp"

namespace pmsm {

// "SynRM" or "PMaSynRM": rotors drawn without a known magnet axis.
bool reluctance_rotor_family(const Json& all_data);
// "SRM".
bool switched_reluctance_family(const Json& all_data);
// "SynRM" or "SRM": drawn without magnets.
bool magnet_free_family(const Json& all_data);

}  // namespace pmsm
