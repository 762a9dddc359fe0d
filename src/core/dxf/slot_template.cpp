#include "core/dxf/slot_template.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/dxf/records.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

constexpr double kGrazeTol = 1e-9;  // mm

std::string suffix_of(const std::string& tag) {
    if (tag == TAG_COIL_MAIN) return "_m";
    if (tag == TAG_COIL_AUX) return "_a";
    return "";
}

// 0.9 of the narrowest chord across the outline, sampled between the inner and the outer
// radius (the ends themselves excluded); `fallback` when no chord crosses it.
double narrowest_half_width(const PointList& turned, double r_min, double r_max, double fallback) {
    try {
        const Geometry poly = Geometry::polygon(turned);
        const Bounds b = poly.bounds();
        const double depth = r_max - r_min;
        const int n_samples = std::max<int>(5, static_cast<int>(turned.size()));
        double smallest = 0.0;
        bool any = false;
        for (int k = 1; k < n_samples; ++k) {
            const double xr = r_min + depth * k / n_samples;
            const Geometry probe = Geometry::line_string({{xr, b.miny - 1.0}, {xr, b.maxy + 1.0}});
            const Geometry cut = poly.intersection(probe);
            if (cut.is_empty()) continue;
            const double w = cut.length();
            // A chord that only grazes the outline comes back as a rounding-error sliver.
            if (!(w > kGrazeTol)) continue;
            smallest = any ? std::min(smallest, w) : w;
            any = true;
        }
        return any ? 0.5 * smallest * 0.9 : fallback;
    } catch (const std::exception&) {
        // A degenerate or self-crossing outline: its half extent is still a usable width.
        return fallback;
    }
}

}  // namespace

Json _coil_scalars_from_pts(const PointList& pts_data, const std::string& tag) {
    if (pts_data.empty()) throw std::invalid_argument("a slot template needs at least one vertex");
    const std::string sfx = suffix_of(tag);

    double r_min = std::hypot(pts_data.front().x, pts_data.front().y);
    double r_max = r_min;
    double sx = 0.0;
    double sy = 0.0;
    for (const Point& p : pts_data) {
        const double r = std::hypot(p.x, p.y);
        r_min = std::min(r_min, r);
        r_max = std::max(r_max, r);
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(pts_data.size());
    const double theta0 = std::atan2(sy / n, sx / n);
    const double c = std::cos(-theta0);
    const double s = std::sin(-theta0);

    // Turned so the vertices' mean lies on +x: chords across x' are then across the slot.
    PointList turned;
    turned.reserve(pts_data.size());
    double half_extent = 0.0;
    for (const Point& p : pts_data) {
        const Point q{p.x * c - p.y * s, p.x * s + p.y * c};
        half_extent = std::max(half_extent, std::abs(q.y));
        turned.push_back(q);
    }
    const double half_w = narrowest_half_width(turned, r_min, r_max, 0.9 * half_extent);

    double twice_area = 0.0;
    for (std::size_t i = 0; i < pts_data.size(); ++i) {
        const Point& a = pts_data[i];
        const Point& b = pts_data[(i + 1) % pts_data.size()];
        twice_area += a.x * b.y - b.x * a.y;
    }

    Json outline = Json::array();
    for (const Point& p : pts_data) outline.push_back(Json::array({p.x, p.y}));

    Json out = Json::object();
    out["CoilRStart" + sfx] = infra::round_half_even(r_min, 4);
    out["CoilRDepth" + sfx] = infra::round_half_even(r_max - r_min, 4);
    out["CoilHalfWidth" + sfx] = infra::round_half_even(half_w, 4);
    out["SlotArea" + sfx] = infra::round_half_even(std::abs(twice_area) / 2.0, 4);
    out["CoilRegionTemplate" + sfx] = std::move(outline);
    return out;
}

}  // namespace dxf
