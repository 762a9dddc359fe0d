#pragma once
// The efficiency map of a permanent-magnet motor: a rectangular d-q current grid solved
// at the base speed (each point over one electrical period of rotor positions, serially
// or on worker processes, per skew slice for a skewed rotor), then for every speed ×
// torque cell the least-loss point within the voltage and current limits.
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"
#include "core/pmsm/effmap/search.hpp"

namespace pmsm {

// The efficiency_map record, or {"error": …} for no phase, an empty LUT, a failed
// element collection while a loss is on, or table points lost past what a map stands
// (lost_points.hpp); the few a map stands without are named in its "lost_points". `filename` is the prepared model in the
// working folder, open on the calling thread's connection. A grid finer than 1000
// steps per axis throws std::invalid_argument before anything is solved; the stop
// passes through.
Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback = {},
                   const infra::StopCheck& stop_check_callback = {}, infra::ProgressTracker* progress = nullptr);

// The same with the pool task of the pooled build given (tests stand one in).
Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback,
                   const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress,
                   const std::optional<pool::TaskRef>& task);

// The grid steps per axis: max(1, I_max / step rounded half to even).
std::int64_t current_axis_steps(double I_max, double step_A);

// Values a + k·(b − a)/(c − 1), the last exactly b.
std::vector<double> linspace(double a, double b, std::size_t c);

// Steps 10 to 15 of the set-up from a finished point map: LUT, flux and torque
// grids, ψ_pm, inductances, top speed (top_speed.hpp) and axes (prints the ψ_pm, n_max
// and speed-axis lines). The LUT is empty when no point was solved; a map that lacks one of
// its required_points throws std::invalid_argument.
EffMapTables effmap_tables(const EffMapTables& setup, const PointMap& pt_map);

}  // namespace pmsm
