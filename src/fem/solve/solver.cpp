#include "fem/solve/solver.hpp"

#include "fem/solve/blas_guard.hpp"
#include "fem/solve/dof_map.hpp"
#include "fem/text/number_text.hpp"

#include <amd.h>
#include <cholmod.h>
#include <dlfcn.h>
#include <emmintrin.h>
#include <numbers>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>

namespace fem::solve {

namespace {

// The six entries of a symmetric 3x3 element matrix, upper triangle row by row.
constexpr int kI[6] = {0, 0, 0, 1, 1, 2};
constexpr int kJ[6] = {0, 1, 2, 1, 2, 2};

// Geometry of one triangle in metres: b_i = y_j - y_k, c_i = x_k - x_j, its area, and the
// two halves of its stiffness, K = nu_x Kc + nu_y Kb with Kc_ij = c_i c_j / 4A and
// Kb_ij = b_i b_j / 4A.
struct ElemGeom {
    double b[3], c[3];
    double area;
    double kc[6], kb[6];
};

// What the Newton loop reads of a nonlinear element, in one place: its nodes, unknowns and
// their signs, K0 = Kc + Kb, the geometry its B comes from, and where its entries go.
struct NonlinearElem {
    int node[3], dof[3];
    double sign[3];
    double k0[6];
    double area;
    double b[3], c[3];
    int slot[6];
    double mul[6];
    const BHCurve* curve;
};

// Updates below which a Newton system is solved by conjugate gradients with the last
// factorisation, and the most steps they may take (a factorisation costs about eight).
constexpr double kReuseBelow = 1e-2;
constexpr int kStepBudget = 8;

// Nonlinear elimination (see Solver::solve): after full steps whose update lies in this
// range, on the unknowns that hold this share of the squared residual, with at most this many
// local Newton steps.
constexpr double kEliminateFrom = 3e-2, kEliminateTo = 1e-4;
constexpr double kEliminateShare = 0.99;
constexpr int kLocalSteps = 2;
// They also run after a full step that leaves the residual above the stop's but less than
// this factor above it.
constexpr double kNearStop = 10;

// K0 a of a nonlinear element at the potentials av, and |B|^2 (a^T K0 a = |B|^2 A).
inline double k0Times(const NonlinearElem& g, const std::vector<double>& av, double k0a[3]) {
    const int* t = g.node;
    const double a0 = av[t[0]], a1 = av[t[1]], a2 = av[t[2]];
    const double* k0 = g.k0;
    k0a[0] = k0[0] * a0 + k0[1] * a1 + k0[2] * a2;
    k0a[1] = k0[1] * a0 + k0[3] * a1 + k0[4] * a2;
    k0a[2] = k0[2] * a0 + k0[4] * a1 + k0[5] * a2;
    return std::max(0.0, (a0 * k0a[0] + a1 * k0a[1] + a2 * k0a[2]) / g.area);
}

// The element's Newton tangent at its own B (|B| = bb, b2 = bb^2), upper pairs:
// J = nu K0 + 2 dnu/d(B^2) (K0 a)(K0 a)^T / A, dnu/d(B^2) = (dH/dB - nu) / 2B^2.
inline void tangent(const NonlinearElem& g, double nu, double dh, double bb, double b2, const double k0a[3], double kt[6]) {
    const double fj = bb > 1e-9 ? (dh - nu) / (b2 * g.area) : 0.0;
    for (int k = 0; k < 6; ++k) kt[k] = nu * g.k0[k] + fj * k0a[kI[k]] * k0a[kJ[k]];
}

// y = A x for a symmetric A stored as its upper triangle with each column's rows ascending,
// column by column: each column adds its entries times x_j to their rows and its sum of
// entries times x_i to y_j at its end (as CHOLMOD's product adds them: the same bits).
void upperTimes(const cholmod_sparse& A, const double* x, double* y) {
    const int n = static_cast<int>(A.ncol);
    const int* cp = static_cast<const int*>(A.p);
    const int* ri = static_cast<const int*>(A.i);
    const double* ax = static_cast<const double*>(A.x);
    std::fill(y, y + n, 0.0);
    for (int j = 0; j < n; ++j) {
        const double xj = x[j];
        double yj = 0;
        // rows ascending: the diagonal, where there is one, comes last
        const int last = cp[j + 1] - 1;
        const int end = last >= cp[j] && ri[last] == j ? last : cp[j + 1];
        for (int q = cp[j]; q < end; ++q) {
            const int i = ri[q];
            y[i] += ax[q] * xj;
            yj += ax[q] * x[i];
        }
        if (end == last) y[j] += ax[last] * xj;
        y[j] += yj;
    }
}

// v resized to n, its memory kept where it suffices and otherwise taken anew with some room
// to spare (the next band angle's pattern is a little larger or smaller), without copying
// what it held: fewer fresh pages to fault in.
template <class V>
void sizeFor(V& v, std::size_t n) {
    if (n > v.capacity()) {
        v.clear();
        v.reserve(n + n / 16);
    }
    v.resize(n);
}

double norm(const std::vector<double>& v) {
    double s = 0;
    for (double q : v) s += q * q;
    return std::sqrt(s);
}

// The frozen permeability that stands for element e's nonlinear material, or 0.
double frozenMuOf(const Problem& p, std::size_t e, const Material* m) {
    return m && m->nonlinear && e < p.frozenMu.size() ? p.frozenMu[e] : 0.0;
}

}  // namespace

struct Solver::Impl {
    cholmod_common cm;
    cholmod_sparse* mat = nullptr;
    cholmod_factor* factor = nullptr;
    int analyses = 0;

    // what the current pattern was built for
    const mesh::Mesh* meshKey = nullptr;
    std::size_t nodeCount = 0, elemCount = 0;
    std::vector<int> keyDofs;      // the numbering the pattern was made for
    std::vector<double> signOf;
    // Unknowns renumbered by the fill-reducing ordering, so the factorisation works on the
    // matrix as assembled (no permuted copy per factorisation).
    std::vector<int> dofOf;
    std::vector<std::vector<int>> couplingNodes;
    std::vector<std::array<int, 2>> entryNodes;  // of the coupling entries
    int ndof = 0;
    std::vector<int> elemSlot;     // 6 per element (upper pairs), -1 when a node is fixed
    std::vector<double> elemMul;   // 6 per element: sign_i sign_j, twice that when i != j share a dof
    std::vector<int> couplingSlot, couplingSlotStart;  // n*n per block, from couplingSlotStart[block]
    std::vector<int> entrySlot;  // one per coupling entry, -1 when a node is fixed
    std::vector<ElemGeom> geom;
    double geomUnit = 0;  // what geom was made from
    std::vector<std::array<int, 3>> geomTris;
    std::vector<mesh::Vec2> geomNodes;
    std::vector<std::array<int, 3>> tris;
    std::vector<NonlinearElem> nonlinear;  // made at every solve, kept for its memory

    // The lower triangle of the last factorisation, L L' = J, without the supernodes' padding
    // (exact zeros), in groups of columns that share their rows below a dense triangle (each
    // next column's rows are the last one's less its diagonal). Group g is columns
    // groupCol[g] to groupCol[g + 1]; its values from groupAt[g] on are the triangle column by
    // column from each diagonal down, then the rows below row by row, whose numbers are
    // groupRow[groupRowAt[g]] on. The triangular solves read it (most of them inside
    // conjugate gradients) a group row at a time: one row number per group, not per value.
    std::vector<int> groupCol, groupRowAt, groupRow;
    std::vector<std::size_t> groupAt;
    // where column c of a group of w columns starts in its triangle
    static std::size_t triangleAt(std::size_t w, std::size_t c) { return c * (2 * w + 1 - c) / 2; }
    std::vector<double> lx;
    std::vector<double> groupSum;  // a group's sums in the back substitution
    // Its values in single precision, made at the first preconditioning with a factorisation
    // (the direct solve after it stays in double); unusable where a value does not fit.
    std::vector<float> lxf;
    bool lxfMade = false, lxfUsable = false;

    Impl() {
        cholmod_start(&cm);
        cm.print = 0;
        // Merged supernodes (more explicit zeros, fewer and larger dense blocks) where the
        // factorisation is supernodal: see useSupernodes.
        cm.nrelax[0] = 16;
        cm.nrelax[1] = 64;
        cm.nrelax[2] = 128;
        cm.zrelax[0] = 0.8;
        cm.zrelax[1] = 0.3;
        cm.zrelax[2] = 0.1;
    }
    // Supernodal for the large factorisations (the band motor's: 1.6-1.7 times faster than
    // the simplicial one), and only on a single-threaded OpenBLAS, so results do not depend
    // on the thread count; with the reference BLAS it is two to three times slower. The
    // meshed-gap motor (1.6e7 flops in minimum-degree order) solves a tenth faster so, with
    // the single-precision preconditioner and the packed solves, and its ordering takes a
    // seventh of nested dissection's time. Below 1e7 flops the simplicial one keeps small
    // models as they were.
    static constexpr double kSupernodalFlops = 1e7;
    bool useSupernodes(double flops) const { return flops >= supernodalFlops && serial_openblas(); }
    double supernodalFlops = kSupernodalFlops;
    bool localSolves = true;
    bool halvedStepPoints = true;
    // CHOLMOD's supernodal factorisation runs a few loops in OpenMP teams, whose waiting
    // threads spin on other cores (on a loaded machine it then took twenty times as long);
    // the calling thread alone does it as fast. Nothing else in the engine uses OpenMP.
    static void oneThread() {
        using SetLevels = void (*)(int);
        static const auto setLevels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
        if (setLevels) setLevels(0);
    }
    // J = L L' of the matrix as assembled; false where it is not positive definite.
    bool factorize() {
        std::unique_lock<std::mutex> blas;
        if (factor->is_super) {
            oneThread();
            blas = blas_guard();
        }
        cholmod_sparse* a = mat;
        if (factor->is_super) {
            const double* from = static_cast<const double*>(mat->x);
            double* to = static_cast<double*>(lower->x);
            for (std::size_t q = 0; q < lowerFrom.size(); ++q) to[q] = from[lowerFrom[q]];
            a = lower;
        }
        if (!cholmod_factorize(a, factor, &cm) || cm.status == CHOLMOD_NOT_POSDEF) return false;
        if (factor->is_super) packFactor();
        lxfMade = false;
        return true;
    }

