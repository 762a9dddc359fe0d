#include "core/dxf/face_nesting.hpp"

#include <algorithm>
#include <numeric>
#include <set>
#include <utility>

namespace dxf {

namespace {

double orient(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// Segments crossing the sweep line, lowest first. Segments of the drawing's edges do not
// cross one another, so of two that both cross it the one that starts first tells on which
// side of it the other starts (or, from a shared start, ends).
struct Below {
    using is_transparent = void;
    const std::vector<std::pair<Point, Point>>* ends;

    bool operator()(std::uint32_t u, std::uint32_t v) const {
        if (u == v) return false;
        const auto [a, b] = (*ends)[u];
        const auto [c, d] = (*ends)[v];
        if (a.x <= c.x) {
            double o = orient(a, b, c);
            if (o == 0.0) o = orient(a, b, d);
            if (o != 0.0) return o > 0.0;
        } else {
            double o = orient(c, d, a);
            if (o == 0.0) o = orient(c, d, b);
            if (o != 0.0) return o < 0.0;
        }
        return u < v;
    }
    // A segment below the point (or through it) and a point below a segment.
    bool operator()(std::uint32_t u, Point p) const { return orient((*ends)[u].first, (*ends)[u].second, p) >= 0.0; }
    bool operator()(Point p, std::uint32_t u) const { return orient((*ends)[u].first, (*ends)[u].second, p) < 0.0; }
};

}  // namespace

std::size_t FaceNesting::add_part(Point leftmost) {
    leftmost_.push_back(leftmost);
    return leftmost_.size() - 1;
}

void FaceNesting::add_edge(std::span<const Point> points, std::span<const int> below, std::size_t part,
                           std::size_t face_base) {
    const std::size_t base = points_.size();
    points_.insert(points_.end(), points.begin(), points.end());
    below_.resize(points_.size(), 0);
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        if (below[k] < -1) continue;
        below_[base + k] = below[k] >= 0 ? static_cast<std::int64_t>(face_base) + below[k] : -1 - static_cast<std::int64_t>(part);
        if (points[k].x != points[k + 1].x) segments_.push_back(static_cast<std::uint32_t>(base + k));
    }
}

std::vector<std::optional<std::size_t>> FaceNesting::holders() const {
    // Each segment by its left and right end; the sweep meets a segment between them.
    std::vector<std::pair<Point, Point>> ends(segments_.size());
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        const Point p = points_[segments_[i]], q = points_[segments_[i] + 1];
        ends[i] = p.x < q.x ? std::pair{p, q} : std::pair{q, p};
    }
    // Each segment by the x where it starts and where it ends, in order.
    std::vector<std::pair<double, std::uint32_t>> by_left(ends.size()), by_right(ends.size());
    for (std::uint32_t i = 0; i < ends.size(); ++i) by_left[i] = {ends[i].first.x, i}, by_right[i] = {ends[i].second.x, i};
    std::sort(by_left.begin(), by_left.end());
    std::sort(by_right.begin(), by_right.end());
    std::vector<std::size_t> parts(leftmost_.size());
    std::iota(parts.begin(), parts.end(), std::size_t{0});
    std::sort(parts.begin(), parts.end(), [&](auto u, auto v) { return leftmost_[u].x < leftmost_[v].x; });

    // At each x in turn: the parts whose leftmost point lies there look up through the
    // segments that reach it from the left; then the segments ending there leave and
    // those starting there enter. A part holding another lies farther left, so its own
    // holder is known when the other needs it.
    std::multiset<std::uint32_t, Below> crossing(Below{&ends});
    std::vector<std::multiset<std::uint32_t, Below>::iterator> where(ends.size());
    std::vector<std::optional<std::size_t>> holder(leftmost_.size());
    std::size_t in = 0, out = 0, q = 0;
    while (q < parts.size()) {
        double x = leftmost_[parts[q]].x;
        if (in < by_left.size()) x = std::min(x, by_left[in].first);
        if (out < by_right.size()) x = std::min(x, by_right[out].first);
        for (; q < parts.size() && leftmost_[parts[q]].x == x; ++q) {
            const auto above = crossing.lower_bound(leftmost_[parts[q]]);
            if (above == crossing.end()) continue;
            const std::int64_t below = below_[segments_[*above]];
            if (below >= 0)
                holder[parts[q]] = static_cast<std::size_t>(below);
            else
                holder[parts[q]] = holder[static_cast<std::size_t>(-1 - below)];
        }
        for (; out < by_right.size() && by_right[out].first == x; ++out) crossing.erase(where[by_right[out].second]);
        for (; in < by_left.size() && by_left[in].first == x; ++in)
            where[by_left[in].second] = crossing.insert(by_left[in].second);
    }
    return holder;
}

}  // namespace dxf
