/*
 * Turns the spacing between a drawing's edges into element sizes, then spreads those sizes over
 * the plane. featureSizes merges points that coincide, measures from edge ends and from steps
 * along edges to the nearest edge that counts as another boundary, and emits a share of each
 * distance as a source. GrownSizes takes such sources in init, which must run before at, and
 * stores one good source per grid cell. A lookup then compares only the few sources held around
 * the queried point.
 */
#include "fem/mesh/feature_size.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <unordered_map>

#include "fem/mesh/edge_cells.hpp"

namespace fem::mesh::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Points along an edge at most this many apart, whatever its sizes.
constexpr int kMostAlongEdge = 256;
// A point does not see the curves meeting its own where they lie within this angle of its
// boundary's direction: a fillet's next pieces, through the tangent join, are no width.
const double kJoinCos = std::cos(30.0 * std::numbers::pi / 180);

// For each point, the lowest-numbered point of the edges within `tol` of it (itself when none).
std::vector<int> samePoints(const std::vector<Vec2>& points, const std::vector<std::array<int, 2>>& edges, double tol) {
    // Points that no edge uses keep their own number.
    std::vector<int> one(points.size());
    for (std::size_t p = 0; p < points.size(); ++p) one[p] = static_cast<int>(p);
    if (!(tol > 0)) return one;
    std::vector<int> used;
    for (const auto& e : edges) used.insert(used.end(), e.begin(), e.end());
    // Ascending order makes the first point met in a cluster its lowest-numbered one, so that one
    // becomes the representative.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    std::unordered_map<std::uint64_t, std::vector<int>> cells;
    // The mask keeps the sign bits of a negative j out of the half that holds i. A clash of keys
    // would do no harm, since the distance is tested below.
    auto key = [](std::int64_t i, std::int64_t j) { return (static_cast<std::uint64_t>(i) << 32) ^ (static_cast<std::uint64_t>(j) & 0xffffffffu); };
    for (int p : used) {
        const Vec2& q = points[static_cast<std::size_t>(p)];
        const auto i = static_cast<std::int64_t>(std::floor(q.x / tol)), j = static_cast<std::int64_t>(std::floor(q.y / tol));
        int found = -1;
        // Cells are tol wide, so a point within tol lies in this cell or one of its eight
        // neighbours.
        for (std::int64_t b = j - 1; b <= j + 1 && found < 0; ++b)
            for (std::int64_t a = i - 1; a <= i + 1 && found < 0; ++a) {
                const auto it = cells.find(key(a, b));
                if (it == cells.end()) continue;
                for (int r : it->second)
                    if (std::hypot(points[static_cast<std::size_t>(r)].x - q.x, points[static_cast<std::size_t>(r)].y - q.y) <= tol) {
                        found = r;
                        break;
                    }
            }
        // Only representatives enter the grid, so merging does not chain: with points at 0, 0.8
        // tol and 1.6 tol, the second joins the first but the third stands alone.
        if (found >= 0) one[static_cast<std::size_t>(p)] = found;
        else cells[key(i, j)].push_back(p);
    }
    return one;
}

}  // namespace

