#include "fem/post/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "fem/post/solution.hpp"

namespace fem::post {

Recovered recover_field(const Solution& s) {
    const std::size_t ne = s.tris.size(), nn = s.nodes.size();
    // one key per block material; an unlabelled region is air
    std::map<std::string, int> ids;
    std::vector<int> regionKey(s.regions.size());
    for (std::size_t r = 0; r < s.regions.size(); ++r) {
        const std::string name = s.regions[r].labelled ? s.regions[r].material : std::string("Air");
        regionKey[r] = ids.emplace(name, static_cast<int>(ids.size())).first->second;
    }
    // elements around each node (compressed rows)
    std::vector<int> start(nn + 1, 0), around(3 * ne);
    for (const auto& t : s.tris)
        for (int n : t) ++start[n + 1];
    for (std::size_t n = 0; n < nn; ++n) start[n + 1] += start[n];
    {
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t e = 0; e < ne; ++e)
            for (int c = 0; c < 3; ++c) around[fill[s.tris[e][c]]++] = static_cast<int>(3 * e + c);
    }
    const bool harmonic = s.harmonic();
    const std::vector<const std::vector<double>*> src = harmonic
        ? std::vector<const std::vector<double>*>{&s.bx, &s.by, &s.hx, &s.hy, &s.bxi, &s.byi, &s.hxi, &s.hyi}
        : std::vector<const std::vector<double>*>{&s.bx, &s.by, &s.hx, &s.hy};
    Recovered out;
    std::vector<std::vector<double>*> dst = {&out.bx, &out.by, &out.hx, &out.hy};
    if (harmonic) dst.insert(dst.end(), {&out.bxi, &out.byi, &out.hxi, &out.hyi});
    for (auto* d : dst) d->assign(3 * ne, 0.0);
    const std::size_t nv = src.size();
    // Per node and material: a plane fitted by least squares to the element values at the
    // centroids around it, evaluated at the node (patch recovery: exact for a field that
    // varies linearly, where a mean of the elements would lean towards the larger ones);
    // the area-weighted mean where the patch is too small or too thin for a plane.
    struct Group {
        int key;
        int count;
        double area;
        double m[6];      // sums of 1, dx, dy, dx^2, dx dy, dy^2
        double mean[8];   // area-weighted sums
        double r[8][3];   // sums of v, v dx, v dy
    };
    std::vector<Group> groups;
    for (std::size_t n = 0; n < nn; ++n) {
        groups.clear();
        const double x0 = s.nodes[n].x, y0 = s.nodes[n].y;
        double reach = 0;
        for (int k = start[n]; k < start[n + 1]; ++k) {
            const int e = around[k] / 3;
            reach = std::max(reach, std::hypot(s.centroid[e].x - x0, s.centroid[e].y - y0));
        }
        const double scale = reach > 0 ? 1 / reach : 1;
        for (int k = start[n]; k < start[n + 1]; ++k) {
            const int e = around[k] / 3;
            const int key = regionKey[s.elemRegion[e]];
            Group* g = nullptr;
            for (auto& q : groups)
                if (q.key == key) g = &q;
            if (!g) {
                groups.push_back(Group{key, 0, 0, {}, {}, {}});
                g = &groups.back();
            }
            const double dx = (s.centroid[e].x - x0) * scale, dy = (s.centroid[e].y - y0) * scale, w = s.area[e];
            ++g->count;
            g->area += w;
            const double m[6] = {1, dx, dy, dx * dx, dx * dy, dy * dy};
            for (int q = 0; q < 6; ++q) g->m[q] += m[q];
            for (std::size_t v = 0; v < nv; ++v) {
                const double val = (*src[v])[e];
                g->mean[v] += w * val;
                g->r[v][0] += val;
                g->r[v][1] += val * dx;
                g->r[v][2] += val * dy;
            }
        }
        for (auto& g : groups) {
            // value at the node = first component of M^-1 r, M = [[m0 m1 m2][m1 m3 m4][m2 m4 m5]]
            const double* m = g.m;
            const double c0 = m[3] * m[5] - m[4] * m[4], c1 = m[2] * m[4] - m[1] * m[5], c2 = m[1] * m[4] - m[2] * m[3];
            const double det = m[0] * c0 + m[1] * c1 + m[2] * c2;
            const bool plane = g.count >= 3 && det > 1e-6 * g.count * g.count * g.count;
            for (std::size_t v = 0; v < nv; ++v)
                g.mean[v] = plane ? (c0 * g.r[v][0] + c1 * g.r[v][1] + c2 * g.r[v][2]) / det : g.mean[v] / g.area;
        }
        for (int k = start[n]; k < start[n + 1]; ++k) {
            const int corner = around[k], e = corner / 3;
            const int key = regionKey[s.elemRegion[e]];
            for (const auto& g : groups)
                if (g.key == key)
                    for (std::size_t v = 0; v < nv; ++v) (*dst[v])[corner] = g.mean[v];
        }
    }
    return out;
}

}  // namespace fem::post
