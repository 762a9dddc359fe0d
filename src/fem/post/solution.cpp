/*
 * Answers questions about a solved field on a triangle mesh: which element holds a point, the
 * field values there, and integrals over selected blocks. prepare() derives centroids and areas
 * from the nodes and triangles, and the rest relies on them, so it has to run after the mesh is
 * filled or changed. The search grid and the smoothed corner values are built at first use and
 * kept until prepare() drops them. Point queries go from locate() to the element's weights and
 * then to interpolation. Static and harmonic solutions have separate value and integral functions
 * but share the search, the weights and the stress force.
 */
#include "fem/post/solution.hpp"

#include "fem/post/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_map>

namespace fem::post {

namespace {
constexpr double kMu0 = 4e-7 * std::numbers::pi;
}

// Two ways to find an element: an exact match on its centroid, and a square grid of gridN by gridN
// cells over the mesh box. The elements of cell c are cellItems[cellStart[c]] up to, but not
// including, cellItems[cellStart[c + 1]].
struct Solution::Locator {
    struct KeyHash {
        std::size_t operator()(const std::pair<double, double>& k) const noexcept {
            std::uint64_t a, b;
            std::memcpy(&a, &k.first, 8);
            std::memcpy(&b, &k.second, 8);
            return static_cast<std::size_t>(a * 0x9E3779B97F4A7C15ull ^ (b + 0x7F4A7C159E3779B9ull + (a << 6) + (a >> 2)));
        }
    };
    std::unordered_map<std::pair<double, double>, int, KeyHash> byCentroid;
    std::vector<int> cellStart, cellItems;
    int gridN = 1;
    double gx0 = 0, gy0 = 0, gdx = 1, gdy = 1;
};

// Recovery walks the whole mesh, so it is put off until a smoothed value is asked for. It reads
// centroid, area and the element fields; changing those later has no effect on the kept copy until
// prepare() resets it.
const Recovered& Solution::recovered() const {
    if (!recovered_) recovered_ = std::make_shared<const Recovered>(recover_field(*this));
    return *recovered_;
}

// Linear interpolation weights of the three corners, each the area of the triangle formed by the
// point and the opposite side over the whole area. At corner 0 they are 1, 0, 0 and at the
// centroid 1/3 each. Taking the last as the remainder makes a constant field come out unchanged up
// to rounding.
std::array<double, 3> Solution::weights(int e, double x, double y) const {
    const auto& t = tris[e];
    const auto &p = nodes[t[0]], &q = nodes[t[1]], &r = nodes[t[2]];
    mesh::Vec2 s{x, y};
    const double w0 = mesh::triangleArea(s, q, r) / area[e], w1 = mesh::triangleArea(p, s, r) / area[e];
    return {w0, w1, 1 - w0 - w1};
}

// Both caches go first, as they were computed from the old mesh. The block selection is also
// cleared and sized to the regions, so calling this again loses what was selected.
void Solution::prepare() {
    recovered_.reset();
    locator_.reset();
    const std::size_t ne = tris.size();
    centroid.resize(ne);
    area.resize(ne);
    blockSelected.assign(regions.size(), 0);
    for (std::size_t e = 0; e < ne; ++e) {
        const auto &p = nodes[tris[e][0]], &q = nodes[tris[e][1]], &r = nodes[tris[e][2]];
        centroid[e] = {(p.x + q.x + r.x) / 3, (p.y + q.y + r.y) / 3};
        area[e] = mesh::triangleArea(p, q, r);
    }
}

const Solution::Locator& Solution::locator() const {
    if (locator_) return *locator_;
    auto loc = std::make_shared<Locator>();
    const std::size_t ne = tris.size();
    loc->byCentroid.reserve(ne * 2);
    // The box starts inside out so that the first node sets all four limits. locate() returns
    // early for an empty mesh, so there is at least one element here.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (std::size_t e = 0; e < ne; ++e) {
        const auto &p = nodes[tris[e][0]], &q = nodes[tris[e][1]], &r = nodes[tris[e][2]];
        // emplace keeps the first entry, so of elements with equal centroids the lowest index is
        // found.
        loc->byCentroid.emplace(std::make_pair(centroid[e].x, centroid[e].y), static_cast<int>(e));
        for (const auto* v : {&p, &q, &r}) {
            x0 = std::min(x0, v->x);
            x1 = std::max(x1, v->x);
            y0 = std::min(y0, v->y);
            y1 = std::max(y1, v->y);
        }
    }
    // Each element is listed in the cells its box covers, a few in a mesh; elements that
    // overlap (in a file made so) could cover every cell each, so the grid is made coarser
    // until the lists hold at most 16 entries per element.
    int gridN = std::max(1, static_cast<int>(std::sqrt(static_cast<double>(ne) / 2)));
    double gdx = 1, gdy = 1;
    // These capture by reference, so they follow gdx, gdy and gridN as the loop below changes
    // them. The clamp puts a node on the far edge, where the quotient is gridN, into the last
    // cell.
    auto cx = [&](double x) { return std::clamp(static_cast<int>((x - x0) / gdx), 0, gridN - 1); };
    auto cy = [&](double y) { return std::clamp(static_cast<int>((y - y0) / gdy), 0, gridN - 1); };
    for (;;) {
        // The lower bound avoids a division by zero when the nodes all share one x or one y.
        gdx = std::max((x1 - x0) / gridN, 1e-300);
        gdy = std::max((y1 - y0) / gridN, 1e-300);
        // Entries are only counted here, before anything is allocated, and in a double so that a
        // huge total cannot overflow an integer.
        double entries = 0;
        for (std::size_t e = 0; e < ne; ++e) {
            const auto &p = nodes[tris[e][0]], &q = nodes[tris[e][1]], &r = nodes[tris[e][2]];
            entries += double(cx(std::max({p.x, q.x, r.x})) - cx(std::min({p.x, q.x, r.x})) + 1) *
                       double(cy(std::max({p.y, q.y, r.y})) - cy(std::min({p.y, q.y, r.y})) + 1);
        }
        // Halving takes a grid of 10 through 5 and 2 to 1. It ends there at the latest, where each
        // element has a single entry.
        if (gridN == 1 || entries <= 16.0 * double(ne)) break;
        gridN = std::max(1, gridN / 2);
    }
    loc->gridN = gridN;
    loc->gx0 = x0;
    loc->gy0 = y0;
    loc->gdx = gdx;
    loc->gdy = gdy;
    const std::size_t cells = static_cast<std::size_t>(gridN) * gridN;
    std::vector<int> count(cells + 1, 0);
    auto forCells = [&](std::size_t e, auto&& fn) {
        const auto &p = nodes[tris[e][0]], &q = nodes[tris[e][1]], &r = nodes[tris[e][2]];
        int i0 = cx(std::min({p.x, q.x, r.x})), i1 = cx(std::max({p.x, q.x, r.x}));
        int j0 = cy(std::min({p.y, q.y, r.y})), j1 = cy(std::max({p.y, q.y, r.y}));
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) fn(static_cast<std::size_t>(j) * gridN + i);
    };
    // Counts are stored one place ahead so that the running sum turns them into start offsets:
    // cells with 2, 0 and 3 elements give 0, 2, 2, 5.
    for (std::size_t e = 0; e < ne; ++e) forCells(e, [&](std::size_t c) { ++count[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) count[c + 1] += count[c];
    loc->cellStart = count;
    loc->cellItems.assign(count[cells], 0);
    // A separate write position per cell leaves cellStart intact. Elements are visited in rising
    // order, so each cell's list is sorted by index.
    std::vector<int> fill(count.begin(), count.end() - 1);
    for (std::size_t e = 0; e < ne; ++e) forCells(e, [&](std::size_t c) { loc->cellItems[fill[c]++] = static_cast<int>(e); });
    locator_ = std::move(loc);
    return *locator_;
}

bool Solution::inside(int e, double x, double y) const {
    const auto &p = nodes[tris[e][0]], &q = nodes[tris[e][1]], &r = nodes[tris[e][2]];
    mesh::Vec2 s{x, y};
    // The tolerance is a tiny share of the element's own area, so it works at any model scale. It
    // lets a point on a shared edge pass despite rounding, possibly in both neighbours; locate()
    // then takes the lower index.
    double tol = -1e-12 * std::fabs(area[e]);
    return mesh::triangleArea(p, q, s) >= tol && mesh::triangleArea(q, r, s) >= tol &&
           mesh::triangleArea(r, p, s) >= tol;
}

int Solution::locate(double x, double y) const {
    if (tris.empty()) return -1;
    const Locator& L = locator();
    auto it = L.byCentroid.find({x, y});
    if (it != L.byCentroid.end()) {
        // a centroid lies inside its own element only; a lower-numbered neighbour can
        // share the point only when it is on an edge, which a centroid never is
        return it->second;
    }
    double fx = (x - L.gx0) / L.gdx, fy = (y - L.gy0) / L.gdy;
    // Written as a negated conjunction so that a NaN coordinate, for which every comparison is
    // false, is also turned away before the conversion to int below.
    if (!(fx >= -1e-9 && fy >= -1e-9 && fx <= L.gridN + 1e-9 && fy <= L.gridN + 1e-9)) return -1;
    int i = std::clamp(static_cast<int>(fx), 0, L.gridN - 1), j = std::clamp(static_cast<int>(fy), 0, L.gridN - 1);
    std::size_t c = static_cast<std::size_t>(j) * L.gridN + i;
    for (int k = L.cellStart[c]; k < L.cellStart[c + 1]; ++k)
        if (inside(L.cellItems[k], x, y)) return L.cellItems[k];
    return -1;
}

// Order: A, Bx, By, Hx, Hy, the two permeabilities, energy, and current density scaled by 1e-6
// (2e6 becomes 2). Smoothing affects B and H alone; permeability and energy remain those of the
// element. The index e must be valid.
std::array<double, 9> Solution::pointValues(int e, double x, double y) const {
    const auto& t = tris[e];
    const auto w = weights(e, x, y);
    const double av = w[0] * a[t[0]] + w[1] * a[t[1]] + w[2] * a[t[2]];
    const RegionInfo& reg = regions[elemRegion[e]];
    if (!smooth) return {av, bx[e], by[e], hx[e], hy[e], muX[e], muY[e], energy[e], reg.jz * 1e-6};
    const Recovered& rc = recovered();
    auto at = [&](const std::vector<double>& v) { return w[0] * v[3 * e] + w[1] * v[3 * e + 1] + w[2] * v[3 * e + 2]; };
    return {av, at(rc.bx), at(rc.by), at(rc.hx), at(rc.hy), muX[e], muY[e], energy[e], reg.jz * 1e-6};
}

// The pointer leads into the solution's own list, so it must not outlive it or a change to it. The
// first match wins, and null means no such name.
const CircuitResult* Solution::circuit(const std::string& name) const {
    for (const auto& c : circuits)
        if (c.name == name) return &c;
    return nullptr;
}

namespace {

// Bx·Bx, By·By and Bx·By of one element (time averages for phasors).
struct StressProducts {
    double xx, yy, xy;
};

// Weighted Maxwell stress tensor over the unselected elements touching the selected blocks:
// 18 force x, 19 force y, 22 torque about the origin.
template <class Products>
double weightedStress(const Solution& s, int type, Products products) {
    const double u = s.unitToMetre, u2 = u * u;
    const std::size_t ne = s.tris.size();
    std::vector<char> g(s.nodes.size(), 0);
    for (std::size_t e = 0; e < ne; ++e)
        if (s.blockSelected[s.elemRegion[e]])
            for (int n : s.tris[e]) g[n] = 1;
    double fx = 0, fy = 0, tq = 0;
    for (std::size_t e = 0; e < ne; ++e) {
        if (s.blockSelected[s.elemRegion[e]]) continue;
        const auto& t = s.tris[e];
        // With no weighted corner the gradient is zero, so the element would add nothing.
        if (!g[t[0]] && !g[t[1]] && !g[t[2]]) continue;
        double gx = 0, gy = 0, ar = s.area[e] * u2;
        for (int i = 0; i < 3; ++i) {
            const auto& pj = s.nodes[t[(i + 1) % 3]];
            const auto& pk = s.nodes[t[(i + 2) % 3]];
            // Gradient of the linear weight, constant over the element and in 1/metre. For corners
            // (0,0), (1,0), (0,1) with u = 1 and only the first weighted, ar is 0.5 and both
            // components are -1.
            gx += g[t[i]] * (pj.y - pk.y) * u / (2 * ar);
            gy += g[t[i]] * (pk.x - pj.x) * u / (2 * ar);
        }
        const StressProducts b = products(e);
        double b2 = b.xx + b.yy;
        double txx = (b.xx - b2 / 2) / kMu0, tyy = (b.yy - b2 / 2) / kMu0, txy = b.xy / kMu0;
        // The gradient points back towards the selected blocks, so the minus sign turns it into
        // the outward direction.
        double ex = -(txx * gx + txy * gy) * ar * s.depth, ey = -(txy * gx + tyy * gy) * ar * s.depth;
        fx += ex;
        fy += ey;
        // The lever arm is the element centroid in metres, measured from the origin.
        tq += s.centroid[e].x * u * ey - s.centroid[e].y * u * ex;
    }
    return type == 18 ? fx : type == 19 ? fy : tq;
}

}  // namespace

bool Solution::blockIntegral(int type, double& out) const {
    out = 0;
    const double u2 = unitToMetre * unitToMetre;
    const std::size_t ne = tris.size();
    auto aAvg = [&](std::size_t e) { return (a[tris[e][0]] + a[tris[e][1]] + a[tris[e][2]]) / 3; };
    // Types are sorted out before the element loop: an unknown one returns false, the stress types
    // finish here because they integrate outside the selection, and the others go on to the loop.
    switch (type) {
        case 0: case 1: case 2: case 4: case 5: case 7: case 10: case 17: break;
        case 18: case 19: case 22:
            out = weightedStress(*this, type, [&](std::size_t e) {
                return StressProducts{bx[e] * bx[e], by[e] * by[e], bx[e] * by[e]};
            });
            return true;
        default: return false;
    }
    for (std::size_t e = 0; e < ne; ++e) {
        if (!blockSelected[elemRegion[e]]) continue;
        const RegionInfo& r = regions[elemRegion[e]];
        double ar = area[e] * u2, vol = ar * depth;
        switch (type) {
            case 0: out += aAvg(e) * r.jz * vol; break;
            case 1: out += aAvg(e) * vol; break;
            case 2: out += energy[e] * vol; break;
            // The test keeps blocks without conductivity from dividing by zero; they add no loss.
            case 4: if (r.sigma > 0) out += r.jz * r.jz / r.sigma * vol; break;
            case 5: out += ar; break;
            case 7: out += r.jz * ar; break;
            case 10: out += vol; break;
            case 17: {
                // Coenergy as B·H minus energy, with H rebuilt from B and the relative
                // permeabilities. In a linear material B·H is twice the energy, so the result
                // equals the energy.
                double hnx = bx[e] / (kMu0 * muX[e]), hny = by[e] / (kMu0 * muY[e]);
                out += (bx[e] * hnx + by[e] * hny - energy[e]) * vol;
                break;
            }
        }
    }
    return true;
}

}  // namespace fem::post

