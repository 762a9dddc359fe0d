#pragma once
// Runs one task function over a list of specs, spread over fresh worker processes,
// and returns the results in spec order, null where a task failed. A task whose worker
// died or stopped responding runs once more on another (process_pool.hpp). With one
// worker, and whenever the pool as a whole fails, the same tasks run one after another in
// the calling thread, so a pool problem costs time but never changes results.
//
// Call on the simulation thread after closing its own solver connection:
//
//     auto results = pool::run_parallel(pool::pool_task("_skew_slice_worker"), specs,
//                                       core_count, on_progress, stop_check);
//
// `progress` (done, total) and `stop_check` run on the calling thread only. A stop
// throws infra::SimulationAborted, as does a task that threw it; no fallback then.
#include <cstddef>
#include <functional>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/pool/task_registry.hpp"

namespace pool {

using PoolProgress = std::function<void(int done, int total)>;
using PoolStopCheck = std::function<bool()>;

std::vector<Json> run_parallel(const TaskRef& task, const std::vector<Json>& specs, const Json& n_cores,
                               const PoolProgress& progress = {}, const PoolStopCheck& stop_check = {});

// max(1, min(n, total)) with n the requested count as a whole number: fractions cut
// toward zero, huge values saturate, and anything that is not a number or the text of
// a whole number (null, false, NaN, "abc", lists) counts as 1.
int pool_worker_count(const Json& n_cores, std::size_t total);

}  // namespace pool
