#include "core/dxf/slot_template.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/dxf/records.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

double round4(double x) { return infra::round_half_even(x, 4); }

// The smallest chord across the outline at n_samples - 1 depths between its ends, or a
// negative value when no probe crosses it.
double narrowest_chord(const PointList& turned, double r_min, double r_max) {
    PointList ring = turned;
    if (!(ring.front() == ring.back())) ring.push_back(ring.front());
    const Geometry poly = Geometry::polygon(ring);
    const Bounds b = poly.bounds();
    const double depth = r_max - r_min;
    const std::size_t n_samples = std::max<std::size_t>(5, turned.size());
    double smallest = -1.0;
    for (std::size_t k = 1; k < n_samples; ++k) {
        const double xr = r_min + depth * double(k) / double(n_samples);
        const Geometry probe = Geometry::line_string({{xr, b.miny - 1.0}, {xr, b.maxy + 1.0}});
        const Geometry cut = poly.intersection(probe);
        if (cut.is_empty()) continue;
        const double w = cut.length();
        if (!(w > 0.0)) continue;
        smallest = smallest < 0.0 ? w : std::min(smallest, w);
    }
    return smallest;
}

}  // namespace

Json _coil_scalars_from_pts(const PointList& pts_data, const std::string& tag) {
    if (pts_data.empty()) throw std::invalid_argument("a slot template needs at least one point");
    const std::string suffix = tag == TAG_COIL_MAIN ? "_m" : tag == TAG_COIL_AUX ? "_a" : "";
    const std::size_t n = pts_data.size();

    double r_min = INFINITY, r_max = -INFINITY, cx = 0.0, cy = 0.0;
    for (const Point& p : pts_data) {
        const double r = std::hypot(p.x, p.y);
        r_min = std::min(r_min, r);
        r_max = std::max(r_max, r);
        cx += p.x;
        cy += p.y;
    }
    cx /= double(n);
    cy /= double(n);
    // Turned so that the vertices' mean lies on +x.
    const double theta0 = std::atan2(cy, cx);
    const double c = std::cos(-theta0), s = std::sin(-theta0);
    PointList turned;
    turned.reserve(n);
    double half_extent = 0.0;
    for (const Point& p : pts_data) {
        turned.push_back({p.x * c - p.y * s, p.x * s + p.y * c});
        half_extent = std::max(half_extent, std::abs(turned.back().y));
    }
    double half_w = 0.9 * half_extent;
    try {
        if (const double w = narrowest_chord(turned, r_min, r_max); w > 0.0) half_w = 0.5 * w * 0.9;
    } catch (const std::exception&) {
        // Too few points or a GEOS failure: the outline's half extent stands.
    }

    double twice_area = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = pts_data[i];
        const Point& b = pts_data[(i + 1) % n];
        twice_area += a.x * b.y - b.x * a.y;
    }
    Json points = Json::array();
    for (const Point& p : pts_data) points.push_back(Json::array({p.x, p.y}));

    Json out = Json::object();
    out["CoilRStart" + suffix] = round4(r_min);
    out["CoilRDepth" + suffix] = round4(r_max - r_min);
    out["CoilHalfWidth" + suffix] = round4(half_w);
    out["SlotArea" + suffix] = round4(std::abs(twice_area) / 2.0);
    out["CoilRegionTemplate" + suffix] = std::move(points);
    return out;
}

}  // namespace dxf
