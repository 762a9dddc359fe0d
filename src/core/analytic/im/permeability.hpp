#pragma once
// Absolute permeability of a lamination steel at a working flux density: a linear
// steel's μr, or the secant μ = B/H of its B-H table. Raw tables are cached per name.
#include <string_view>

#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// Secant permeability (H/m) of the [B, H] table at B: rows with B > 0 and H > 0 only,
// sorted by B; the origin line below the first point, the last segment continued above
// the last (the origin line when there is one point). MU_0·1e4 for no table, no usable
// point or B <= 0; MU_0·1e3 for a table that cannot be read.
double _bh_to_mu(const Json& bh_data, double B);

// The named steel at B: MU_0·2000 when the library has no such steel; the table of a
// "Nonlinear B-H Curve" steel (cached on first use under the name as given); otherwise
// MU_0·ux (2000 when ux is not given).
double _saturated_permeability(double B, const Json& material_name);

// Forgets the cached tables (tests only).
void reset_bh_cache();

}  // namespace analytic::mec_im
