#pragma once
// The marks of a study's step count put beside the figures of its record: a figure the
// steps do not resolve keeps its number and gets record["not_resolved"][key], the note
// "not resolved at N steps; M steps resolve it" (study_marks.hpp); the study prints and
// keeps a warning line for each.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/study_marks.hpp"

namespace pmsm {

// A note as a sentence of its own: one that begins "not resolved" gets `subject` before it,
// any other its first letter capitalised.
std::string said_note(const std::string& subject, const std::string& note);
// The notes of several figures said after their subjects, subjects of one note together
// ("Mean torque and torque ripple not resolved at …"), joined by `separator`; empty when
// none carries one.
std::string said_marks(const std::vector<std::pair<std::string, std::string>>& marks, const std::string& separator);

// The note of a marked mean torque with the d-q flux linkages' beside it, where the record
// has one ("not resolved at 10 steps; 11 steps resolve it; 13.4079 N·m from the d-q flux
// linkages"); empty for an unmarked one. Of a torque_statistics record.
std::string average_torque_note(const Json& stats);
// The note of a marked back-EMF RMS with its fundamental's RMS beside it, where the record
// has one; of one phase's metrics.
std::string back_emf_rms_note(const Json& metrics);

// record["not_resolved"][key] = note, for a note that is not empty and a key without one.
void put_note(Json& record, const std::string& key, const std::string& note);

// The stator's note in a combined core-loss record: its figure and per-step curve, the
// total and its curve (where the rotor has not left them out already) and the stator's
// detail record. A section that is empty, failed or has no stator elements is left alone.
// Whether it marked anything.
bool mark_stator_iron(Json& core, const std::string& note);

// A back-EMF record at `steps`: each phase's metrics (RMS_V; Max_V, Peak_to_Peak_V and
// THD_percent), the cogging waveform (torque_Nm) and core_loss_NL. A marked RMS whose
// fundamental the steps resolve gets that fundamental's RMS beside it as
// fundamental_RMS_V, from `fundamentals` (phase → V). The warning lines of the marked
// figures, the cogging's left to the study's own warning.
std::vector<std::string> mark_bemf_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                          const std::map<std::string, double>& fundamentals = {});

// A torque-ripple record: torque_statistics (a marked mean gets `dq_mean`, the mean torque
// of the d-q flux linkages, beside it as average_dq_Nm), core_loss_L and the per-phase
// copper loss. The warning lines.
std::vector<std::string> mark_ripple_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                            std::optional<double> dq_mean);

}  // namespace pmsm
