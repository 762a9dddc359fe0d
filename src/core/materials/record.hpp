#pragma once
// The layout of a material record in a library file. The add dialog and the standard
// library both build their records from these steps, so the two write the same keys in
// the same order: the start, a magnet's Br, Hc and Hcj, the conduction and lamination
// keys, then the category's own (steel losses, winding temperature coefficients,
// bh_data) and the thermal keys.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace materials {

inline constexpr double MU0 = 1.2566370614359173e-06;  // H/m

// {type, name, bh_curve_type, ux = mu, uy = mu, phihx = 0, phihy = 0}.
Json record_start(std::string_view type, const std::string& name, std::string_view bh_curve_type, const Json& mu);

// conductivity, density, phihmax = 0, special_attributes "Laminated in-plane",
// lam_thickness, lam_fill_factor.
void add_laminated_keys(Json& rec, const Json& conductivity, const Json& density, const Json& lam_thickness,
                        const Json& lam_fill_factor);

// conductivity, density, phihmax = 0, special_attributes "Non laminated or stranded",
// lam_thickness and lam_fill_factor null.
void add_solid_keys(Json& rec, const Json& conductivity, const Json& density);

}  // namespace materials
