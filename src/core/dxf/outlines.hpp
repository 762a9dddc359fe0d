#pragma once
// The solver group of each region and the outline records the solver writer replays.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dxf/records.hpp"
#include "core/infra/json/json.hpp"

namespace dxf {

// Magnets 21 and bars 22 always; without a positive r_gap the tag's group; within 5 % of
// r_gap air (0); else 1 outside and 2 inside for "Inner Rotor", the reverse otherwise.
int _region_group(std::string_view tag, double rep_radius, std::optional<double> r_gap, std::string_view topology);

// One record per region, in order: tag, component, group_id, material,
// magnetization_angle, centroid, label_point (for a role that takes a label its
// region_label_point among `regions`, else its point-on-surface), exterior, holes (rings
// snapped to SNAP_TOL).
// A region the band leaves in air but that lies wholly on one side of r_gap takes that
// side's group, so a rotor pocket under the surface turns with the rotor.
Json _outline_dicts(const std::vector<const Region*>& regions, std::optional<double> r_gap = std::nullopt,
                    const std::string& topology = "Inner Rotor");

// [x, y] as a two-element array.
Json point_json(Point p);

}  // namespace dxf
