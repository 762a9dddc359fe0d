#include "core/dxf/slots.hpp"

#include <algorithm>
#include <cmath>

#include "core/dxf/import_limits.hpp"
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

namespace {

// The sign of the turn a -> b -> c; a point on the line counts as left of it, so that a path
// through a vertex meets exactly one of the vertex's two edges, and a touch meets both.
bool left_of(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) >= 0.0; }

double cross(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

}  // namespace

SlotZone::SlotZone(const Geometry& core_poly)
    : area_(core_poly.area()), r_min_(min_radius(core_poly)), r_max_(max_radius(core_poly)) {
    std::vector<PointList> rings = core_poly.holes();
    rings.push_back(core_poly.exterior());
    double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY, total = 0.0;
    for (const PointList& ring : rings)
        for (std::size_t k = 0; k + 1 < ring.size(); ++k) {
            const Point a = ring[k], b = ring[k + 1];
            if (a == b) continue;
            edges_.push_back({a, b});
            total += std::hypot(b.x - a.x, b.y - a.y);
            lo_x = std::min({lo_x, a.x, b.x});
            lo_y = std::min({lo_y, a.y, b.y});
            hi_x = std::max({hi_x, a.x, b.x});
            hi_y = std::max({hi_y, a.y, b.y});
        }
    if (edges_.empty()) return;
    // Cells of about the mean edge, but no more than four per edge (a few long edges round
    // a large box stay cheap) and never so small that one side holds more than 4,096.
    const double width = hi_x - lo_x, height = hi_y - lo_y;
    const double n = static_cast<double>(edges_.size());
    cell_ = std::max({total / n, std::max(width, height) / 4096.0, std::sqrt(width * height / (4.0 * n)), 1e-9});
    x0_ = lo_x;
    y0_ = lo_y;
    columns_ = static_cast<std::int64_t>(width / cell_) + 1;
    rows_ = static_cast<std::int64_t>(height / cell_) + 1;
    first_.assign(static_cast<std::size_t>(columns_ * rows_) + 1, 0);
    for (std::uint32_t id = 0; id < edges_.size(); ++id)
        cells_of(edges_[id].a, edges_[id].b, [&](std::int64_t c) { ++first_[static_cast<std::size_t>(c) + 1]; });
    for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
    ids_.resize(first_.back());
    std::vector<std::uint32_t> fill(first_.begin(), first_.end() - 1);
    for (std::uint32_t id = 0; id < edges_.size(); ++id)
        cells_of(edges_[id].a, edges_[id].b, [&](std::int64_t c) { ids_[fill[static_cast<std::size_t>(c)]++] = id; });
}

// Every cell the segment ab passes, column by column (with a rounding margin), once each.
template <class Visit>
void SlotZone::cells_of(Point a, Point b, Visit&& visit) const {
    const double margin = 1e-9 * cell_;
    const auto clamp = [](std::int64_t v, std::int64_t n) { return std::clamp<std::int64_t>(v, 0, n - 1); };
    const auto col = [&](double x) { return static_cast<std::int64_t>(std::floor((x - x0_) / cell_)); };
    const auto row = [&](double y) { return static_cast<std::int64_t>(std::floor((y - y0_) / cell_)); };
    const double lo_x = std::min(a.x, b.x), hi_x = std::max(a.x, b.x);
    const std::int64_t c0 = clamp(col(lo_x - margin), columns_), c1 = clamp(col(hi_x + margin), columns_);
    for (std::int64_t c = c0; c <= c1; ++c) {
        // The segment's y over this column's share of its x range.
        const double xa = std::max(lo_x, x0_ + static_cast<double>(c) * cell_);
        const double xb = std::min(hi_x, x0_ + static_cast<double>(c + 1) * cell_);
        double ya = a.y, yb = b.y;
        if (a.x != b.x) {
            const double slope = (b.y - a.y) / (b.x - a.x);
            ya = a.y + (xa - a.x) * slope;
            yb = a.y + (xb - a.x) * slope;
        }
        const std::int64_t r0 = clamp(row(std::min(ya, yb) - margin), rows_);
        const std::int64_t r1 = clamp(row(std::max(ya, yb) + margin), rows_);
        for (std::int64_t r = r0; r <= r1; ++r) visit(r * columns_ + c);
    }
}

