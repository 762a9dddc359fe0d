#include "app/plot/tri_bands.hpp"

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace plot {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, K>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<K, Tds>;

double orient(const Pt& a, const Pt& b, const Pt& c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool less(const Pt& a, const Pt& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// Where the level crosses the mesh edge a-b, from its vertices in index order: the two
// triangles beside an edge find the same point, so their pieces meet exactly.
Pt cut(const TriMesh& mesh, int a, int b, double level) {
    if (a > b) std::swap(a, b);
    const Pt& pa = mesh.points[std::size_t(a)];
    const Pt& pb = mesh.points[std::size_t(b)];
    const double za = mesh.z[std::size_t(a)], zb = mesh.z[std::size_t(b)];
    const double t = (level - za) / (zb - za);
    return {pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y)};
}

// The part of triangle t where lo <= z <= hi (either end may be infinite): the triangle is
// linear, so that part is convex and its corners lie on the triangle's edges. Walking the edges
// counter-clockwise, each keeps its start when inside and the level crossings in the order met.
void piece(std::vector<Polygon>& into, const TriMesh& mesh, std::array<int, 3> t, double lo, double hi) {
    const auto z = [&](int i) { return mesh.z[std::size_t(i)]; };
    const auto p = [&](int i) { return mesh.points[std::size_t(i)]; };
    if (orient(p(t[0]), p(t[1]), p(t[2])) < 0) std::swap(t[1], t[2]);
    Polygon out;
    const auto add = [&](const Pt& q) {
        if (out.empty() || !(out.back() == q)) out.push_back(q);
    };
    for (int e = 0; e < 3; ++e) {
        const int a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
        const double za = z(a), zb = z(b);
        if (za >= lo && za <= hi) add(p(a));
        // Levels strictly between the two ends, in the order met going from a to b.
        const bool lo_in = std::min(za, zb) < lo && lo < std::max(za, zb);
        const bool hi_in = std::min(za, zb) < hi && hi < std::max(za, zb);
        if (za < zb) {
            if (lo_in) add(cut(mesh, a, b, lo));
            if (hi_in) add(cut(mesh, a, b, hi));
        } else {
            if (hi_in) add(cut(mesh, a, b, hi));
            if (lo_in) add(cut(mesh, a, b, lo));
        }
    }
    if (out.size() > 1 && out.front() == out.back()) out.pop_back();
    if (out.size() >= 3 && signed_area(out) != 0.0) into.push_back(std::move(out));
}

}  // namespace

TriMesh triangulate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
    TriMesh mesh;
    const std::size_t n = std::min({x.size(), y.size(), z.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(z[i])) continue;
        mesh.points.push_back({x[i], y[i]});
        mesh.z.push_back(z[i]);
    }
    if (mesh.points.size() < 3) return mesh;
    // Points on one line, judged exactly on the data as given.
    const auto other = std::find_if(mesh.points.begin(), mesh.points.end(),
                                    [&](const Pt& p) { return !(p == mesh.points.front()); });
    if (other == mesh.points.end() ||
        std::all_of(mesh.points.begin(), mesh.points.end(), [&](const Pt& p) {
            return CGAL::collinear(K::Point_2(mesh.points.front().x, mesh.points.front().y),
                                   K::Point_2(other->x, other->y), K::Point_2(p.x, p.y));
        }))
        return mesh;
    // Triangulated with each axis scaled to about its span (by a power of two, so that which
    // points lie on one line is unchanged): speed in rpm against torque in Nm would otherwise
    // join points of neighbouring speeds across the whole torque range.
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (const Pt& p : mesh.points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    int ex = 0, ey = 0;
    std::frexp(x1 - x0, &ex);
    std::frexp(y1 - y0, &ey);
    std::vector<std::pair<K::Point_2, int>> pts;
    for (std::size_t i = 0; i < mesh.points.size(); ++i)
        pts.emplace_back(K::Point_2(std::ldexp(mesh.points[i].x, -ex), std::ldexp(mesh.points[i].y, -ey)), int(i));
    Delaunay dt;
    dt.insert(pts.begin(), pts.end());
    if (dt.dimension() < 2) return mesh;
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f)
        mesh.triangles.push_back({f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()});
    return mesh;
}

Isobands tri_bands(const TriMesh& mesh, const std::vector<double>& edges, bool open_below, bool open_above) {
    if (edges.empty() || !std::is_sorted(edges.begin(), edges.end()) ||
        std::adjacent_find(edges.begin(), edges.end()) != edges.end())
        throw std::invalid_argument("band edges must ascend");
    Isobands out;
    out.bands.resize(edges.size() - 1);
    for (const auto& t : mesh.triangles) {
        const auto [lo, hi] = std::minmax({mesh.z[std::size_t(t[0])], mesh.z[std::size_t(t[1])], mesh.z[std::size_t(t[2])]});
        if (open_below && lo < edges.front()) piece(out.below, mesh, t, -INFINITY, edges.front());
        if (open_above && hi >= edges.back()) piece(out.above, mesh, t, edges.back(), INFINITY);
        // The bands the triangle's values reach.
        const auto first = std::upper_bound(edges.begin(), edges.end(), lo);
        std::size_t k = first == edges.begin() ? 0 : std::size_t(first - edges.begin()) - 1;
        for (; k + 1 < edges.size() && edges[k] <= hi; ++k) piece(out.bands[k], mesh, t, edges[k], edges[k + 1]);
    }
    return out;
}

