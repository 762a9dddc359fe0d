#pragma once
// Windings of the outer-rotor ceiling-fan stator: main slot k centred half a pitch after
// auxiliary slot k, which lies at (k − 1) · pitch.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding {

// Single layer: one coil region in every main and every auxiliary slot, circuits "Main"
// and "Aux", labels for the first min(NumSlots, rows) rows, temp_wdg.FEM saved after each
// row (once when no row is placed). Returns the warnings.
std::vector<std::string> Drw_Wdg_SL_OR_CFIM(const Json& all_data);

}  // namespace winding
