#include "core/pmsm/register.hpp"

#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/eff_points_worker.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"

namespace pmsm {

void register_pmsm() {
    pool::register_pool_task("_skew_slice_worker", &_skew_slice_worker);
    pool::register_pool_task("_eff_points_worker", &_eff_points_worker);
    auto& table = study_table();
    table.TorqueSpeedCurve = [](Json& all_data, const std::string& filename, const infra::StopCheck& stop,
                                infra::ProgressTracker* progress, const std::string& prefix) {
        return TorqueSpeedCurve(all_data, filename, stop, progress, prefix);
    };
    table.combine_skewed_TorqueSpeedCurve = &combine_skewed_TorqueSpeedCurve;
    table.EfficiencyMap = [](Json& all_data, const std::string& filename, const infra::ProgressCallback& cb,
                             const infra::StopCheck& stop, infra::ProgressTracker* progress) {
        return EfficiencyMap(all_data, filename, cb, stop, progress);
    };
    table._run_lut_point_swept = &_run_lut_point_swept;
}

}  // namespace pmsm
