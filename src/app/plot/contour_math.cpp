/*
 * Turns sampled grids into contour geometry, and adds helpers for label placement, 3-D projection
 * and tick values. isobands clips each finite cell against the lower and then the upper edge of a
 * band and collects the polygons. isolines finds short segments cell by cell, then chains them
 * through exactly equal end points. Both count a value equal to the level as above it and settle
 * saddles by the cell's mean, which keeps fills and lines consistent. The functions share no
 * state, so they can be called in any order.
 */
#include "app/plot/contour_math.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace plot {

namespace {

// A polygon corner with its grid value; corners that clip inserts carry the clipping level, so the
// result can be clipped again.
struct Vertex {
    Pt p;
    double v;
};
using VPoly = std::vector<Vertex>;

// The point where the value `t` is reached between a and b; exactly a or b at the ends, so
// a crossing at a grid node is the same point from every cell around it.
Pt crossing(const Pt& a, double va, const Pt& b, double vb, double t) {
    // Needs va != vb, which holds because callers pass only edges whose ends lie on different
    // sides of t. Values 1 and 3 with t = 1.5 give f = 0.25, a quarter of the way from a to b.
    const double f = (t - va) / (vb - va);
    if (f <= 0.0) return a;
    if (f >= 1.0) return b;
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)};
}

// The part of `poly` on the kept side of `t` (v >= t when `above`, else v < t). Values run
// linearly along the edges. When the kept side falls apart into several arcs of the outline
// and the cell's centre lies on the other side, each arc becomes a polygon of its own (the
// saddle decided by the mean); otherwise the arcs stay joined through the centre.
std::vector<VPoly> clip(const VPoly& poly, double t, bool above, double centre) {
    const auto kept = [&](double v) { return above ? v >= t : v < t; };
    const std::size_t n = poly.size();
    std::size_t n_kept = 0;
    for (const Vertex& v : poly) n_kept += kept(v.v);
    // Past these two returns at least one vertex is kept and one dropped, so the search for a
    // start below must end.
    if (n_kept == n) return {poly};
    if (n_kept == 0) return {};
    // Start the walk just after a vertex that is dropped, so every arc is whole.
    std::size_t start = 0;
    while (kept(poly[start].v)) ++start;
    std::vector<VPoly> arcs;
    // Visits each edge once and finishes on the dropped start vertex. An arc opens with a crossing
    // on entering the kept side and closes with one on leaving it.
    for (std::size_t k = 1; k <= n; ++k) {
        const Vertex& prev = poly[(start + k - 1) % n];
        const Vertex& cur = poly[(start + k) % n];
        const bool pk = kept(prev.v), ck = kept(cur.v);
        if (!pk && ck) {
            arcs.emplace_back();
            arcs.back().push_back({crossing(prev.p, prev.v, cur.p, cur.v, t), t});
        }
        if (ck) arcs.back().push_back(cur);
        if (pk && !ck) arcs.back().push_back({crossing(prev.p, prev.v, cur.p, cur.v, t), t});
    }
    // Corners 1, 0, 1, 0 have mean 0.5. Keeping v >= 0.6 returns two separate triangles; keeping v
    // >= 0.4 joins both arcs into one hexagon.
    if (arcs.size() > 1 && !kept(centre)) return arcs;
    VPoly joined;
    for (const VPoly& a : arcs) joined.insert(joined.end(), a.begin(), a.end());
    return {std::move(joined)};
}

// Removes repeated neighbours, including a last point equal to the first. They arise when a
// crossing falls exactly on a corner.
Polygon points_of(const VPoly& poly) {
    Polygon out;
    out.reserve(poly.size());
    for (const Vertex& v : poly)
        if (out.empty() || !(out.back() == v.p)) out.push_back(v.p);
    while (out.size() > 1 && out.front() == out.back()) out.pop_back();
    return out;
}

void check_grid(const std::vector<double>& x, const std::vector<double>& y, const Grid& z) {
    if (z.size() != y.size()) throw std::invalid_argument("contour grid: rows differ from the y values");
    for (const auto& row : z)
        if (row.size() != x.size()) throw std::invalid_argument("contour grid: a row differs from the x values");
}

