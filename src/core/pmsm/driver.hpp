#pragma once
// SimulatePMSM: the permanent-magnet engine's entry point. Runs the material weights and
// the enabled studies in order (back-EMF, torque ripple, torque-speed curve, efficiency
// map), turns a failed step into an error entry of its section, writes
// pmsm_simulation_results.json in output_dir at the end and returns the record.
//
// Before anything else the normalised parallel-path count (a whole number of at least
// 1) is written into all_data under "Parallel_Paths" and "parallel_paths". A stop
// (infra::SimulationAborted) ends the run at once and nothing is written; so does a
// failure of the final write.
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

Json SimulatePMSM(Json& all_data, const infra::ProgressCallback& progress_callback = {},
                  const std::string& output_dir = ".", const infra::StopCheck& stop_check_callback = {});

}  // namespace pmsm
