#pragma once
// The measurement of a drawn slot template: the radius where the slot starts, its radial
// depth, the half width of the winding rectangle that fits its narrowest part, and its area.
// The winding placement of a custom geometry draws its coil rectangles from these values.
#include <string_view>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/infra/json/json.hpp"

namespace dxf {

// `pts_data`: the outline in drawing order (mm, y up, closed implicitly). Returns
// CoilRStart, CoilRDepth, CoilHalfWidth, SlotArea (four places) and CoilRegionTemplate
// (the points as given, [[x, y], ...]), each key with "_m" for TAG_COIL_MAIN and "_a" for
// TAG_COIL_AUX. Throws std::invalid_argument for an empty outline.
Json _coil_scalars_from_pts(const std::vector<Point>& pts_data, std::string_view tag);

}  // namespace dxf
