#pragma once
// The coil regions proposed for a drawing whose slots hold closed loops (slot outlines or
// coil blocks): the unassigned loops among the first stator core's teeth.
#include <memory>
#include <vector>

#include "core/dxf/records.hpp"

namespace dxf {

// True when a region holds one of the three coil roles.
bool is_coil_tag(const std::string& tag);

// Below this share of the largest region of its kind, a region is a sliver: a corner a
// line of the drawing cuts off a coil sector, no room for a coil side.
inline constexpr double SLIVER_SHARE = 0.05;
bool is_sliver(double area, double largest_of_kind);

// Tags TAG_COIL on every TAG_UNASSIGNED region in the slot zone of the first TAG_STATOR
// region (slots.hpp: in_slot_zone) but the slivers among them. Proposes nothing while any
// region holds a coil role, or without a stator core. Returns how many it tagged. Time about linear in the drawing; run
// on another thread under an ImportCancelScope (import_limits.hpp), it stops with
// DxfImportCancelled soon after the flag turns true, the tags so far kept.
int suggest_coil_regions(const std::vector<std::shared_ptr<Region>>& regions);

}  // namespace dxf
