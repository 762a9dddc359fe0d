#pragma once
// Marks on the d-q inductances of a run whose figures are not to be taken as the
// machine's: a negative average, and one that lies more than kInductanceApart times away
// from a second estimate of the same machine in the same run (the test inductances the
// rotor frame of a reluctance rotor was found with, or the no-load incremental
// inductances of the back-EMF study). Saturation keeps the apparent and incremental
// inductances of one motor within about three times of each other; a factor beyond five
// is a figure of something else (an axis carrying next to no current, a magnet flux taken
// at another operating point). Each mark says which figure, how far, and why it can be so.
#include "core/infra/json/json.hpp"

namespace pmsm {

inline constexpr double kInductanceApart = 5.0;

// The texts for one inductance record (an on-load or no-load one), given the run's
// results for the second estimates; empty when nothing is doubtful or the record holds no
// figures.
Json inductance_notes(const Json& record, const Json& results);

// Writes the notes of the on-load and no-load inductance records under their "notes" key
// (none where there are none).
void mark_inductance_doubts(Json& results);

}  // namespace pmsm
