#pragma once
// What the PMSM driver refuses before any study runs: inputs that the enabled studies
// cannot simulate or would otherwise read with a silent default.
//
//   geometry      the parametric model's checks (builders::check_model_geometry);
//   materials     StatorSteel and RotorSteel among the library's steels, Magnet among its
//                 magnets (families with magnets), names compared stripped, case counting,
//                 as the loss models look them up;
//   speed         Speed_RPM a positive finite number (back-EMF, torque ripple, map);
//   currents      Current (A) (torque ripple driven by MTPA or 0deg advanced angle, the
//                 torque-speed curve) and Max Current (A) (map) positive finite numbers;
//   drive         Drive_Method, when given, one the excitation knows; DC Bus Voltage (V)
//                 a positive finite number (torque-speed curve, map);
//   resistance    phase_resistance readable and above 0 (torque ripple, torque-speed
//                 curve, map).
// Numbers are read as the studies read them (modelprep::number_text), so a value that
// passes is the value they use.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm {

// Every problem found, one line each in the order above; none when the run can start.
std::optional<std::string> pmsm_input_problems(const Json& all_data);

}  // namespace pmsm
