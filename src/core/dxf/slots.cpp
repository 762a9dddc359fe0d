#include "core/dxf/slots.hpp"

#include <algorithm>
#include <cmath>

#include "core/dxf/orientation.hpp"

namespace dxf {

PointList open_ring(const Geometry& poly) {
    PointList v = poly.exterior();
    if (v.size() > 1 && v.front() == v.back()) v.pop_back();
    return v;
}

double mean_direction(const PointList& pts) {
    double sx = 0.0, sy = 0.0;
    for (const Point& p : pts) {
        const double r = std::hypot(p.x, p.y);
        if (r > 0.0) {
            sx += p.x / r;
            sy += p.y / r;
        }
    }
    return std::atan2(sy, sx);
}

double across_width(const PointList& pts) {
    const double a = mean_direction(pts);
    const double tx = -std::sin(a), ty = std::cos(a);
    double lo = INFINITY, hi = -INFINITY;
    for (const Point& p : pts) {
        const double t = p.x * tx + p.y * ty;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    return pts.empty() ? 0.0 : hi - lo;
}

bool surrounds_axis(const Geometry& poly) { return poly.filled().contains(Point{0.0, 0.0}); }

bool in_slot_zone(const Geometry& core_poly, const Geometry& loop) {
    if (!(loop.area() < core_poly.area()) || surrounds_axis(loop)) return false;
    const Point rep = loop.representative_point();
    const double r = std::hypot(rep.x, rep.y);
    return r > min_radius(core_poly) && r < max_radius(core_poly);
}

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Polar {
    Point p;
    double r, angle;
};

// The way from a to b: out or in to their mean radius, round at that radius (counter-
// clockwise, in steps of at most a degree), then to b. Within one slot it stays in the slot;
// between neighbouring slots the arc crosses the tooth, which a chord near the bore may miss.
Geometry way_between(const Polar& a, const Polar& b) {
    const double r = 0.5 * (a.r + b.r);
    double turn = b.angle - a.angle;
    while (turn < 0.0) turn += kTwoPi;
    const int steps = std::max(1, static_cast<int>(std::ceil(turn / (kTwoPi / 360.0))));
    PointList path{a.p};
    for (int k = 0; k <= steps; ++k) {
        const double t = a.angle + turn * k / steps;
        path.push_back({r * std::cos(t), r * std::sin(t)});
    }
    path.push_back(b.p);
    return Geometry::line_string(path);
}

}  // namespace

int count_slots_holding(const Geometry& core_poly, const std::vector<const Geometry*>& loops) {
    if (loops.empty()) return 0;
    std::vector<Polar> at;
    at.reserve(loops.size());
    for (const Geometry* g : loops) {
        const Point p = g->representative_point();
        at.push_back({p, std::hypot(p.x, p.y), std::atan2(p.y, p.x)});
    }
    std::stable_sort(at.begin(), at.end(), [](const Polar& a, const Polar& b) { return a.angle < b.angle; });
    // Round the machine, every stretch of iron between neighbours ends one slot.
    int slots = 0;
    for (std::size_t i = 0; at.size() > 1 && i < at.size(); ++i) {
        const Geometry way = way_between(at[i], at[(i + 1) % at.size()]);
        if (core_poly.intersection(way).length() > 1e-3) ++slots;
    }
    return std::max(slots, 1);
}

int count_internal_loops(const Geometry& core_poly, const std::vector<const Geometry*>& all_polys) {
    const Geometry outline = core_poly.filled();
    const double core_area = core_poly.area();
    int n = 0;
    for (const Geometry* p : all_polys) {
        if (p == &core_poly) continue;
        if (outline.contains(p->representative_point()) && p->area() < core_area) ++n;
    }
    return n;
}

PointList mouth_vertices(const Geometry& slot, double fraction, bool outward) {
    const PointList v = open_ring(slot);
    const auto [r_min, r_max] = radius_range(v);
    const double band = std::max(0.25, fraction * (r_max - r_min));
    PointList near;
    for (const Point& p : v) {
        const double r = std::hypot(p.x, p.y);
        if (outward ? r >= r_max - band : r <= r_min + band) near.push_back(p);
    }
    return near;
}

std::pair<double, double> slot_metrics(const Geometry&, const std::vector<Geometry>& slot_polys,
                                       const std::string& topology) {
    if (slot_polys.empty()) return {0.0, 0.0};
    const bool outward = topology == "Outer Rotor";
    double depth = 0.0;
    double width = INFINITY;
    for (const Geometry& slot : slot_polys) {
        const auto [r_min, r_max] = radius_range(slot.exterior());
        depth = std::max(depth, r_max - r_min);
        // Across the slot, not corner to corner: the band of a semi-closed slot also holds the
        // tips' far corners, and their diagonal is wider than the mouth.
        const PointList near = mouth_vertices(slot, 0.1, outward);
        if (near.size() >= 2) width = std::min(width, across_width(near));
    }
    return {depth, std::isfinite(width) ? width : 0.0};
}

}  // namespace dxf
