#pragma once
// Region audit of a drawn model, for the builder tests: every bounded face of the
// segments and arcs (arcs taken as their discretisation pieces, as the mesher takes
// them), with the block labels inside it and what they carry; the labels that sit on an
// edge or in no face; and the edges that bound no face (dangling: both sides of the edge
// are the same face, so no closed region runs along it).
//
// Faces come from the engine's own region finder; the audit adds the per-face detail.
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fem/geom/regions.hpp"
#include "fem/io/fem_file.hpp"
#include "fem/model/document.hpp"

namespace test_support {

using fem::model::Point;

struct AuditLabel {
    Point p;
    std::string material;
    int group = 0;
    double magdir = 0;
    bool automesh = true;
    double meshsize = 0;
    std::string circuit;
    int turns = 0;
};

struct AuditFace {
    int region = 0;  // index in the region map
    double area = 0;  // mm², holes taken off
    Point inside;     // strictly inside
    std::vector<AuditLabel> labels;
};

struct DanglingEdge {
    bool arc = false;
    int source = 0;  // index of the segment or arc in the document
    Point mid;       // middle of the offending piece
};

struct RegionAudit {
    fem::geom::RegionMap map;
    std::vector<AuditFace> faces;
    std::vector<DanglingEdge> dangling;
    std::vector<AuditLabel> stray;  // on an edge or outside every face

    std::size_t unlabelled() const {
        return static_cast<std::size_t>(
            std::count_if(faces.begin(), faces.end(), [](const AuditFace& f) { return f.labels.empty(); }));
    }

    // The innermost face holding p (p strictly inside its outer loop and outside its
    // holes), or nullptr.
    const AuditFace* face_at(Point p) const {
        const auto& v = map.graph.vertices;
        const AuditFace* best = nullptr;
        for (const AuditFace& f : faces) {
            const auto& r = map.regions[static_cast<std::size_t>(f.region)];
            if (!fem::geom::point_in_loop(p, r.outer, v)) continue;
            bool in_hole = false;
            for (const auto& h : r.holes) in_hole = in_hole || fem::geom::point_in_loop(p, h, v);
            if (!in_hole && (!best || f.area < best->area)) best = &f;
        }
        return best;
    }

    // The faces holding a label of `material`.
    std::vector<const AuditFace*> faces_with(const std::string& material) const {
        std::vector<const AuditFace*> out;
        for (const AuditFace& f : faces)
            if (std::any_of(f.labels.begin(), f.labels.end(), [&](const AuditLabel& l) { return l.material == material; }))
                out.push_back(&f);
        return out;
    }

    // A readable summary for failure messages.
    std::string describe() const {
        std::ostringstream s;
        s << faces.size() << " faces, " << dangling.size() << " dangling edges, " << stray.size() << " stray labels\n";
        for (const AuditFace& f : faces) {
            s << "  face at (" << f.inside.x << ", " << f.inside.y << "), area " << f.area << ":";
            if (f.labels.empty()) s << " no label";
            for (const auto& l : f.labels) s << " [" << l.material << " g" << l.group << " dir " << l.magdir << "]";
            s << "\n";
        }
        for (const auto& d : dangling)
            s << "  dangling " << (d.arc ? "arc " : "segment ") << d.source << " at (" << d.mid.x << ", " << d.mid.y
              << ")\n";
        for (const auto& l : stray) s << "  stray label " << l.material << " at (" << l.p.x << ", " << l.p.y << ")\n";
        return s.str();
    }
};

namespace detail {

// Edges on no cycle of the graph (bridges): iterative depth-first search with low links.
inline std::vector<std::size_t> bridges(const fem::geom::PlanarGraph& g) {
    const std::size_t nv = g.vertices.size();
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> adj(nv);  // (vertex, edge)
    for (std::size_t e = 0; e < g.edges.size(); ++e) {
        adj[static_cast<std::size_t>(g.edges[e].v0)].push_back({static_cast<std::size_t>(g.edges[e].v1), e});
        adj[static_cast<std::size_t>(g.edges[e].v1)].push_back({static_cast<std::size_t>(g.edges[e].v0), e});
    }
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> order(nv, kNone), low(nv, 0);
    std::vector<std::size_t> out;
    std::size_t clock = 0;
    struct Frame {
        std::size_t v, via, next;
    };
    for (std::size_t root = 0; root < nv; ++root) {
        if (order[root] != kNone) continue;
        std::vector<Frame> stack{{root, kNone, 0}};
        order[root] = low[root] = clock++;
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < adj[f.v].size()) {
                auto [w, e] = adj[f.v][f.next++];
                if (e == f.via) continue;
                if (order[w] == kNone) {
                    order[w] = low[w] = clock++;
                    stack.push_back({w, e, 0});
                } else {
                    low[f.v] = std::min(low[f.v], order[w]);
                }
            } else {
                const Frame done = f;
                stack.pop_back();
                if (!stack.empty()) {
                    std::size_t parent = stack.back().v;
                    low[parent] = std::min(low[parent], low[done.v]);
                    if (low[done.v] > order[parent]) out.push_back(done.via);
                }
            }
        }
    }
    return out;
}

inline AuditLabel audit_label(const fem::model::BlockLabel& l) {
    return {l.p(), l.material, l.group, l.magdir, l.automesh, l.meshsize, l.circuit, l.turns};
}

}  // namespace detail

inline RegionAudit audit_regions(const fem::model::Document& doc) {
    RegionAudit a;
    a.map = fem::geom::find_regions(doc);
    for (std::size_t i = 0; i < a.map.regions.size(); ++i) {
        const auto& r = a.map.regions[i];
        AuditFace f;
        f.region = static_cast<int>(i);
        f.area = r.area;
        f.inside = r.inside;
        for (int li : r.labels) f.labels.push_back(detail::audit_label(doc.labels[static_cast<std::size_t>(li)]));
        a.faces.push_back(std::move(f));
    }
    for (std::size_t li = 0; li < a.map.label_region.size(); ++li)
        if (a.map.label_region[li] < 0) a.stray.push_back(detail::audit_label(doc.labels[li]));
    const auto& g = a.map.graph;
    for (std::size_t e : detail::bridges(g)) {
        const auto& ge = g.edges[e];
        const Point p0 = g.vertices[static_cast<std::size_t>(ge.v0)], p1 = g.vertices[static_cast<std::size_t>(ge.v1)];
        a.dangling.push_back({ge.arc, ge.source, {0.5 * (p0.x + p1.x), 0.5 * (p0.y + p1.y)}});
    }
    return a;
}

inline RegionAudit audit_file(const std::filesystem::path& path) { return audit_regions(fem::io::load_fem(path)); }

}  // namespace test_support
