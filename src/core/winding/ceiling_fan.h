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

// Double layer: two coil regions in every main and every auxiliary slot, circuits "Main"
// and "Aux"; the first coil side of a phase in a slot takes the layer at the air gap,
// every later one the deeper layer. Every row is read; one save at the end.
std::vector<std::string> Drw_Wdg_DL_OR_CFIM(const Json& all_data);

// Coil table: one coil region per coil side, stacked inward from the slot body in table
// order per (phase, slot); "Main" in the main slots, every other phase in the auxiliary
// slots; one circuit per distinct phase; slots the table does not name stay empty.
std::vector<std::string> Drw_Wdg_CW_OR_CFIM(const Json& all_data);

}  // namespace winding
