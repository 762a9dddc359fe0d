#pragma once
// The motor families the permanent-magnet engine runs, as Mot_Family (or MotorFamily)
// names them; exact text, case included.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace pmsm {

// "SynRM" or "PMaSynRM": rotors drawn without a known magnet axis.
bool reluctance_rotor_family(const Json& all_data);
// "SRM".
bool switched_reluctance_family(const Json& all_data);
// "SynRM" or "SRM": drawn without magnets.
bool magnet_free_family(const Json& all_data);

// A project or result key that describes magnets (their material, thickness, reduction,
// weight, eddy-current loss and its segments): what the exports of a motor without magnets
// leave out.
bool magnet_item(std::string_view key);

// The family's name for a report title: "Switched-Reluctance Motor", "Synchronous-Reluctance
// Motor", "PM-Assisted Synchronous-Reluctance Motor", else "PMSM".
std::string family_title(const Json& all_data);

}  // namespace pmsm