std::vector<SizeSource> featureSizes(const std::vector<Vec2>& points, const std::vector<std::array<int, 2>>& edges,
                                     const std::vector<int>& feature, const std::vector<std::array<int, 2>>& ends,
                                     double share, double cap) {
    std::vector<SizeSource> out;
    // The negated test also turns away a NaN share.
    if (edges.empty() || !(share > 0)) return out;
    // An edge this close to a point touches it (the triangulation joins them there), and
    // points this close are one (edges meeting at either meet).
    double extent = 0;
    // The largest absolute coordinate, not the drawing's width: coordinates up to 1000 give a
    // tolerance of 1e-6, wherever the drawing sits.
    for (const auto& e : edges)
        for (int p : e) extent = std::max({extent, std::fabs(points[static_cast<std::size_t>(p)].x), std::fabs(points[static_cast<std::size_t>(p)].y)});
    const double touching = 1e-9 * extent;
    const std::vector<int> one = samePoints(points, edges, touching);
    // Edges are listed under the representative of each end, so edges drawn to separate but
    // coincident points still meet. An edge whose two ends merge has no direction and is left out.
    std::vector<std::vector<int>> at(points.size());
    for (std::size_t e = 0; e < edges.size(); ++e)
        if (one[static_cast<std::size_t>(edges[e][0])] != one[static_cast<std::size_t>(edges[e][1])])
            for (int p : edges[e]) at[static_cast<std::size_t>(one[static_cast<std::size_t>(p)])].push_back(static_cast<int>(e));
    const EdgeCells cells(points, edges, 256);
    // Distances beyond this would give sizes above cap: share 0.5 and cap 2 stop the search at 4.
    const double limit = cap / share;
    // What a point on the features `mine` sees: edges of other features that meet none of theirs.
    std::vector<int> mine, beside, joined;
    std::vector<Vec2> dirs;  // the boundary's directions at the point, as unit vectors
    // Reads mine and dirs, so both must be set for q before each call; beside and joined are
    // rebuilt here. Returns infinity when nothing is seen within the limit.
    auto look = [&](const Vec2& q) {
        beside.clear();
        joined.clear();
        for (int f : mine)
            for (int end : ends[static_cast<std::size_t>(f)])
                if (end >= 0) {
                    const auto& here = at[static_cast<std::size_t>(one[static_cast<std::size_t>(end)])];
                    beside.insert(beside.end(), here.begin(), here.end());
                    for (int e : here) joined.push_back(feature[static_cast<std::size_t>(e)]);
                }
        return cells.nearest(
            q, 0, limit,
            [&](int e) {
                return std::find(mine.begin(), mine.end(), feature[static_cast<std::size_t>(e)]) != mine.end() ||
                       std::find(beside.begin(), beside.end(), e) != beside.end();
            },
            [&](int e) {
                const auto& g = edges[static_cast<std::size_t>(e)];
                const auto [d, near] = toSegment(q, points[static_cast<std::size_t>(g[0])], points[static_cast<std::size_t>(g[1])]);
                if (!(d > touching) || one[static_cast<std::size_t>(g[0])] == one[static_cast<std::size_t>(g[1])]) return kInf;
                // Features that meet the point's own are hidden only near the boundary's
                // direction. At d = 2 an edge whose nearest point lies 1.8 along a direction is
                // dropped (above 1.73), while one at 1.7 counts.
                if (std::find(joined.begin(), joined.end(), feature[static_cast<std::size_t>(e)]) != joined.end())
                    for (const Vec2& u : dirs)
                        if ((near.x - q.x) * u.x + (near.y - q.y) * u.y > kJoinCos * d) return kInf;
                return d;
            });
    };
    for (std::size_t p = 0; p < points.size(); ++p) {
        // Merged points are handled once, through their representative, which carries the edges of
        // them all.
        if (at[p].empty() || one[p] != static_cast<int>(p)) continue;
        mine.clear();
        dirs.clear();
        for (int e : at[p]) {
            mine.push_back(feature[static_cast<std::size_t>(e)]);
            const auto& g = edges[static_cast<std::size_t>(e)];
            // The end that is not at p; the ends have different representatives here, so exactly
            // one matches.
            const Vec2& o = points[static_cast<std::size_t>(one[static_cast<std::size_t>(g[0])] == static_cast<int>(p) ? g[1] : g[0])];
            const double l = std::hypot(o.x - points[p].x, o.y - points[p].y);
            if (l > 0) dirs.push_back({(o.x - points[p].x) / l, (o.y - points[p].y) / l});
        }
        const double lfs = look(points[p]);
        if (std::isfinite(lfs)) out.push_back({points[p], share * lfs});
    }
    // Along each edge, at steps of the size found (a long side beside a thin gap sees the gap
    // all along).
    for (std::size_t e = 0; e < edges.size(); ++e) {
        const auto& d = edges[e];
        if (d[0] == d[1]) continue;
        const Vec2 &a = points[static_cast<std::size_t>(d[0])], &b = points[static_cast<std::size_t>(d[1])];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        if (!(length > 0)) continue;
        if (one[static_cast<std::size_t>(d[0])] == one[static_cast<std::size_t>(d[1])]) continue;
        mine.assign(1, feature[e]);
        // Inside an edge the boundary runs both ways, so both directions hide joined features.
        dirs.assign({{(b.x - a.x) / length, (b.y - a.y) / length}, {(a.x - b.x) / length, (a.y - b.y) / length}});
        const double least = length / kMostAlongEdge;
        // The ends are left to the loop above. With length 10, share 0.5 and a distance of 1
        // throughout, steps of 0.5 give 20 points; a distance of 0.01 would ask for 0.005, but the
        // step stays at 10/256.
        for (double t = least; t < length - least;) {
            const Vec2 q{a.x + (b.x - a.x) * t / length, a.y + (b.y - a.y) * t / length};
            const double lfs = look(q);
            if (std::isfinite(lfs)) out.push_back({q, share * lfs});
            t += std::max(least, std::isfinite(lfs) ? share * lfs : cap);
        }
    }
    return out;
}

