#pragma once
// The "Main" and "Aux" resistances of the winding page's text ("Main: 3.45, Aux: 11.2"),
// corrected to the operating temperature with the winding material's coefficient.
#include <optional>
#include <utility>

#include "core/infra/json/json.hpp"

namespace im {

// (R1_main, R1_aux) in Ω at Motor_Temperature; no R1_aux when the text has no "Aux" entry.
// Throws std::invalid_argument for an empty text or one without a readable "Main" entry.
// A library that cannot be read prints its failure and keeps copper's 0.00393 at 20 °C.
std::pair<double, std::optional<double>> _parse_1ph_resistances(const Json& all_data);

}  // namespace im
