#pragma once
// The coil regions proposed for a drawing in which the slots are closed loops: the
// unassigned loops inside the first stator core's outline, in the iron beyond its bore.
#include <memory>
#include <vector>

#include "core/dxf/records.hpp"

namespace dxf {

// True when a region holds one of the three coil roles.
bool is_coil_tag(const std::string& tag);

// Tags TAG_COIL on every TAG_UNASSIGNED region that is smaller than the first TAG_STATOR
// region's polygon, has its representative point strictly inside that core's filled
// outline and beyond its bore radius, and does not contain the origin. Proposes nothing
// while any region holds a coil role, or without a stator core. Returns how many it tagged.
int suggest_coil_regions(const std::vector<std::shared_ptr<Region>>& regions);

}  // namespace dxf
