#include "core/dxf/slot_template.hpp"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/dxf/records.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

constexpr double kGrazeTol = 1e-9;  // mm
// A vertex where the outline turns by more than this is one of its corners; the vertices
// of a flattened arc are not (within the reader's sag of 0.05 mm, an arc of radius 0.9 mm
// or more turns less than this at each vertex).
constexpr double kCornerTurnDeg = 40.0;

std::string suffix_of(const std::string& tag) {
    if (tag == TAG_COIL_MAIN) return "_m";
    if (tag == TAG_COIL_AUX) return "_a";
    return "";
}

// The ring without repeated neighbours and without its closing repeat.
PointList distinct_ring(const PointList& pts) {
    PointList v;
    v.reserve(pts.size());
    for (const Point& p : pts)
        if (v.empty() || !(p == v.back())) v.push_back(p);
    while (v.size() > 1 && v.front() == v.back()) v.pop_back();
    return v;
}

// How many of the ring's vertices are corners of its shape.
std::size_t corner_count(const PointList& ring) {
    const std::size_t n = ring.size();
    if (n < 3) return n;
    const double cos_limit = std::cos(kCornerTurnDeg * std::numbers::pi / 180.0);
    std::size_t corners = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[(i + n - 1) % n];
        const Point& b = ring[i];
        const Point& c = ring[(i + 1) % n];
        const double ux = b.x - a.x, uy = b.y - a.y, wx = c.x - b.x, wy = c.y - b.y;
        const double norms = std::hypot(ux, uy) * std::hypot(wx, wy);
        if (norms > 0.0 && (ux * wx + uy * wy) < cos_limit * norms) ++corners;
    }
    return corners;
}

// 0.9 of the narrowest chord across the outline at the probe positions `xs` (ascending),
// `fallback` when no chord crosses it. Each edge hands its crossings to the probes within
// its span, so the whole measure is one pass over the edges; a chord is the inside length
// of the probe by the even-odd rule, summed over its pieces.
double narrowest_half_width(const PointList& ring, const std::vector<double>& xs, double fallback) {
    struct Crossing {
        std::size_t probe;
        double y;
    };
    std::vector<Crossing> crossings;
    const std::size_t n = ring.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = ring[i];
        const Point& b = ring[(i + 1) % n];
        if (a.x == b.x) continue;
        const double lo = std::min(a.x, b.x), hi = std::max(a.x, b.x);
        // Half-open spans: a probe through a vertex meets one of its two edges.
        for (auto k = static_cast<std::size_t>(std::lower_bound(xs.begin(), xs.end(), lo) - xs.begin());
             k < xs.size() && xs[k] < hi; ++k)
            crossings.push_back({k, a.y + (xs[k] - a.x) * (b.y - a.y) / (b.x - a.x)});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) {
        return p.probe != q.probe ? p.probe < q.probe : p.y < q.y;
    });
    double smallest = 0.0;
    bool any = false;
    for (std::size_t i = 0; i < crossings.size();) {
        std::size_t j = i;
        while (j < crossings.size() && crossings[j].probe == crossings[i].probe) ++j;
        double w = 0.0;
        for (std::size_t m = i; m + 1 < j; m += 2) w += crossings[m + 1].y - crossings[m].y;
        i = j;
        // A chord that only grazes the outline comes back as a rounding-error sliver.
        if (!(w > kGrazeTol)) continue;
        smallest = any ? std::min(smallest, w) : w;
        any = true;
    }
    return any ? 0.5 * smallest * 0.9 : fallback;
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
    // The depth is cut into as many parts as the outline has corners (five at least) and
    // the chords probed at the cuts, so a slot measures the same however finely its
    // curves were drawn.
    const PointList ring = distinct_ring(turned);
    double half_w = 0.9 * half_extent;
    if (ring.size() >= 3) {
        const std::size_t n_samples = std::max<std::size_t>(5, corner_count(ring));
        const double depth = r_max - r_min;
        std::vector<double> xs;
        if (depth > 0.0)
            for (std::size_t k = 1; k < n_samples; ++k)
                xs.push_back(r_min + depth * static_cast<double>(k) / static_cast<double>(n_samples));
        else
            xs.push_back(r_min);
        half_w = narrowest_half_width(ring, xs, half_w);
    }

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