    // Where each value of the packed factor sits in the supernodal one: the true pattern of L
    // (row subtrees of the elimination tree; the padding is exact zeros whatever the values),
    // once per pattern.
    std::vector<unsigned> packFrom;  // CHOLMOD's int interface keeps a factor below 2^31 values
    // The matrix as its lower triangle, which the supernodal factorisation takes as it is (the
    // upper one it transposes first, at every factorisation); value q is mat's lowerFrom[q].
    cholmod_sparse* lower = nullptr;
    std::vector<int> lowerFrom;
    void lowerPattern() {
        const int* cp = static_cast<const int*>(mat->p);
        const int* ri = static_cast<const int*>(mat->i);
        const std::size_t nz = static_cast<std::size_t>(cp[ndof]);
        if (lower) cholmod_free_sparse(&lower, &cm);
        lower = cholmod_allocate_sparse(ndof, ndof, nz, 1, 1, -1, CHOLMOD_REAL, &cm);
        int* lcp = static_cast<int*>(lower->p);
        int* lri = static_cast<int*>(lower->i);
        std::fill(lcp, lcp + ndof + 1, 0);
        for (std::size_t q = 0; q < nz; ++q) ++lcp[ri[q] + 1];
        for (int c = 0; c < ndof; ++c) lcp[c + 1] += lcp[c];
        std::vector<int> next(lcp, lcp + ndof);
        sizeFor(lowerFrom, nz);
        // columns of the upper triangle in order: each lower column gets its rows ascending
        for (int c = 0; c < ndof; ++c)
            for (int q = cp[c]; q < cp[c + 1]; ++q) {
                const int at = next[ri[q]]++;
                lri[at] = c;
                lowerFrom[at] = q;
            }
    }
    void packPattern() {
        lowerPattern();
        std::vector<int> parent(ndof), count(ndof, 1), mark(ndof, -1);
        cholmod_etree(mat, parent.data(), &cm);
        const int* cp = static_cast<const int*>(mat->p);
        const int* ri = static_cast<const int*>(mat->i);
        // row i of L: the tree paths from the columns of A's row i up to i
        auto rowPattern = [&](int i, auto&& f) {
            mark[i] = i;
            for (int q = cp[i]; q < cp[i + 1]; ++q)
                for (int j = ri[q]; j < i && mark[j] != i; j = parent[j]) {
                    mark[j] = i;
                    f(j);
                }
        };
        for (int i = 0; i < ndof; ++i) rowPattern(i, [&](int j) { ++count[j]; });
        // columns of L with the diagonal first (no column holds a row above it), rows ascending
        std::vector<int> lp(ndof + 1, 0);
        for (int j = 0; j < ndof; ++j) lp[j + 1] = lp[j] + count[j];
        std::vector<int>& li = scratchRows;
        sizeFor(li, static_cast<std::size_t>(lp[ndof]));
        std::vector<int> next(lp.begin(), lp.end() - 1);
        std::fill(mark.begin(), mark.end(), -1);
        for (int i = 0; i < ndof; ++i) {
            li[next[i]++] = i;
            rowPattern(i, [&](int j) { li[next[j]++] = i; });
        }
        // the groups: column j + 1 joins j's where its rows are j's less j itself
        groupCol.assign(1, 0);
        for (int j = 0; j + 1 < ndof; ++j) {
            const int n = lp[j + 1] - lp[j];
            const bool joins = n >= 2 && li[lp[j] + 1] == j + 1 && lp[j + 2] - lp[j + 1] == n - 1 &&
                               std::equal(li.begin() + lp[j] + 2, li.begin() + lp[j + 1], li.begin() + lp[j + 1] + 1);
            if (!joins) groupCol.push_back(j + 1);
        }
        groupCol.push_back(ndof);
        const int groups = static_cast<int>(groupCol.size()) - 1;
        std::vector<int> groupOf(ndof);
        groupAt.assign(groups + 1, 0);
        groupRowAt.assign(groups + 1, 0);
        groupRow.clear();
        int widest = 1;
        for (int g = 0; g < groups; ++g) {
            const int k1 = groupCol[g], k2 = groupCol[g + 1], w = k2 - k1;
            widest = std::max(widest, w);
            for (int j = k1; j < k2; ++j) groupOf[j] = g;
            groupAt[g + 1] = groupAt[g] + static_cast<std::size_t>(lp[k2] - lp[k1]);
            groupRow.insert(groupRow.end(), li.begin() + lp[k2 - 1] + 1, li.begin() + lp[k2]);
            groupRowAt[g + 1] = static_cast<int>(groupRow.size());
        }
        groupSum.resize(widest);
        const int* super = static_cast<const int*>(factor->super);
        const int* pi = static_cast<const int*>(factor->pi);
        const int* px = static_cast<const int*>(factor->px);
        const int* ls = static_cast<const int*>(factor->s);
        std::vector<int>& at = mark;  // row -> place within the current supernode
        sizeFor(packFrom, li.size());
        for (std::size_t sn = 0; sn < factor->nsuper; ++sn) {
            const int rows = pi[sn + 1] - pi[sn];
            for (int ii = 0; ii < rows; ++ii) at[ls[pi[sn] + ii]] = ii;
            for (int j = super[sn]; j < super[sn + 1]; ++j) {
                const std::size_t col = static_cast<std::size_t>(px[sn]) + static_cast<std::size_t>(j - super[sn]) * rows;
                const int g = groupOf[j], k2 = groupCol[g + 1];
                const std::size_t w = k2 - groupCol[g], c = j - groupCol[g];
                unsigned* tri = packFrom.data() + groupAt[g] + triangleAt(w, c);  // this column's part
                unsigned* below = packFrom.data() + groupAt[g] + w * (w + 1) / 2 + c;
                int q = lp[j];
                for (int i = j; i < k2; ++i, ++q) tri[i - j] = static_cast<unsigned>(col + at[li[q]]);
                for (std::size_t r = 0; q < lp[j + 1]; ++q, ++r) below[r * w] = static_cast<unsigned>(col + at[li[q]]);
            }
        }
        sizeFor(lx, li.size());
    }
    void packFactor() {
        const double* x = static_cast<const double*>(factor->x);
        const std::size_t n = packFrom.size();
        // The supernodal factor has left the caches, and its values are scattered among the
        // padding, where the hardware prefetch does not follow: fetched 128 values ahead, the
        // copy takes about 40 % less time.
        constexpr std::size_t kAhead = 128;
        std::size_t q = 0;
        for (; q + kAhead < n; ++q) {
            __builtin_prefetch(x + packFrom[q + kAhead]);
            lx[q] = x[packFrom[q]];
        }
        for (; q < n; ++q) lx[q] = x[packFrom[q]];
    }

