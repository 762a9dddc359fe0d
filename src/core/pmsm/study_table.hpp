#pragma once
// The driver's table of study functions. The driver, the skew-slice worker and the
// efficiency-map worker call the studies through these slots; register_pmsm() fills
// them with the engine's own studies, and tests stand scripted ones in with a scoped
// StudyOverride. Calling an empty slot throws std::runtime_error
// "study function not available in this build: <name>".
//
// Every study works on the model the caller opened on the calling thread's connection.
// `progress` may be null (worker processes get none), like the stop check.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"
#include "core/pmsm/losses/element_sample.hpp"

namespace pmsm {

// getbemf(filename, NumPoles, NumSteps, SaveSteps, Inner_Outer, winding_table, RPM,
//         parallel_paths, all_data, stop_check_callback, progress, progress_prefix)
using GetBemfFn = std::function<Json(const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps,
                                     const Json& SaveSteps, const Json& Inner_Outer, const Json& winding_table,
                                     double RPM, std::int64_t parallel_paths, Json& all_data,
                                     const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress,
                                     const std::string& progress_prefix)>;

// CurrentStepping and TorqueSpeedCurve(all_data, filename, stop_check_callback,
//                                      progress, progress_prefix)
using StepStudyFn = std::function<Json(Json& all_data, const std::string& filename,
                                       const infra::StopCheck& stop_check_callback,
                                       infra::ProgressTracker* progress, const std::string& progress_prefix)>;

// EfficiencyMap(all_data, filename, progress_callback, stop_check_callback, progress)
using EfficiencyMapFn = std::function<Json(Json& all_data, const std::string& filename,
                                           const infra::ProgressCallback& progress_callback,
                                           const infra::StopCheck& stop_check_callback,
                                           infra::ProgressTracker* progress)>;

// combine_skewed_*(slice records in slice order, base model file name)
using CombineFn = std::function<Json(const std::vector<Json>& slices, const std::string& filename)>;

// _run_lut_point_swept(filename, I_d, I_q, NumPoles, Inner_Outer, n_rotor, all_data,
//     parallel_paths, phases, stator, rotor, magnet elements, core_loss_enabled,
//     magnet_loss_enabled, RPM_base, R_dc)
using LutPointFn = std::function<Json(
    const std::string& filename, double I_d, double I_q, std::int64_t NumPoles, const std::string& Inner_Outer,
    std::int64_t n_rotor, const Json& all_data, std::int64_t parallel_paths, const std::vector<std::string>& phases,
    const ElementList& stator_elems, const ElementList& rotor_elems, const ElementList& magnet_elems,
    bool core_loss_enabled, bool magnet_loss_enabled, double RPM_base, double R_dc)>;

// normalize_payload(CustomWaveform record) → {phase: [fractions, currents]} and
// resample_to_steps(that, num_steps, num_poles, step_angle_mech) → {phase: [currents]}.
using NormalizePayloadFn = std::function<Json(const Json& payload)>;
using ResampleToStepsFn = std::function<Json(const Json& phase_norm, std::int64_t num_steps, std::int64_t num_poles,
                                             double step_angle_mech)>;

struct StudyTable {
    GetBemfFn getbemf;
    StepStudyFn CurrentStepping;
    CombineFn combine_skewed_bemf;
    CombineFn combine_skewed_CurrentStepping;
    CombineFn combine_skewed_TorqueSpeedCurve;
    StepStudyFn TorqueSpeedCurve;
    EfficiencyMapFn EfficiencyMap;
    LutPointFn _run_lut_point_swept;
    // The imported-waveform back end of the on-load study.
    NormalizePayloadFn normalize_payload;
    ResampleToStepsFn resample_to_steps;
};

// The process's table. Fill it at start-up (register_pmsm) and in test set-ups only;
// runs read it.
StudyTable& study_table();

// Replaces the whole table while alive (empty slots included, which register_pmsm then
// leaves empty) and puts the previous one back at the end. Start from a copy of
// study_table() to change a few slots.
class StudyOverride {
public:
    explicit StudyOverride(const StudyTable& replacement);
    ~StudyOverride();
    StudyOverride(const StudyOverride&) = delete;
    StudyOverride& operator=(const StudyOverride&) = delete;

private:
    StudyTable previous_;
};

// Whether a StudyOverride stands in for the table.
bool study_override_active();

// The calls of the driver and the workers: each throws when its slot is empty. The
// studies themselves are pmsm::getbemf and so on; these go through the table.
namespace studies {

Json getbemf(const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps, const Json& SaveSteps,
             const Json& Inner_Outer, const Json& winding_table, double RPM, std::int64_t parallel_paths,
             Json& all_data, const infra::StopCheck& stop_check_callback = {},
             infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");
Json CurrentStepping(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback = {},
                     infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");
Json TorqueSpeedCurve(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback = {},
                      infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");
Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback = {},
                   const infra::StopCheck& stop_check_callback = {}, infra::ProgressTracker* progress = nullptr);
Json combine_skewed_bemf(const std::vector<Json>& slices, const std::string& filename);
Json combine_skewed_CurrentStepping(const std::vector<Json>& slices, const std::string& filename);
Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slices, const std::string& filename);
Json _run_lut_point_swept(const std::string& filename, double I_d, double I_q, std::int64_t NumPoles,
                          const std::string& Inner_Outer, std::int64_t n_rotor, const Json& all_data,
                          std::int64_t parallel_paths, const std::vector<std::string>& phases,
                          const ElementList& stator_elems, const ElementList& rotor_elems,
                          const ElementList& magnet_elems, bool core_loss_enabled, bool magnet_loss_enabled,
                          double RPM_base, double R_dc);
Json normalize_payload(const Json& payload);
Json resample_to_steps(const Json& phase_norm, std::int64_t num_steps, std::int64_t num_poles, double step_angle_mech);

}  // namespace studies
}  // namespace pmsm
