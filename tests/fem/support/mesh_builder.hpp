/*
 * Turns shapes given by coordinates into the mesher's input lists, and looks up or sums things on
 * a finished mesh. The builder's closed shapes all go through polygon, which merges coincident
 * corners into shared points and appends the edges. The edge indices it returns are what
 * fixOnEdges matches against a mesh's constrained edges, and a seed's index is what regionOfSeed
 * searches for, so the order of the input lists must not change after they are built.
 */
#pragma once
// Builds mesher input from circles and polygons for the engine's tests.
#include <cmath>
#include <map>
#include <utility>

#include "fem/mesh/mesh.hpp"

namespace fem::fixture {

class InputBuilder {
public:
    int node(double x, double y) {
        // Coordinates are rounded to a grid of 1e-9, so corners that differ only by rounding error
        // share one point: 0.1 + 0.2 and 0.3 both give 300000000. The first caller's exact
        // coordinates are kept.
        auto key = std::make_pair(std::llround(x * 1e9), std::llround(y * 1e9));
        auto it = index_.find(key);
        if (it != index_.end()) return it->second;
        int i = static_cast<int>(in.points.size());
        in.points.push_back({x, y});
        index_.emplace(key, i);
        return i;
    }
    // Closed polygon; returns the indices of its edges.
    std::vector<int> polygon(const std::vector<mesh::Vec2>& pts) {
        std::vector<int> edges;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const auto& a = pts[i];
            // The modulo closes the outline: with four points, the last edge runs from point 3 to
            // point 0.
            const auto& b = pts[(i + 1) % pts.size()];
            edges.push_back(edge(node(a.x, a.y), node(b.x, b.y)));
        }
        return edges;
    }
    std::vector<int> rectangle(double x0, double y0, double x1, double y1) {
        return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    }
    // Circle about (cx, cy) made of pieces of maxSegDeg degrees.
    std::vector<int> circle(double cx, double cy, double r, double maxSegDeg = 1.0) {
        int n = mesh::arcPieceCount(360.0, maxSegDeg);
        std::vector<mesh::Vec2> pts;
        for (int k = 0; k < n; ++k) {
            // The step is a full turn over n, so k = n, which would repeat the first point, is
            // left out.
            double t = 2 * M_PI * k / n;
            pts.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
        }
        return polygon(pts);
    }
    int edge(int a, int b) {
        in.edges.push_back({a, b});
        return static_cast<int>(in.edges.size()) - 1;
    }
    int seed(double x, double y, double size = 0, bool noMesh = false) {
        mesh::Seed s;
        s.at = {x, y};
        s.noMesh = noMesh;
        s.automesh = size <= 0;
        s.meshSize = size;
        in.seeds.push_back(s);
        return static_cast<int>(in.seeds.size()) - 1;
    }

    mesh::MeshInput in;

private:
    std::map<std::pair<long long, long long>, int> index_;
};

}  // namespace fem::fixture

#include <set>

#include "fem/solve/problem.hpp"

namespace fem::fixture {

// A = value on every mesh node that lies on one of the given input edges.
inline std::vector<solve::FixedNode> fixOnEdges(const mesh::Mesh& m, const std::vector<int>& inputEdges,
                                                double value = 0) {
    // Neighbouring edges share an end node; the set leaves one entry per node, in ascending order.
    std::set<int> edges(inputEdges.begin(), inputEdges.end()), nodes;
    for (const auto& e : m.constrainedEdges)
        if (edges.count(e.inputEdge)) {
            nodes.insert(e.n1);
            nodes.insert(e.n2);
        }
    std::vector<solve::FixedNode> out;
    for (int n : nodes) out.push_back({n, value});
    return out;
}

inline int regionOfSeed(const mesh::Mesh& m, int seed) {
    for (std::size_t r = 0; r < m.regions.size(); ++r)
        if (m.regions[r].seed == seed) return static_cast<int>(r);
    return -1;
}

// Element containing (x, y), by a plain scan.
inline int elementAt(const mesh::Mesh& m, double x, double y) {
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        const auto& t = m.tris[e];
        const auto &a = m.nodes[t[0]], &b = m.nodes[t[1]], &c = m.nodes[t[2]];
        mesh::Vec2 p{x, y};
        // Zero counts as inside, so a point on a side shared by two elements yields the lower
        // index.
        if (mesh::triangleArea(a, b, p) >= 0 && mesh::triangleArea(b, c, p) >= 0 && mesh::triangleArea(c, a, p) >= 0)
            return static_cast<int>(e);
    }
    return -1;
}

inline mesh::Vec2 centroid(const mesh::Mesh& m, int e) {
    const auto& t = m.tris[e];
    return {(m.nodes[t[0]].x + m.nodes[t[1]].x + m.nodes[t[2]].x) / 3,
            (m.nodes[t[0]].y + m.nodes[t[1]].y + m.nodes[t[2]].y) / 3};
}

// Integral of A over a region (Wb/m times m^2) and the region's area in m^2.
inline std::pair<double, double> regionIntegralA(const mesh::Mesh& m, const std::vector<double>& a, int region,
                                                 double unit = 1e-3) {
    double ia = 0, area = 0;
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        if (m.elemRegion[e] != region) continue;
        const auto& t = m.tris[e];
        double ar = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]) * unit * unit;
        // The mean of the corner values times the area is exact for A linear over the element:
        // 2e-6 m^2 with corners 1, 2 and 3 adds 4e-6.
        ia += ar * (a[t[0]] + a[t[1]] + a[t[2]]) / 3;
        area += ar;
    }
    return {ia, area};
}

}  // namespace fem::fixture
