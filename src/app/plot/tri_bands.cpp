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

struct Vz {
    Pt p;
    double z;
};

// Sutherland-Hodgman against z >= level (keep_above) or z <= level, the cut points found by
// linear interpolation of z along each edge.
std::vector<Vz> clip(const std::vector<Vz>& poly, double level, bool keep_above) {
    std::vector<Vz> out;
    const std::size_t n = poly.size();
    const auto inside = [&](const Vz& v) { return keep_above ? v.z >= level : v.z <= level; };
    for (std::size_t i = 0; i < n; ++i) {
        const Vz& a = poly[i];
        const Vz& b = poly[(i + 1) % n];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const double t = (level - a.z) / (b.z - a.z);
            out.push_back({{a.p.x + t * (b.p.x - a.p.x), a.p.y + t * (b.p.y - a.p.y)}, level});
        }
    }
    return out;
}

void keep(std::vector<Polygon>& into, const std::vector<Vz>& poly) {
    if (poly.size() < 3) return;
    Polygon p;
    for (const Vz& v : poly) p.push_back(v.p);
    if (signed_area(p) != 0.0) into.push_back(std::move(p));
}

}  // namespace

TriMesh triangulate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z) {
    TriMesh mesh;
    std::vector<std::pair<K::Point_2, int>> pts;
    const std::size_t n = std::min({x.size(), y.size(), z.size()});
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]) || !std::isfinite(z[i])) continue;
        pts.emplace_back(K::Point_2(x[i], y[i]), int(mesh.points.size()));
        mesh.points.push_back({x[i], y[i]});
        mesh.z.push_back(z[i]);
    }
    if (pts.size() < 3) return mesh;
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
        std::vector<Vz> tri;
        for (int i : t) tri.push_back({mesh.points[std::size_t(i)], mesh.z[std::size_t(i)]});
        const auto [lo, hi] = std::minmax({tri[0].z, tri[1].z, tri[2].z});
        if (open_below && lo < edges.front()) keep(out.below, clip(tri, edges.front(), false));
        if (open_above && hi >= edges.back()) keep(out.above, clip(tri, edges.back(), true));
        for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
            if (hi < edges[k] || lo > edges[k + 1]) continue;
            keep(out.bands[k], clip(clip(tri, edges[k], true), edges[k + 1], false));
        }
    }
    return out;
}

std::vector<Polyline> tri_isolines(const TriMesh& mesh, double level) {
    // The cut point of an edge is computed from its vertices in index order, so the two
    // triangles beside an edge give the same point and the segments join exactly.
    const auto cut = [&](int a, int b) {
        if (a > b) std::swap(a, b);
        const Pt& pa = mesh.points[std::size_t(a)];
        const Pt& pb = mesh.points[std::size_t(b)];
        const double za = mesh.z[std::size_t(a)], zb = mesh.z[std::size_t(b)];
        const double t = (level - za) / (zb - za);
        return Pt{pa.x + t * (pb.x - pa.x), pa.y + t * (pb.y - pa.y)};
    };
    std::vector<std::pair<Pt, Pt>> segs;
    for (const auto& t : mesh.triangles) {
        std::vector<Pt> ends;
        for (int e = 0; e < 3; ++e) {
            const int a = t[std::size_t(e)], b = t[std::size_t((e + 1) % 3)];
            if ((mesh.z[std::size_t(a)] >= level) != (mesh.z[std::size_t(b)] >= level)) ends.push_back(cut(a, b));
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
