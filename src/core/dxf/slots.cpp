#include "core/dxf/slots.hpp"

#include <algorithm>
#include <cmath>

namespace dxf {

PointList open_ring(const Geometry& poly) {
    PointList v = poly.exterior();
    if (v.size() > 1 && v.front() == v.back()) v.pop_back();
    return v;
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

std::pair<double, double> slot_metrics(const Geometry&, const std::vector<Geometry>& slot_polys,
                                       const std::string& topology) {
    if (slot_polys.empty()) return {0.0, 0.0};
    const bool outer = topology == "Outer Rotor";
    double depth = 0.0;
    double width = INFINITY;
    for (const Geometry& slot : slot_polys) {
        const PointList v = open_ring(slot);
        double r_min = INFINITY, r_max = 0.0;
        for (const Point& p : v) {
            const double r = std::hypot(p.x, p.y);
            r_min = std::min(r_min, r);
            r_max = std::max(r_max, r);
        }
        depth = std::max(depth, r_max - r_min);
        const double band = std::max(0.25, 0.1 * (r_max - r_min));
        PointList near;
        for (const Point& p : v) {
            const double r = std::hypot(p.x, p.y);
            if (outer ? r >= r_max - band : r <= r_min + band) near.push_back(p);
        }
        if (near.size() < 2) continue;
        double w = 0.0;
        for (const Point& a : near)
            for (const Point& b : near) w = std::max(w, std::hypot(a.x - b.x, a.y - b.y));
        width = std::min(width, w);
    }
    return {depth, std::isfinite(width) ? width : 0.0};
}

}  // namespace dxf