std::vector<Polygon> outline(const std::vector<Polygon>& pieces) {
    struct Edge {
        Pt from, to;
    };
    std::vector<Edge> edges;
    for (const Polygon& p : pieces) {
        const bool ccw = signed_area(p) > 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const Pt& a = p[i];
            const Pt& b = p[(i + 1) % p.size()];
            edges.push_back(ccw ? Edge{a, b} : Edge{b, a});
        }
    }
    // An edge walked both ways lies between two pieces: both go.
    const auto lo = [](const Edge& e) { return less(e.from, e.to) ? e.from : e.to; };
    const auto hi = [](const Edge& e) { return less(e.from, e.to) ? e.to : e.from; };
    const auto by_segment = [&](const Edge& a, const Edge& b) {
        const Pt la = lo(a), lb = lo(b);
        if (!(la == lb)) return less(la, lb);
        const Pt ha = hi(a), hb = hi(b);
        if (!(ha == hb)) return less(ha, hb);
        return less(a.from, b.from);
    };
    std::sort(edges.begin(), edges.end(), by_segment);
    std::vector<Edge> rim;
    for (std::size_t i = 0; i < edges.size();) {
        std::size_t j = i;
        while (j < edges.size() && lo(edges[j]) == lo(edges[i]) && hi(edges[j]) == hi(edges[i])) ++j;
        std::size_t forward = 0, backward = 0;
        for (std::size_t k = i; k < j; ++k) ++(edges[k].from == lo(edges[k]) ? forward : backward);
        const Edge kept = edges[i].from == lo(edges[i]) ? edges[i] : Edge{edges[i].to, edges[i].from};
        for (std::size_t k = backward; k < forward; ++k) rim.push_back(kept);
        for (std::size_t k = forward; k < backward; ++k) rim.push_back({kept.to, kept.from});
        i = j;
    }
    // What is left, chained end to start into closed rings.
    std::sort(rim.begin(), rim.end(), [](const Edge& a, const Edge& b) { return less(a.from, b.from); });
    std::vector<bool> used(rim.size(), false);
    const auto leaving = [&](const Pt& p) -> std::optional<std::size_t> {
        auto it = std::lower_bound(rim.begin(), rim.end(), p, [](const Edge& e, const Pt& q) { return less(e.from, q); });
        for (; it != rim.end() && it->from == p; ++it)
            if (!used[std::size_t(it - rim.begin())]) return std::size_t(it - rim.begin());
        return std::nullopt;
    };
    std::vector<Polygon> rings;
    for (std::size_t i = 0; i < rim.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        Polygon ring{rim[i].from};
        Pt at = rim[i].to;
        while (!(at == ring.front())) {
            const auto next = leaving(at);
            if (!next) break;  // pieces that do not meet along whole edges
            used[*next] = true;
            ring.push_back(at);
            at = rim[*next].to;
        }
        if (ring.size() >= 3) rings.push_back(std::move(ring));
    }
    return rings;
}

std::vector<Polyline> tri_isolines(const TriMesh& mesh, double level) {
    // The cut point of an edge is computed from its vertices in index order, so the two
    // triangles beside an edge give the same point and the segments join exactly.
    const auto cut_at = [&](int a, int b) { return cut(mesh, a, b, level); };
    std::vector<std::pair<Pt, Pt>> segs;
    for (const auto& t : mesh.triangles) {
        std::vector<Pt> ends;
        for (int e = 0; e < 3; ++e) {
            const int a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
            if ((mesh.z[std::size_t(a)] >= level) != (mesh.z[std::size_t(b)] >= level)) ends.push_back(cut_at(a, b));
        }
        if (ends.size() == 2 && !(ends[0] == ends[1])) segs.emplace_back(ends[0], ends[1]);
    }
    // Joins segments end to end.
    const auto key = [](const Pt& p) { return std::pair{p.x, p.y}; };
    std::multimap<std::pair<double, double>, std::size_t> at;
    for (std::size_t i = 0; i < segs.size(); ++i) at.emplace(key(segs[i].first), i), at.emplace(key(segs[i].second), i);
    std::vector<bool> used(segs.size(), false);
    const auto next_from = [&](const Pt& p) -> std::optional<std::size_t> {
        const auto [b, e] = at.equal_range(key(p));
        for (auto it = b; it != e; ++it)
            if (!used[it->second]) return it->second;
        return std::nullopt;
    };
    std::vector<Polyline> lines;
    for (std::size_t i = 0; i < segs.size(); ++i) {
        if (used[i]) continue;
        used[i] = true;
        std::vector<Pt> line{segs[i].first, segs[i].second};
        for (bool forward : {true, false}) {
            while (true) {
                const Pt& end = forward ? line.back() : line.front();
                const auto j = next_from(end);
                if (!j) break;
                used[*j] = true;
                const Pt other = segs[*j].first == end ? segs[*j].second : segs[*j].first;
                if (forward)
                    line.push_back(other);
                else
                    line.insert(line.begin(), other);
            }
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace plot
