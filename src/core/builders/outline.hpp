#pragma once
// Closed outlines of drawn regions as polygons (arcs taken in pieces, as the mesher takes
// them), for placing a region's label where it is sure to fall inside the region.
#include <vector>

#include "core/builders/builder_geometry.hpp"

namespace builders {

// The points of the arc from a counter-clockwise to b through `angle` degrees (0 < angle <
// 360), a and b included, in pieces of at most kMaxSegDeg.
std::vector<Point> arc_points(Point a, Point b, double angle);

// The distance from p to the segment a-b.
double segment_distance(Point p, Point a, Point b);

// The least distance between the open polylines a and b; 0 where they cross.
double polylines_apart(const std::vector<Point>& a, const std::vector<Point>& b);

// The least distance between the simple polygons a and b (each closed from its last point
// to its first); 0 where their edges cross or one holds a corner of the other.
double polygons_apart(const std::vector<Point>& a, const std::vector<Point>& b);

// Whether p lies inside the simple polygon `loop` and at least `clearance` from its edges.
bool well_inside(Point p, const std::vector<Point>& loop, double clearance);

// A point deep inside the simple polygon `loop`: the middle of the widest span that one of a
// few level lines across it cuts out of it.
Point inside_point(const std::vector<Point>& loop);

// `preferred` when it lies inside `loop` clear of its edges, else inside_point(loop): a
// label stays where it always was unless the region has no room for it there.
Point label_point(Point preferred, const std::vector<Point>& loop);

}  // namespace builders
