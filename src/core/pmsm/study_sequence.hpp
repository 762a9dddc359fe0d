#pragma once
// The bodies of the driver's four study steps: each prepares its study model from
// temp_wdg.FEM, runs the study unskewed or as skew slices (in worker processes first,
// where the study allows), stores its section of the results record and prints its
// summary lines. Failures propagate to the driver's guard.
#include <cstdint>
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

// What one run hands its study steps.
struct StudyRun {
    Json& all_data;
    Json& results;
    infra::ProgressTracker& tracker;
    const infra::ProgressCallback& progress_callback;
    const infra::StopCheck& stop_check;
};

inline constexpr const char* kBemfFile = "temp_Bemf.FEM";
inline constexpr const char* kTorqueRippleFile = "temp_TorqueRipple.FEM";
inline constexpr const char* kTorqueSpeedFile = "temp_TSCurve.FEM";
inline constexpr const char* kEffMapFile = "temp_EffMap.FEM";

inline constexpr const char* kRotorAxisFile = "temp_RotorAxis.FEM";
// Where find_rotor_frame keeps its turn in the run's project data.
inline constexpr const char* kRotorAxisTurnKey = "_Rotor_Axis_Turn_deg";

// Opens temp_wdg.FEM on a fresh connection, turns the rotor to Rotor_Position (and by the
// turn find_rotor_frame found, when it ran), adds the boundaries and saves it as
// `filename`; closes the connection unless keep_open.
void prepare_study_file(const Json& all_data, const std::string& filename, bool keep_open = false);

// "(slice j/N) ".
std::string slice_prefix(std::int64_t j, std::int64_t n);

// For a rotor without a known magnet axis (rotor_axis.hpp): the turn that puts its own
// d-axis on phase A's axis, found on a model prepared at the winding's phase-A alignment
// (SetRotortoIq, which replaces Rotor_Position in all_data) and kept in all_data under
// kRotorAxisTurnKey for every study model; the frame's record goes to
// results["rotor_axes"], with the angle the studies run at ("rotor_position_deg") and the
// form's angle when it was another ("rotor_position_replaced_deg"). A frame that cannot be
// found leaves the rotor at Rotor_Position, the reason in that record and on the console.
void find_rotor_frame(StudyRun& run);

// Why a study that assumes a sine-driven synchronous machine is not run for a
// switched-reluctance motor: `study` and the reason, one sentence.
std::string srm_refusal(const std::string& study);

void run_back_emf_study(StudyRun& run);
void run_torque_ripple_study(StudyRun& run);
void run_torque_speed_study(StudyRun& run);
void run_efficiency_map_study(StudyRun& run);

// The summary lines of a study's loss records (tag "NL" or "L").
void print_loss_lines(const Json& section, const std::string& tag);
// "  Peak η = …" when the efficiency grid has a valid cell.
void print_efficiency_peak(const Json& section);

}  // namespace pmsm
