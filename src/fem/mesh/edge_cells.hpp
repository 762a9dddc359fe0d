#pragma once
// The mesher's distances to edges, and its input edges by square cells of a grid laid over
// the drawing, for the edges near a point.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "fem/mesh/mesh.hpp"

namespace fem::mesh::detail {

// Distance from `p` to the segment p0-p1 and the point of the segment nearest to it.
inline std::pair<double, Vec2> toSegment(const Vec2& p, const Vec2& p0, const Vec2& p1) {
    const double ux = p1.x - p0.x, uy = p1.y - p0.y, l2 = ux * ux + uy * uy;
    const double t = l2 > 0 ? std::clamp(((p.x - p0.x) * ux + (p.y - p0.y) * uy) / l2, 0.0, 1.0) : 0.0;
    const Vec2 q{p0.x + t * ux, p0.y + t * uy};
    return {std::hypot(p.x - q.x, p.y - q.y), q};
}

// Distance between the segments a-b and c-d (0 where they cross).
inline double segmentToSegment(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    auto cross = [](const Vec2& o, const Vec2& p, const Vec2& q) { return (p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x); };
    const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return 0;
    return std::min({toSegment(a, c, d).first, toSegment(b, c, d).first, toSegment(c, a, b).first, toSegment(d, a, b).first});
}

class EdgeCells {
public:
    // The edges of `edges` (between `points`) on an n x n grid over the points' bounding box.
    EdgeCells(const std::vector<Vec2>& points, const std::vector<std::array<int, 2>>& edges, int n)
        : points_(points), edges_(edges), n_(n) {
        double x1 = x0_, y1 = y0_;
        bool first = true;
        for (const auto& e : edges)
            for (int k : e) {
                const Vec2& p = points[static_cast<std::size_t>(k)];
                if (first) x0_ = x1 = p.x, y0_ = y1 = p.y, first = false;
                x0_ = std::min(x0_, p.x), x1 = std::max(x1, p.x), y0_ = std::min(y0_, p.y), y1 = std::max(y1, p.y);
            }
        cell_ = std::max({(x1 - x0_) / n, (y1 - y0_) / n, 1e-300});
        start_.assign(static_cast<std::size_t>(n) * n + 1, 0);
        forEachCell([&](std::size_t c, int) { ++start_[c + 1]; });
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        items_.resize(start_.back());
        std::vector<std::size_t> fill(start_.begin(), start_.end() - 1);
        forEachCell([&](std::size_t c, int e) { items_[fill[c]++] = e; });
    }
    int cellX(double x) const { return std::clamp(static_cast<int>((x - x0_) / cell_), 0, n_ - 1); }
    int cellY(double y) const { return std::clamp(static_cast<int>((y - y0_) / cell_), 0, n_ - 1); }
    // The least of dist(edge) over the edges near p that `skip` leaves, where dist(edge) is
    // at least the distance from p to the edge less `reach` (half the length of a segment
    // whose middle p is); infinite when none lies within `limit`.
    template <class Skip, class Dist>
    double nearest(const Vec2& p, double reach, double limit, Skip&& skip, Dist&& dist) const {
        const int i = cellX(p.x), j = cellY(p.y);
        double best = std::numeric_limits<double>::infinity();
        for (int k = 0; k < n_; ++k) {
            // an edge listed only in rings from k on lies at least k - 1 cells from p
            if ((k - 1) * cell_ - reach > std::min(best, limit)) break;
            for (int b = j - k; b <= j + k; ++b) {
                if (b < 0 || b >= n_) continue;
                const bool row = b == j - k || b == j + k;
                for (int a = i - k; a <= i + k; a += row || k == 0 ? 1 : 2 * k) {
                    if (a < 0 || a >= n_) continue;
                    const std::size_t c = static_cast<std::size_t>(b) * n_ + a;
                    for (std::size_t q = start_[c]; q < start_[c + 1]; ++q)
                        if (!skip(items_[q])) best = std::min(best, dist(items_[q]));
                }
            }
        }
        return best <= limit ? best : std::numeric_limits<double>::infinity();
    }

private:
    template <class F>
    void forEachCell(F&& f) const {
        for (std::size_t e = 0; e < edges_.size(); ++e) {
            const Vec2 &a = points_[static_cast<std::size_t>(edges_[e][0])], &b = points_[static_cast<std::size_t>(edges_[e][1])];
            for (int j = cellY(std::min(a.y, b.y)); j <= cellY(std::max(a.y, b.y)); ++j)
                for (int i = cellX(std::min(a.x, b.x)); i <= cellX(std::max(a.x, b.x)); ++i)
                    f(static_cast<std::size_t>(j) * n_ + i, static_cast<int>(e));
        }
    }
    const std::vector<Vec2>& points_;
    const std::vector<std::array<int, 2>>& edges_;
    double x0_ = 0, y0_ = 0, cell_ = 1;
    int n_;
    std::vector<std::size_t> start_;
    std::vector<int> items_;
};

}  // namespace fem::mesh::detail
