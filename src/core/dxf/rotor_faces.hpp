#pragma once
// What the faces of a rotor drawing are made of, and the rotor's shaft.
#include <optional>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/dxf/records.hpp"

namespace dxf {

// Each face of a rotor drawing (stitched together, so neighbours share their edges' points)
// as steel (true) or air (false), none for a face that touches none of the others: the core
// is steel, and across every line the material changes, so the faces alternate outwards
// from it. Flux barriers are air, the steel they enclose (the islands between barrier
// layers, the hub round the shaft) steel, the shaft air.
std::vector<std::optional<bool>> steel_faces(const std::vector<Geometry>& faces, std::size_t core);

// The radius of the rotor's shaft, mm: the innermost circle going round the axis among the
// rings of the rotor's steel, shaft and air regions (the outline of a steel region aside);
// without such a circle the innermost such ring's nearest vertex; without any, min_radius
// of the core.
double rotor_shaft_radius(const Region& core, const std::vector<const Region*>& regions);

}  // namespace dxf
