#pragma once
// SimulateMEC: the analytical PMSM solver's entry point. Derives the machine model once,
// runs the material weights and the enabled studies in order (back-EMF, torque ripple,
// torque-speed curve, efficiency map), turns a failed study into an error entry of its
// section, writes pmsm_simulation_results.json in output_dir and returns the record.
//
// Inputs the description refuses (mec_input_problems) end the call before anything is
// printed, with std::invalid_argument holding every refusal; the studies read all_data
// with its blank run inputs as the description reads them (mec_run_data). A study whose
// record holds NaN or an infinity fails as any study does; so does the machine model,
// which ends the call.
//
// all_data is read, never changed. A stop (infra::SimulationAborted, polled before every
// step, at every report and at every map cell) leaves at once without a file; so does a
// failure of the model derivation, of a progress report or of the write. Keeps no state.
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace analytic::mec {

Json SimulateMEC(Json& all_data, const infra::ProgressCallback& progress = {}, const std::string& output_dir = ".",
                 const infra::StopCheck& stop = {});

}  // namespace analytic::mec
