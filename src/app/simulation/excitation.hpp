#pragma once
// The rows under the permanent-magnet form's drive method: current and DC-bus voltage,
// or for "custom" a current per winding phase (a number or a formula of time) or an
// imported waveform per phase.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace simulation {

// The status line of a CustomWaveform record (or null): its phases with a non-empty
// "time" list and their point counts, or the no-waveform text.
std::string _waveform_status_text(const Json& custom_waveform);

// The phases the wizard gets: the winding's phase list, or Phase A to C when it is empty.
std::vector<std::string> wizard_phases(const Json& all_data);

}  // namespace simulation
