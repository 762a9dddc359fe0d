#pragma once
// The input record of a single-phase induction motor: the shared induction-motor inputs,
// then the drive circuit, the turns of the "Main" and "Aux" windings and the supply.
#include "core/infra/json/json.hpp"

namespace im {

// The 18 entries of _gather_inputs, then drive_type, drive_params {C_run_F, C_start_F,
// R_split, R_cap}, N_main, N_aux, has_aux, V_phase, (f_s kept in its first place), omega,
// C_run_uF, C_start_uF, R_cap_esr, R_split, sw_speed: 30 entries. Throws
// std::invalid_argument with the user's message at the first failed check; only
// _gather_inputs' two write-backs reach all_data. Warns when a drive that needs the
// auxiliary winding finds none.
Json _gather_inputs_1ph(Json& all_data);

}  // namespace im
