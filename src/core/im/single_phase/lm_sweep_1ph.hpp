#pragma once
// Stage 2 of the single-phase run: the main winding's saturation curve from 15 magnetostatic
// solves with the auxiliary winding and the bars at 0 A, its no-load operating current and
// the saturated magnetising inductance; the rated solution temp_IM1ph_rated.FEM/.ans is
// left at that operating current for the iron-loss step.
#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace im {

// temp_wdg.FEM with the rotor turned onto the first coil's axis, the problem at 0 Hz and the
// bar conductivity 0, saved as temp_IM1ph_magnetostatic.FEM. Throws before any connection
// is opened when the services or temp_wdg.FEM are missing; after a failure past openfemm
// the connection is closed and the error passes on unchanged.
void _build_im_1ph_femm_magnetostatic(const Json& all_data);

// I_sweep, L_d_sweep, I_rated_peak, L_d_rated, Lm_rated, Xm_main, X1_main, X1_aux (null
// without an auxiliary winding); null when the solver or the numeric routines are
// unavailable. The 2-D model holds the main winding's slot and tooth-tip leakage and its
// differential leakage σ_d·Lm, which saturates with Lm: Lm_rated = (L_d_rated − L_ls_slot −
// L_ls_tooth)/(1 + σ_d) of `Lls_main`, and X1_main, X1_aux are the windings' leakage
// reactances with their differential parts scaled by Lm_rated over the analytical Lm. A
// winding that needs more current than the 15 points hold gets further solves past them
// (no_load_current); a magnetising inductance that is not positive there raises
// MagnetisingNotPositive. A stop before a point raises infra::SimulationAborted; the
// connection is closed once on every way out.
Json MagnetostaticLmMap_1ph(Json& all_data, const Json& precomp_1ph, const infra::ProgressCallback& progress_callback = {},
                            const infra::StopCheck& stop_check_callback = {});

}  // namespace im
