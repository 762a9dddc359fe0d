#pragma once
// The marks of a study's step count put beside the figures of its record: a figure the
// steps do not resolve keeps its number and gets record["not_resolved"][key], the note
// "not resolved at N steps; M steps resolve it" (study_marks.hpp); the study prints and
// keeps a warning line for each.
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/study_marks.hpp"

namespace pmsm {

// record["not_resolved"][key] = note, for a note that is not empty and a key without one.
void put_note(Json& record, const std::string& key, const std::string& note);

// The stator's note in a combined core-loss record: its figure and per-step curve, the
// total and its curve (where the rotor has not left them out already) and the stator's
// detail record. A section that is empty, failed or has no stator elements is left alone.
// Whether it marked anything.
bool mark_stator_iron(Json& core, const std::string& note);

// A back-EMF record at `steps`: each phase's metrics (RMS_V; Max_V, Peak_to_Peak_V and
// THD_percent), the cogging waveform (torque_Nm) and core_loss_NL. The warning lines of
// the marked figures, the cogging's left to the study's own warning.
std::vector<std::string> mark_bemf_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps);

// A torque-ripple record: torque_statistics (a marked mean gets `dq_mean`, the mean torque
// of the d-q flux linkages, beside it as average_dq_Nm), core_loss_L and the per-phase
// copper loss. The warning lines.
std::vector<std::string> mark_ripple_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                            std::optional<double> dq_mean);

}  // namespace pmsm