    // out = J^-1 b with the last factorisation (out may be b).
    void solve(const double* b, double* out) { solveWith(lx.data(), b, out); }
    // out close to J^-1 b (within the single precision of the factor's values), for the
    // preconditioner of conjugate gradients: half the bytes of the values to read, and the
    // solve is bound by its memory traffic. The iteration's own quantities stay in double.
    void precondition(const double* b, double* out) {
        if (!lxfMade) {
            sizeFor(lxf, lx.size());
            bool finite = true;
            for (std::size_t q = 0; q < lx.size(); ++q) {
                lxf[q] = static_cast<float>(lx[q]);
                finite = finite && std::isfinite(lxf[q]);
            }
            for (std::size_t g = 0; g + 1 < groupCol.size() && finite; ++g) {
                const std::size_t w = groupCol[g + 1] - groupCol[g];
                for (std::size_t c = 0; c < w; ++c) finite = finite && lxf[groupAt[g] + triangleAt(w, c)] > 0;
            }
            lxfUsable = finite;
            lxfMade = true;
        }
        if (lxfUsable) {
            solveWith(lxf.data(), b, out);
        } else {
            solve(b, out);
        }
    }
    // Two consecutive values as doubles.
    static __m128d twoOf(const double* p) { return _mm_loadu_pd(p); }
    static __m128d twoOf(const float* p) { return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))); }
    // One group of the forward substitution: its triangle, then the rows below it. W is its
    // width where that is fixed at compile time (0: w), so the narrow groups (up to 16
    // columns: nine in ten groups beside those of one column, a third of the values) run
    // unrolled with their solved values and sums in registers; the arithmetic is the same.
    template <int W, class T>
    static void forwardGroup(int w0, const T* t, double* y, const int* rows, int nb, double* out) {
        const int w = W ? W : w0;
        for (int c = 0; c < w; ++c) {
            const double yc = y[c] / t[0];
            y[c] = yc;
            for (int i = 1; i < w - c; ++i) y[c + i] -= t[i] * yc;
            t += w - c;
        }
        // t is at the rows below now
        auto below = [&](const double* yy) {
            for (int i = 0; i < nb; ++i) {
                const T* row = t + static_cast<std::size_t>(i) * w;
                // the even and the odd columns' sums as the two lanes of one register
                __m128d s01 = _mm_setzero_pd();
                int c = 0;
                for (; c + 2 <= w; c += 2) s01 = _mm_add_pd(s01, _mm_mul_pd(twoOf(row + c), _mm_loadu_pd(yy + c)));
                double s0 = _mm_cvtsd_f64(s01), s1 = _mm_cvtsd_f64(_mm_unpackhi_pd(s01, s01));
                if (c < w) s0 += row[c] * yy[c];
                out[rows[i]] -= s0 + s1;
            }
        };
        if constexpr (W > 0) {
            double yv[W];
            std::copy(y, y + W, yv);
            below(yv);
        } else {
            below(y);
        }
    }
    // One group of the back substitution: the sums of the rows below, then its triangle.
    template <int W, class T>
    static void backGroup(int w0, const T* tri, const int* rows, int nb, double* y, const double* out, double* sumAt) {
        const int w = W ? W : w0;
        const T* below = tri + static_cast<std::size_t>(w) * (w + 1) / 2;
        double fixedSum[W > 0 ? W : 1];
        double* sum = W > 0 ? fixedSum : sumAt;
        std::fill(sum, sum + w, 0.0);
        for (int i = 0; i < nb; ++i) {
            const double x = out[rows[i]];
            const T* row = below + static_cast<std::size_t>(i) * w;
            for (int c = 0; c < w; ++c) sum[c] += row[c] * x;
        }
        for (int c = w - 1; c >= 0; --c) {
            const T* t = tri + triangleAt(w, c);
            double s = y[c] - sum[c];
            for (int i = 1; i < w - c; ++i) s -= t[i] * y[c + i];
            y[c] = s / t[0];
        }
    }
    // f(std::integral_constant<int, w>) for a group of 2 to 16 columns, whose loops then run
    // unrolled, and f(std::integral_constant<int, 0>) for a wider one (its width at run time).
    // Inlined, so that each case calls its group's solve directly.
    template <class F>
    [[gnu::always_inline]] static void byWidth(int w, F&& f) {
        switch (w) {
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 3: f(std::integral_constant<int, 3>{}); break;
        case 4: f(std::integral_constant<int, 4>{}); break;
        case 5: f(std::integral_constant<int, 5>{}); break;
        case 6: f(std::integral_constant<int, 6>{}); break;
        case 7: f(std::integral_constant<int, 7>{}); break;
        case 8: f(std::integral_constant<int, 8>{}); break;
        case 9: f(std::integral_constant<int, 9>{}); break;
        case 10: f(std::integral_constant<int, 10>{}); break;
        case 11: f(std::integral_constant<int, 11>{}); break;
        case 12: f(std::integral_constant<int, 12>{}); break;
        case 13: f(std::integral_constant<int, 13>{}); break;
        case 14: f(std::integral_constant<int, 14>{}); break;
        case 15: f(std::integral_constant<int, 15>{}); break;
        case 16: f(std::integral_constant<int, 16>{}); break;
        default: f(std::integral_constant<int, 0>{});
        }
    }
    template <class T>
    void solveWith(const T* v, const double* b, double* out) {
        if (out != b) std::copy(b, b + ndof, out);
        const int groups = static_cast<int>(groupCol.size()) - 1;
        for (int g = 0; g < groups; ++g) {
            const int w = groupCol[g + 1] - groupCol[g], nb = groupRowAt[g + 1] - groupRowAt[g];
            const int* rows = groupRow.data() + groupRowAt[g];
            double* y = out + groupCol[g];
            const T* t = v + groupAt[g];
            if (w == 1) {
                const double y0 = y[0] / t[0];
                y[0] = y0;
                ++t;
                for (int i = 0; i < nb; ++i) out[rows[i]] -= t[i] * y0;
                continue;
            }
            byWidth(w, [&](auto W) { forwardGroup<decltype(W)::value>(w, t, y, rows, nb, out); });
        }
        double* sum = groupSum.data();
        for (int g = groups - 1; g >= 0; --g) {
            const int w = groupCol[g + 1] - groupCol[g], nb = groupRowAt[g + 1] - groupRowAt[g];
            const int* rows = groupRow.data() + groupRowAt[g];
            double* y = out + groupCol[g];
            const T* tri = v + groupAt[g];
            if (w == 1) {
                const T* below = tri + 1;
                // two partial sums, as one is a chain of dependent additions
                double s0 = 0, s1 = 0;
                int i = 0;
                for (; i + 2 <= nb; i += 2) {
                    s0 += below[i] * out[rows[i]];
                    s1 += below[i + 1] * out[rows[i + 1]];
                }
                if (i < nb) s0 += below[i] * out[rows[i]];
                y[0] = (y[0] - (s0 + s1)) / tri[0];
                continue;
            }
            byWidth(w, [&](auto W) { backGroup<decltype(W)::value>(w, tri, rows, nb, y, out, sum); });
        }
    }
    void useOrdering(int ordering, bool postorder) {
        cm.nmethods = 1;
        cm.method[0].ordering = ordering;
        cm.postorder = postorder;
    }
    ~Impl() {
        release();
        if (spareValues) cholmod_free(spareCount, sizeof(double), spareValues, &cm);
        cholmod_finish(&cm);
    }
    // The values of the last supernodal factor, kept when its pattern goes: the next band
    // angle's factor (within a few per cent of its size) takes them over, instead of some
    // 20 MB of fresh pages that the system zeroes and faults in before CHOLMOD zeroes them
    // again. A supernodal symbolic factor differs from a numeric one only in its values and
    // their type (what cholmod_change_factor sets), and the numeric factorisation overwrites
    // every value. spareCount and valuesCount are what the memory holds (CHOLMOD's count
    // for its accounting when it is freed).
    double* spareValues = nullptr;
    std::size_t spareCount = 0, valuesCount = 0;
    void keepValues() {
        if (!factor || !factor->is_super || !factor->x) return;
        if (spareValues) cholmod_free(spareCount, sizeof(double), spareValues, &cm);
        spareCount = valuesCount ? valuesCount : factor->xsize;
        spareValues = static_cast<double*>(factor->x);
        factor->x = nullptr;
        factor->xtype = CHOLMOD_PATTERN;
        valuesCount = 0;
    }
    void giveValues() {
        if (!factor->is_super) return;
        const std::size_t need = factor->xsize;
        if (spareValues && spareCount < need) {
            cholmod_free(spareCount, sizeof(double), spareValues, &cm);
            spareValues = nullptr;
        }
        if (!spareValues) {
            // with room for the next angles' slightly larger factors
            spareCount = need + need / 16;
            spareValues = static_cast<double*>(cholmod_malloc(spareCount, sizeof(double), &cm));
            if (!spareValues) return;  // CHOLMOD allocates them at the factorisation then
        }
        factor->x = spareValues;
        factor->xtype = CHOLMOD_REAL;
        valuesCount = spareCount;
        spareValues = nullptr;
        spareCount = 0;
    }
    void release() {
        keepValues();
        if (factor) cholmod_free_factor(&factor, &cm);
        if (mat) cholmod_free_sparse(&mat, &cm);
        if (lower) cholmod_free_sparse(&lower, &cm);
        factor = nullptr;
        mat = nullptr;
    }

    bool samePattern(const Problem& p, const std::vector<int>& dofs, const std::vector<double>& signs) const {
        if (!mat || p.mesh != meshKey || p.mesh->nodes.size() != nodeCount || p.mesh->tris.size() != elemCount)
            return false;
        if (dofs != keyDofs || signs != signOf || p.mesh->tris != tris) return false;
        if (p.couplings.size() != couplingNodes.size()) return false;
        for (std::size_t k = 0; k < p.couplings.size(); ++k)
            if (p.couplings[k].nodes != couplingNodes[k]) return false;
        if (p.couplingEntries.size() != entryNodes.size()) return false;
        for (std::size_t k = 0; k < entryNodes.size(); ++k)
            if (p.couplingEntries[k].i != entryNodes[k][0] || p.couplingEntries[k].j != entryNodes[k][1]) return false;
        return true;
    }

    void buildPattern(const Problem& p, std::vector<int> dofs, std::vector<double> signs, int n) {
        release();
        meshKey = p.mesh;
        nodeCount = p.mesh->nodes.size();
        elemCount = p.mesh->tris.size();
        tris = p.mesh->tris;
        keyDofs = dofs;
        dofOf = std::move(dofs);
        signOf = std::move(signs);
        ndof = n;
        couplingNodes.clear();
        for (const auto& c : p.couplings) couplingNodes.push_back(c.nodes);
        entryNodes.resize(p.couplingEntries.size());
        for (std::size_t k = 0; k < entryNodes.size(); ++k) entryNodes[k] = {p.couplingEntries[k].i, p.couplingEntries[k].j};
        // A fill-reducing ordering of the pattern (see ordering()), then the unknowns
        // renumbered by it.
        collectPairs();
        patternFromPairs();
        const Ordering& order = ordering();
        if (factor) cholmod_free_factor(&factor, &cm);
        for (int& d : dofOf)
            if (d >= 0) d = order.position[d];
        cm.supernodal = useSupernodes(order.flops) ? CHOLMOD_SUPERNODAL : CHOLMOD_SIMPLICIAL;
        renumberPattern(order.position);
        useOrdering(CHOLMOD_NATURAL, false);
        factor = cholmod_analyze(mat, &cm);
        giveValues();
        if (factor->is_super) packPattern();
        ++analyses;
    }

    // Orderings of recent patterns (upper triangle in the numbering the pattern was made
    // for), most recent first. A sweep that comes back to the angles of an earlier one (a
    // ripple sweep after a back-EMF sweep, each current of a map) finds its patterns here:
    // the ordering is a function of the pattern alone, so taking it from here gives the bits
    // that ordering afresh would.
    struct Ordering {
        std::vector<int> colStart, rows, position;
        double flops = 0;  // of the factorisation in this order
    };
    std::vector<Ordering> orderings;
    static constexpr std::size_t kOrderingBytes = std::size_t(32) << 20;

    // The position of each dof in a fill-reducing order of the pattern in `mat`, with its
    // postorder. Minimum degree (AMD) first: where its factorisation is large enough to be
    // supernodal, it is kept. There the dense blocks set the time, not the flops, and AMD's
    // 20-70 % more flops factorise within a few per cent of nested dissection's time, with
    // 1-15 % more entries in L, while the ordering takes a fifth of the time or less (20-30
    // against 200 ms on the band motor; 0.13 against 0.63 s on an 80,000-unknown ring). Smaller
    // factorisations are simplicial, where the flops do set the time, and take nested
    // dissection (METIS). METIS seeds its random generator afresh on every call but keeps
    // it in one process-wide state, so its orderings are made one at a time: the same
    // pattern then gets the same ordering whatever ran before or runs beside it. AMD keeps
    // no state between calls.
    const Ordering& ordering() {
        const int* cp = static_cast<const int*>(mat->p);
        const int* ri = static_cast<const int*>(mat->i);
        const std::size_t nz = static_cast<std::size_t>(cp[ndof]);
        for (std::size_t k = 0; k < orderings.size(); ++k) {
            const Ordering& o = orderings[k];
            if (o.position.size() == static_cast<std::size_t>(ndof) && o.rows.size() == nz &&
                std::equal(o.colStart.begin(), o.colStart.end(), cp) && std::equal(o.rows.begin(), o.rows.end(), ri)) {
                std::rotate(orderings.begin(), orderings.begin() + static_cast<std::ptrdiff_t>(k), orderings.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                return orderings.front();
            }
        }
        Ordering o{std::vector<int>(cp, cp + ndof + 1), std::vector<int>(ri, ri + nz), std::vector<int>(ndof)};
        // AMD's order comes postordered (its assembly tree), with the flop count of its
        // factorisation, so it needs no symbolic analysis of its own here (7 ms on the band
        // motor): the one after the renumbering finds the same supernodes.
        std::vector<int> perm(ndof);
        double control[AMD_CONTROL], info[AMD_INFO];
        amd_defaults(control);
        const int status = amd_order(ndof, cp, ri, perm.data(), control, info);
        o.flops = ndof + info[AMD_LNZ] + 2 * info[AMD_NMULTSUBS_LDL];
        if (status != AMD_OK || !useSupernodes(o.flops)) {
            // Only the permutation and the flop count are wanted here.
            cm.supernodal = CHOLMOD_SIMPLICIAL;
            useOrdering(CHOLMOD_METIS, true);
            static std::mutex orderingLock;
            std::lock_guard lock(orderingLock);
            factor = cholmod_analyze(mat, &cm);
            o.flops = cm.fl;
            std::copy_n(static_cast<const int*>(factor->Perm), ndof, perm.begin());
        }
        for (int k = 0; k < ndof; ++k) o.position[perm[k]] = k;
        orderings.insert(orderings.begin(), std::move(o));
        std::size_t bytes = 0, keep = 0;
        for (; keep < orderings.size(); ++keep) {
            bytes += (orderings[keep].colStart.size() + orderings[keep].rows.size() + orderings[keep].position.size()) * sizeof(int);
            if (keep > 0 && bytes > kOrderingBytes) break;
        }
        orderings.resize(keep);
        return orderings.front();
    }

    // Every pair (dof, dof) the elements, blocks and entries put into the matrix, in the
    // numbering the pattern is made for, with the place its slot goes: element pairs first
    // (6 per element, elemSlot), then the blocks' (couplingSlot, every ordered pair, as the
    // mirrored one adds the other half of an off-diagonal entry), then the entries'
    // (entrySlot); -1 for the diagonals an entry only adds to the pattern. Enumerated once per
    // pattern: the pattern before the ordering and, after it, the renumbered pattern and the
    // slots are both made from this list.
    std::vector<int> pairA, pairB, pairPlace;
    std::size_t elemPlaces = 0, entryPlaces = 0;
    void collectPairs() {
        std::size_t most = tris.size() * 6 + entryNodes.size() * 3;
        for (const auto& nodes : couplingNodes) most += nodes.size() * nodes.size();
        sizeFor(pairA, most);
        sizeFor(pairB, most);
        sizeFor(pairPlace, most);
        std::size_t np = 0;
        auto add = [&](int a, int b, int place) {
            if (a < 0 || b < 0) return;
            pairA[np] = a;
            pairB[np] = b;
            pairPlace[np++] = place;
        };
        elemMul.assign(tris.size() * 6, 0.0);
        for (std::size_t e = 0; e < tris.size(); ++e)
            for (int k = 0; k < 6; ++k) {
                const int ni = tris[e][kI[k]], nj = tris[e][kJ[k]];
                const int di = dofOf[ni], dj = dofOf[nj];
                if (di < 0 || dj < 0) continue;
                add(di, dj, static_cast<int>(e * 6 + k));
                elemMul[e * 6 + k] = signOf[ni] * signOf[nj] * (kI[k] != kJ[k] && di == dj ? 2.0 : 1.0);
            }
        elemPlaces = tris.size() * 6;
        couplingSlotStart.assign(couplingNodes.size() + 1, 0);
        for (std::size_t b = 0; b < couplingNodes.size(); ++b) {
            const auto& nodes = couplingNodes[b];
            const std::size_t n = nodes.size();
            couplingSlotStart[b + 1] = couplingSlotStart[b] + static_cast<int>(n * n);
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    add(dofOf[nodes[i]], dofOf[nodes[j]], static_cast<int>(elemPlaces + couplingSlotStart[b] + i * n + j));
        }
        entryPlaces = elemPlaces + static_cast<std::size_t>(couplingSlotStart.back());
        for (std::size_t k = 0; k < entryNodes.size(); ++k) {
            const auto [i, j] = entryNodes[k];
            const int place = static_cast<int>(entryPlaces + k);
            if (i == j) {
                add(dofOf[i], dofOf[i], place);
                continue;
            }
            add(dofOf[i], dofOf[i], -1);
            add(dofOf[i], dofOf[j], place);
            add(dofOf[j], dofOf[j], -1);
        }
        pairA.resize(np);
        pairB.resize(np);
        pairPlace.resize(np);
    }

    // `mat` as the upper triangle (row <= col) of the pairs, each column's rows sorted and
    // without repeats, and the entry each pair adds into (entryOf). The pairs are grouped by
    // column (a counting sort), repeats dropped by a mark per row before sorting (a column
    // holds each row two to six times), and each pair's row looked up in a table of its
    // column's entries (a binary search per pair mispredicts most of its branches).
    std::vector<int> entryOf;
    // scratch of the two below and of packPattern, kept for its memory (a new pattern comes
    // with every band angle)
    std::vector<int> scratchStart, scratchNext, scratchRows, scratchPairs, scratchUnique, scratchWhere;
    void patternFromPairs() {
        const std::size_t np = pairA.size();
        std::vector<int>& start = scratchStart;
        start.assign(ndof + 1, 0);
        for (std::size_t q = 0; q < np; ++q) ++start[std::max(pairA[q], pairB[q]) + 1];
        for (int c = 0; c < ndof; ++c) start[c + 1] += start[c];
        std::vector<int>&rows = scratchRows, &pairOf = scratchPairs, &next = scratchNext;
        sizeFor(rows, static_cast<std::size_t>(start[ndof]));
        sizeFor(pairOf, static_cast<std::size_t>(start[ndof]));
        {
            next.assign(start.begin(), start.end() - 1);
            for (std::size_t q = 0; q < np; ++q) {
                const int z = next[std::max(pairA[q], pairB[q])]++;
                rows[z] = std::min(pairA[q], pairB[q]);
                pairOf[z] = static_cast<int>(q);
            }
        }
        std::vector<int>&unique = scratchUnique, &seen = scratchWhere;
        sizeFor(unique, rows.size());
        seen.assign(ndof, -1);
        std::vector<int>& colStart = next;
        colStart.assign(ndof + 1, 0);
        std::size_t nnz = 0;
        for (int c = 0; c < ndof; ++c) {
            const std::size_t from = nnz;
            for (int q = start[c]; q < start[c + 1]; ++q) {
                const int r = rows[q];
                if (seen[r] == c) continue;
                seen[r] = c;
                unique[nnz++] = r;
            }
            std::sort(unique.begin() + static_cast<std::ptrdiff_t>(from), unique.begin() + static_cast<std::ptrdiff_t>(nnz));
            colStart[c + 1] = static_cast<int>(nnz);
        }
        sizeFor(entryOf, np);
        std::vector<int>& where = seen;
        for (int c = 0; c < ndof; ++c) {
            for (int q = colStart[c]; q < colStart[c + 1]; ++q) where[unique[q]] = q;
            for (int q = start[c]; q < start[c + 1]; ++q) entryOf[pairOf[q]] = where[rows[q]];
        }
        mat = cholmod_allocate_sparse(ndof, ndof, nnz, 1, 1, 1, CHOLMOD_REAL, &cm);
        std::copy(colStart.begin(), colStart.end(), static_cast<int*>(mat->p));
        std::copy(unique.begin(), unique.begin() + static_cast<std::ptrdiff_t>(nnz), static_cast<int*>(mat->i));
    }

    // The pattern in `mat` with its unknowns renumbered (upper triangle, each column's rows
    // sorted), from the pattern itself rather than from every pair again, and then where each
    // pair's place adds into its values: the pair's entry followed to its new place.
    void renumberPattern(const std::vector<int>& position) {
        const int* cp = static_cast<const int*>(mat->p);
        const int* ri = static_cast<const int*>(mat->i);
        const std::size_t nz = static_cast<std::size_t>(cp[ndof]);
        cholmod_sparse* out = cholmod_allocate_sparse(ndof, ndof, nz, 1, 1, 1, CHOLMOD_REAL, &cm);
        int* op = static_cast<int*>(out->p);
        int* oi = static_cast<int*>(out->i);
        std::fill(op, op + ndof + 1, 0);
        for (int c = 0; c < ndof; ++c)
            for (int q = cp[c]; q < cp[c + 1]; ++q) ++op[std::max(position[ri[q]], position[c]) + 1];
        for (int c = 0; c < ndof; ++c) op[c + 1] += op[c];
        std::vector<int>&next = scratchNext, &oldOf = scratchRows, &newOf = scratchPairs, &where = scratchWhere;
        next.assign(op, op + ndof);
        sizeFor(oldOf, nz);
        sizeFor(newOf, nz);
        where.resize(ndof);
        for (int c = 0; c < ndof; ++c)
            for (int q = cp[c]; q < cp[c + 1]; ++q) {
                const int r = position[ri[q]], k = position[c];
                const int z = next[std::max(r, k)]++;
                oi[z] = std::min(r, k);
                oldOf[z] = q;
            }
        for (int c = 0; c < ndof; ++c) {
            // the old entries of this column, then its rows sorted and each old entry found again
            for (int z = op[c]; z < op[c + 1]; ++z) where[oi[z]] = oldOf[z];
            std::sort(oi + op[c], oi + op[c + 1]);
            for (int z = op[c]; z < op[c + 1]; ++z) newOf[where[oi[z]]] = z;
        }
        cholmod_free_sparse(&mat, &cm);
        mat = out;
        elemSlot.assign(tris.size() * 6, -1);
        couplingSlot.assign(static_cast<std::size_t>(couplingSlotStart.back()), -1);
        entrySlot.assign(entryNodes.size(), -1);
        for (std::size_t q = 0; q < pairA.size(); ++q) {
            const int place = pairPlace[q];
            if (place < 0) continue;
            const std::size_t pl = static_cast<std::size_t>(place);
            const int slot = newOf[entryOf[q]];
            if (pl < elemPlaces) {
                elemSlot[pl] = slot;
            } else if (pl < entryPlaces) {
                // of a block's two mirrored pairs only the one with row <= column adds
                if (position[pairA[q]] <= position[pairB[q]]) couplingSlot[pl - elemPlaces] = slot;
            } else {
                entrySlot[pl - entryPlaces] = slot;
            }
        }
    }

    // The elements' geometry, checked at every solve (a mesh made again may keep its elements
    // and move its nodes) and made again only for other nodes, elements or units.
    void updateGeometry(const Problem& p) {
        const double u = p.unitToMetre;
        const auto& P = p.mesh->nodes;
        const bool sameGeometry = geomUnit == u && geom.size() == tris.size() && geomTris == tris &&
                                  geomNodes.size() == P.size() &&
                                  (P.empty() || std::memcmp(geomNodes.data(), P.data(), P.size() * sizeof(P[0])) == 0);
        if (sameGeometry) return;
        geomUnit = u;
        geomTris = tris;
        geomNodes = P;
        geom.resize(tris.size());
        for (std::size_t e = 0; e < tris.size(); ++e) {
            const auto& t = tris[e];
            ElemGeom& g = geom[e];
            for (int i = 0; i < 3; ++i) {
                const auto& pj = P[t[(i + 1) % 3]];
                const auto& pk = P[t[(i + 2) % 3]];
                g.b[i] = (pj.y - pk.y) * u;
                g.c[i] = (pk.x - pj.x) * u;
            }
            g.area = mesh::triangleArea(P[t[0]], P[t[1]], P[t[2]]) * u * u;
            for (int k = 0; k < 6; ++k) {
                g.kc[k] = g.c[kI[k]] * g.c[kJ[k]] / (4 * g.area);
                g.kb[k] = g.b[kI[k]] * g.b[kJ[k]] / (4 * g.area);
            }
        }
    }
};

