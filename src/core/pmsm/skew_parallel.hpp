#pragma once
// Skew slices of a back-EMF or torque-ripple study solved at once in worker processes,
// each slice in a private task folder with a solver connection of its own. Whenever
// parallel work is off, not worth it or fails short of a stop, the parent side returns
// no list and the driver solves the slices one after another; the results are the same.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

// The saved worker count (core_config::get_core_count), at least 1.
int _get_core_count();

// Closes this thread's connection (when it gets as far as the pool) and returns the
// slice results in slice order, or nullopt for the serial loop. `extra` is an object
// whose members are copied into every slice spec after kind, src_dir, slice_file and
// all_data (replacing a member of the same name). The tracker (may be null) is ticked
// by per_slice_runs per finished slice. A stop throws infra::SimulationAborted.
std::optional<std::vector<Json>> _run_skew_slices_parallel(const std::string& kind, const std::string& filename,
                                                           std::int64_t num_slices, const Json& all_data,
                                                           infra::ProgressTracker* tracker,
                                                           const infra::StopCheck& stop_check,
                                                           std::int64_t per_slice_runs,
                                                           const Json& extra = Json::object());

// The pool task of one slice: kind "bemf" runs getbemf with the spec's NumPoles,
// NumSteps, SaveSteps, Inner_Outer, winding_table, RPM and parallel_paths, any other
// kind CurrentStepping, on a copy of src_dir/slice_file in a "femm_slice_" task folder
// that is removed afterwards. The process's current folder is never changed.
Json _skew_slice_worker(const Json& spec);

}  // namespace pmsm
