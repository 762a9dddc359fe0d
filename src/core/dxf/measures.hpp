#pragma once
// Dimensions derived from classified polygons: slot area, tooth width, yoke and magnet
// thickness, magnet embrace, and the two label points of a coil region. Results are
// rounded to 4 places (label points to 6); empty input gives 0.0.
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/dxf/records.hpp"

namespace dxf {

double _slot_area_avg(const std::vector<Geometry>& slot_polys);
// Slot pitch minus the mean opening, as arcs at the core's bore radius (for "Outer
// Rotor": at its outer radius, each opening at the slot's outermost vertices).
double _tooth_width_approx(const Geometry& core_poly, const std::vector<Geometry>& slot_polys,
                           const std::string& topology = "Inner Rotor");
double _yoke_thickness(const Geometry& core_poly, const std::vector<Geometry>& slot_polys, const std::string& topology);
double _mag_thickness_avg(const std::vector<const Region*>& magnet_regs);
// The first magnet's outer-edge arc over the pole pitch of n_poles, at most 1.
double _mag_embrace(const std::vector<const Region*>& magnet_regs, int n_poles);

// (L1, L2): a label point in the radially inner half of the polygon and one in its outer
// half, each inside it (or its representative point), rounded to 6 places.
std::pair<Point, Point> _coil_label_points(const Geometry& poly);

// The angular width of the directions of `pts` about the origin, measured about their
// mean direction so that a set straddling the negative x axis keeps its true width.
double angular_span(const PointList& pts);

}  // namespace dxf
