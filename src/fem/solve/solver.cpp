#include "fem/solve/solver.hpp"

#include "fem/solve/dof_map.hpp"

#include <cholmod.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace fem::solve {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Geometry of one triangle in metres: b_i = y_j - y_k, c_i = x_k - x_j, and its area.
struct ElemGeom {
    double b[3], c[3];
    double area;
};

struct ElemState {
    double bx, by;      // flux density
    double nuX, nuY;    // secant reluctivity along x and y
    double dnu;         // d(nu)/d(B^2) times 2/area factor source, 0 for linear
    double babs;
};

}  // namespace

struct Solver::Impl {
    cholmod_common cm;
    cholmod_sparse* mat = nullptr;
    cholmod_factor* factor = nullptr;
    int analyses = 0;

    // what the current pattern was built for
    const mesh::Mesh* meshKey = nullptr;
    std::size_t nodeCount = 0, elemCount = 0;
    std::vector<int> dofOf;
    std::vector<double> signOf;
    std::vector<std::vector<int>> couplingNodes;
    int ndof = 0;
    std::vector<int> elemSlot;                // 9 per element, -1 when not stored
    std::vector<std::vector<int>> couplingSlot;  // n*n per block
    std::vector<ElemGeom> geom;
    std::vector<std::array<int, 3>> tris;

    Impl() {
        cholmod_start(&cm);
        cm.print = 0;
        cm.supernodal = CHOLMOD_SIMPLICIAL;  // no BLAS threads: results independent of thread count
        cm.nmethods = 1;
        // AMD: deterministic. The graph partitioners (METIS, NESDIS) draw from a random state
        // shared by the process, so results would depend on earlier solves and other threads.
        cm.method[0].ordering = CHOLMOD_AMD;
        cm.postorder = 1;
    }
    ~Impl() {
        release();
        cholmod_finish(&cm);
    }
    void release() {
        if (factor) cholmod_free_factor(&factor, &cm);
        if (mat) cholmod_free_sparse(&mat, &cm);
        factor = nullptr;
        mat = nullptr;
    }

    bool samePattern(const Problem& p, const std::vector<int>& dofs, const std::vector<double>& signs) const {
        if (!mat || p.mesh != meshKey || p.mesh->nodes.size() != nodeCount || p.mesh->tris.size() != elemCount)
            return false;
        if (dofs != dofOf || signs != signOf || p.mesh->tris != tris) return false;
        if (p.couplings.size() != couplingNodes.size()) return false;
        for (std::size_t k = 0; k < p.couplings.size(); ++k)
            if (p.couplings[k].nodes != couplingNodes[k]) return false;
        return true;
    }

    void buildPattern(const Problem& p, std::vector<int> dofs, std::vector<double> signs, int n) {
        release();
        meshKey = p.mesh;
        nodeCount = p.mesh->nodes.size();
        elemCount = p.mesh->tris.size();
        tris = p.mesh->tris;
        dofOf = std::move(dofs);
        signOf = std::move(signs);
        ndof = n;
        couplingNodes.clear();
        for (const auto& c : p.couplings) couplingNodes.push_back(c.nodes);

        // column-wise lists of rows (upper triangle: row <= col)
        std::vector<std::vector<int>> cols(ndof);
        auto add = [&](int r, int c) {
            if (r < 0 || c < 0) return;
            if (r > c) std::swap(r, c);
            cols[c].push_back(r);
        };
        const auto& tris = p.mesh->tris;
        for (const auto& t : tris)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) add(dofOf[t[i]], dofOf[t[j]]);
        for (const auto& nodes : couplingNodes)
            for (int a : nodes)
                for (int b : nodes) add(dofOf[a], dofOf[b]);
        std::size_t nnz = 0;
        for (auto& c : cols) {
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
            nnz += c.size();
        }
        mat = cholmod_allocate_sparse(ndof, ndof, nnz, 1, 1, 1, CHOLMOD_REAL, &cm);
        int* cp = static_cast<int*>(mat->p);
        int* ri = static_cast<int*>(mat->i);
        cp[0] = 0;
        for (int c = 0; c < ndof; ++c) {
            std::copy(cols[c].begin(), cols[c].end(), ri + cp[c]);
            cp[c + 1] = cp[c] + static_cast<int>(cols[c].size());
        }
        auto slot = [&](int r, int c) -> int {
            if (r < 0 || c < 0) return -1;
            if (r > c) return -1;  // the mirrored pair adds the entry
            const int* b = ri + cp[c];
            const int* e = ri + cp[c + 1];
            return static_cast<int>(std::lower_bound(b, e, r) - ri);
        };
        elemSlot.assign(tris.size() * 9, -1);
        for (std::size_t e = 0; e < tris.size(); ++e)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) elemSlot[e * 9 + i * 3 + j] = slot(dofOf[tris[e][i]], dofOf[tris[e][j]]);
        couplingSlot.clear();
        for (const auto& nodes : couplingNodes) {
            std::vector<int> s(nodes.size() * nodes.size());
            for (std::size_t i = 0; i < nodes.size(); ++i)
                for (std::size_t j = 0; j < nodes.size(); ++j) s[i * nodes.size() + j] = slot(dofOf[nodes[i]], dofOf[nodes[j]]);
            couplingSlot.push_back(std::move(s));
        }
        factor = cholmod_analyze(mat, &cm);
        ++analyses;

        const double u = p.unitToMetre;
        geom.resize(tris.size());
        for (std::size_t e = 0; e < tris.size(); ++e) {
            const auto& t = tris[e];
            const auto& P = p.mesh->nodes;
            ElemGeom& g = geom[e];
            for (int i = 0; i < 3; ++i) {
                const auto& pj = P[t[(i + 1) % 3]];
                const auto& pk = P[t[(i + 2) % 3]];
                g.b[i] = (pj.y - pk.y) * u;
                g.c[i] = (pk.x - pj.x) * u;
            }
            g.area = mesh::triangleArea(P[t[0]], P[t[1]], P[t[2]]) * u * u;
        }
    }
};

