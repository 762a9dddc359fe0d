#pragma once
// Material look-ups of the induction-motor engine: loss coefficients, density and
// lamination fill factor by material name, with fixed defaults for whatever the library
// does not tell. Names match trimmed and in any case; the first match of a list wins.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace im {

// The library file the dialogs edit (materials::get_material_lib_path()), else
// GUI/material_lib.json under the working folder, else under the resource folder: the
// first that reads and parses (a blank file does not), read afresh at every call. Null
// when none loads; never throws.
Json _load_mat_lib();

// k_h, k_e, k_exc, alpha, density, lam_fill_factor of the steel: defaults 0.02, 4e-05,
// 0.0001, 2.0, 7650.0, 0.97. Null entries count as absent. A steel saved by the dialogs (kh, kc, n; no k_h) gives
// k_h = kh, k_e = kc, k_exc = 0, alpha = n. A matched value that is no number throws.
Json _get_steel_props(std::string_view mat_name, const Json& mat_lib = Json());

// Density of the first match in steel, winding, magnet; `def` otherwise.
double _get_mat_density(std::string_view mat_name, double def, const Json& mat_lib = Json());

// The stator steel of the project: StatorSteel when it is not empty, else StatorMaterial,
// else Stator_Material (when present), else ""; as stored, blanks kept.
std::string stator_steel_name(const Json& all_data);

// Lamination fill factor of the first matching steel; `def` otherwise.
double _get_mat_lam_ff(std::string_view mat_name, const Json& mat_lib = Json(), double def = 0.97);

}  // namespace im
