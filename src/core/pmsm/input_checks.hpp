#pragma once
// What the PMSM driver refuses before any study runs: inputs that the enabled studies
// cannot simulate or would otherwise read with a silent default.
//
//   geometry      the parametric model's checks (builders::check_model_geometry) and the
//                 numbers the formulas read (inputs::pm_geometry_refusals);
//   materials     StatorSteel and RotorSteel among the library's steels, Magnet among its
//                 magnets (families with magnets), names compared stripped, case counting,
//                 as the loss models look them up;
//   winding       the winding page's overhangs, parallel paths and wire fields
//                 (inputs::winding_refusals);
//   run inputs    every number the switched-on studies read, and the custom drive's
//                 currents (inputs::pm_run_refusals), in the simulation page's words;
//   resistance    phase_resistance readable and above 0 (torque ripple, torque-speed
//                 curve, map).
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm {

// Every problem found, one line each in the order above; none when the run can start.
std::optional<std::string> pmsm_input_problems(const Json& all_data);

}  // namespace pmsm
