#pragma once
// What Simulate checks of the run's data before anything starts: something to run, and
// every number the enabled studies will read, by the same description the engines check
// at their entry (core/inputs), so the page refuses what a run would refuse, in the same
// words, and takes a blank where the run takes its default. The message names the field
// by its form label. Then the coil table against the pole count.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace simulation {

enum class FormKind { PermanentMagnet, ThreePhase, SinglePhase };

// The first refusal for the family form `form` with the run's merged data, or nothing.
// Permanent-magnet runs need a ticked study besides.
std::optional<std::string> start_refusal(FormKind form, const Json& run_data);

}  // namespace simulation