std::vector<std::uint32_t> SlotZone::edges_near(Point a, Point b) const {
    std::vector<std::uint32_t> ids;
    cells_of(a, b, [&](std::int64_t c) {
        const auto k = static_cast<std::size_t>(c);
        ids.insert(ids.end(), ids_.begin() + first_[k], ids_.begin() + first_[k + 1]);
    });
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool SlotZone::holds(const Geometry& loop) const {
    if (!(loop.area() < area_) || surrounds_axis(loop)) return false;
    const Point rep = loop.representative_point();
    const double r = std::hypot(rep.x, rep.y);
    return r > r_min_ && r < r_max_;
}

bool SlotZone::inside(Point p) const {
    if (edges_.empty()) return false;
    // Even-odd crossings of the ray from p to the nearer side of the box, through the cells
    // of its row.
    const double left = x0_ - cell_, right = x0_ + static_cast<double>(columns_) * cell_ + cell_;
    if (!(p.x > left && p.x < right)) return false;
    const bool leftward = p.x - left < right - p.x;
    bool in = false;
    for (std::uint32_t id : edges_near(p, {leftward ? left : right, p.y})) {
        const Point a = edges_[id].a, b = edges_[id].b;
        if ((a.y > p.y) == (b.y > p.y)) continue;
        const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (leftward ? x < p.x : p.x < x) in = !in;
    }
    return in;
}

double SlotZone::iron_length(const PointList& path) const {
    if (path.size() < 2 || edges_.empty()) return 0.0;
    bool in = inside(path.front());
    double length = 0.0;
    std::vector<double> ts;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const Point p = path[k], q = path[k + 1];
        ts.clear();
        for (std::uint32_t id : edges_near(p, q)) {
            const Point a = edges_[id].a, b = edges_[id].b;
            if (left_of(p, q, a) == left_of(p, q, b) || left_of(a, b, p) == left_of(a, b, q)) continue;
            const double cp = cross(a, b, p), cq = cross(a, b, q);
            ts.push_back(cp == cq ? 0.0 : std::clamp(cp / (cp - cq), 0.0, 1.0));
        }
        std::sort(ts.begin(), ts.end());
        const double seg = std::hypot(q.x - p.x, q.y - p.y);
        double from = 0.0;
        for (double t : ts) {
            if (in) length += (t - from) * seg;
            in = !in;
            from = t;
        }
        if (in) length += (1.0 - from) * seg;
    }
    return length;
}

bool in_slot_zone(const Geometry& core_poly, const Geometry& loop) { return SlotZone(core_poly).holds(loop); }

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct Polar {
    Point p;
    double r, angle;
    std::size_t index;
};

// The way from a to b: out or in to their mean radius, round at that radius (counter-
// clockwise, in steps of at most a degree), then to b. Within one slot it stays in the slot;
// between neighbouring slots the arc crosses the tooth, which a chord near the bore may miss.
PointList way_between(const Polar& a, const Polar& b) {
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
    return path;
}

}  // namespace

std::vector<std::vector<std::size_t>> slot_groups(const SlotZone& core, const PointList& points) {
    std::vector<std::vector<std::size_t>> groups;
    if (points.empty()) return groups;
    std::vector<Polar> at;
    std::vector<std::size_t> order;
    at.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Point p = points[i];
        at.push_back({p, std::hypot(p.x, p.y), std::atan2(p.y, p.x), i});
    }
    std::stable_sort(at.begin(), at.end(), [](const Polar& a, const Polar& b) { return a.angle < b.angle; });
    // Round the machine, every stretch of iron between neighbours ends one slot.
    const std::size_t n = at.size();
    std::vector<bool> iron_after(n, false);
    std::size_t first = n;
    for (std::size_t i = 0; n > 1 && i < n; ++i) {
        if (i % 256 == 0) check_import_cancel();
        iron_after[i] = core.iron_length(way_between(at[i], at[(i + 1) % n])) > 1e-3;
        if (iron_after[i] && first == n) first = i;
    }
    if (first == n) {
        groups.emplace_back();
        for (const Polar& a : at) groups.back().push_back(a.index);
        return groups;
    }
    // The groups start after a stretch of iron; the one holding the least angle goes first.
    std::size_t start = (first + 1) % n;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (start + k) % n;
        if (k == 0 || iron_after[(i + n - 1) % n]) groups.emplace_back();
        groups.back().push_back(at[i].index);
    }
    const auto holds_least = [&](const std::vector<std::size_t>& g) {
        return std::find(g.begin(), g.end(), at.front().index) != g.end();
    };
    std::rotate(groups.begin(), std::find_if(groups.begin(), groups.end(), holds_least), groups.end());
    return groups;
}

int count_slots_holding(const SlotZone& core, const std::vector<const Geometry*>& loops) {
    PointList points;
    points.reserve(loops.size());
    for (const Geometry* g : loops) points.push_back(g->representative_point());
    return static_cast<int>(slot_groups(core, points).size());
}

int count_slots_holding(const Geometry& core_poly, const std::vector<const Geometry*>& loops) {
    if (loops.empty()) return 0;
    return count_slots_holding(SlotZone(core_poly), loops);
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