// Needs i + 1 and j + 1 inside the grid. Infinite corners are rejected as well as NaN.
bool finite_cell(const Grid& z, std::size_t i, std::size_t j) {
    return std::isfinite(z[j][i]) && std::isfinite(z[j][i + 1]) && std::isfinite(z[j + 1][i + 1]) &&
           std::isfinite(z[j + 1][i]);
}

}  // namespace

// The modulo closes the polygon, so the first point need not be repeated. The square (0,0), (1,0),
// (1,1), (0,1) gives +1.
double signed_area(const Polygon& p) {
    double a = 0.0;
    for (std::size_t k = 0; k < p.size(); ++k) {
        const Pt& s = p[k];
        const Pt& e = p[(k + 1) % p.size()];
        a += s.x * e.y - e.x * s.y;
    }
    return 0.5 * a;
}

Isobands isobands(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                  const std::vector<double>& edges, bool open_below, bool open_above) {
    check_grid(x, y, z);
    // Written as a negation so that NaN edges are refused along with equal or falling ones.
    for (std::size_t k = 1; k < edges.size(); ++k)
        if (!(edges[k - 1] < edges[k])) throw std::invalid_argument("contour edges must ascend");
    Isobands out;
    // Sized before the early return, so callers get one entry per band even for a grid too small
    // to have cells. A single edge gives no bands, but the open sides can still be filled.
    out.bands.resize(edges.size() > 1 ? edges.size() - 1 : 0);
    if (x.size() < 2 || y.size() < 2 || edges.empty()) return out;

    const auto add = [](std::vector<Polygon>& into, const std::vector<VPoly>& pieces) {
        for (const VPoly& piece : pieces) {
            Polygon p = points_of(piece);
            // Drops pieces that only touch the cell at a point or along an edge and so enclose no
            // area.
            if (p.size() >= 3 && std::abs(signed_area(p)) > 0.0) into.push_back(std::move(p));
        }
    };
    const double lo_all = edges.front(), hi_all = edges.back();
    for (std::size_t j = 0; j + 1 < y.size(); ++j) {
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            if (!finite_cell(z, i, j)) continue;
            const VPoly cell = {{{x[i], y[j]}, z[j][i]},
                                {{x[i + 1], y[j]}, z[j][i + 1]},
                                {{x[i + 1], y[j + 1]}, z[j + 1][i + 1]},
                                {{x[i], y[j + 1]}, z[j + 1][i]}};
            double vmin = cell[0].v, vmax = cell[0].v, mean = 0.0;
            for (const Vertex& v : cell) {
                vmin = std::min(vmin, v.v);
                vmax = std::max(vmax, v.v);
                mean += 0.25 * v.v;
            }
            // These tests mirror the kept rule of clip: strictly below the first edge, at or above
            // the last.
            if (open_below && vmin < lo_all) add(out.below, clip(cell, lo_all, false, mean));
            if (open_above && vmax >= hi_all) add(out.above, clip(cell, hi_all, true, mean));
            for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
                const double lo = edges[k], hi = edges[k + 1];
                // A flat cell of value 1 with edges 0, 1, 2 is skipped for band 0, as vmin >= hi,
                // and lands in band 1 alone.
                if (vmax < lo || vmin >= hi) continue;
                // The whole cell's mean goes to both clips, so a saddle is judged by the same
                // centre each time.
                for (const VPoly& part : clip(cell, lo, true, mean)) add(out.bands[k], clip(part, hi, false, mean));
            }
        }
    }
    return out;
}

