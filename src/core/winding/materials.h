#pragma once
// Winding conductor materials of the coil-side labels: one material for most designs, a
// main and an auxiliary one for single-phase induction motors.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding {

// The material of a label of `phase`: "Main"/"Aux" take Winding_Main/Winding_Aux when set
// (a non-empty text), then Winding when present (whatever it holds), then "Copper".
std::string _spim_material_for_phase(const Json& all_data, const std::string& phase);

// Loads Winding_Main then Winding_Aux (each set one once) through load_material_femm; when
// neither is set, Winding when set. Returns the names loaded, in order.
std::vector<std::string> _load_spim_winding_materials(const Json& all_data);

}  // namespace winding