// The members set first are used by value and the cell lookups while the grid is filled.
void GrownSizes::init(double x0, double y0, double x1, double y1, int n, std::vector<SizeSource> sources, double rate) {
    sources_ = std::move(sources);
    rate_ = rate;
    n_ = n;
    x0_ = x0;
    y0_ = y0;
    // The floor keeps a box without width or height from dividing by zero.
    dx_ = std::max((x1 - x0) / n, 1e-300);
    dy_ = std::max((y1 - y0) / n, 1e-300);
    nearest_.assign(static_cast<std::size_t>(n) * n, -1);
    auto centre = [&](int i, int j) { return Vec2{x0_ + (i + 0.5) * dx_, y0_ + (j + 0.5) * dy_}; };
    // Sources compete by their value at the cell's centre, so a small size further off can beat a
    // larger one nearby.
    auto offer = [&](int i, int j, int s) {
        int& cur = nearest_[static_cast<std::size_t>(j) * n_ + i];
        if (s < 0 || s == cur) return;
        const Vec2 c = centre(i, j);
        if (cur < 0 || value(s, c.x, c.y) < value(cur, c.x, c.y)) cur = s;
    };
    // Sources sharing a cell compete for it, and one outside the box lands in a border cell.
    for (std::size_t s = 0; s < sources_.size(); ++s)
        offer(cellX(sources_[s].at.x), cellY(sources_[s].at.y), static_cast<int>(s));
    auto from = [&](int i, int j, int di, int dj) {
        const int a = i + di, b = j + dj;
        if (a >= 0 && b >= 0 && a < n_ && b < n_) offer(i, j, nearest_[static_cast<std::size_t>(b) * n_ + a]);
    };
    // This order matters: the left cell and the three in the row before are already settled when
    // read. The second sweep mirrors it, and together they carry a source to the whole grid.
    for (int j = 0; j < n_; ++j)
        for (int i = 0; i < n_; ++i) from(i, j, -1, 0), from(i, j, 0, -1), from(i, j, -1, -1), from(i, j, 1, -1);
    for (int j = n_ - 1; j >= 0; --j)
        for (int i = n_ - 1; i >= 0; --i) from(i, j, 1, 0), from(i, j, 0, 1), from(i, j, 1, 1), from(i, j, -1, 1);
}

// With h 0.1 and rate 0.45, the size at distance 2 is 1.0.
double GrownSizes::value(int s, double x, double y) const {
    const SizeSource& src = sources_[static_cast<std::size_t>(s)];
    const double dx = x - src.at.x, dy = y - src.at.y;
    return src.h + rate_ * std::sqrt(dx * dx + dy * dy);
}

// Clamping gives points outside the box the border cells, while value still uses their true
// distance.
int GrownSizes::cellX(double x) const { return std::clamp(static_cast<int>((x - x0_) / dx_), 0, n_ - 1); }
int GrownSizes::cellY(double y) const { return std::clamp(static_cast<int>((y - y0_) / dy_), 0, n_ - 1); }

double GrownSizes::at(double x, double y) const {
    // Without sources there is no bound on the size.
    if (sources_.empty()) return kInf;
    const int i = cellX(x), j = cellY(y);
    double best = kInf;
    int seen[9], count = 0;
    // The neighbours are asked too, since a cell's source was chosen for its centre and another
    // may give less near the cell's edge.
    for (int b = std::max(0, j - 1); b <= std::min(n_ - 1, j + 1); ++b)
        for (int a = std::max(0, i - 1); a <= std::min(n_ - 1, i + 1); ++a) {
            const int s = nearest_[static_cast<std::size_t>(b) * n_ + a];
            // Neighbouring cells often hold the same source, which is evaluated once; nine slots
            // suffice for a 3 x 3 block.
            if (s < 0 || std::find(seen, seen + count, s) != seen + count) continue;
            seen[count++] = s;
            best = std::min(best, value(s, x, y));
        }
    return best;
}

}  // namespace fem::mesh::detail
