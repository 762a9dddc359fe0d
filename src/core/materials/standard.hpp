#pragma once
// The standard materials shipped in resources/material_lib.json, made from the same data
// file as the engine's built-in library so the two never disagree.
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/materials/record.hpp"

namespace materials {

// The shipped names of each category, in file order.
const std::vector<std::string>& standard_steel_names();
const std::vector<std::string>& standard_magnet_names();
const std::vector<std::string>& standard_winding_names();

// The library object made from the data's "materials" list: records as the add dialog
// writes them (the layout of record.hpp, reals, null for what the data lacks, a linear
// magnet's ux = uy = Br / (MU0 * Hc), bh_data for nonlinear steels only, thermal keys
// last).
// Throws std::runtime_error when a shipped name is missing or of another kind.
Json standard_material_lib(const Json& data);

// The file text of standard_material_lib (the library layout).
std::string standard_material_lib_text(const Json& data);

}  // namespace materials
