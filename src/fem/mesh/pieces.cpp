// Boundary pieces from geometry. A drawn curve reaches the mesher as a run of short pieces
// (an arc in its maximum-segment pieces, a polyline of a drawing); every piece would be an
// element edge and ask for elements its own length around it. A run whose points each join
// two pieces alike in length that turn by little is meshed instead in pieces set by how the
// curve turns, how close the rest of the drawing comes and how large the regions beside it
// are: each at most `turn` wide, its drawn points within `sagShare` of the clearance of it,
// the area it cuts off within its share of `areaShare` of the smaller region; never more
// pieces than drawn. The kept points are drawn points, so the geometry stays exact there.
#include "fem/mesh/pieces.hpp"

#include "fem/mesh/edge_cells.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace fem::mesh {

namespace {

using detail::EdgeCells;
using detail::segmentToSegment;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Two pieces meeting at a point belong to one run when neither is more than this times the other.
constexpr double kAlike = 4;

double cross(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
double dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
Vec2 minus(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }

// Angle between two directions, 0..pi.
double angleBetween(const Vec2& a, const Vec2& b) { return std::atan2(std::fabs(cross(a, b)), dot(a, b)); }

// A run of pieces: its points in order (first and last are its ends, the same point for a
// closed run) and its edges.
struct Run {
    std::vector<int> points;
    std::vector<int> edges;
    bool closed = false;  // a loop without an end of its own: its first point may go too
};

class Pieces {
public:
    Pieces(const MeshInput& in, const std::vector<double>& sideArea) : in_(in), sideArea_(sideArea), rule_(pieceRule(in)) {}

    Boundary pieces() {
        const std::size_t np = in_.points.size();
        Boundary out;
        // A drawing the mesher refuses (a missing node, a non-finite one) goes on as it is.
        bool valid = true;
        for (const auto& d : in_.edges)
            if (d[0] < 0 || d[1] < 0 || d[0] >= static_cast<int>(np) || d[1] >= static_cast<int>(np)) valid = false;
        for (const Vec2& p : in_.points)
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) valid = false;
        if (!valid) {
            out.edges = in_.edges;
            for (const auto& d : in_.edges) out.feature.push_back(static_cast<int>(out.ends.size())), out.ends.push_back(d);
            return out;
        }
        at_.assign(np, {});
        for (std::size_t e = 0; e < in_.edges.size(); ++e) {
            const auto& d = in_.edges[e];
            if (d[0] == d[1]) continue;
            at_[static_cast<std::size_t>(d[0])].push_back(static_cast<int>(e));
            at_[static_cast<std::size_t>(d[1])].push_back(static_cast<int>(e));
        }
        markEnds();
        findRuns();
        runOf_.assign(in_.edges.size(), -1);
        for (std::size_t r = 0; r < runs_.size(); ++r)
            for (int e : runs_[r].edges) runOf_[static_cast<std::size_t>(e)] = static_cast<int>(r);
        // Each run is one curve; every other edge a side of its own.
        for (const Run& r : runs_) out.ends.push_back(r.closed ? std::array<int, 2>{-1, -1} : std::array<int, 2>{r.points.front(), r.points.back()});
        std::vector<std::vector<int>> keep(runs_.size());
        if (!runs_.empty()) {
            const EdgeCells cells(in_.points, in_.edges, 256);
            for (std::size_t r = 0; r < runs_.size(); ++r) keep[r] = kept(runs_[r], static_cast<int>(r), cells);
        }
        out.edges.reserve(in_.edges.size());
        for (std::size_t e = 0; e < in_.edges.size(); ++e) {
            const int r = runOf_[e];
            if (r >= 0 && keep[static_cast<std::size_t>(r)].size() < runs_[static_cast<std::size_t>(r)].points.size()) continue;
            out.edges.push_back(in_.edges[e]);
            if (r >= 0) {
                out.feature.push_back(r);
            } else {
                out.feature.push_back(static_cast<int>(out.ends.size()));
                out.ends.push_back(in_.edges[e]);
            }
        }
        for (std::size_t r = 0; r < runs_.size(); ++r) {
            const auto& k = keep[r];
            if (k.size() == runs_[r].points.size()) continue;
            for (std::size_t j = 0; j + 1 < k.size(); ++j) {
                out.edges.push_back({runs_[r].points[static_cast<std::size_t>(k[j])], runs_[r].points[static_cast<std::size_t>(k[j + 1])]});
                out.feature.push_back(static_cast<int>(r));
            }
        }
        return out;
    }

private:
    const Vec2& pt(int i) const { return in_.points[static_cast<std::size_t>(i)]; }
    int other(int e, int p) const {
        const auto& d = in_.edges[static_cast<std::size_t>(e)];
        return d[0] == p ? d[1] : d[0];
    }

    // Points a run cannot pass: where other than two edges meet, where the drawing turns by
    // more than a piece may, on an edge kept as drawn, or one the band grades from.
    void markEnds() {
        const std::size_t np = in_.points.size();
        end_.assign(np, 0);
        for (int g : in_.gradeFrom)
            if (g >= 0 && static_cast<std::size_t>(g) < np) end_[static_cast<std::size_t>(g)] = 1;
        for (std::size_t p = 0; p < np; ++p) {
            const auto& es = at_[p];
            if (es.size() != 2) {
                end_[p] = 1;
                continue;
            }
            for (int e : es)
                if (static_cast<std::size_t>(e) < in_.keepPieces.size() && in_.keepPieces[static_cast<std::size_t>(e)]) end_[p] = 1;
            const int a = other(es[0], static_cast<int>(p)), b = other(es[1], static_cast<int>(p));
            if (a == b) {
                end_[p] = 1;
                continue;
            }
            // A run is of pieces alike: where a long piece meets a short one (a straight side
            // and a finely drawn fillet tangent to it) one run ends and the next begins.
            const Vec2 u = minus(in_.points[p], pt(a)), v = minus(pt(b), in_.points[p]);
            const double lu = std::hypot(u.x, u.y), lv = std::hypot(v.x, v.y);
            if (!(lu > 0) || !(lv > 0) || angleBetween(u, v) > rule_.turn || std::max(lu, lv) > kAlike * std::min(lu, lv))
                end_[p] = 1;
        }
    }

    void findRuns() {
        std::vector<char> seen(in_.edges.size(), 0);
        auto walk = [&](int from, int e) {
            Run r;
            r.points.push_back(from);
            int p = from;
            while (true) {
                seen[static_cast<std::size_t>(e)] = 1;
                r.edges.push_back(e);
                p = other(e, p);
                r.points.push_back(p);
                if (end_[static_cast<std::size_t>(p)] || p == from) break;
                const auto& es = at_[static_cast<std::size_t>(p)];
                e = es[0] == e ? es[1] : es[0];
            }
            return r;
        };
        for (std::size_t p = 0; p < in_.points.size(); ++p) {
            if (!end_[p]) continue;
            for (int e : at_[p]) {
                if (seen[static_cast<std::size_t>(e)] || end_[static_cast<std::size_t>(other(e, static_cast<int>(p)))]) continue;
                runs_.push_back(walk(static_cast<int>(p), e));
            }
        }
        // Loops that no end interrupts (a circle drawn in pieces): from their lowest point.
        for (std::size_t p = 0; p < in_.points.size(); ++p) {
            if (end_[p] || at_[p].size() != 2 || seen[static_cast<std::size_t>(at_[p][0])]) continue;
            Run r = walk(static_cast<int>(p), at_[p][0]);
            r.closed = true;
            runs_.push_back(std::move(r));
        }
    }

    // The clearance of each piece of run r from the drawing's other edges (those not on the
    // run and not meeting its ends), looked for up to `reach`; infinite where none lies
    // that near.
    std::vector<double> clearances(const Run& run, int r, const EdgeCells& cells, double reach) const {
        std::vector<int> near;
        for (int end : {run.points.front(), run.points.back()})
            if (!run.closed)
                for (int e : at_[static_cast<std::size_t>(end)]) near.push_back(e);
        std::vector<double> out;
        out.reserve(run.edges.size());
        for (int e : run.edges) {
            const auto& d = in_.edges[static_cast<std::size_t>(e)];
            const Vec2 &a = pt(d[0]), &b = pt(d[1]);
            const Vec2 mid{0.5 * (a.x + b.x), 0.5 * (a.y + b.y)};
            out.push_back(cells.nearest(
                mid, 0.5 * std::hypot(b.x - a.x, b.y - a.y), reach,
                [&](int f) { return runOf_[static_cast<std::size_t>(f)] == r || std::find(near.begin(), near.end(), f) != near.end(); },
                [&](int f) {
                    const auto& g = in_.edges[static_cast<std::size_t>(f)];
                    return segmentToSegment(a, b, pt(g[0]), pt(g[1]));
                }));
        }
        return out;
    }

    // Positions in run.points kept as piece ends (the run's own ends always).
    std::vector<int> kept(const Run& run, int r, const EdgeCells& cells) const {
        const int n = static_cast<int>(run.edges.size());
        std::vector<int> all(static_cast<std::size_t>(n) + 1);
        for (int k = 0; k <= n; ++k) all[static_cast<std::size_t>(k)] = k;
        const int least = run.closed || run.points.front() == run.points.back() ? 3 : 1;
        if (n <= least) return all;
        std::vector<double> s(static_cast<std::size_t>(n) + 1, 0);
        double turned = 0;
        for (int k = 0; k < n; ++k) {
            const Vec2 d = minus(pt(run.points[static_cast<std::size_t>(k + 1)]), pt(run.points[static_cast<std::size_t>(k)]));
            s[static_cast<std::size_t>(k) + 1] = s[static_cast<std::size_t>(k)] + std::hypot(d.x, d.y);
            if (k > 0) turned += angleBetween(minus(pt(run.points[static_cast<std::size_t>(k)]), pt(run.points[static_cast<std::size_t>(k - 1)])), d);
        }
        if (rule_.tinyPiece > 0) {
            double longest = 0;
            for (int k = 0; k < n; ++k) longest = std::max(longest, s[static_cast<std::size_t>(k) + 1] - s[static_cast<std::size_t>(k)]);
            if (!(longest < rule_.tinyPiece)) return all;
        }
        // The curve's angle: its points' turns, and half a piece's beyond each end.
        const double angle = turned * n / (n - 1);
        const double length = s.back();
        // The largest sag each drawn piece allows: a share of its clearance. Only a clearance
        // that could bind is looked for (up to the sag of the widest piece on the run's mean
        // curve over the share).
        std::vector<double> sag(static_cast<std::size_t>(n), kInf);
        if (angle > 1e-12 && rule_.sagShare > 0) {
            const double radius = length / angle;
            const double widest = radius * (1 - std::cos(0.5 * rule_.turn));
            sag = clearances(run, r, cells, widest / rule_.sagShare);
            for (double& v : sag) v *= rule_.sagShare;
        }
        // The area each piece may cut off: its share (by length) of the area share of the
        // smallest region beside the run.
        double cut = kInf;
        if (rule_.areaShare > 0 && sideArea_.size() == in_.edges.size())
            for (int e : run.edges) cut = std::min(cut, rule_.areaShare * sideArea_[static_cast<std::size_t>(e)]);
        // How far the pieces beside a run's end may lean: a quarter of the angle to the
        // end's other edges, so that no piece crosses or pinches them.
        auto lean = [&](int endPos, int nextPos) {
            if (run.closed) return kInf;
            const int p = run.points[static_cast<std::size_t>(endPos)];
            const Vec2 u = minus(pt(run.points[static_cast<std::size_t>(nextPos)]), pt(p));
            double least = kInf;
            for (int e : at_[static_cast<std::size_t>(p)]) {
                if (e == run.edges[static_cast<std::size_t>(endPos == 0 ? 0 : n - 1)]) continue;
                least = std::min(least, angleBetween(u, minus(pt(other(e, p)), pt(p))));
            }
            return 0.25 * least;
        };
        const double leanStart = lean(0, 1), leanEnd = lean(n, n - 1);
        // A piece from position a to b: every drawn piece within half the widest angle of its
        // chord, every drawn point within the sag of it.
        auto fits = [&](int a, int b) {
            if (b == a + 1) return true;
            const Vec2 &pa = pt(run.points[static_cast<std::size_t>(a)]), &pb = pt(run.points[static_cast<std::size_t>(b)]);
            const Vec2 chord = minus(pb, pa);
            if (!(std::hypot(chord.x, chord.y) > 0)) return false;
            if (rule_.piece > 0 && s[static_cast<std::size_t>(b)] - s[static_cast<std::size_t>(a)] > rule_.piece * (1 + 1e-9)) return false;
            const double allowed = *std::min_element(sag.begin() + a, sag.begin() + b);
            double area = 0;  // twice the signed area between the chord and the drawn points
            for (int k = a; k < b; ++k) {
                const Vec2 &p = pt(run.points[static_cast<std::size_t>(k)]), &q = pt(run.points[static_cast<std::size_t>(k + 1)]);
                const double lean = angleBetween(minus(q, p), chord);
                if (lean > 0.5 * rule_.turn + 1e-12) return false;
                if (k == a && a == 0 && lean > leanStart) return false;
                if (k == b - 1 && b == n && lean > leanEnd) return false;
                if (k > a && detail::toSegment(p, pa, pb).first > allowed) return false;
                area += cross(minus(p, pa), minus(q, pa));
            }
            return std::isinf(cut) || 0.5 * std::fabs(area) <= cut * (s[static_cast<std::size_t>(b)] - s[static_cast<std::size_t>(a)]) / length;
        };
        // The fewest pieces: from each end kept, the furthest drawn point that fits (found by
        // doubling, then halving), from the run's start and, alike, from its end.
        auto furthest = [&](int a, int dir) {
            const int limit = dir > 0 ? n - a : a;
            int good = 1, step = 2;
            while (step <= limit && fits(std::min(a, a + dir * step), std::max(a, a + dir * step))) good = step, step *= 2;
            int lo = good, hi = std::min(step, limit + 1);  // lo fits, hi does not (or is past the end)
            while (hi - lo > 1) {
                const int mid = (lo + hi) / 2;
                (fits(std::min(a, a + dir * mid), std::max(a, a + dir * mid)) ? lo : hi) = mid;
            }
            return a + dir * lo;
        };
        std::vector<int> forward{0}, backward{n};
        while (forward.back() < n) forward.push_back(furthest(forward.back(), 1));
        while (backward.back() > 0) backward.push_back(furthest(backward.back(), -1));
        const int m = static_cast<int>(forward.size()) - 1;
        if (m < least) return all;
        auto allFit = [&](const std::vector<int>& keep) {
            for (std::size_t k = 0; k + 1 < keep.size(); ++k)
                if (!fits(keep[k], keep[k + 1])) return false;
            return true;
        };
        // Of the ways to cut it in m pieces: evenly along it (an arc drawn in even pieces),
        // else each end midway between where the two greedy cuts put it, else the greedy cut.
        auto spread = [&](auto&& at) {
            std::vector<int> keep{0};
            for (int k = 1; k < m; ++k) {
                const double want = at(k);
                int i = static_cast<int>(std::lower_bound(s.begin(), s.end(), want) - s.begin());
                if (i > 0 && want - s[static_cast<std::size_t>(i - 1)] < s[static_cast<std::size_t>(std::min(i, n))] - want) --i;
                keep.push_back(std::clamp(i, keep.back() + 1, n - (m - k)));
            }
            keep.push_back(n);
            return keep;
        };
        const std::vector<int> even = spread([&](int k) { return length * k / m; });
        bool evenFits = allFit(even);
        std::vector<int> result = evenFits ? even : forward;
        if (!evenFits && static_cast<int>(backward.size()) - 1 == m) {
            const std::vector<int> middle = spread([&](int k) {
                return 0.5 * (s[static_cast<std::size_t>(forward[static_cast<std::size_t>(k)])] +
                              s[static_cast<std::size_t>(backward[static_cast<std::size_t>(m - k)])]);
            });
            if (allFit(middle)) result = middle;
        }
        return result;
    }

    const MeshInput& in_;
    const std::vector<double>& sideArea_;
    const PieceRule rule_;
    std::vector<std::vector<int>> at_;  // edges at each point
    std::vector<char> end_;
    std::vector<Run> runs_;
    std::vector<int> runOf_;  // run of each edge, -1 for none
};

}  // namespace

PieceRule pieceRule(const MeshInput& in) {
    PieceRule r;
    if (!in.smartMesh) {
        r.turn = 30 * std::numbers::pi / 180;
        r.sagShare = 0.01;
        r.areaShare = 2.5e-4;
        return r;
    }
    // Smart meshing follows the drawing: its own pieces, but those of a run drawn in pieces
    // shorter than a ten-thousandth of the drawing (a fillet's microns) about a thousandth
    // long, none wider than 30 degrees.
    double x0 = kInf, y0 = kInf, x1 = -kInf, y1 = -kInf;
    for (const Vec2& p : in.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    const double extent = in.points.empty() ? 0 : std::max(x1 - x0, y1 - y0);
    r.turn = 30 * std::numbers::pi / 180;
    r.tinyPiece = 1e-4 * extent;
    r.piece = 1e-3 * extent;
    return r;
}

Boundary boundaryPieces(const MeshInput& in, const std::vector<double>& sideArea) { return Pieces(in, sideArea).pieces(); }

}  // namespace fem::mesh
