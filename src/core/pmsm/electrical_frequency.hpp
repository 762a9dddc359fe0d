#pragma once
// The frequency the stator's field and currents alternate at: n·p/60 for a synchronous
// machine of p pole pairs. A switched-reluctance phase strokes once a rotor-pole pitch, so
// its stator sees n·Nr/60, twice the pole-pair rule's figure on its Nr rotor poles.
#include "core/infra/json/json.hpp"

namespace pmsm {

// The pole count whose n·poles/120 is that frequency: `poles` (the study's NumPoles), or
// 2·Nr for a switched-reluctance motor (Nr as srm_rotor_poles reads it).
double frequency_pole_count(const Json& all_data, double poles);

// At `rpm`, NumPoles (4 when absent) for the synchronous machines.
double electrical_frequency_Hz(const Json& all_data, double rpm);

}  // namespace pmsm
