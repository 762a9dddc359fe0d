#pragma once
// Polygons built directly for the measuring, grouping and payload tests.
#include <cmath>
#include <ostream>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {
inline void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace dxf

namespace dxf_test {

inline constexpr double kPi = 3.14159265358979323846;

inline dxf::Geometry box(double x0, double y0, double x1, double y1) {
    return dxf::Geometry::polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

inline dxf::Point polar(double r, double deg) { return {r * std::cos(deg * kPi / 180), r * std::sin(deg * kPi / 180)}; }

// A circle of n vertices, the first on the +x axis, counter-clockwise.
inline dxf::PointList circle_ring(double r, int n = 360) {
    dxf::PointList ring;
    for (int i = 0; i < n; ++i) ring.push_back(polar(r, 360.0 * i / n));
    return ring;
}

// An annulus r_in..r_out, with further holes when given.
inline dxf::Geometry annulus(double r_in, double r_out, std::vector<dxf::PointList> more_holes = {}, int n = 360) {
    more_holes.insert(more_holes.begin(), circle_ring(r_in, n));
    return dxf::Geometry::polygon(circle_ring(r_out, n), more_holes);
}

// The ring sector r_in..r_out over [a0, a1] degrees, n pieces along each arc.
inline dxf::PointList sector_ring(double r_in, double r_out, double a0, double a1, int n = 20) {
    dxf::PointList ring;
    for (int i = 0; i <= n; ++i) ring.push_back(polar(r_out, a0 + (a1 - a0) * i / n));
    for (int i = n; i >= 0; --i) ring.push_back(polar(r_in, a0 + (a1 - a0) * i / n));
    return ring;
}
inline dxf::Geometry sector(double r_in, double r_out, double a0, double a1, int n = 20) {
    return dxf::Geometry::polygon(sector_ring(r_in, r_out, a0, a1, n));
}

// A slot whose two inner corners lie at r_in, `half_rad` either side of `centre_deg`, and
// whose two outer corners lie at r_out at the same angles.
inline dxf::PointList radial_slot(double r_in, double r_out, double centre_deg, double half_rad) {
    const double h = half_rad * 180 / kPi;
    return {polar(r_in, centre_deg - h), polar(r_out, centre_deg - h), polar(r_out, centre_deg + h),
            polar(r_in, centre_deg + h)};
}

}  // namespace dxf_test
