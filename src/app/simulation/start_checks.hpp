#pragma once
// What Simulate checks of the run's data before anything starts: something to run, and
// every number the enabled studies will read, strictly (an empty or unreadable text is
// refused, never replaced by a default). The message names the field by its form label.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace simulation {

enum class FormKind { PermanentMagnet, ThreePhase, SinglePhase };

// The first refusal for the family form `form` with the run's merged data, or nothing.
// Permanent-magnet runs need a ticked study; the fields checked are those the ticked
// studies and loss options read, with the drive's currents held to Max Current (A) while
// the efficiency map is on. The induction forms' rated speed and capacitances are checked
// elsewhere (rated_speed_refusal, _validate_1ph_inputs).
std::optional<std::string> start_refusal(FormKind form, const Json& run_data);

}  // namespace simulation
