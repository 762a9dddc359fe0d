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
inline constexpr double COPPER_TEMP_COEFF = 0.00393;  // 1/K
// A name containing "alum" that the library does not hold.
inline constexpr double ALUMINIUM_FALLBACK_RESISTIVITY = 2.65e-08;
inline constexpr double ALUMINIUM_TEMP_COEFF = 0.00403;  // 1/K

// Where a conductor's resistivity came from: its library record, or the aluminium or
// copper values its name makes plain ("Aluminium", "AL-99", "Copper", "Cu"); Unknown
// for a name that is neither, which takes copper's values.
enum class ConductorSource { Record, Aluminium, Copper, Unknown };

struct Conductor {
    double rho = COPPER_RESISTIVITY;  // Ω·m at the temperature asked
    ConductorSource source = ConductorSource::Unknown;
};

// The resistivity of the "winding" record whose stripped name equals the stripped `name`
// (case counting) at `temperature` (°C): its conductivity at its reference temperature
// (20 °C when not given) with its own coefficient, or the coefficient of the metal its
// name makes plain (copper's otherwise). Without a record holding a usable conductivity
// (none, or a library that cannot be read), the name's metal at 20 °C corrected the same
// way. The library is read afresh on every call; never throws an ordinary error.
Conductor resolve_conductor(std::string_view name, double temperature);

// resolve_conductor(name, temperature).rho. Safe on any thread.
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
