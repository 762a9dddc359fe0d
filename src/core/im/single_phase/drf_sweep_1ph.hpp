#pragma once
// Stage 4 of the single-phase run: the double-revolving-field circuit over 206 slips with
// the drive circuit and its centrifugal switch, the rotor curves at the forward and the
// backward rotor frequency, iron losses and friction; the starting, breakdown and
// full-load points and the rated operating point.
#include <vector>

#include "core/im/single_phase/rotor_curves_1ph.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// 0.001 … 1.999 in five evenly spaced segments (20, 99, 39, 29, 19 values); 1.0 is the 187th.
std::vector<double> drf_slip_grid();

// The 27-entry torque-slip table. The line current is both windings' and the core loss's,
// P_core_W / V in phase with the supply (a core-loss branch across the terminals, the stator
// iron's and the rotor iron's at the forward rotor frequency); power_factor (and
// power_factor_line) is the line's, so that P_in = V·I_line·PF with the core loss included;
// power_factor_main the main winding's circuit alone. The output power is the shaft's, the
// mechanical power less friction and windage (P_fw_W: the project's P_fw, else Pfw, at the
// rated speed, in proportion to the speed's size; the full-load entry's P_fw_W its row's), so
// P_in_W = P_out_W + P_cu_main_W + P_cu_aux_W + P_cu_rotor_W + P_core_W + P_fw_W at every slip.
// rotor_iron_props null means none; with its loss_sums the rotor iron's loss at the forward
// rotor frequency comes element by element. Throws
// std::invalid_argument for a missing record entry or rotor curve (before any point),
// infra::SimulationAborted on a stop, and whatever the circuit throws.
Json _drf_slip_sweep_1ph(const Json& all_data, const Json& precomp_1ph, double Xm_main, double Rc,
                         const RotorCurves1ph& r_curves, double P_iron_stator_W, const Json& rotor_iron_props,
                         const infra::ProgressCallback& progress_callback = {},
                         const infra::StopCheck& stop_check_callback = {});

}  // namespace im
