#include "core/dxf/orientation.hpp"

#include "core/dxf/dxf_reader.hpp"

#include <numbers>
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

namespace {

// Flattened arcs: an edge between two neighbours of its own length, all on one circle, with
// a sagitta no larger than the flattening allows, is a chord of that arc; the arc may bulge past the
// chord's ends. A circle cut into an odd number of chords has a vertex on one side of its
// box and a chord on the other, so the box of the vertices alone is off the circle's
// centre by up to half the sagitta.
constexpr double kOnCircle = 4.0 * SNAP_TOL;
constexpr double kMaxSag = ARC_SAG * (1.0 + 1e-6) + 2.0 * SNAP_TOL;

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// The circle through three points; false when they are (nearly) on a line.
bool circle_through(Point p, Point a, Point b, Point& c, double& r) {
    const double bx = a.x - p.x, by = a.y - p.y, cx = b.x - p.x, cy = b.y - p.y;
    const double d = 2.0 * (bx * cy - by * cx);
    const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    if (std::fabs(d) <= 1e-12 * (b2 + c2)) return false;
    c = {p.x + (cy * b2 - by * c2) / d, p.y + (bx * c2 - cx * b2) / d};
    r = std::hypot(a.x - c.x, a.y - c.y);
    return true;
}

void grow(Bounds& b, Point q) {
    b.minx = std::min(b.minx, q.x);
    b.miny = std::min(b.miny, q.y);
    b.maxx = std::max(b.maxx, q.x);
    b.maxy = std::max(b.maxy, q.y);
}

// Widens b by the arcs whose chords make up the closed ring.
void grow_by_arcs(Bounds& b, const PointList& ring) {
    const std::size_t n = ring.size() > 1 && ring.front() == ring.back() ? ring.size() - 1 : ring.size();
    if (n < 4) return;
    for (std::size_t i = 0; i < n; ++i) {
        const Point p = ring[(i + n - 1) % n], a = ring[i], b1 = ring[(i + 1) % n], q = ring[(i + 2) % n];
        const double len = std::hypot(b1.x - a.x, b1.y - a.y);
        if (std::fabs(std::hypot(a.x - p.x, a.y - p.y) - len) > kOnCircle ||
            std::fabs(std::hypot(q.x - b1.x, q.y - b1.y) - len) > kOnCircle)
            continue;
        Point c;
        double r = 0.0;
        if (!circle_through(p, a, b1, c, r)) continue;
        if (std::fabs(std::hypot(q.x - c.x, q.y - c.y) - r) > kOnCircle) continue;
        const double half = 0.5 * len;
        if (half >= r || r - std::sqrt(r * r - half * half) > kMaxSag) continue;
        // The centre must lie on the far side of the chord from its arc (a short arc).
        const double turn = cross(a, b1, c);
        for (const Point d : {Point{1, 0}, Point{-1, 0}, Point{0, 1}, Point{0, -1}}) {
            const Point e{c.x + r * d.x, c.y + r * d.y};
            // e is on the short arc from a to b1 when it lies beyond the chord and between the
            // two radii.
            if (cross(a, b1, e) * turn >= 0.0) continue;
            if (cross(c, a, e) * cross(c, a, b1) < 0.0 || cross(c, e, b1) * cross(c, a, b1) < 0.0) continue;
            grow(b, e);
        }
    }
}

}  // namespace

Bounds curve_bounds(const std::vector<Geometry>& polys) {
    Bounds b = overall_bounds(polys);
    for (const auto& p : polys) grow_by_arcs(b, p.exterior());
    return b;
}

std::pair<std::vector<Geometry>, Point> center_to_origin(const std::vector<Geometry>& polys) {
    const Bounds b = curve_bounds(polys);
    const Point c{0.5 * (b.minx + b.maxx), 0.5 * (b.miny + b.maxy)};
    std::vector<Geometry> out;
    out.reserve(polys.size());
    for (const auto& p : polys) out.push_back(map_polygon(p, [&](Point q) { return Point{q.x - c.x, q.y - c.y}; }));
    return {std::move(out), c};
}

std::vector<Geometry> rotate_polys(const std::vector<Geometry>& polys, double angle_deg, Point origin) {
    const double t = angle_deg * std::numbers::pi / 180.0;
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
