#pragma once
// Bringing imported polygons into the machine frame and measuring them there: the
// combined box and its centre, moving and turning, outer and bore radius, and whether
// the rotor is inside or outside. New polygons are returned; the arguments are untouched.
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// The box around every polygon; std::invalid_argument for an empty list.
Bounds overall_bounds(const std::vector<Geometry>& polys);
// The combined box of the curves the polygons were flattened from: overall_bounds widened
// wherever a run of edges is recognised as the chords of an arc that bulges past it.
Bounds curve_bounds(const std::vector<Geometry>& polys);
// Every polygon moved by minus the centre of curve_bounds, and that centre, so that a
// flattened circle is centred on its own centre whatever its chord count.
std::pair<std::vector<Geometry>, Point> center_to_origin(const std::vector<Geometry>& polys);
// Every polygon turned by angle_deg (counter-clockwise) about origin; whole turns of 90
// degrees are exact.
std::vector<Geometry> rotate_polys(const std::vector<Geometry>& polys, double angle_deg, Point origin = {0.0, 0.0});

// (nearest, farthest) distance of the points from the origin; (inf, 0) for none.
std::pair<double, double> radius_range(const PointList& pts);

// The farthest exterior vertex from the origin.
double max_radius(const Geometry& poly);
// With holes: the nearest hole vertex; without, with the origin strictly inside: the
// distance to the exterior ring; otherwise the nearest exterior vertex.
double min_radius(const Geometry& poly);
// "Outer Rotor" when the rotor reaches strictly farther than the stator; "Inner Rotor" when
// it does not or either outline is missing.
std::string detect_topology(const Geometry* stator_poly, const Geometry* rotor_poly);

// The polygon with every vertex mapped by `f` (rings, order and orientation kept).
template <class F>
Geometry map_polygon(const Geometry& poly, F f) {
    PointList ext = poly.exterior();
    for (Point& p : ext) p = f(p);
    std::vector<PointList> holes = poly.holes();
    for (auto& h : holes)
        for (Point& p : h) p = f(p);
    return Geometry::polygon(ext, holes);
}

}  // namespace dxf