Solver::Solver() : impl_(std::make_unique<Impl>()) {}
Solver::~Solver() = default;
int Solver::symbolicAnalyses() const { return impl_->analyses; }
void Solver::setLocalSolves(bool on) { impl_->localSolves = on; }
void Solver::setHalvedStepPoints(bool on) { impl_->halvedStepPoints = on; }
void Solver::setSupernodalFrom(double flops) {
    impl_->supernodalFlops = flops;
    impl_->orderings.clear();
}
bool Solver::supernodal() const { return impl_->factor && impl_->factor->is_super; }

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
    const auto& dofs = dofMap.dofs;
    const auto& signs = dofMap.signs;
    const auto& fixedValue = dofMap.fixedValue;
    const int ndof = dofMap.ndof;
    if (ndof == 0) {
        res.error = "every node is fixed";
        return res;
    }
    Impl& im = *impl_;
    if (!im.samePattern(p, dofs, signs)) im.buildPattern(p, dofs, signs, ndof);
    im.updateGeometry(p);
    const std::size_t nnz = im.mat->nzmax;

    // Per-element constants of this solve: material, sources and, for linear elements, the
    // stiffness itself, which goes once into the base matrix that every Newton iteration
    // starts from (the band's coupling blocks too); only nonlinear elements are assembled again.
    std::vector<const Material*> mat(ne, nullptr);
    std::vector<double> fsrc(ne * 3, 0.0);
    std::vector<double> ux(ne, 0.0), uy(ne, 0.0), hcE(ne, 0.0);
    std::vector<int> nonlinearElems;
    std::vector<double> baseVal(nnz, 0.0), fext(ndof, 0.0), cfix(ndof, 0.0);
    // the magnetisation's direction, one per region
    std::vector<double> regionCos(p.regions.size()), regionSin(p.regions.size());
    for (std::size_t k = 0; k < p.regions.size(); ++k) {
        const double t = p.regions[k].magDirDeg * std::numbers::pi / 180;
        regionCos[k] = std::cos(t);
        regionSin[k] = std::sin(t);
    }
    for (std::size_t e = 0; e < ne; ++e) {
        const RegionLoad& r = p.regions[M.elemRegion[e]];
        const ElemGeom& g = im.geom[e];
        if (r.material >= 0) mat[e] = &p.materials[r.material];
        const Material* m = mat[e];
        double q = r.jz * g.area / 3;
        double hc = m ? m->hc : 0.0;
        ux[e] = regionCos[M.elemRegion[e]];
        uy[e] = regionSin[M.elemRegion[e]];
        hcE[e] = hc;
        for (int i = 0; i < 3; ++i) {
            fsrc[e * 3 + i] = q + hc * (ux[e] * g.c[i] - uy[e] * g.b[i]) / 2;
            const int d = im.dofOf[M.tris[e][i]];
            if (d >= 0) fext[d] += im.signOf[M.tris[e][i]] * fsrc[e * 3 + i];
        }
        const double frozen = frozenMuOf(p, e, m);
        if (m && m->nonlinear && !(frozen > 0)) {
            nonlinearElems.push_back(static_cast<int>(e));
            continue;
        }
        const double nx = frozen > 0 ? 1 / (kMu0 * frozen) : m ? 1 / (kMu0 * m->muX) : 1 / kMu0;
        const double ny = frozen > 0 ? nx : m ? 1 / (kMu0 * m->muY) : 1 / kMu0;
        double ke[3][3];
        for (int k = 0; k < 6; ++k) {
            const double v = nx * g.kc[k] + ny * g.kb[k];
            ke[kI[k]][kJ[k]] = ke[kJ[k]][kI[k]] = v;
            const int sl = im.elemSlot[e * 6 + k];
            if (sl >= 0) baseVal[sl] += im.elemMul[e * 6 + k] * v;
        }
        // what the fixed values of its nodes add to the free ones
        const auto& tri = M.tris[e];
        for (int i = 0; i < 3; ++i) {
            const int di = im.dofOf[tri[i]];
            if (di < 0) continue;
            for (int j = 0; j < 3; ++j)
                if (im.dofOf[tri[j]] < 0) cfix[di] += im.signOf[tri[i]] * ke[i][j] * fixedValue[tri[j]];
        }
    }
    for (std::size_t cb = 0; cb < p.couplings.size(); ++cb) {
        const CouplingBlock& c = p.couplings[cb];
        const std::size_t n = c.nodes.size();
        const int* sl = im.couplingSlot.data() + im.couplingSlotStart[cb];
        for (std::size_t i = 0; i < n; ++i) {
            const int d = im.dofOf[c.nodes[i]];
            if (d >= 0 && !c.rhs.empty()) fext[d] += im.signOf[c.nodes[i]] * c.rhs[i];
            for (std::size_t j = 0; j < n; ++j) {
                if (d >= 0 && im.dofOf[c.nodes[j]] < 0) cfix[d] += im.signOf[c.nodes[i]] * c.matrix[i * n + j] * fixedValue[c.nodes[j]];
                const int s = sl[i * n + j];
                if (s < 0) continue;
                // an off-diagonal pair of one dof (linked nodes) lands on the diagonal twice
                baseVal[s] += im.signOf[c.nodes[i]] * im.signOf[c.nodes[j]] * c.matrix[i * n + j];
            }
        }
    }
    // entries add as the blocks they stand for would, in the same order
    for (std::size_t k = 0; k < p.couplingEntries.size(); ++k) {
        const CouplingEntry& c = p.couplingEntries[k];
        const int s = im.entrySlot[k];
        const double si = im.signOf[c.i], sj = im.signOf[c.j];
        if (c.i == c.j) {
            if (s >= 0) baseVal[s] += si * si * c.v;
            continue;
        }
        const int di = im.dofOf[c.i], dj = im.dofOf[c.j];
        if (di >= 0 && dj < 0) cfix[di] += si * c.v * fixedValue[c.j];
        if (dj >= 0 && di < 0) cfix[dj] += sj * c.v * fixedValue[c.i];
        if (s < 0) continue;
        const double w = si * sj * c.v;
        baseVal[s] += w;
        if (di == dj) baseVal[s] += w;
    }
    const int nnl = static_cast<int>(nonlinearElems.size());
    auto& nl = im.nonlinear;
    nl.resize(nnl);
    for (int q = 0; q < nnl; ++q) {
        const int e = nonlinearElems[q];
        const ElemGeom& g = im.geom[e];
        NonlinearElem& el = nl[q];
        for (int i = 0; i < 3; ++i) {
            el.node[i] = M.tris[e][i];
            el.dof[i] = im.dofOf[el.node[i]];
            el.sign[i] = im.signOf[el.node[i]];
            el.b[i] = g.b[i];
            el.c[i] = g.c[i];
        }
        for (int k = 0; k < 6; ++k) {
            el.k0[k] = g.kc[k] + g.kb[k];
            el.slot[k] = im.elemSlot[e * 6 + k];
            el.mul[k] = im.elemMul[e * 6 + k];
        }
        el.area = g.area;
        el.curve = &mat[e]->curve;
    }
    // The linear part of the system as a matrix over the unknowns: its residual and energy
    // come from one product per iteration.
    cholmod_sparse base = *im.mat;
    base.x = baseVal.data();
    cholmod_dense* yD = cholmod_zeros(ndof, 1, CHOLMOD_REAL, &im.cm);
    const double forceNorm = std::max(norm(fext), norm(cfix));

    std::vector<double> a(nn, 0.0);
    auto applyConstraints = [&](std::vector<double>& v, const std::vector<double>& x) {
        for (std::size_t n = 0; n < nn; ++n) v[n] = im.dofOf[n] < 0 ? fixedValue[n] : im.signOf[n] * x[im.dofOf[n]];
    };
    std::vector<double> x(ndof, 0.0);
    applyConstraints(a, x);

    // Residual, element force sizes and the functional Newton minimises (stored energy less
    // source work) at the nodal potentials av; with `jac` also the Jacobian values.
    std::vector<double> resid(ndof), fint(ndof);
    double energy = 0;
    // Where each nonlinear element's curve is linearised for the next Newton system. Taking
    // it at the element's own B (plain Newton) makes an element that the last step left deep
    // in saturation (the first step, the linear solution at the initial permeability, reaches
    // 5 T in rotor ribs) far too stiff: it then comes down by about 0.13 T per iteration,
    // the curve's exponential scale, for five or six iterations. After a full step the point
    // is moved down the curve instead, to where H is the geometric mean of the H the
    // linearised system predicts there (below the curve) and the curve's own H at the new B
    // (above it): between the two ends that the element's true value lies between. The
    // system solved is then the linearisation at those points, L(a) = 0 with
    // L_e(B) = H(p_e) + dH/dB(p_e) (B - p_e); at the solution the points meet B again, so
    // the iteration stays Newton's near it. The residual, energy and stopping rule are
    // always those of A itself.
    struct LinPoint {
        double bx, by, nu, dh;  // the point, its secant and its slope along B
    };
    std::vector<LinPoint> point(nnl), nextPoint(nnl);
    std::vector<double> lastNu(nnl), lastDh(nnl);  // at the B of the last assembly
    std::vector<char> moved(nnl, 0), nextMoved(nnl, 0);
    bool usePoints = false;
    std::vector<double> modelResid(ndof);  // residual of the system at the linearisation points
    auto elemB = [&](const NonlinearElem& g, const std::vector<double>& av, double& bx, double& by) {
        const int* t = g.node;
        bx = (g.c[0] * av[t[0]] + g.c[1] * av[t[1]] + g.c[2] * av[t[2]]) / (2 * g.area);
        by = -(g.b[0] * av[t[0]] + g.b[1] * av[t[1]] + g.b[2] * av[t[2]]) / (2 * g.area);
    };
    auto assemble = [&](const std::vector<double>& av, const std::vector<double>& xv, bool jac) {
        upperTimes(base, xv.data(), static_cast<double*>(yD->x));
        const double* y = static_cast<const double*>(yD->x);
        energy = 0;
        for (int d = 0; d < ndof; ++d) {
            energy += xv[d] * (0.5 * y[d] + cfix[d] - fext[d]);
            resid[d] = y[d] + cfix[d] - fext[d];
            fint[d] = 0;
        }
        if (usePoints) std::copy(resid.begin(), resid.end(), modelResid.begin());
        double* val = jac ? static_cast<double*>(im.mat->x) : nullptr;
        if (jac) std::memcpy(val, baseVal.data(), nnz * sizeof(double));
        for (int q = 0; q < nnl; ++q) {
            const NonlinearElem& g = nl[q];
            const bool atPoint = usePoints && moved[q];
            double k0a[3];
            const double b2 = k0Times(g, av, k0a);
            const double bb = std::sqrt(b2);
            double hv, dh, w;
            g.curve->eval(bb, hv, dh, w);
            const double nu = bb > 1e-12 ? hv / bb : dh;
            lastNu[q] = nu;
            lastDh[q] = dh;
            energy += g.area * w;
            if (jac && !atPoint) {
                double kt[6];
                tangent(g, nu, dh, bb, b2, k0a, kt);
                const int* sl = g.slot;
                const double* mu = g.mul;
                for (int k = 0; k < 6; ++k)
                    if (sl[k] >= 0) val[sl[k]] += mu[k] * kt[k];
            }
            for (int i = 0; i < 3; ++i) {
                const int d = g.dof[i];
                if (d < 0) continue;
                const double ka = nu * k0a[i];
                resid[d] += g.sign[i] * ka;
                if (usePoints && !atPoint) modelResid[d] += g.sign[i] * ka;
                fint[d] += std::fabs(ka);
            }
            if (atPoint) {
                // H of the linearisation at p for this B, and its Jacobian (with
                // g_i = (c_i, -b_i) / 2: forces g_i . H, stiffness g_i^T T g_j / A, where T is
                // nu across p and dH/dB along it)
                const LinPoint& lp = point[q];
                double bx, by;
                elemB(g, av, bx, by);
                const double pb = std::sqrt(lp.bx * lp.bx + lp.by * lp.by);
                const double ux = pb > 1e-12 ? lp.bx / pb : 0.0, uy = pb > 1e-12 ? lp.by / pb : 0.0;
                const double along = (lp.dh - lp.nu) * (ux * bx + uy * by - pb);
                const double hx = lp.nu * bx + along * ux, hy = lp.nu * by + along * uy;
                const double gx[3] = {g.c[0] / 2, g.c[1] / 2, g.c[2] / 2}, gy[3] = {-g.b[0] / 2, -g.b[1] / 2, -g.b[2] / 2};
                for (int i = 0; i < 3; ++i) {
                    const int d = g.dof[i];
                    if (d >= 0) modelResid[d] += g.sign[i] * (gx[i] * hx + gy[i] * hy);
                }
                if (jac) {
                    const int* sl = g.slot;
                    const double* mu = g.mul;
                    const double gu[3] = {gx[0] * ux + gy[0] * uy, gx[1] * ux + gy[1] * uy, gx[2] * ux + gy[2] * uy};
                    for (int k = 0; k < 6; ++k) {
                        if (sl[k] < 0) continue;
                        const int i = kI[k], j = kJ[k];
                        val[sl[k]] += mu[k] * (lp.nu * (gx[i] * gx[j] + gy[i] * gy[j]) + (lp.dh - lp.nu) * gu[i] * gu[j]) / g.area;
                    }
                }
            }
        }
    };
    // The linearisation points for the system after a full step from `from` (whose last
    // assembly left its secants and slopes in fromNu, fromDh) to `at` (see above).
    auto movePoints = [&](const std::vector<double>& fromA, const std::vector<double>& at, const std::vector<double>& fromNu,
                          const std::vector<double>& fromDh) {
        bool any = false;
        for (int q = 0; q < nnl; ++q) {
            const NonlinearElem& g = nl[q];
            const BHCurve& curve = *g.curve;
            LinPoint from;
            if (usePoints && moved[q]) {
                from = point[q];
            } else {
                elemB(g, fromA, from.bx, from.by);
                from.nu = fromNu[q];
                from.dh = fromDh[q];
            }
            const double pb = std::sqrt(from.bx * from.bx + from.by * from.by);
            const double ux = pb > 1e-12 ? from.bx / pb : 0.0, uy = pb > 1e-12 ? from.by / pb : 0.0;
            double bx, by;
            elemB(g, at, bx, by);
            const double along = (from.dh - from.nu) * (ux * bx + uy * by - pb);
            const double hx = from.nu * bx + along * ux, hy = from.nu * by + along * uy;
            const double hl = std::sqrt(hx * hx + hy * hy), bl = std::sqrt(bx * bx + by * by);
            nextMoved[q] = 0;
            if (hl > 0 && hx * bx + hy * by > 0) {
                double hb, dhb;
                curve.eval(bl, hb, dhb);
                if (hb > hl * (1 + 1e-8)) {
                    // Near the solution the point lies within a hair of B, where one Newton
                    // step on the curve places it as well as the full inverse does.
                    const double ht = std::sqrt(hl * hb);
                    const double bt = hb - ht <= 1e-3 * hb ? bl - (hb - ht) / dhb : curve.bNear(ht, bl);
                    const double f = std::min(1.0, bt / bl);
                    if (f < 1.0) {
                        LinPoint& np = nextPoint[q];
                        np.bx = f * bx;
                        np.by = f * by;
                        double hv;
                        curve.eval(f * bl, hv, np.dh);
                        np.nu = f * bl > 1e-12 ? hv / (f * bl) : np.dh;
                        nextMoved[q] = 1;
                        any = true;
                    }
                }
            }
        }
        point.swap(nextPoint);
        moved.swap(nextMoved);
        usePoints = any;
    };

    // Nonlinear elimination. After a Newton step the residual sits almost all on the few
    // unknowns around elements the step left off their curve (the knee, 1.25-1.5 T). Solving
    // the nonlinear problem on those unknowns alone, all others held, leaves the next global
    // Newton system a much less nonlinear problem: its step then goes about three times
    // further. The local problems are small (a few thousand unknowns): a sparse Cholesky and
    // two Newton steps each.
    std::vector<int> dofElemStart, dofElemList, dofNodeStart, dofNodeList, nlDofs, localOf, qStamp, dStamp;
    std::vector<int> lS, lQ;
    std::vector<double> lR, lRTrial, lF, lFTrial, lK, lKTrial, lD;
    struct LocalCommon {
        cholmod_common c;
        bool started = false;
        ~LocalCommon() {
            if (started) cholmod_finish(&c);
        }
    } local;
    cholmod_common& lcm = local.c;
    int stamp = 0;
    // Forces nu K0 a and tangent of nonlinear element q at av, at its own B (plain Newton);
    // `known` where av is what the last assembly saw, whose secant and slope it kept.
    auto elemNewton = [&](int q, const std::vector<double>& av, double* f, double* kt, bool known = false) {
        const NonlinearElem& g = nl[q];
        double k0a[3];
        const double b2 = k0Times(g, av, k0a);
        const double bb = std::sqrt(b2);
        double nu, dh;
        if (known) {
            nu = lastNu[q];
            dh = lastDh[q];
        } else {
            double hv;
            g.curve->eval(bb, hv, dh);
            nu = bb > 1e-12 ? hv / bb : dh;
        }
        for (int i = 0; i < 3; ++i) f[i] = nu * k0a[i];
        if (kt) tangent(g, nu, dh, bb, b2, k0a, kt);
    };
    // Returns the squared norm of the change it made to x (a follows x).
    auto eliminate = [&]() -> double {
        if (!local.started) {
            dofElemStart.assign(ndof + 1, 0);
            for (int q = 0; q < nnl; ++q)
                for (int i = 0; i < 3; ++i) {
                    const int d = nl[q].dof[i];
                    if (d >= 0) ++dofElemStart[d + 1];
                }
            for (int d = 0; d < ndof; ++d) dofElemStart[d + 1] += dofElemStart[d];
            dofElemList.resize(dofElemStart[ndof]);
            std::vector<int> fill(dofElemStart.begin(), dofElemStart.end() - 1);
            for (int q = 0; q < nnl; ++q)
                for (int i = 0; i < 3; ++i) {
                    const int d = nl[q].dof[i];
                    if (d >= 0) dofElemList[fill[d]++] = q;
                }
            dofNodeStart.assign(ndof + 1, 0);
            for (std::size_t n = 0; n < nn; ++n)
                if (im.dofOf[n] >= 0) ++dofNodeStart[im.dofOf[n] + 1];
            for (int d = 0; d < ndof; ++d) dofNodeStart[d + 1] += dofNodeStart[d];
            dofNodeList.resize(dofNodeStart[ndof]);
            fill.assign(dofNodeStart.begin(), dofNodeStart.end() - 1);
            for (std::size_t n = 0; n < nn; ++n)
                if (im.dofOf[n] >= 0) dofNodeList[fill[im.dofOf[n]]++] = static_cast<int>(n);
            for (int d = 0; d < ndof; ++d)
                if (dofElemStart[d + 1] > dofElemStart[d]) nlDofs.push_back(d);
            localOf.assign(ndof, -1);
            dStamp.assign(ndof, -1);
            qStamp.assign(nnl, -1);
            cholmod_start(&lcm);
            lcm.print = 0;
            lcm.supernodal = CHOLMOD_SIMPLICIAL;
            lcm.nmethods = 1;
            lcm.method[0].ordering = CHOLMOD_AMD;
            local.started = true;
        }
        ++stamp;
        // The unknowns of nonlinear elements with the largest residuals, as many as hold
        // kEliminateShare of its square: a threshold from a histogram of their exponents (eight bins
        // an octave), so no sort.
        constexpr int kBins = 8 * 160;
        double total = 0;
        for (int d = 0; d < ndof; ++d) total += resid[d] * resid[d];
        if (!(total > 0)) return 0.0;
        std::vector<double> hist(kBins, 0.0);
        auto binOf = [](double r) {
            int ex;
            const double m = std::frexp(std::fabs(r), &ex);  // m in [0.5, 1)
            const int b = (ex + 80) * 8 + static_cast<int>((m - 0.5) * 16);
            return std::clamp(b, 0, kBins - 1);
        };
        for (int d : nlDofs)
            if (resid[d] != 0) hist[binOf(resid[d])] += resid[d] * resid[d];
        int cut = kBins - 1;
        for (double cum = 0; cut > 0; --cut) {
            cum += hist[cut];
            if (cum >= kEliminateShare * total) break;
        }
        lS.clear();
        for (int d : nlDofs)
            if (resid[d] != 0 && binOf(resid[d]) >= cut) lS.push_back(d);
        for (int d : lS) dStamp[d] = stamp;
        // and the other corners of their elements, so that the elements most off their curve
        // lie wholly inside
        const std::size_t n0 = lS.size();
        for (std::size_t k = 0; k < n0; ++k)
            for (int j = dofElemStart[lS[k]]; j < dofElemStart[lS[k] + 1]; ++j)
                for (int i = 0; i < 3; ++i) {
                    const int d = nl[dofElemList[j]].dof[i];
                    if (d >= 0 && dStamp[d] != stamp) {
                        dStamp[d] = stamp;
                        lS.push_back(d);
                    }
                }
        // Where the residual is spread over much of the steel (a part saturated evenly) there
        // is nothing local to solve: the global step does as well.
        if (lS.size() * 4 > nlDofs.size()) return 0.0;
        std::sort(lS.begin(), lS.end());
        const int ns = static_cast<int>(lS.size());
        for (int k = 0; k < ns; ++k) localOf[lS[k]] = k;
        lQ.clear();
        for (int d : lS)
            for (int j = dofElemStart[d]; j < dofElemStart[d + 1]; ++j) {
                const int q = dofElemList[j];
                if (qStamp[q] != stamp) {
                    qStamp[q] = stamp;
                    lQ.push_back(q);
                }
            }
        std::sort(lQ.begin(), lQ.end());
        const std::size_t nq = lQ.size();
        lR.resize(ns);
        double inside = 0;
        for (int k = 0; k < ns; ++k) {
            lR[k] = resid[lS[k]];
            inside += lR[k] * lR[k];
        }
        // done once the local residual is well below what lies outside
        const double enough = 0.04 * std::max(total - inside, 0.0);
        lF.resize(nq * 3);
        lFTrial.resize(nq * 3);
        lK.resize(nq * 6);
        lKTrial.resize(nq * 6);
        for (std::size_t m = 0; m < nq; ++m) elemNewton(lQ[m], a, &lF[m * 3], &lK[m * 6], true);
        const int* cp = static_cast<const int*>(base.p);
        const int* ri = static_cast<const int*>(base.i);
        const double* bv = baseVal.data();
        // the local matrix's entries: the linear part's, then the elements' (upper triangle
        // in local numbering; duplicates are summed)
        std::size_t nBase = 0;
        for (int k = 0; k < ns; ++k)
            for (int z = cp[lS[k]]; z < cp[lS[k] + 1]; ++z)
                if (localOf[ri[z]] >= 0) ++nBase;
        cholmod_triplet* T = cholmod_allocate_triplet(ns, ns, nBase + nq * 9, 1, CHOLMOD_REAL, &lcm);
        int* ti = static_cast<int*>(T->i);
        int* tj = static_cast<int*>(T->j);
        double* tx = static_cast<double*>(T->x);
        cholmod_factor* L = nullptr;
        cholmod_dense* B = cholmod_zeros(ns, 1, CHOLMOD_REAL, &lcm);
        double change2 = 0;
        lD.resize(ns);
        // the nodal potentials of local unknown k at the value xv
        auto setLocal = [&](int k, double xv) {
            for (int z = dofNodeStart[lS[k]]; z < dofNodeStart[lS[k] + 1]; ++z) a[dofNodeList[z]] = im.signOf[dofNodeList[z]] * xv;
        };
        for (int ln = 0; ln < kLocalSteps; ++ln) {
            const double rs0 = norm(lR);
            if (rs0 * rs0 <= enough) break;
            const bool last = ln + 1 == kLocalSteps;
            std::size_t nt = 0;
            for (int k = 0; k < ns; ++k)
                for (int z = cp[lS[k]]; z < cp[lS[k] + 1]; ++z) {
                    const int l = localOf[ri[z]];
                    if (l < 0) continue;
                    ti[nt] = std::min(l, k);
                    tj[nt] = std::max(l, k);
                    tx[nt++] = bv[z];
                }
            for (std::size_t m = 0; m < nq; ++m) {
                const NonlinearElem& g = nl[lQ[m]];
                for (int k = 0; k < 6; ++k) {
                    const int di = g.dof[kI[k]], dj = g.dof[kJ[k]];
                    if (di < 0 || dj < 0 || localOf[di] < 0 || localOf[dj] < 0) continue;
                    const int li = localOf[di], lj = localOf[dj];
                    ti[nt] = std::min(li, lj);
                    tj[nt] = std::max(li, lj);
                    tx[nt++] = g.mul[k] * lK[m * 6 + k];
                }
            }
            T->nnz = nt;
            cholmod_sparse* A = cholmod_triplet_to_sparse(T, nt, &lcm);
            if (!L) L = cholmod_analyze(A, &lcm);
            const bool factored = cholmod_factorize(A, L, &lcm) && lcm.status != CHOLMOD_NOT_POSDEF;
            cholmod_free_sparse(&A, &lcm);
            if (!factored) break;
            double* bx = static_cast<double*>(B->x);
            for (int k = 0; k < ns; ++k) bx[k] = -lR[k];
            cholmod_dense* X = cholmod_solve(CHOLMOD_A, L, B, &lcm);
            if (!X) break;
            std::memcpy(lD.data(), X->x, ns * sizeof(double));
            cholmod_free_dense(&X, &lcm);
            // a full local step if it lowers the local residual, else halved (a few times)
            bool accepted = false;
            for (double al = 1; al > 0.1 && !accepted; al *= 0.5) {
                for (int k = 0; k < ns; ++k) setLocal(k, x[lS[k]] + al * lD[k]);
                lRTrial = lR;
                for (int k = 0; k < ns; ++k)
                    for (int z = cp[lS[k]]; z < cp[lS[k] + 1]; ++z) {
                        const int l = localOf[ri[z]];
                        if (l < 0) continue;
                        lRTrial[l] += bv[z] * al * lD[k];
                        if (l != k) lRTrial[k] += bv[z] * al * lD[l];
                    }
                for (std::size_t m = 0; m < nq; ++m) {
                    elemNewton(lQ[m], a, &lFTrial[m * 3], last ? nullptr : &lKTrial[m * 6]);
                    const NonlinearElem& g = nl[lQ[m]];
                    for (int i = 0; i < 3; ++i) {
                        const int d = g.dof[i];
                        if (d >= 0 && localOf[d] >= 0) lRTrial[localOf[d]] += g.sign[i] * (lFTrial[m * 3 + i] - lF[m * 3 + i]);
                    }
                }
                if (norm(lRTrial) < rs0) {
                    accepted = true;
                    for (int k = 0; k < ns; ++k) {
                        x[lS[k]] += al * lD[k];
                        change2 += al * al * lD[k] * lD[k];
                    }
                    lR.swap(lRTrial);
                    lF.swap(lFTrial);
                    lK.swap(lKTrial);
                }
            }
            for (int k = 0; k < ns; ++k) setLocal(k, x[lS[k]]);
            if (!accepted) break;
        }
        cholmod_free_triplet(&T, &lcm);
        cholmod_free_dense(&B, &lcm);
        if (L) cholmod_free_factor(&L, &lcm);
        for (int d : lS) localOf[d] = -1;
        // the next system is plain Newton in the elements moved here
        for (int q : lQ) moved[q] = 0;
        usePoints = usePoints && std::find(moved.begin(), moved.end(), 1) != moved.end();
        return change2;
    };

    // Newton from A = 0, where every curve has its initial permeability: the first step is
    // the linear solution at that permeability. It stops when the update in A is below the
    // model's precision relative to A and the residual is of that order too (or far below
    // it, which a linear problem reaches in one step); where round-off keeps the residual
    // from falling further (a fine mesh deep in saturation), a residual that no longer
    // decreases once below 1e3 x precision is accepted as it is.
    // (Round-off allows no precision much finer than 1e-13.)
    const double prec = std::max(p.precision > 0 ? p.precision : 1e-8, 1e-13);
    // dense work vectors of the linear solves: right-hand side, solution, the solve's own workspaces
    cholmod_dense *rhsD = cholmod_zeros(ndof, 1, CHOLMOD_REAL, &im.cm), *solD = nullptr, *wsY = nullptr, *wsE = nullptr;
    auto freeDense = [&] {
        for (cholmod_dense** d : {&rhsD, &solD, &wsY, &wsE, &yD})
            if (*d) cholmod_free_dense(d, &im.cm);
    };
    auto fail = [&](std::string msg) {
        freeDense();
        res.error = std::move(msg);
        return res;
    };
    std::vector<double> dxv(ndof);
    // J dx = b with the factorisation in im.factor as it stands.
    auto factorSolve = [&](const double* b, double* out) {
        if (im.factor->is_super) {
            im.solve(b, out);
            return true;
        }
        std::memcpy(rhsD->x, b, ndof * sizeof(double));
        if (!cholmod_solve2(CHOLMOD_A, im.factor, rhsD, nullptr, &solD, nullptr, &wsY, &wsE, &im.cm)) return false;
        std::memcpy(out, solD->x, ndof * sizeof(double));
        return true;
    };
    // Near the solution the Jacobian hardly changes from one iteration to the next, and the
    // factorisation of an earlier one makes conjugate gradients converge in a few steps, each
    // a fraction of a new factorisation. J d = b is solved so until the step d is within `tol`
    // of its own size (measured by the preconditioned residual, which is the error of d for an
    // exact preconditioner); false, and d unusable, when that would take more than `budget`
    // steps (judged from the rate of the first ones).
    std::vector<double> cgR(ndof), cgZ(ndof), cgP(ndof);
    auto precondition = [&](const double* b, double* out) {
        if (!im.factor->is_super) return factorSolve(b, out);
        im.precondition(b, out);
        return true;
    };
    auto conjugateGradients = [&](const std::vector<double>& b, std::vector<double>& d, double tol, int budget) {
        std::fill(d.begin(), d.end(), 0.0);
        cgR = b;
        if (!precondition(cgR.data(), cgZ.data())) return false;
        cgP = cgZ;
        double rz = 0;
        for (int k = 0; k < ndof; ++k) rz += cgR[k] * cgZ[k];
        const double z0 = norm(cgZ);
        for (int step = 1; step <= budget; ++step) {
            upperTimes(*im.mat, cgP.data(), static_cast<double*>(yD->x));
            const double* q = static_cast<const double*>(yD->x);
            double pq = 0;
            for (int k = 0; k < ndof; ++k) pq += cgP[k] * q[k];
            if (!(pq > 0)) return false;
            const double al = rz / pq;
            for (int k = 0; k < ndof; ++k) {
                d[k] += al * cgP[k];
                cgR[k] -= al * q[k];
            }
            if (!precondition(cgR.data(), cgZ.data())) return false;
            const double zn = norm(cgZ);
            if (zn <= tol * norm(d)) return true;
            // the steps this rate would take in all
            if (step >= 2 && zn > 0 && std::log(tol * norm(d) / z0) / std::log(zn / z0) * step > budget) return false;
            double rz2 = 0;
            for (int k = 0; k < ndof; ++k) rz2 += cgR[k] * cgZ[k];
            const double beta = rz2 / rz;
            rz = rz2;
            for (int k = 0; k < ndof; ++k) cgP[k] = cgZ[k] + beta * cgP[k];
        }
        return false;
    };
    std::vector<double> negResid(ndof);
    double relRes = 1, lastUpdate = std::numeric_limits<double>::infinity(), updateBefore = lastUpdate;
    std::vector<double> history;
    bool converged = false, final = false, factored = false;
    int it = 0, factorizations = 0;
    std::vector<double> trialA(nn), trialX(ndof), xHeld;
    // A full step that will most likely end the iteration (quadratic convergence from the
    // last two residuals, r^3 / r_before^2, puts the next a tenth below the stop) is assembled
    // without the next system (points and Jacobian): that is made afterwards only if the step
    // does not end it, from the same values, so the iterates are the same either way.
    bool systemPending = false, pointsBefore = false;
    std::vector<double> nuBefore, dhBefore;
    // the residual of the last assembly relative to the larger of the sources and the
    // element forces (scale)
    auto relativeResidual = [&](double rn, double& scale) {
        double fintSq = 0;
        for (int d = 0; d < ndof; ++d) fintSq += fint[d] * fint[d];
        scale = std::max(forceNorm, std::sqrt(fintSq));
        return scale > 0 ? rn / scale : 0.0;
    };
    assemble(a, x, true);
    for (;; ++it) {
        double scale = 0;
        const double rn = norm(resid);
        if (!std::isfinite(rn)) return fail("the nonlinear iteration produced a non-finite field");
        relRes = relativeResidual(rn, scale);
        history.push_back(relRes);
        if (final || scale == 0 || (relRes <= prec && (lastUpdate <= prec || relRes <= 1e-2 * prec))) {
            converged = true;
            break;
        }
        const std::size_t h = history.size();
        if (h >= 3 && relRes <= 1e3 * prec && std::min(history[h - 1], history[h - 2]) >= history[h - 3]) {
            converged = true;
            break;
        }
        if (it == p.maxIterations) break;
        if (systemPending) {
            usePoints = pointsBefore;
            movePoints(trialA, a, nuBefore, dhBefore);
            assemble(a, x, true);
            systemPending = false;
        }
        const bool pointStep = usePoints;  // this system is linearised at moved points
        for (int d = 0; d < ndof; ++d) negResid[d] = pointStep ? -modelResid[d] : -resid[d];
        // Once the updates are small (quadratic convergence has set in), conjugate gradients
        // with the last factorisation. The step need be no more exact than leaves an error
        // below a hundredth of the next update (whose size the last two predict) or below the
        // precision: a looser step (a tenth) cost the benchmark motor one more iteration, whose
        // residual then just missed the stop at a hundredth of the precision.
        bool solved = false;
        if (factored && lastUpdate <= kReuseBelow) {
            double tol = std::min(1e-2, std::max(1e-2 * lastUpdate / updateBefore, 0.5 * prec / lastUpdate));
            // When the last two residuals predict that this step reaches the stop, its own
            // error must not keep the residual above it: an error of a few times 1e-4 left
            // rated band steps at 1-3e-10 after seven iterations against the 1e-10 needed.
            if (h >= 2 && relRes * relRes * relRes <= 1e-2 * prec * history[h - 2] * history[h - 2])
                tol = std::min(tol, 0.3e-2 * prec / relRes);
            solved = conjugateGradients(negResid, dxv, tol, kStepBudget);
        }
        if (!solved) {
            if (!im.factorize()) return fail("the system is singular (is any boundary fixed?)");
            ++factorizations;
            factored = true;
            if (!factorSolve(negResid.data(), dxv.data())) return fail("the linear solve failed");
        }
        const double* dv = dxv.data();
        double dxNorm = 0, slope = 0, trialSq = 0;
        for (int d = 0; d < ndof; ++d) {
            dxNorm += dv[d] * dv[d];
            slope += dv[d] * resid[d];
            trialX[d] = x[d] + dv[d];
            trialSq += trialX[d] * trialX[d];
        }
        dxNorm = std::sqrt(dxNorm);
        double trialNorm = std::sqrt(trialSq);
        const double step = dxNorm / std::max(trialNorm, std::numeric_limits<double>::min());
        // An update already below the precision is the last one: its result needs no Jacobian.
        final = step <= prec && relRes <= prec;
        const bool likelyLast = !final && h >= 2 && relRes * relRes * relRes <= 1e-3 * prec * history[h - 2] * history[h - 2];
        // The functional is convex, so backtracking until it decreases enough (Armijo) keeps
        // Newton safe where the curve bends sharply. A full step that lowers the residual is
        // taken as it is if the energy does not rise (beyond round-off): a step that lowers
        // the residual but raises the energy can be undone by the next one, for ever (saturated
        // bridges). Its assembly includes the Jacobian the next iteration needs, at the moved
        // linearisation points; a shortened step goes back to plain Newton where it ends. A
        // step of a moved linearisation need not descend the energy: it is taken whole if it
        // lowers the residual without raising the energy, or lowers the energy beyond
        // round-off, and is otherwise dropped for a plain Newton step from where it started.
        const double e0 = energy;
        double alpha = 1;
        bool jacobianReady = false, dropped = false;
        // A full step with an update in the elimination's range is followed by the local
        // solves; the next Jacobian is assembled after them.
        const bool eliminateNext = im.localSolves && step < kEliminateFrom && step > kEliminateTo;
        bool jacobianWaits = false, fullStepPoints = false;
        double fullStepEnergy = e0;
        for (int ls = 0; ls < 30; ++ls) {
            if (ls > 0) {
                trialSq = 0;
                for (int d = 0; d < ndof; ++d) {
                    trialX[d] = x[d] + alpha * dv[d];
                    trialSq += trialX[d] * trialX[d];
                }
                trialNorm = std::sqrt(trialSq);
            }
            applyConstraints(trialA, trialX);
            const bool nextSystem = ls == 0 && !final && !likelyLast;
            if (ls == 0 && likelyLast) {
                pointsBefore = usePoints;
                nuBefore = lastNu;
                dhBefore = lastDh;
            }
            if (nextSystem) {
                movePoints(a, trialA, lastNu, lastDh);
                fullStepPoints = usePoints;
            } else {
                usePoints = false;
            }
            jacobianWaits = nextSystem && eliminateNext;
            assemble(trialA, trialX, nextSystem && !jacobianWaits);
            if (final) break;
            if (ls == 0) fullStepEnergy = energy;
            const bool roundOff = std::fabs(energy - e0) <= 1e-12 * std::fabs(e0);
            if (ls == 0 && ((norm(resid) < rn && (energy <= e0 || roundOff)) || (pointStep && energy < e0 && !roundOff))) {
                jacobianReady = true;
                break;
            }
            if (pointStep) {
                dropped = true;
                break;
            }
            if (energy <= e0 + 1e-4 * alpha * slope || ls == 29) {
                jacobianReady = ls == 0;
                break;
            }
            alpha *= 0.5;
        }
        if (dropped) {
            usePoints = false;
            assemble(a, x, true);
            continue;
        }
        systemPending = likelyLast && jacobianReady;
        updateBefore = lastUpdate;
        lastUpdate = alpha * dxNorm / std::max(trialNorm, std::numeric_limits<double>::min());
        x.swap(trialX);
        a.swap(trialA);
        // The local solves at the new iterate: true when kept (the next system is then
        // assembled), false with x as it was; `called` tells whether they ran.
        bool called = false;
        auto localSolvesKept = [&]() {
            const double before = norm(resid);
            xHeld = x;
            called = true;
            if (!(eliminate() > 0)) return false;
            assemble(a, x, true);
            if (norm(resid) < before) {
                // the update of this iteration is the whole change, the local one included
                double d2 = 0;
                for (int d = 0; d < ndof; ++d) d2 += (x[d] - trialX[d]) * (x[d] - trialX[d]);
                lastUpdate = std::sqrt(d2) / std::max(norm(x), std::numeric_limits<double>::min());
                return true;
            }
            // the local solves made it worse where they were not looking: undone
            x.swap(xHeld);
            applyConstraints(a, x);
            return false;
        };
        if (jacobianReady && jacobianWaits) {
            if (localSolvesKept()) continue;
            assemble(a, x, true);
        } else if (jacobianReady && !final && im.localSolves && lastUpdate > prec) {
            // A residual just above the stop's after a full step (one more global iteration
            // otherwise) is mostly held by a few elements: the local solves take it below.
            double scale = 0;
            const double rr = relativeResidual(norm(resid), scale);
            if (rr > 1e-2 * prec && rr <= kNearStop * 1e-2 * prec) {
                if (localSolvesKept()) {
                    systemPending = false;
                    continue;
                }
                // they may have turned moved points off
                if (called) assemble(a, x, !systemPending);
            }
        } else if (!final && !jacobianReady) {
            // A first step (the linear solution at the initial permeability) that had to be
            // halved once, and whose full length raised the energy by less than half the
            // decrease its slope promised, overshot the curves only in a few places, as the
            // band motor's teeth and ribs at rated load: the points chosen for the full step
            // then suit the next system far better than plain Newton at the half step, whose
            // stiff tangents there cost one more shortened step and one more iteration. That
            // system is a step of a moved linearisation, kept only if it lowers the residual
            // or the energy (see above). A first step that ran far past the curves (a neck or
            // a ring driven past the knee, the energy up by many times that) goes on by plain
            // Newton from where it ended.
            if (im.halvedStepPoints && it == 0 && alpha >= 0.5 && fullStepPoints && fullStepEnergy - e0 <= -0.5 * slope)
                usePoints = true;
            assemble(a, x, true);
        }
    }
    freeDense();
    if (!converged) {
        if (relRes <= 1e3 * prec) {
            res.warnings.push_back("nonlinear iteration stopped at relative residual " + text::general(relRes, 3));
        } else {
            res.error = "the nonlinear iteration did not converge (relative residual " + text::general(relRes, 3) + ")";
            return res;
        }
    }

    Solution& sol = res.solution;
    sol.a = a;
    sol.iterations = it;
    sol.factorizations = factorizations;
    sol.residual = relRes;
    for (auto* v : {&sol.bx, &sol.by, &sol.hx, &sol.hy, &sol.muX, &sol.muY, &sol.energy}) v->resize(ne);
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = M.tris[e];
        const ElemGeom& g = im.geom[e];
        double sb = 0, sc = 0;
        for (int i = 0; i < 3; ++i) {
            sb += g.b[i] * a[t[i]];
            sc += g.c[i] * a[t[i]];
        }
        const double bx = sc / (2 * g.area), by = -sb / (2 * g.area);
        const Material* m = mat[e];
        double nuX, nuY, w;
        const double frozen = frozenMuOf(p, e, m);
        if (m && m->nonlinear && !(frozen > 0)) {
            const double bb = std::hypot(bx, by);
            double hv, dh;
            m->curve.eval(bb, hv, dh, w);
            nuX = nuY = bb > 1e-12 ? hv / bb : dh;
        } else if (frozen > 0) {
            nuX = nuY = 1 / (kMu0 * frozen);
            w = 0.5 * nuX * (bx * bx + by * by);
        } else {
            nuX = m ? 1 / (kMu0 * m->muX) : 1 / kMu0;
            nuY = m ? 1 / (kMu0 * m->muY) : 1 / kMu0;
            w = 0.5 * (nuX * bx * bx + nuY * by * by);
        }
        sol.bx[e] = bx;
        sol.by[e] = by;
        sol.hx[e] = nuX * bx - hcE[e] * ux[e];
        sol.hy[e] = nuY * by - hcE[e] * uy[e];
        sol.muX[e] = 1 / (kMu0 * nuX);
        sol.muY[e] = 1 / (kMu0 * nuY);
        sol.energy[e] = w;
    }
    res.ok = true;
    return res;
}

}  // namespace fem::solve
