/*
 * Fills two tables at start-up: the pool's tasks, looked up by name, and the study table, through
 * whose slots the engine's studies are called. The tasks are registered first and unconditionally;
 * the slots are then filled one at a time, and one that already holds a function is passed over.
 * Repeated calls therefore leave the study table unchanged.
 */
#include "core/pmsm/register.hpp"

#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/eff_points_worker.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/skew_combine.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "core/waveform/cycle.hpp"
#include "core/waveform/payload.hpp"

namespace pmsm {

namespace {
// A slot already filled keeps its function: a worker registers again when it starts,
// after its main may have stood other studies in.
template <class Slot, class Fn>
void fill(Slot& slot, Fn fn) {
    if (!slot) slot = fn;
}
}  // namespace

void register_pmsm() {
    pool::register_pool_task("_skew_slice_worker", &_skew_slice_worker);
    pool::register_pool_task("_eff_points_worker", &_eff_points_worker);
    // Comes after the pool tasks, so they are registered even while an override stands in for the
    // study table.
    if (study_override_active()) return;
    StudyTable& table = study_table();
    fill(table.getbemf, &getbemf);
    fill(table.CurrentStepping, &CurrentStepping);
    fill(table.combine_skewed_bemf, &combine_skewed_bemf);
    fill(table.combine_skewed_CurrentStepping, &combine_skewed_CurrentStepping);
    // The lambda fixes the argument list the slot is called with and passes the record by
    // reference, so changes the study makes to it reach the caller.
    fill(table.TorqueSpeedCurve, [](Json& all_data, const std::string& filename, const infra::StopCheck& stop,
                                    infra::ProgressTracker* progress, const std::string& prefix) {
        return TorqueSpeedCurve(all_data, filename, stop, progress, prefix);
    });
    fill(table.combine_skewed_TorqueSpeedCurve, &combine_skewed_TorqueSpeedCurve);
    fill(table.EfficiencyMap, [](Json& all_data, const std::string& filename, const infra::ProgressCallback& cb,
                                 const infra::StopCheck& stop, infra::ProgressTracker* progress) {
        return EfficiencyMap(all_data, filename, cb, stop, progress);
    });
    fill(table._run_lut_point_swept, &_run_lut_point_swept);
    // This slot and the next trade in Json while the waveform functions use their own types, so
    // the wrappers convert on the way in or out.
    fill(table.normalize_payload, [](const Json& payload) { return waveform::to_json(waveform::normalize_payload(payload)); });
    fill(table.resample_to_steps, [](const Json& phase_norm, std::int64_t num_steps, std::int64_t num_poles,
                                     double step_angle_mech) {
        return waveform::to_json(
            waveform::resample_to_steps(waveform::phase_norm_from_json(phase_norm), num_steps, num_poles, step_angle_mech));
    });
}

}  // namespace pmsm
