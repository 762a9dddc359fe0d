#pragma once
// The standard materials shipped in resources/material_lib.json, made from the same data
// file as the engine's built-in library so the two never disagree, with the core-loss
// coefficients of the steels that published loss tables were fitted for.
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
// last). A steel named in `steel_loss`'s "steels" list carries its kh, kc and n; the
// others keep them null, so the loss models take their fallback.
// Throws std::runtime_error when a shipped name is missing or of another kind, and when
// the loss data names a steel that is not shipped or lacks a coefficient.
Json standard_material_lib(const Json& data, const Json& steel_loss);

// The file text of standard_material_lib (the library layout).
std::string standard_material_lib_text(const Json& data, const Json& steel_loss);

}  // namespace materials
