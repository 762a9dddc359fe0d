#pragma once
// Plane geometry of the import's line segments.
#include <algorithm>
#include <cmath>

#include "core/dxf/geos.hpp"

namespace dxf {

// The point of segment ab nearest to p (a, when the segment has no length).
inline Point nearest_on_segment(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    return {a.x + t * dx, a.y + t * dy};
}

// The distance from p to segment ab.
inline double segment_distance(Point p, Point a, Point b) {
    const Point q = nearest_on_segment(p, a, b);
    return std::hypot(p.x - q.x, p.y - q.y);
}

}  // namespace dxf
