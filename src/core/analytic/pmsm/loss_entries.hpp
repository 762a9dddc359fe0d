#pragma once
// The loss sub-sections of the waveform studies at the study's speed: the electrical
// frequency is Speed_RPM·NumPoles/120.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

// core_loss_<NL|L> and magnet_loss_<NL|L> of the waveform studies: {} when switched off,
// the estimate, or {"error": message} when it failed.
Json core_loss_entry(const Json& all_data, double B_tooth, double B_yoke, double B_rotor_yoke, double RPM,
                     double NumPoles);
Json magnet_loss_entry(const Json& all_data, double B_g, double RPM, double NumPoles);

}  // namespace analytic::mec
