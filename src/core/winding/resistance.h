#pragma once
// Conductor resistivity from the material library and the DC resistance of each phase
// from the coil table.
#include <cstddef>
#include <cstdint>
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

// What a coil's turn length depends on, in m: the straight part (stack plus both
// overhangs) and the bore the end turns follow.
struct TurnGeometry {
    double straight;
    double bore;
    std::int64_t num_slots;
    std::int64_t num_poles;
};

// Mean length (m) of one turn of coil row `i`: 2·(straight + π·bore·s/num_slots), s its span in
// slots the shorter way round; a row without both slot cells spans a pole pitch, π·bore/num_poles.
// A slot cell that is no whole number fails.
double coil_turn_length(const Json& row, std::size_t i, const TurnGeometry& g);

// Phase name → Ω, in the order of each phase's first row. A coil's mean turn is
// 2·(Corelength + both overhangs + π·StatorID·s/NumSlots), s its span in slots the
// shorter way round; a row without both slot cells spans a pole pitch, π·StatorID/NumPoles.
// Writes "Resistance_Coil" into
// every row it reads (rows before a failure keep theirs); three-phase coils are also
// printed one per line. Every failure propagates.
Json GetResistance(Json& all_data, double temperature = 20.0);

}  // namespace winding
