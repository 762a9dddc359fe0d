#pragma once
// Where a region's block label goes: the inside point farthest from the region's rings and
// from every other region laid inside it, so that the solver finds the label in the very
// piece of the drawing the region stands for (never in a hole, a pocket or a neighbour
// drawn over it), well clear of its edges.
#include <string_view>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/dxf/records.hpp"

namespace dxf {

// The pole of inaccessibility of a polygonal geometry (holes count as edges), found to
// within a hundredth of its mean half-width; GEOS's point-on-surface should that miss the
// inside (a sliver thinner than any search cell).
Point inner_label_point(const Geometry& poly);

// Whether the solver writer gives a region of this role a block label: cores, magnets,
// bars, the shaft and stator air pockets. The others (unassigned regions, coil regions) are
// meshed as air, or get their labels from the winding placement.
bool takes_block_label(std::string_view tag);

// The label point of `region` among `all` (which may hold it): the pole of its polygon
// less every other region laid into its inside (one whose inside point lies in it) that
// does not cover it. Rounded to 6 places.
Point region_label_point(const Region& region, const std::vector<const Region*>& all);

}  // namespace dxf
