#pragma once
// The induction-motor engine's entry point: single-phase designs go to the single-phase run,
// every other design runs the three-phase pipeline (material weights, Stage 1, Stage 2, the
// iron-loss pass, Stage 3 or its analytical table, the parameter table, Stage 4), whose
// record is written to im_simulation_results.json in `output_dir` and returned.
#include <functional>
#include <set>
#include <string>

#include "core/im/rotor_params.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// The stages the run calls, by default the real ones; tests make any of them fail, stop or
// succeed. By default single-phase designs go to _SimulateIM_1ph.
struct RunStages {
    std::function<Json(Json&, const infra::ProgressCallback&, const std::string&, const infra::StopCheck&)> single_phase;
    std::function<Json(const Json&)> material_weights;
    std::function<Json(Json&)> precompute;
    std::function<Json(const Json&, Json&, const infra::ProgressCallback&, const infra::StopCheck&)> saturation_map;
    std::function<Json(const Json&, const Json&, double, const std::set<int>&, const std::set<int>&, double, double)>
        iron_loss;
    std::function<RotorCurves(const Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&)>
        rotor_params;
    std::function<TorqueSlip(const Json&, const Json&, const RotorCurve&, const RotorCurve&,
                             const infra::ProgressCallback&)>
        torque_slip;
};

RunStages default_stages();

// A stop seen at a stage boundary raises infra::SimulationAborted and writes nothing; a
// stop inside Stage 2, 3 or 4 is recorded as that section's "aborted" form.
Json SimulateIM(Json& all_data, const infra::ProgressCallback& progress_callback = {},
                const std::string& output_dir = ".", const infra::StopCheck& stop_check_callback = {});
Json SimulateIM(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                const infra::StopCheck& stop_check_callback, const RunStages& stages);

// The rotor curves and 11 "FALLBACK" rows from the deep-bar skin model, for a failed Stage 3.
RotorCurves analytical_rotor_fallback(const Json& all_data, const Json& precomp);

}  // namespace im
