#include "core/dxf/orientation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace dxf {

Bounds overall_bounds(const std::vector<Geometry>& polys) {
    if (polys.empty()) throw std::invalid_argument("overall_bounds needs at least one polygon");
    Bounds b = polys.front().bounds();
    for (const auto& p : polys) {
        const Bounds q = p.bounds();
        b.minx = std::min(b.minx, q.minx);
        b.miny = std::min(b.miny, q.miny);
        b.maxx = std::max(b.maxx, q.maxx);
        b.maxy = std::max(b.maxy, q.maxy);
    }
    return b;
}

std::pair<std::vector<Geometry>, Point> center_to_origin(const std::vector<Geometry>& polys) {
    const Bounds b = overall_bounds(polys);
    const Point c{0.5 * (b.minx + b.maxx), 0.5 * (b.miny + b.maxy)};
    std::vector<Geometry> out;
    out.reserve(polys.size());
    for (const auto& p : polys) out.push_back(map_polygon(p, [&](Point q) { return Point{q.x - c.x, q.y - c.y}; }));
    return {std::move(out), c};
}

std::vector<Geometry> rotate_polys(const std::vector<Geometry>& polys, double angle_deg, Point origin) {
    const double t = angle_deg * 3.14159265358979323846 / 180.0;
    double c = std::cos(t), s = std::sin(t);
    if (std::fabs(c) < 2.5e-16) c = 0.0;
    if (std::fabs(s) < 2.5e-16) s = 0.0;
    std::vector<Geometry> out;
    out.reserve(polys.size());
    for (const auto& p : polys)
        out.push_back(map_polygon(p, [&](Point q) {
            const double dx = q.x - origin.x, dy = q.y - origin.y;
            return Point{origin.x + dx * c - dy * s, origin.y + dx * s + dy * c};
        }));
    return out;
}

std::pair<double, double> radius_range(const PointList& pts) {
    double lo = INFINITY, hi = 0.0;
    for (const Point& p : pts) {
        const double r = std::hypot(p.x, p.y);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    return {lo, hi};
}

double max_radius(const Geometry& poly) { return radius_range(poly.exterior()).second; }

namespace {

double nearest_vertex(const PointList& pts, double r) {
    for (const Point& p : pts) r = std::min(r, std::hypot(p.x, p.y));
    return r;
}

}  // namespace

double min_radius(const Geometry& poly) {
    const auto holes = poly.holes();
    if (!holes.empty()) {
        double r = INFINITY;
        for (const auto& h : holes) r = nearest_vertex(h, r);
        return r;
    }
    if (poly.contains(Point{0.0, 0.0})) return poly.exterior_ring().distance(Point{0.0, 0.0});
    return nearest_vertex(poly.exterior(), INFINITY);
}

std::string detect_topology(const Geometry* stator_poly, const Geometry* rotor_poly) {
    if (!stator_poly || !rotor_poly) return "Inner Rotor";
    return max_radius(*rotor_poly) > max_radius(*stator_poly) ? "Outer Rotor" : "Inner Rotor";
}

}  // namespace dxf