std::vector<Polyline> isolines(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                               double level) {
    check_grid(x, y, z);
    std::vector<std::pair<Pt, Pt>> segments;
    for (std::size_t j = 0; j + 1 < y.size(); ++j) {
        for (std::size_t i = 0; i + 1 < x.size(); ++i) {
            if (!finite_cell(z, i, j)) continue;
            const Pt c[4] = {{x[i], y[j]}, {x[i + 1], y[j]}, {x[i + 1], y[j + 1]}, {x[i], y[j + 1]}};
            const double v[4] = {z[j][i], z[j][i + 1], z[j + 1][i + 1], z[j + 1][i]};
            bool up[4];
            for (int k = 0; k < 4; ++k) up[k] = v[k] >= level;
            // Edge k runs from corner k to corner k + 1; each crossing is computed from the
            // lower-indexed grid node so neighbouring cells agree on it bit for bit.
            std::optional<Pt> cross[4];
            for (int k = 0; k < 4; ++k) {
                const int a = k, b = (k + 1) % 4;
                // Going round four corners, the side changes an even number of times, so a cell
                // has 0, 2 or 4 crossings.
                if (up[a] == up[b]) continue;
                const bool forward = k < 2;  // edges 0, 1 run up the index, 2, 3 down it
                cross[k] = forward ? crossing(c[a], v[a], c[b], v[b], level) : crossing(c[b], v[b], c[a], v[a], level);
            }
            int count = 0;
            for (const auto& cr : cross) count += cr.has_value();
            if (count == 2) {
                std::vector<Pt> pts;
                for (const auto& cr : cross)
                    if (cr) pts.push_back(*cr);
                // Both crossings can fall on the same grid node; such a zero-length segment would
                // add nothing to a line.
                if (!(pts[0] == pts[1])) segments.emplace_back(pts[0], pts[1]);
            } else if (count == 4) {
                const double mean = 0.25 * (v[0] + v[1] + v[2] + v[3]);
                // Corners 1, 0, 1, 0 at level 0.6 have mean 0.5, so the centre is below and
                // corners 0 and 2 are cut off. Corner k lies between edges k - 1 and k, and (k +
                // 3) % 4 is that previous edge without going negative.
                const bool centre_up = mean >= level;
                // Cut off the corners that lie on the other side from the centre.
                for (int k = 0; k < 4; ++k) {
                    if (up[k] == centre_up) continue;
                    const Pt& a = *cross[(k + 3) % 4];
                    const Pt& b = *cross[k];
                    if (!(a == b)) segments.emplace_back(a, b);
                }
            }
        }
    }
    // Join the segments at their shared end points.
    std::multimap<std::pair<double, double>, std::size_t> at;
    // Each segment is filed under both its ends. The lookup compares doubles exactly, which works
    // only because neighbouring cells compute a shared crossing identically.
    for (std::size_t s = 0; s < segments.size(); ++s) {
        at.emplace(std::pair{segments[s].first.x, segments[s].first.y}, s);
        at.emplace(std::pair{segments[s].second.x, segments[s].second.y}, s);
    }
    std::vector<bool> used(segments.size(), false);
    const auto next_from = [&](const Pt& p) -> std::optional<std::size_t> {
        auto [b, e] = at.equal_range({p.x, p.y});
        for (auto it = b; it != e; ++it)
            if (!used[it->second]) return it->second;
        return std::nullopt;
    };
    const auto other_end = [&](std::size_t s, const Pt& p) {
        return segments[s].first == p ? segments[s].second : segments[s].first;
    };
    std::vector<Polyline> lines;
    for (std::size_t s = 0; s < segments.size(); ++s) {
        if (used[s]) continue;
        // Marked before walking, or next_from would hand the same segment back.
        used[s] = true;
        std::vector<Pt> forward{segments[s].first, segments[s].second};
        // Extends the line until no unused segment touches its end; a closed loop thus stops at
        // its own first point.
        while (auto n = next_from(forward.back())) {
            used[*n] = true;
            forward.push_back(other_end(*n, forward.back()));
        }
        std::vector<Pt> backward{segments[s].first};
        while (auto n = next_from(backward.back())) {
            used[*n] = true;
            backward.push_back(other_end(*n, backward.back()));
        }
        // Both walks start from the seed's first point, so rend() - 1 leaves it out of the
        // reversed half. Backward B, A and forward B, C, D give A, B, C, D.
        Polyline line(backward.rbegin(), backward.rend() - 1);
        line.insert(line.end(), forward.begin(), forward.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

InlineLabel place_inline_label(const Polyline& px, double gap, double min_length) {
    InlineLabel out;
    std::vector<double> along(px.size(), 0.0);
    for (std::size_t k = 1; k < px.size(); ++k)
        along[k] = along[k - 1] + std::hypot(px[k].x - px[k - 1].x, px[k].y - px[k - 1].y);
    const double total = px.empty() ? 0.0 : along.back();
    // A line no longer than the gap would have nothing left on either side. An unset centre tells
    // the caller that there is no label.
    if (px.size() < 2 || total < min_length || total <= gap) {
        out.pieces.push_back(px);
        return out;
    }
    const auto point_at = [&](double s) {
        const auto it = std::upper_bound(along.begin(), along.end(), s);
        // Index k is the first vertex beyond distance s, held to 1..size - 1 so that k - 1 and k
        // always bound a real segment.
        const std::size_t k = std::clamp<std::size_t>(std::size_t(it - along.begin()), 1, px.size() - 1);
        const double seg = along[k] - along[k - 1];
        const double f = seg > 0.0 ? (s - along[k - 1]) / seg : 0.0;
        return std::pair{Pt{px[k - 1].x + f * (px[k].x - px[k - 1].x), px[k - 1].y + f * (px[k].y - px[k - 1].y)}, k};
    };
    // A length of 100 with a gap of 20 is cut from 40 to 60, centred on 50.
    const double mid = 0.5 * total, s0 = mid - 0.5 * gap, s1 = mid + 0.5 * gap;
    const auto [centre, kc] = point_at(mid);
    const auto [p0, k0] = point_at(s0);
    const auto [p1, k1] = point_at(s1);
    out.centre = centre;
    // The angle follows the chord across the gap, not the segment at its centre, so small kinks
    // under the label don't tilt it.
    double angle = std::atan2(-(p1.y - p0.y), p1.x - p0.x) * 180.0 / std::numbers::pi;  // pixel y runs down
    // Half turns keep the text upright: 135 becomes -45, and -90 becomes 90.
    if (angle > 90.0) angle -= 180.0;
    if (angle <= -90.0) angle += 180.0;
    out.angle_deg = angle;
    // With vertices at distances 0, 30, 70, 100 and a cut from 40 to 60, k0 and k1 are both 2: the
    // pieces run 0, 30, 40 and 60, 70, 100.
    Polyline first(px.begin(), px.begin() + std::ptrdiff_t(k0));
    first.push_back(p0);
    Polyline second{p1};
    second.insert(second.end(), px.begin() + std::ptrdiff_t(k1), px.end());
    if (first.size() >= 2) out.pieces.push_back(std::move(first));
    if (second.size() >= 2) out.pieces.push_back(std::move(second));
    (void)kc;
    return out;
}

Projected project_ortho(double x, double y, double z, double elev_deg, double azim_deg) {
    const double e = elev_deg * std::numbers::pi / 180.0, a = azim_deg * std::numbers::pi / 180.0;
    // Towards the viewer, the screen's right and its up, as unit vectors in box space.
    const double vx = std::cos(e) * std::cos(a), vy = std::cos(e) * std::sin(a), vz = std::sin(e);
    // The right vector has no z part, so height never shifts a point sideways. At elevation 0 and
    // azimuth 0 the viewer is on +x, giving u = y, v = z and depth = x.
    const double rx = -std::sin(a), ry = std::cos(a);
    const double ux = -std::sin(e) * std::cos(a), uy = -std::sin(e) * std::sin(a), uz = std::cos(e);
    return {x * rx + y * ry, x * ux + y * uy + z * uz, x * vx + y * vy + z * vz};
}

std::vector<double> nice_ticks(double lo, double hi, int max_ticks) {
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return {};
    const double span = hi - lo;
    // For 0..10 and 6 ticks, raw is 2 and mag is 1. Step 1 would need 10 intervals where 5 are
    // allowed; step 2 needs exactly 5 and is taken, giving 0, 2, 4, 6, 8, 10.
    const double raw = span / std::max(1, max_ticks - 1);
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double step = mag * 10.0;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (span / (m * mag) <= max_ticks - 1 + 1e-9) {
            step = m * mag;
            break;
        }
    std::vector<double> out;
    // The small slack at both ends keeps a tick that rounding has pushed just outside the range.
    // Sums that should be zero but come out tiny are stored as exactly 0, so they don't get
    // labelled as something like 1e-17.
    for (double t = std::ceil(lo / step - 1e-9) * step; t <= hi + 1e-9 * step; t += step)
        out.push_back(std::abs(t) < 1e-12 * step ? 0.0 : t);
    return out;
}

}  // namespace plot
