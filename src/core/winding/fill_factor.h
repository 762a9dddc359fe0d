#pragma once
// How much of a slot the copper of the winding fills.
#include "core/infra/json/json.hpp"

#include <string_view>

namespace winding {

// Trapezoidal slot estimate in mm² from its two widths and depth, each scaled by 0.95
// (10 mm when missing or unreadable). Never fails.
double _slot_area_from_params(const Json& all_data, std::string_view bs1_key = "Bs1",
                              std::string_view bs2_key = "Bs2", std::string_view hs2_key = "Hs2");

// {"all": v}, or {"Main": v, "Aux": v} for a table with "Main" or "Aux" rows: the largest
// row value (× 2 for "Double Layer"). Each counted row gets its own "FillFactor".
Json GetFillFactor(Json& all_data);

}  // namespace winding
