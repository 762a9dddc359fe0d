#pragma once
// Stage 2 of the three-phase run: the magnetostatic model of the machine, the saturating
// apparent phase inductance L_d(I) over 15 direct-current points along phase A's axis, the
// rated magnetising current from the no-load voltage balance, and the rated solution
// temp_IM_rated.FEM/.ans that Stage 3 and the iron-loss pass start from.
#include <cstdint>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// "Bar_0" … "Bar_<bars − 1>" at 0 A; a bar circuit the model lacks is passed over.
void zero_bar_circuits(std::int64_t bars);

// temp_wdg.FEM with the rotor on phase A's axis, the problem at 0 Hz and the bar
// conductivity 0, saved as temp_IM_magnetostatic.FEM; the connection closed afterwards.
void _build_im_femm_magnetostatic(const Json& all_data);

// I_table, Ld_table, I_m_rated (A peak), L_d_rated, Lm_rated, ans_path (text or null).
// The 2-D model holds the in-plane leakage and not the end windings' (L_ew): the slot and
// tooth-tip parts of `stator_leakage` and the differential part σ_d·Lm, which saturates
// with Lm, so Lm_rated = (L_d_rated − L_ls_slot − L_ls_tooth)/(1 + σ_d); the no-load balance
// takes R_s + jω(L_d + L_ew). On success `precomp`'s L_ls_inplane and L_ls are set to that
// saturated leakage (L_d_rated − Lm_rated, and that plus L_ew).
// A machine that needs more current than the 15 points hold gets further solves past them
// (no_load_current); a phase voltage that no current of those balances is this stage's
// error, and so is an Lm_rated that is not positive (MagnetisingNotPositive). Merged into
// `precomp` (with Lm_FEMM = Lm_rated) only on success.
// A stop request raises infra::SimulationAborted with the connection closed.
Json MagnetostaticLmMap(const Json& all_data, Json& precomp, const infra::ProgressCallback& progress_callback = {},
                        const infra::StopCheck& stop_check_callback = {});

}  // namespace im
