#pragma once
// How much of a slot the copper of the winding fills.
#include "core/infra/json/json.hpp"

#include <string_view>

namespace winding {

// Trapezoidal slot estimate in mm² from its two widths and depth, each scaled by 0.95
// (10 mm when missing or unreadable). Never fails.
double _slot_area_from_params(const Json& all_data, std::string_view bs1_key = "Bs1",
                              std::string_view bs2_key = "Bs2", std::string_view hs2_key = "Hs2");

// {"all": v}, or {"Main": v, "Aux": v} for a table with "Main" or "Aux" rows: the copper of
// the fullest slot over that slot's area, mm² over mm², each row's turns counted in the
// slots its cells name; rows naming no slot count their own value (× 2 for "Double
// Layer"). Each counted row gets its own "FillFactor", its turns over its slot's area. A
// slot of an imported drawing whose coil regions were marked has the regions' area (less
// the parametric estimate's 5 % on each dimension), other slots the one slot area. A fill
// above 1 throws std::invalid_argument naming the slot, its turns, the wire fields and the
// slot area; with the wire size left blank (a 1.0 mm wire stands in) it is only printed.
Json GetFillFactor(Json& all_data);

}  // namespace winding