namespace fem::post {

using cplx = std::complex<double>;

// Total current density at the three corners: the source, less jωσ(A − φ) in a conducting eddy
// region, where φ is one constant per region. Elsewhere, or at zero frequency, the source alone
// remains.
std::array<cplx, 3> Solution::nodalJ(int e) const {
    const RegionInfo& r = regions[elemRegion[e]];
    const cplx src(r.jz, r.jzi), phi(r.phiRe, r.phiIm), jw(0, 2 * std::numbers::pi * frequency);
    std::array<cplx, 3> j{src, src, src};
    if (r.eddy && r.sigma > 0)
        for (int i = 0; i < 3; ++i) j[i] -= jw * r.sigma * (cplx(a[tris[e][i]], ai[tris[e][i]]) - phi);
    return j;
}

// Same nine values in the same order as pointValues, as phasors. Current density is interpolated
// from the corners because eddy currents vary within an element.
std::array<cplx, 9> Solution::pointValuesHarmonic(int e, double x, double y) const {
    const auto& t = tris[e];
    const auto w = weights(e, x, y);
    cplx av = 0, jv = 0;
    auto jn = nodalJ(e);
    for (int i = 0; i < 3; ++i) {
        av += w[i] * cplx(a[t[i]], ai[t[i]]);
        jv += w[i] * jn[i];
    }
    cplx b[2] = {{bx[e], bxi[e]}, {by[e], byi[e]}}, h[2] = {{hx[e], hxi[e]}, {hy[e], hyi[e]}};
    if (smooth) {
        const Recovered& rc = recovered();
        auto at = [&](const std::vector<double>& re, const std::vector<double>& im) {
            cplx v = 0;
            for (int i = 0; i < 3; ++i) v += w[i] * cplx(re[3 * e + i], im[3 * e + i]);
            return v;
        };
        b[0] = at(rc.bx, rc.bxi);
        b[1] = at(rc.by, rc.byi);
        h[0] = at(rc.hx, rc.hxi);
        h[1] = at(rc.hy, rc.hyi);
    }
    return {av,
            b[0],
            b[1],
            h[0],
            h[1],
            cplx(muX[e], muXi[e]),
            cplx(muY[e], muYi[e]),
            energy[e],
            jv * 1e-6};
}

// Same type numbers and same first sorting as blockIntegral. Products of two peak phasors carry a
// factor 0.5 for the time average, while types linear in the field, such as 1 and 7, stay peak
// phasors.
bool Solution::blockIntegralHarmonic(int type, cplx& out) const {
    out = 0;
    const double u2 = unitToMetre * unitToMetre;
    const std::size_t ne = tris.size();
    auto B = [&](std::size_t e) { return std::pair<cplx, cplx>{cplx(bx[e], bxi[e]), cplx(by[e], byi[e])}; };
    switch (type) {
        case 0: case 1: case 2: case 4: case 5: case 7: case 10: case 17: break;
        case 18: case 19: case 22:
            out = weightedStress(*this, type, [&](std::size_t e) {
                auto [cx, cy] = B(e);
                // time average of the stress of peak phasors: half the real part of B_i B_j*
                return StressProducts{0.5 * std::norm(cx), 0.5 * std::norm(cy), 0.5 * (cx * std::conj(cy)).real()};
            });
            return true;
        default: return false;
    }
    for (std::size_t e = 0; e < ne; ++e) {
        if (!blockSelected[elemRegion[e]]) continue;
        const RegionInfo& r = regions[elemRegion[e]];
        const auto& t = tris[e];
        double ar = area[e] * u2, vol = ar * depth;
        cplx an[3];
        for (int i = 0; i < 3; ++i) an[i] = cplx(a[t[i]], ai[t[i]]);
        switch (type) {
            case 0: {
                auto j = nodalJ(static_cast<int>(e));
                // exact integral of the product of two linear functions over the triangle
                cplx s = 0, sa = an[0] + an[1] + an[2], sj = j[0] + j[1] + j[2];
                for (int i = 0; i < 3; ++i) s += an[i] * std::conj(j[i]);
                // With constant A and J, s is 3AJ* and sa·sj* is 9AJ*, so the division by 12 gives
                // back AJ*.
                out += 0.5 * (s + sa * std::conj(sj)) / 12.0 * vol;
                break;
            }
            case 1: out += (an[0] + an[1] + an[2]) / 3.0 * vol; break;
            // Both types return the stored energy here, without the separate coenergy formula of
            // the static case.
            case 2: case 17: out += energy[e] * vol; break;
            case 4: {
                if (!(r.sigma > 0)) break;
                auto j = nodalJ(static_cast<int>(e));
                cplx sj = j[0] + j[1] + j[2];
                // The same exact formula with J in both places, so that loss follows the variation
                // of J across the element: for constant J the sum is 3|J|² + 9|J|², which over 12
                // is |J|².
                double s = std::norm(j[0]) + std::norm(j[1]) + std::norm(j[2]) + std::norm(sj);
                out += 0.5 * s / 12.0 / r.sigma * vol;
                break;
            }
            case 5: out += ar; break;
            case 7: {
                auto j = nodalJ(static_cast<int>(e));
                out += (j[0] + j[1] + j[2]) / 3.0 * ar;
                break;
            }
            case 10: out += vol; break;
        }
    }
    return true;
}

}  // namespace fem::post
