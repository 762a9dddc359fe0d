#pragma once
// The phase currents of one on-load rotor step, by the project's drive method, written
// into the phase circuits of the open model (each divided by the parallel paths and, for
// a Delta winding, by √3):
//
//   "MTPA"                 the current angle of most torque from a scan of 90 … 180°
//                          at step 0 (mtpa_current_angle, kept in all_data as "_Id_best"
//                          and "_Iq_best"; with "_MTPA_fixed" set, as for the slices of a
//                          skewed machine, those are taken as given), turned with the rotor;
//   "0deg advanced angle"  all of "Current (A)" on the q-axis;
//   anything else          an imported waveform resampled onto the steps, or each phase's
//                          formula of time "Current Phase <phase> (A)".
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/modelprep/dq/trajectory.hpp"

namespace pmsm {

using WaveformSteps = modelprep::dq::PhaseSeries;

// The phase currents (A, line-current scale) in sorted phase order. "Current (A)" that is
// missing, empty or not a finite number, a phase formula that is missing or cannot be
// evaluated (the message names its key), and step i > 0 in MTPA mode without the
// operating point in all_data throw std::invalid_argument.
std::vector<double> SetCurrent(Json& all_data, double angle, long long i, double time = 0.0,
                               const std::optional<WaveformSteps>& waveform_steps = std::nullopt);

// A stored formula of time (s) as a finite number: the safe evaluator over the engine's
// excitation names with time, Time and t bound; else the text as a finite number. A blank
// formula, one that does not evaluate and a value that is not finite throw
// std::invalid_argument saying why (no phase runs on a made-up current).
double _eval_excitation(const Json& expr, double time);

}  // namespace pmsm
