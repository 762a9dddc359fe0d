#pragma once
// The single-phase induction-motor run: material weights, the analytical stage, the main
// winding's saturation sweep, the rotor curves, the core-loss resistance and the
// double-revolving-field slip sweep, written to im_simulation_results.json.
#include <functional>
#include <set>
#include <string>

#include "core/im/single_phase/rotor_curves_1ph.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// The stages the run calls, by default the real ones; tests make any of them fail, stop or
// return nothing.
struct RunStages1ph {
    std::function<Json(const Json&)> material_weights;
    std::function<Json(Json&)> precompute;
    std::function<Json(Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&)> lm_map;
    std::function<RotorCurves1ph(const Json&, const Json&)> rotor_curves;
    std::function<Json(const Json&, const Json&, double, const std::set<int>&, const std::set<int>&, double, double)>
        iron_loss;
    std::function<double(const Json&, const Json&, const Json&)> rc_estimate;
    std::function<Json(const Json&, const Json&, double, double, const RotorCurves1ph&, double, const Json&,
                       const infra::ProgressCallback&, const infra::StopCheck&)>
        slip_sweep;
};

RunStages1ph default_stages_1ph();

// The single-phase results record, written and returned; a magnetising inductance that is
// not positive at rated voltage ends it after Stage 1 with that error as its
// magnetostatic_Lm_map ({"status": "error", "error"}). A stop
// (infra::SimulationAborted), a failed Stage 1 ("[1ph Stage1] failed: …", the cause nested)
// and a fill factor that is no number end the run without a file.
Json _SimulateIM_1ph(Json& all_data, const infra::ProgressCallback& progress_callback = {},
                     const std::string& output_dir = ".", const infra::StopCheck& stop_check_callback = {});
Json _SimulateIM_1ph(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                     const infra::StopCheck& stop_check_callback, const RunStages1ph& stages);

}  // namespace im
