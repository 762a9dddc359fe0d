#pragma once
// What the analytical solver refuses before it runs, and the numbers it runs on, both by
// the one description of the inputs (core/inputs): a value the pages or the finite-element
// run would refuse it refuses in the same words, and a blank the pages name a default for
// it reads as that default.
//
//   geometry      the parametric model's checks (builders::check_model_geometry) and the
//                 numbers the formulas read (inputs::pm_geometry_refusals);
//   winding       the winding page's overhangs, parallel paths and wire fields;
//   run inputs    every number the switched-on studies read (inputs::pm_run_refusals).
//                 Every drive method but MTPA runs on the q-axis here with Current (A),
//                 which blank is 1.0 A as for MTPA; the 0deg drive's blank is refused.
//   resistance    the phase resistance the on-load studies read, finite and not negative.
//
// Materials missing from the library and a phase resistance that reads as no number keep
// the fallbacks of the readers (core/analytic/pmsm/inputs.hpp, resistance.hpp).
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// Every problem found, one line each in the order above; none when the run can start.
std::optional<std::string> mec_input_problems(const Json& all_data);

// all_data with each blank run input that the description reads as a number holding that
// number, so the studies read what the form's placeholder names. Keys the data lacks
// altogether are left out: the studies keep their own defaults for data no page wrote.
Json mec_run_data(const Json& all_data);

}  // namespace analytic::mec
