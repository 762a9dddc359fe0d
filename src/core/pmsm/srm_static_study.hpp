#pragma once
// The on-load study of a switched-reluctance motor: what its magnetostatic solves can say
// without a model of the converter that pulses its phases. The rotor turns through one
// rotor-pole pitch (360°/Nr, both ends) in the study's steps; at each step the phases carry
// the given currents and the step records the flux linkage of every phase and the band
// torque. With a sine drive chosen (MTPA or the q-axis drive), which such a motor does not
// have, the first phase carries the drive current alone and the others none: the static
// characteristic of one phase, aligned to unaligned. Custom formulas and imported waveforms
// drive the phases as given.
//
// The record keeps the sweep under the torque-ripple keys (angles, currents, flux linkages,
// torque) and, under "srm_static", the phase count of the winding, the stroke frequency
// n·Nr/60 of a phase and the strokes per revolution m·Nr, and for the one-phase
// characteristic the aligned and unaligned flux linkage and inductance. It holds no average
// torque, output, losses or efficiency: those need the pulsed drive.
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"

namespace pmsm {

// Nr: NumTeeth_r when given, else NumPoles (the drawing's rotor-pole count); below 1 refused.
std::int64_t srm_rotor_poles(const Json& all_data);

// On the model the caller opened. Fewer than 2 steps, no phase and a speed that is not
// finite are refused (std::invalid_argument) before any command is sent.
Json SrmStaticSweep(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback = {},
                    infra::ProgressTracker* progress = nullptr);

}  // namespace pmsm
