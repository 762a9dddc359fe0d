#pragma once
// The pool task of one chunk of efficiency-map points: in a "femm_eff_" task folder of
// its own, with a solver connection of its own, it copies the model, makes the
// zero-current reference solution and element lists, and solves its points.
#include "core/infra/json/json.hpp"

namespace pmsm {

// spec: an eff-map chunk spec (src_dir, base_file, points [[i, j, I_d, I_q], …],
// all_data, band_index, phases, NumPoles, Inner_Outer, n_rotor, parallel_paths, R_dc,
// RPM_base, core_loss_enabled, magnet_loss_enabled). Returns [[i, j, point], …] for the
// points that succeeded and [i, j, null, why] for those that failed. A failed copy,
// connection or model, a malformed point, or a failed reference while a loss needs the
// elements fails the task.
Json _eff_points_worker(const Json& spec);

}  // namespace pmsm
