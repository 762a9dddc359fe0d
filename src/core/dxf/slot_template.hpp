#pragma once
// The slot template drawn on the CAD wizard's canvas measured into the values the custom
// winding placement draws from: where the slot starts, its radial depth, the half width of
// the winding rectangle that fits its narrowest cross-section, and its area.
#include <string>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/infra/json/json.hpp"

namespace dxf {

// CoilRStart, CoilRDepth, CoilHalfWidth (mm), SlotArea (mm²), each rounded to 4 places, and
// CoilRegionTemplate (the points as given), each key with "_m" for TAG_COIL_MAIN, "_a" for
// TAG_COIL_AUX. `pts_data` is the outline in drawing order (closed implicitly), mm, y up;
// an empty list throws std::invalid_argument.
Json _coil_scalars_from_pts(const PointList& pts_data, const std::string& tag);

}  // namespace dxf
