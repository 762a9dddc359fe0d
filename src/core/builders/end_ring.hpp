#pragma once
// Resistance of the two end rings of a cage rotor in series, from the geometry record:
// EndRingHeight and EndRingThickness (mm) give the ring's cross-section, RotorID (mm) its
// mean diameter, and RotorBar names the winding material whose conductivity (MS/m) the
// material library holds. Prints exactly one console line; an unusable input gives none.
#include <optional>

#include "core/infra/json/json.hpp"

namespace builders {

std::optional<double> calc_end_ring_resistance(const Json& data);

}  // namespace builders
