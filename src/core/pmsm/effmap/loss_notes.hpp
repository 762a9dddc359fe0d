#pragma once
// What the efficiency map's loss figures cover, and where they fall short, in its record.
#include <string>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/search.hpp"

namespace pmsm {

// Into `record` (the map's, its grids filled): "loss_coverage", the places the stator's
// iron loss and the rotor sweeps the rotor's iron and magnet loss come from (when either
// loss is on), and where the table's points say their stator loss is not resolved, that
// note on the iron loss, the total loss and the efficiency ("stator iron loss not
// resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"), printed.
void note_map_losses(Json& record, const EffMapTables& t);

// The note of a step count whose mean reads a slotting harmonic that carries the flux
// linkages or torque: as the rotor sweeps measured it (the table's points carry it), or,
// where no sweep ran, by the first kSlottingHarmonicsOfFlux harmonics; empty where none.
std::string slotting_note(const EffMapTables& t);

}  // namespace pmsm
