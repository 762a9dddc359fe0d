#pragma once
// Slot loops of a stator core and their depth and opening, measured about the origin.
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// Polygons of `all_polys` other than `core_poly` itself (the same object) whose
// representative point lies strictly inside the core's filled outline and whose area is
// strictly below the core's.
int count_internal_loops(const Geometry& core_poly, const std::vector<const Geometry*>& all_polys);

// (deepest slot's radial extent, narrowest slot opening). The opening band lies over each
// slot's innermost vertex, or, for "Outer Rotor", under its outermost one; a slot with
// fewer than two distinct vertices in the band gives no width. (0, 0) without slots.
std::pair<double, double> slot_metrics(const Geometry& core_poly, const std::vector<Geometry>& slot_polys,
                                       const std::string& topology = "Inner Rotor");

// The exterior ring's vertices without the closing repeat.
PointList open_ring(const Geometry& poly);

}  // namespace dxf