Solver::Solver() : impl_(std::make_unique<Impl>()) {}
Solver::~Solver() = default;
int Solver::symbolicAnalyses() const { return impl_->analyses; }

SolveResult Solver::solve(const Problem& p) {
    SolveResult res;
    if (!p.mesh || p.mesh->tris.empty()) {
        res.error = "the mesh has no elements";
        return res;
    }
    const auto& M = *p.mesh;
    const std::size_t nn = M.nodes.size(), ne = M.tris.size();
    if (p.regions.size() != M.regions.size()) {
        res.error = "region data does not match the mesh";
        return res;
    }
    for (const auto& r : p.regions)
        if (r.material >= static_cast<int>(p.materials.size())) {
            res.error = "a region names a missing material";
            return res;
        }
    for (const auto& m : p.materials)
        if (m.nonlinear && m.curve.empty()) {
            res.error = "a nonlinear material has no B-H points";
            return res;
        }

    DofMap dofMap = number_dofs(p, nn);
    auto& dofs = dofMap.dofs;
    auto& signs = dofMap.signs;
    auto& fixedValue = dofMap.fixedValue;
    int ndof = dofMap.ndof;
    if (ndof == 0) {
        res.error = "every node is fixed";
        return res;
    }
    Impl& im = *impl_;
    if (!im.samePattern(p, dofs, signs)) im.buildPattern(p, dofs, signs, ndof);

    // Per-element constants: sources and material.
    std::vector<const Material*> mat(ne, nullptr);
    std::vector<double> fsrc(ne * 3, 0.0);
    std::vector<double> ux(ne, 0.0), uy(ne, 0.0), hcE(ne, 0.0);
    for (std::size_t e = 0; e < ne; ++e) {
        const RegionLoad& r = p.regions[M.elemRegion[e]];
        const ElemGeom& g = im.geom[e];
        if (r.material >= 0) mat[e] = &p.materials[r.material];
        double q = r.jz * g.area / 3;
        double hc = mat[e] ? mat[e]->hc : 0.0;
        double t = r.magDirDeg * kPi / 180;
        ux[e] = std::cos(t);
        uy[e] = std::sin(t);
        hcE[e] = hc;
        for (int i = 0; i < 3; ++i) fsrc[e * 3 + i] = q + hc * (ux[e] * g.c[i] - uy[e] * g.b[i]) / 2;
    }

    std::vector<double> a(nn, 0.0);
    auto applyConstraints = [&](std::vector<double>& v, const std::vector<double>& x) {
        for (std::size_t n = 0; n < nn; ++n) v[n] = dofs[n] < 0 ? fixedValue[n] : signs[n] * x[dofs[n]];
    };
    std::vector<double> x(ndof, 0.0);
    applyConstraints(a, x);

    std::vector<ElemState> st(ne);
    auto elementState = [&](const std::vector<double>& av) {
        for (std::size_t e = 0; e < ne; ++e) {
            const auto& t = M.tris[e];
            const ElemGeom& g = im.geom[e];
            double sb = 0, sc = 0;
            for (int i = 0; i < 3; ++i) {
                sb += g.b[i] * av[t[i]];
                sc += g.c[i] * av[t[i]];
            }
            ElemState& s = st[e];
            s.bx = sc / (2 * g.area);
            s.by = -sb / (2 * g.area);
            s.babs = std::sqrt(s.bx * s.bx + s.by * s.by);
            s.dnu = 0;
            const Material* m = mat[e];
            if (!m) {
                s.nuX = s.nuY = 1 / kMu0;
            } else if (!m->nonlinear) {
                s.nuX = 1 / (kMu0 * m->muX);
                s.nuY = 1 / (kMu0 * m->muY);
            } else {
                double bb = s.babs;
                double hv, dh;
                m->curve.eval(bb, hv, dh);
                double nu = bb > 1e-12 ? hv / bb : dh;
                s.nuX = s.nuY = nu;
                // d(nu)/d(B^2) = (dH/dB - nu) / (2 B^2)
                s.dnu = bb > 1e-9 ? (dh - nu) / (2 * bb * bb) : 0.0;
            }
        }
    };

    // Residual over the dofs; with `jac` also the Jacobian values.
    std::vector<double> resid(ndof), fext(ndof), fint(ndof);
    double energy = 0;  // the functional Newton minimises: stored energy minus source work
    auto assemble = [&](const std::vector<double>& av, bool jac) {
        elementState(av);
        energy = 0;
        std::fill(resid.begin(), resid.end(), 0.0);
        std::fill(fext.begin(), fext.end(), 0.0);
        std::fill(fint.begin(), fint.end(), 0.0);
        double* val = jac ? static_cast<double*>(im.mat->x) : nullptr;
        if (jac) std::fill(val, val + im.mat->nzmax, 0.0);
        for (std::size_t e = 0; e < ne; ++e) {
            const auto& t = M.tris[e];
            const ElemGeom& g = im.geom[e];
            const ElemState& s = st[e];
            double k[3][3], ka[3] = {0, 0, 0};
            double inv4 = 1 / (4 * g.area);
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) k[i][j] = (s.nuX * g.c[i] * g.c[j] + s.nuY * g.b[i] * g.b[j]) * inv4;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) ka[i] += k[i][j] * av[t[j]];
            const Material* mt = mat[e];
            energy += g.area * (mt && mt->nonlinear ? mt->curve.energy(s.babs)
                                                    : 0.5 * (s.nuX * s.bx * s.bx + s.nuY * s.by * s.by));
            for (int i = 0; i < 3; ++i) energy -= fsrc[e * 3 + i] * av[t[i]];
            for (int i = 0; i < 3; ++i) {
                int d = im.dofOf[t[i]];
                if (d < 0) continue;
                double sg = im.signOf[t[i]];
                resid[d] += sg * (ka[i] - fsrc[e * 3 + i]);
                fext[d] += sg * fsrc[e * 3 + i];
                fint[d] += std::fabs(ka[i]);
            }
            if (!jac) continue;
            if (s.dnu != 0) {
                // K0 A / nu gives the geometric part; Jacobian adds 2 dnu (K0 A)(K0 A)^T / area
                double k0a[3];
                for (int i = 0; i < 3; ++i) k0a[i] = ka[i] / s.nuX;
                double f = 2 * s.dnu / g.area;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) k[i][j] += f * k0a[i] * k0a[j];
            }
            const int* sl = &im.elemSlot[e * 9];
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    if (sl[i * 3 + j] >= 0) val[sl[i * 3 + j]] += im.signOf[t[i]] * im.signOf[t[j]] * k[i][j];
        }
        for (std::size_t cb = 0; cb < p.couplings.size(); ++cb) {
            const CouplingBlock& c = p.couplings[cb];
            const std::size_t n = c.nodes.size();
            for (std::size_t i = 0; i < n; ++i) {
                int d = im.dofOf[c.nodes[i]];
                if (d < 0) continue;
                double row = 0;
                for (std::size_t j = 0; j < n; ++j) row += c.matrix[i * n + j] * av[c.nodes[j]];
                double rhs = c.rhs.empty() ? 0.0 : c.rhs[i];
                energy += (0.5 * row - rhs) * av[c.nodes[i]];
                double sg = im.signOf[c.nodes[i]];
                resid[d] += sg * (row - rhs);
                fext[d] += sg * rhs;
                fint[d] += std::fabs(row);
            }
            if (!jac) continue;
            const auto& sl = im.couplingSlot[cb];
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    if (sl[i * n + j] >= 0)
                        val[sl[i * n + j]] += im.signOf[c.nodes[i]] * im.signOf[c.nodes[j]] * c.matrix[i * n + j];
        }
    };
    auto norm = [](const std::vector<double>& v) {
        double s = 0;
        for (double q : v) s += q * q;
        return std::sqrt(s);
    };

    const double tol = std::max(1e-2 * p.precision, 1e-13);
    cholmod_dense* rhsD = cholmod_allocate_dense(ndof, 1, ndof, CHOLMOD_REAL, &im.cm);
    double relRes = 1;
    bool converged = false;
    int it = 0;
    std::vector<double> trialA(nn), trialX(ndof);
    bool haveJacobian = false;  // the last accepted trial already assembled it
    for (; it <= p.maxIterations; ++it) {
        if (!haveJacobian) assemble(a, true);
        haveJacobian = false;
        double scale = std::max(norm(fext), norm(fint));
        double rn = norm(resid);
        relRes = scale > 0 ? rn / scale : 0.0;
        if (relRes <= tol || scale == 0) {
            converged = true;
            break;
        }
        if (it == p.maxIterations) break;
        if (!cholmod_factorize(im.mat, im.factor, &im.cm) || im.cm.status == CHOLMOD_NOT_POSDEF) {
            cholmod_free_dense(&rhsD, &im.cm);
            res.error = "the system is singular (is any boundary fixed?)";
            return res;
        }
        double* rb = static_cast<double*>(rhsD->x);
        for (int d = 0; d < ndof; ++d) rb[d] = -resid[d];
        cholmod_dense* dx = cholmod_solve(CHOLMOD_A, im.factor, rhsD, &im.cm);
        if (!dx) {
            cholmod_free_dense(&rhsD, &im.cm);
            res.error = "the linear solve failed";
            return res;
        }
        const double* dv = static_cast<const double*>(dx->x);
        // The functional is convex, so backtracking until it decreases enough (Armijo)
        // keeps Newton safe where the curve bends sharply (a knee at the last point). The
        // full step is tried with the Jacobian assembled, which the next iteration reuses.
        const double e0 = energy;
        double slope = 0;
        for (int d = 0; d < ndof; ++d) slope += dv[d] * resid[d];
        double alpha = 1;
        for (int ls = 0; ls < 30; ++ls) {
            for (int d = 0; d < ndof; ++d) trialX[d] = x[d] + alpha * dv[d];
            applyConstraints(trialA, trialX);
            assemble(trialA, ls == 0);
            bool accept = energy <= e0 + 1e-4 * alpha * slope || norm(resid) < 1e-3 * rn || ls == 29;
            if (accept) {
                haveJacobian = ls == 0;
                break;
            }
            alpha *= 0.5;
        }
        cholmod_free_dense(&dx, &im.cm);
        x.swap(trialX);
        a.swap(trialA);
    }
    cholmod_free_dense(&rhsD, &im.cm);
    if (!converged) {
        if (relRes <= 1e3 * p.precision) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "nonlinear iteration stopped at relative residual %.3g", relRes);
            res.warnings.push_back(buf);
        } else {
            char buf[128];
            std::snprintf(buf, sizeof buf, "the nonlinear iteration did not converge (relative residual %.3g)", relRes);
            res.error = buf;
            return res;
        }
    }

    elementState(a);
    Solution& sol = res.solution;
    sol.a = a;
    sol.iterations = it;
    sol.residual = relRes;
    sol.bx.resize(ne);
    sol.by.resize(ne);
    sol.hx.resize(ne);
    sol.hy.resize(ne);
    sol.muX.resize(ne);
    sol.muY.resize(ne);
    sol.energy.resize(ne);
    for (std::size_t e = 0; e < ne; ++e) {
        const ElemState& s = st[e];
        sol.bx[e] = s.bx;
        sol.by[e] = s.by;
        sol.hx[e] = s.nuX * s.bx - hcE[e] * ux[e];
        sol.hy[e] = s.nuY * s.by - hcE[e] * uy[e];
        sol.muX[e] = 1 / (kMu0 * s.nuX);
        sol.muY[e] = 1 / (kMu0 * s.nuY);
        const Material* m = mat[e];
        if (m && m->nonlinear)
            sol.energy[e] = m->curve.energy(s.babs);
        else
            sol.energy[e] = 0.5 * (s.nuX * s.bx * s.bx + s.nuY * s.by * s.by);
    }
    res.ok = true;
    return res;
}

}  // namespace fem::solve
