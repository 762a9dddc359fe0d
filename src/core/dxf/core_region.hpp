#pragma once
// The core of a component among the regions that hold its role.
#include <string_view>
#include <vector>

#include "core/dxf/records.hpp"

namespace dxf {

// Of the regions with `tag`, the one whose bounding box is the largest (the first of equal
// ones): the rotor's lamination, not the steel hub or the islands between barriers drawn
// inside it, whichever is listed first. Null when none holds the tag.
const Region* core_region(const std::vector<const Region*>& regions, std::string_view tag);

}  // namespace dxf
