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
//
// Where the rotor sweeps' quadratic cannot be trusted within kRotorFitTrusted for a loss
// (the points' kRotorFitMisses), that loss's note, naming how far the held-out sweep missed,
// on each figure its miss could move by more than kFitShareOfTotal (`shares`: per figure,
// the largest over the cells of the loss's miss times its part of the cell's figure): the
// magnet loss always on "P_mag_W", its own figure; the rotor iron on "P_core_W", where it is
// summed with the stator's; both on "P_loss_W" and "efficiency_pct" where they could move a
// cell's total loss that much, for a smaller share moves no efficiency by a quarter of a
// point (Δη = 100·share·η·(1 − η) points at most). A miss no figure feels is printed only.
struct FitShareOfTotal {
    double rotor_iron = 0.0, magnet = 0.0;  // of the cell's total loss
    double rotor_iron_of_iron = 0.0;        // of the cell's iron loss
};
inline constexpr double kFitShareOfTotal = 0.01;
void note_map_losses(Json& record, const EffMapTables& t, const FitShareOfTotal& share_of_total = {});

// The held-out misses the table's points carry, each loss's largest (kRotorFitMisses' form);
// an empty object where the fit holds for both.
Json rotor_fit_misses(const EffMapTables& t);

// The note of a step count whose mean reads a slotting harmonic that carries the flux
// linkages or torque: as the rotor sweeps measured it (the table's points carry it), or,
// where no sweep ran, by the first kSlottingHarmonicsOfFlux harmonics; empty where none.
std::string slotting_note(const EffMapTables& t);

}  // namespace pmsm
