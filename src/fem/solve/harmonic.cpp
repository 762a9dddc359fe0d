/*
 * Assembles and solves the complex finite-element system for the vector potential at one angular
 * frequency, with eddy currents in conducting regions and a prescribed total current per conductor
 * group. The unknowns are the free nodes from number_dofs(), followed by one value per group.
 * Contributions are collected as triplets, compressed into columns and passed to UMFPACK. Its
 * symbolic analysis is kept in the solver object and reused while the matrix pattern stays the
 * same, so a change of frequency alone costs just a new numeric factorisation.
 */
#include "fem/solve/harmonic.hpp"

#include "fem/solve/blas_guard.hpp"
#include "fem/solve/dof_map.hpp"

#include <umfpack.h>

#include <cmath>
#include <numeric>

namespace fem::solve {

using cplx = std::complex<double>;

// Owns the UMFPACK symbolic object, which outlives single solves and has to be freed through the
// library.
struct HarmonicSolver::Impl {
    void* symbolic = nullptr;
    std::vector<int> ap, ai;  // pattern the symbolic analysis was made for
    int analyses = 0;
    ~Impl() { release(); }
    void release() {
        if (symbolic) umfpack_zi_free_symbolic(&symbolic);
        symbolic = nullptr;
    }
};

HarmonicSolver::HarmonicSolver() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
HarmonicSolver::~HarmonicSolver() = default;
int HarmonicSolver::symbolicAnalyses() const { return impl_->analyses; }

bool HarmonicSolver::solve(const Problem& p, const HarmonicData& h, HarmonicSolution& out, std::string& error) {
    if (!p.mesh || p.mesh->tris.empty()) {
        error = "the mesh has no elements";
        return false;
    }
    const auto& M = *p.mesh;
    const std::size_t nn = M.nodes.size(), ne = M.tris.size(), nr = M.regions.size();
    if (h.nuX.size() != ne || h.nuY.size() != ne || h.jz.size() != nr || h.sigma.size() != nr || h.group.size() != nr) {
        error = "harmonic data does not match the mesh";
        return false;
    }
    const int ng = static_cast<int>(h.groupCurrent.size());

    DofMap dofMap = number_dofs(p, nn);
    auto& dofs = dofMap.dofs;
    auto& signs = dofMap.signs;
    auto& fixedValue = dofMap.fixedValue;
    int ndof = dofMap.ndof;
    if (ndof == 0) {
        error = "every node is fixed";
        return false;
    }
    // Group g has row and column ndof + g, behind all nodal unknowns.
    const int n = ndof + ng;

    std::vector<int> ti, tj;
    std::vector<double> tx, tz;
    const std::size_t guess = ne * 9 + 64;
    ti.reserve(guess);
    tj.reserve(guess);
    tx.reserve(guess);
    tz.reserve(guess);
    std::vector<cplx> rhs(n, 0.0);
    // The same position may be added many times; the conversion to columns sums duplicates.
    auto trip = [&](int r, int c, cplx v) {
        ti.push_back(r);
        tj.push_back(c);
        tx.push_back(v.real());
        tz.push_back(v.imag());
    };
    // Adds v at nodes (a, b) in terms of the unknowns. A fixed row is dropped, and a fixed column
    // moves to the right-hand side as a known value. Row and column signs both apply, so two nodes
    // tied with -1 to their masters contribute with +1.
    auto addNN = [&](int a, int b, cplx v) {
        int da = dofs[a];
        if (da < 0) return;
        v *= signs[a];
        int db = dofs[b];
        if (db < 0) {
            rhs[da] -= v * fixedValue[b];
            return;
        }
        trip(da, db, v * signs[b]);
    };
    const double u = p.unitToMetre;
    const cplx jw(0, h.omega);
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = M.tris[e];
        double b[3], c[3];
        for (int i = 0; i < 3; ++i) {
            const auto& pj = M.nodes[t[(i + 1) % 3]];
            const auto& pk = M.nodes[t[(i + 2) % 3]];
            // Differences of the opposite corners' coordinates in metres: divided by twice the
            // area they are the gradient of corner i's shape function.
            b[i] = (pj.y - pk.y) * u;
            c[i] = (pk.x - pj.x) * u;
        }
        const double area = mesh::triangleArea(M.nodes[t[0]], M.nodes[t[1]], M.nodes[t[2]]) * u * u;
        const int r = M.elemRegion[e];
        const double sg = h.sigma[r];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                // nuX goes with the y-derivatives (c) and nuY with the x-derivatives (b), because
                // Bx is dA/dy and By is -dA/dx.
                cplx k = (h.nuX[e] * c[i] * c[j] + h.nuY[e] * b[i] * b[j]) / (4 * area);
                // The integral of two linear shape functions over the triangle is area/6 for the
                // same corner and area/12 for different ones.
                if (sg > 0) k += jw * sg * area / 12.0 * (i == j ? 2.0 : 1.0);
                addNN(t[i], t[j], k);
            }
        for (int i = 0; i < 3; ++i)
            if (dofs[t[i]] >= 0) rhs[dofs[t[i]]] += signs[t[i]] * h.jz[r] * area / 3.0;
        const int g = h.group[r];
        // The current density in a grouped conductor is jw sigma (phi - A), so the group's unknown
        // has the unit of A. Its row sums this over the elements and sets it equal to the group's
        // current. The same w in row and column keeps the matrix symmetric.
        if (sg > 0 && g >= 0 && g < ng) {
            const int G = ndof + g;
            const cplx w = -jw * sg * area / 3.0;
            for (int i = 0; i < 3; ++i) {
                int d = dofs[t[i]];
                if (d >= 0) {
                    trip(d, G, w * signs[t[i]]);
                    trip(G, d, w * signs[t[i]]);
                } else {
                    // The group row needs the known potential of a fixed node too, moved to the
                    // right-hand side.
                    rhs[G] -= w * fixedValue[t[i]];
                }
            }
            trip(G, G, jw * sg * area);
        }
    }
    for (int g = 0; g < ng; ++g) {
        rhs[ndof + g] += h.groupCurrent[g];
        trip(ndof + g, ndof + g, 0.0);  // a group without elements keeps its row
    }
    for (const CouplingBlock& cb : p.couplings) {
        const std::size_t m = cb.nodes.size();
        for (std::size_t i = 0; i < m; ++i) {
            for (std::size_t j = 0; j < m; ++j) addNN(cb.nodes[i], cb.nodes[j], cb.matrix[i * m + j]);
            // An empty rhs stands for a block without sources.
            if (!cb.rhs.empty() && dofs[cb.nodes[i]] >= 0) rhs[dofs[cb.nodes[i]]] += signs[cb.nodes[i]] * cb.rhs[i];
        }
    }
    for (const CouplingEntry& c : p.couplingEntries) {
        if (c.i == c.j) {
            addNN(c.i, c.i, c.v);
            continue;
        }
        // the entries of the block {i, j} it stands for, zeros included
        addNN(c.i, c.i, 0.0);
        addNN(c.i, c.j, c.v);
        addNN(c.j, c.i, c.v);
        addNN(c.j, c.j, 0.0);
    }
    // Such a group would have a zero row and make the matrix singular; stopping here gives a more
    // specific message than the factorisation could.
    for (int g = 0; g < ng; ++g) {
        bool any = false;
        for (std::size_t r = 0; r < nr; ++r) any = any || (h.group[r] == g && h.sigma[r] > 0);
        if (!any) {
            error = "a conductor group has no conducting elements";
            return false;
        }
    }

    const int nz = static_cast<int>(ti.size());
    std::vector<int> ap(n + 1), ai(nz);
    std::vector<double> ax(nz), az(nz);
    if (umfpack_zi_triplet_to_col(n, n, nz, ti.data(), tj.data(), tx.data(), tz.data(), ap.data(), ai.data(),
                                  ax.data(), az.data(), nullptr) != UMFPACK_OK) {
        error = "cannot build the complex system";
        return false;
    }
    // Summing duplicates leaves fewer entries than triplets. The arrays are cut to that count, as
    // the pattern comparison below looks at the whole of ai.
    const int nnz = ap[n];
    ai.resize(nnz);
    ax.resize(nnz);
    az.resize(nnz);
    Impl& im = *impl_;
    double control[UMFPACK_CONTROL], info[UMFPACK_INFO];
    umfpack_zi_defaults(control);
    // The pattern depends on mesh, links, fixed nodes, couplings and which regions conduct, not on
    // the values or the frequency.
    if (!im.symbolic || ap != im.ap || ai != im.ai) {
        im.release();
        if (umfpack_zi_symbolic(n, n, ap.data(), ai.data(), ax.data(), az.data(), &im.symbolic, control, info) !=
            UMFPACK_OK) {
            // With no symbolic object left, the next call has to analyse again, whatever pattern
            // is still stored.
            im.symbolic = nullptr;
            error = "the symbolic analysis of the complex system failed";
            return false;
        }
        im.ap = ap;
        im.ai = ai;
        ++im.analyses;
    }
    void* numeric = nullptr;
    // Taken before the numeric factorisation and held through the solve; an early return releases
    // it through the destructor.
    auto blas = blas_guard();
    int st = umfpack_zi_numeric(ap.data(), ai.data(), ax.data(), az.data(), im.symbolic, &numeric, control, info);
    if (st != UMFPACK_OK) {
        // A singular matrix is reported as a warning and still yields a numeric object, which has
        // to be freed.
        if (numeric) umfpack_zi_free_numeric(&numeric);
        error = st == UMFPACK_WARNING_singular_matrix ? "the system is singular (is any boundary fixed?)"
                                                      : "the complex factorisation failed";
        return false;
    }
    std::vector<double> bx(n), bz(n), xx(n), xz(n);
    for (int k = 0; k < n; ++k) {
        bx[k] = rhs[k].real();
        bz[k] = rhs[k].imag();
    }
    st = umfpack_zi_solve(UMFPACK_A, ap.data(), ai.data(), ax.data(), az.data(), xx.data(), xz.data(), bx.data(),
                          bz.data(), numeric, control, info);
    umfpack_zi_free_numeric(&numeric);
    // On other BLAS builds the guard holds no mutex, and unlocking it would throw.
    if (blas.owns_lock()) blas.unlock();
    if (st != UMFPACK_OK) {
        error = "the complex solve failed";
        return false;
    }
    out.a.assign(nn, 0.0);
    // Undoes the numbering: fixed nodes take their prescribed value, linked ones their master's
    // unknown times the sign.
    for (std::size_t k = 0; k < nn; ++k)
        out.a[k] = dofs[k] < 0 ? cplx(fixedValue[k]) : signs[k] * cplx(xx[dofs[k]], xz[dofs[k]]);
    out.phi.assign(ng, 0.0);
    for (int g = 0; g < ng; ++g) out.phi[g] = cplx(xx[ndof + g], xz[ndof + g]);
    // Checked after out is filled, so on this failure it holds the non-finite values.
    for (const auto& v : out.a)
        if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) {
            error = "the complex solve gave non-finite values";
            return false;
        }
    return true;
}

}  // namespace fem::solve
