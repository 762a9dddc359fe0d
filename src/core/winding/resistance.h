#pragma once
// Conductor resistivity from the material library and the DC resistance of each phase
// from the coil table.
#include <string_view>

#include "core/infra/json/json.hpp"

namespace winding {

// Copper at 20 °C, also the answer whenever the library cannot tell.
inline constexpr double COPPER_RESISTIVITY = 1.72e-08;
// A name containing "alum" that the library does not hold.
inline constexpr double ALUMINIUM_FALLBACK_RESISTIVITY = 2.65e-08;

// Ω·m of the "winding" record whose stripped name equals the stripped `name` (case
// counting), corrected to `temperature` (°C) when the record has a coefficient. The
// library is read afresh on every call; ordinary failures answer COPPER_RESISTIVITY, a
// run's stop request passes through. Safe on any thread.
double _get_winding_resistivity(std::string_view name, double temperature = 20.0);

// Phase name → Ω, in the order of each phase's first row. A coil's mean turn is
// 2·(Corelength + both overhangs + π·StatorID·s/NumSlots), s its span in slots the
// shorter way round; a row without both slot cells spans a pole pitch, π·StatorID/NumPoles.
// Writes "Resistance_Coil" into
// every row it reads (rows before a failure keep theirs); three-phase coils are also
// printed one per line. Every failure propagates.
Json GetResistance(Json& all_data, double temperature = 20.0);

}  // namespace winding
