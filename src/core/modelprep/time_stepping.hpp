#pragma once
// A transient run at constant speed: per step, the band turns the rotor side to its
// absolute angle, each phase gets the current of its formula of time, the model is
// solved on a fresh connection and the step's torque and circuit values are read.
//
//   solve_time_stepping(all_data)  the list of step records ("time", "angle", "torque",
//       "flux", "current", "induced_voltage", "IR"). A failing step closes its connection
//       and the error goes on; "filename" must be a bare file name in the working folder.
//   apply_excitation_and_rotation(time, all_data, angle)
//   post_process_step(time, angle, all_data, prev_flux)  prev_flux null: no previous step.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/modelprep/expr/value.hpp"

namespace modelprep {

Json solve_time_stepping(const Json& all_data);
void apply_excitation_and_rotation(double time, const Json& all_data, double angle);
Json post_process_step(double time, double angle, const Json& all_data, const Json& prev_flux = nullptr);

// The formula names of a step at `time`, laid over the evaluator's defaults.
expr::Env excitation_env(double time);
// The sorted distinct non-empty phase names of the coil table.
std::vector<std::string> phase_list(const Json& all_data);
// Where step j is saved: never the model's own name.
std::string step_file_name(const std::string& filename, long long j);

}  // namespace modelprep
