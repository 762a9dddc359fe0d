#pragma once
// The salient poles of a rotor core drawn about the origin, as a switched-reluctance rotor
// has them: teeth standing out of its surface towards the air gap.
#include <optional>

#include "core/dxf/geos.hpp"

namespace dxf {

// How many teeth the ring shows, standing out from the axis (`outward`, the outline of an
// inner rotor) or towards it (the bore of an outer rotor): the runs of its vertices beyond
// the middle of its radial extent. None when the ring is round (an extent under 3 % of its
// outer radius), when fewer than two teeth stand out, or when they are not spaced evenly
// round the axis (each pitch within a tenth of 360° / count).
std::optional<int> salient_tooth_count(const PointList& ring, bool outward);

// The teeth of a rotor core: its outline for an inner rotor; for an outer rotor, the hole
// that goes round the axis (the largest such, the bore).
std::optional<int> salient_pole_count(const Geometry& rotor_core, bool outer_rotor);

}  // namespace dxf
