// The band inside a finite-element solve: two structured polar meshes of air (inner and
// outer ring, mismatched node counts) coupled through the band, potentials prescribed on the
// outermost and innermost circles, against the closed-form solution of the whole annulus.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fem/airgap/mesh_band.hpp"

using namespace fem::airgap;

namespace {

constexpr double kPi = std::numbers::pi;

struct TestMesh {
    std::vector<double> x, y;  // mm
    std::vector<std::array<int, 3>> tris;
    std::vector<int> group;
    std::vector<int> dof;        // node -> unknown (after images), -1 fixed
    std::vector<double> sign;    // node -> sign of its unknown
    std::vector<int> image_of;   // node -> node it is the image of (or itself)
    std::vector<std::array<int, 2>> band_edges;
    std::vector<int> inner_fixed, outer_fixed;  // nodes on the outermost circles
};

// Rings radii[0..] with n columns over `sector` (full circle when sector == 2 pi); for a
// sector the last column is the image of the first, sign sigma.
void add_ring_mesh(TestMesh& m, const std::vector<double>& radii, int n, double sector, double offset,
                   int group, double sigma, int band_ring, std::vector<int>* fixed_ring, int fixed_index) {
    const bool full = sector >= 2 * kPi - 1e-12;
    const int cols = full ? n : n + 1;
    const int base = static_cast<int>(m.x.size());
    auto id = [&](int k, int j) { return base + k * cols + (full ? j % n : j); };
    for (std::size_t k = 0; k < radii.size(); ++k)
        for (int j = 0; j < cols; ++j) {
            double a = offset + j * sector / n;
            m.x.push_back(radii[k] * std::cos(a));
            m.y.push_back(radii[k] * std::sin(a));
            int node = static_cast<int>(m.x.size()) - 1;
            m.image_of.push_back(!full && j == n ? id(k, 0) : node);
            m.sign.push_back(!full && j == n ? sigma : 1.0);
        }
    for (std::size_t k = 0; k + 1 < radii.size(); ++k)
        for (int j = 0; j < n; ++j) {
            int a = id(k, j), b = id(k, j + 1), c = id(k + 1, j + 1), d = id(k + 1, j);
            m.tris.push_back({a, b, c});
            m.tris.push_back({a, c, d});
            m.group.push_back(group);
            m.group.push_back(group);
        }
    for (int j = 0; j < n; ++j) m.band_edges.push_back({id(band_ring, j), id(band_ring, j + 1)});
    for (int j = 0; j < cols; ++j) fixed_ring->push_back(id(fixed_index, j));
}

std::vector<double> cholesky_solve(std::vector<double> a, std::vector<double> b) {
    const int n = static_cast<int>(b.size());
    for (int j = 0; j < n; ++j) {
        double* rj = &a[static_cast<std::size_t>(j) * n];
        double d = rj[j];
        for (int k = 0; k < j; ++k) d -= rj[k] * rj[k];
        if (!(d > 0)) throw std::runtime_error("not positive definite");
        d = std::sqrt(d);
        rj[j] = d;
        for (int i = j + 1; i < n; ++i) {
            double* ri = &a[static_cast<std::size_t>(i) * n];
            double s = ri[j];
            for (int k = 0; k < j; ++k) s -= ri[k] * rj[k];
            ri[j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= a[static_cast<std::size_t>(i) * n + k] * b[k];
        b[i] /= a[static_cast<std::size_t>(i) * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= a[static_cast<std::size_t>(k) * n + i] * b[k];
        b[i] /= a[static_cast<std::size_t>(i) * n + i];
    }
    return b;
}

struct Model {
    double ra = 30, r1 = 31, r2 = 31.5, rb = 32.5;  // mm
    int ni = 120, no = 90, layers = 4;
    double sector = 2 * kPi;
    bool anti = false;
    bool rotor_outside = false;
    int p = 2;
    double alpha = 0.01, beta = 0.008, delta = 0.2;  // delta: outer phase lag (rad)
};

// Closed form for the whole annulus ra..rb (metres) with the data above.
struct Exact {
    double p;
    std::complex<double> C, D;
    Exact(const Model& md) : p(md.p) {
        double r1 = md.ra * 1e-3, r2 = md.rb * 1e-3;
        std::complex<double> a = md.alpha, b = md.beta * std::polar(1.0, -md.p * md.delta);
        double m11 = std::pow(r1, p), m12 = std::pow(r1, -p), m21 = std::pow(r2, p), m22 = std::pow(r2, -p);
        double det = m11 * m22 - m12 * m21;
        C = (a * m22 - m12 * b) / det;
        D = (m11 * b - m21 * a) / det;
    }
    std::pair<double, double> B(double r, double psi) const {
        auto e = std::polar(1.0, p * psi);
        auto R = C * std::pow(r, p) + D * std::pow(r, -p);
        auto dR = p * (C * std::pow(r, p - 1) - D * std::pow(r, -p - 1));
        return {std::real(std::complex<double>(0, p) * R * e) / r, -std::real(dR * e)};
    }
    double torque_inner(double depth) const {  // r^2/mu0 oint Br Bt, closed form
        // Br Bt averaged: (1/2) Re[(i p R/r) conj(-dR)]
        double r = 0.031;
        auto R = C * std::pow(r, p) + D * std::pow(r, -p);
        auto dR = p * (C * std::pow(r, p - 1) - D * std::pow(r, -p - 1));
        double mean = 0.5 * std::real(std::complex<double>(0, p) * R / r * std::conj(-dR));
        return depth * r * r / kMu0 * 2 * kPi * mean;
    }
};

struct Result {
    double torque;
    std::vector<std::pair<double, double>> gap;  // at psi_k
    bool rotor_outer;
};

// Physical boundary data: A(ra, psi) = alpha cos(p psi), A(rb, psi) = beta cos(p (psi - delta)).
// The side that is turned holds its data in its drawn frame.
Result solve(const Model& md, double inner_deg, double outer_deg, const std::vector<double>& psis) {
    TestMesh m;
    const double sigma = md.anti ? -1.0 : 1.0;
    std::vector<double> rin, rout;
    for (int k = 0; k <= md.layers; ++k) rin.push_back(md.ra + (md.r1 - md.ra) * k / md.layers);
    for (int k = 0; k <= md.layers; ++k) rout.push_back(md.r2 + (md.rb - md.r2) * k / md.layers);
    add_ring_mesh(m, rin, md.ni, md.sector, 0.0, md.rotor_outside ? 1 : 2, sigma, md.layers, &m.inner_fixed, 0);
    add_ring_mesh(m, rout, md.no, md.sector, 0.0, md.rotor_outside ? 2 : 1, sigma, 0, &m.outer_fixed, md.layers);

    BandMeshInput in{.name = "SlidingBand", .antiperiodic = md.anti, .x = m.x, .y = m.y, .tris = m.tris,
                     .elemGroup = m.group, .edges = m.band_edges, .unitToMetre = 1e-3, .depth = 0.1};
    MeshBand band(in);
    for (const BandImage& im : band.images()) {
        EXPECT_EQ(m.image_of[im.image], im.node);
        EXPECT_EQ(m.sign[im.image], im.sign);
    }

    const int nn = static_cast<int>(m.x.size());
    std::vector<double> fixed(nn, NAN);
    const double ti = inner_deg * kPi / 180, to = outer_deg * kPi / 180;
    for (int n : m.inner_fixed) fixed[n] = md.alpha * std::cos(md.p * (std::atan2(m.y[n], m.x[n]) + ti));
    for (int n : m.outer_fixed)
        fixed[n] = md.beta * std::cos(md.p * (std::atan2(m.y[n], m.x[n]) + to - md.delta));
    std::vector<int> dof(nn, -1);
    int nd = 0;
    for (int n = 0; n < nn; ++n)
        if (m.image_of[n] == n && std::isnan(fixed[n])) dof[n] = nd++;
    auto unknown = [&](int n) { return dof[m.image_of[n]]; };
    auto value = [&](int n) { return std::isnan(fixed[n]) ? NAN : fixed[n]; };

    std::vector<double> K(static_cast<std::size_t>(nd) * nd, 0.0), rhs(nd, 0.0);
    auto add = [&](int a, int b, double v) {  // v couples node a's and node b's potentials
        int ia = unknown(a);
        if (ia < 0) return;
        double sa = m.sign[a];
        int ib = unknown(b);
        if (ib >= 0) K[static_cast<std::size_t>(ia) * nd + ib] += sa * m.sign[b] * v;
        else rhs[ia] -= sa * v * value(b);
    };
    const double nu0 = 1 / kMu0;
    for (const auto& t : m.tris) {
        double x[3], y[3];
        for (int i = 0; i < 3; ++i) { x[i] = m.x[t[i]] * 1e-3; y[i] = m.y[t[i]] * 1e-3; }
        double area2 = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        double b[3] = {y[1] - y[2], y[2] - y[0], y[0] - y[1]}, c[3] = {x[2] - x[1], x[0] - x[2], x[1] - x[0]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) add(t[i], t[j], nu0 * (b[i] * b[j] + c[i] * c[j]) / (2 * std::abs(area2)));
    }
    std::vector<double> kb;
    band.stiffness(inner_deg, outer_deg, kb);
    const auto& bn = band.nodes();
    for (std::size_t i = 0; i < bn.size(); ++i)
        for (std::size_t j = 0; j < bn.size(); ++j) add(bn[i], bn[j], kb[i * bn.size() + j]);

    std::vector<double> x = cholesky_solve(K, rhs);
    std::vector<double> a(nn);
    for (int n = 0; n < nn; ++n) {
        int u = unknown(n);
        a[n] = u >= 0 ? m.sign[n] * x[u] : value(n);
    }
    BandField f = band.field(a, inner_deg, outer_deg);
    Result r{band.rotor_torque(f), {}, band.rotor_outer()};
    for (double psi : psis) r.gap.push_back(f.gap_b(psi));
    return r;
}

}  // namespace

TEST(MeshBand, CoupledMeshesMatchTheWholeAnnulusAtAnyTurn) {
    Model md;
    Exact ex(md);
    const double rmid = 0.5 * (md.r1 + md.r2) * 1e-3;
    std::vector<double> psis;
    for (int k = 0; k < 24; ++k) psis.push_back(k * 2 * kPi / 24 + 0.01);
    double bpeak = 0;
    for (double psi : psis) bpeak = std::max({bpeak, std::abs(ex.B(rmid, psi).first), std::abs(ex.B(rmid, psi).second)});
    const double t_exact = ex.torque_inner(0.1);
    ASSERT_GT(std::abs(t_exact), 0.0);
    struct Turn { double inner, outer; };
    for (Turn t : {Turn{0, 0}, Turn{7.5, 0}, Turn{0.37, 0}, Turn{400, 0}, Turn{-13.3, 21}}) {
        SCOPED_TRACE(testing::Message() << "turns " << t.inner << ", " << t.outer);
        Result r = solve(md, t.inner, t.outer, psis);
        EXPECT_FALSE(r.rotor_outer);
        EXPECT_NEAR(r.torque, t_exact, 0.01 * std::abs(t_exact));
        for (std::size_t k = 0; k < psis.size(); ++k) {
            auto [br, bt] = ex.B(rmid, psis[k]);
            // the band field is a radial difference across the thin ring: it carries the
            // nodal error of this coarse (3 degree) mesh divided by the ring's thickness
            EXPECT_NEAR(r.gap[k].first, br, 0.02 * bpeak) << psis[k];
            EXPECT_NEAR(r.gap[k].second, bt, 0.02 * bpeak) << psis[k];
        }
    }
    // finer angular meshes move toward the closed form
    Model fine = md;
    fine.ni = 240;
    fine.no = 180;
    auto errors = [&](const Model& m) {
        Result r = solve(m, 7.5, 0, psis);
        double eb = 0;
        for (std::size_t k = 0; k < psis.size(); ++k) {
            auto [br, bt] = ex.B(rmid, psis[k]);
            eb = std::max({eb, std::abs(r.gap[k].first - br), std::abs(r.gap[k].second - bt)});
        }
        return std::pair{std::abs(r.torque - t_exact), eb};
    };
    auto [tc, bc] = errors(md);
    auto [tf, bf] = errors(fine);
    EXPECT_LT(tf, tc);
    EXPECT_LT(bf, 0.5 * bc);
}

// The torque reported is the rotor side's: an outer rotor gets the opposite sign of the inner
// side's torque, so the same physical drive reads the same way in both arrangements.
TEST(MeshBand, TorqueIsTakenOnTheRotorSide) {
    Model inner_rotor, outer_rotor;
    outer_rotor.rotor_outside = true;
    Result a = solve(inner_rotor, 0, 0, {});
    Result b = solve(outer_rotor, 0, 0, {});
    EXPECT_FALSE(a.rotor_outer);
    EXPECT_TRUE(b.rotor_outer);
    EXPECT_NE(a.torque, 0.0);
    EXPECT_NEAR(b.torque, -a.torque, 1e-9 * std::abs(a.torque));
}

// A pole-pitch model with anti-periodic sides and the anti-periodic band carries 1/(2p) of the
// full machine's torque and the same gap field.
TEST(MeshBand, AntiperiodicPolePitchModelMatchesFullModel) {
    Model full;
    full.p = 3;
    full.ni = 144;
    full.no = 108;
    Model pitch = full;
    pitch.sector = kPi / 3;
    pitch.anti = true;
    pitch.ni = 24;
    pitch.no = 18;
    std::vector<double> psis = {0.05, 0.3, 0.9};
    Result a = solve(full, 5, 0, psis), b = solve(pitch, 5, 0, psis);
    EXPECT_NEAR(b.torque * 6, a.torque, 1e-6 * std::abs(a.torque));
    for (std::size_t k = 0; k < psis.size(); ++k) {
        EXPECT_NEAR(b.gap[k].first, a.gap[k].first, 1e-6);
        EXPECT_NEAR(b.gap[k].second, a.gap[k].second, 1e-6);
    }
}

TEST(MeshBand, BrokenBandsAreErrorsNamingTheBoundary) {
    // two circles of 12 nodes, radii 10 and 11 mm; a mesh of one element inside the ring when asked
    std::vector<double> x, y;
    auto circle = [&](double r, int n, double span) {
        int base = static_cast<int>(x.size());
        for (int j = 0; j < n; ++j) {
            x.push_back(r * std::cos(j * span / n));
            y.push_back(r * std::sin(j * span / n));
        }
        return base;
    };
    int c1 = circle(10, 12, 2 * kPi), c2 = circle(11, 12, 2 * kPi), c3 = circle(10.5, 12, 2 * kPi);
    x.push_back(5);  // a node off every circle
    y.push_back(0);
    auto loop = [](int base, int n, bool closed) {
        std::vector<std::array<int, 2>> e;
        for (int j = 0; j + 1 < n + (closed ? 1 : 0); ++j) e.push_back({base + j, base + (j + 1) % n});
        return e;
    };
    auto join = [](std::vector<std::array<int, 2>> a, const std::vector<std::array<int, 2>>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::array<int, 3>> none, in_ring = {{c1, c1 + 1, c2}};
    struct Case { const char* name; std::vector<std::array<int, 2>> edges; bool meshed_ring; bool anti; const char* says; };
    const Case cases[] = {
        {"no arcs", {}, false, false, "on no arc"},
        {"one circle missing", loop(c1, 12, true), false, false, "found one"},
        {"three circles", join(join(loop(c1, 12, true), loop(c2, 12, true)), loop(c3, 12, true)), false, false, "concentric"},
        {"an open circle", join(loop(c1, 12, false), loop(c2, 12, true)), false, false, "full"},
        {"arc to a stray node", join(join(loop(c1, 12, true), loop(c2, 12, true)), {{c1, 36}}), false, false, ""},
        {"meshed ring", join(loop(c1, 12, true), loop(c2, 12, true)), true, false, "must not be meshed"},
        {"anti-periodic on full circles", join(loop(c1, 12, true), loop(c2, 12, true)), false, true, "sector"},
    };
    for (const Case& c : cases) {
        BandMeshInput in{.name = "SlidingBand", .antiperiodic = c.anti, .x = x, .y = y,
                         .tris = c.meshed_ring ? std::span<const std::array<int, 3>>(in_ring)
                                               : std::span<const std::array<int, 3>>(none),
                         .elemGroup = {},
                         .edges = c.edges};
        try {
            MeshBand band(in);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("\"SlidingBand\""), std::string::npos) << c.name << ": " << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
        }
    }
    // the good band is accepted
    BandMeshInput ok{.name = "SlidingBand", .x = x, .y = y, .tris = none, .elemGroup = {},
                     .edges = join(loop(c1, 12, true), loop(c2, 12, true))};
    MeshBand band(ok);
    EXPECT_EQ(band.nodes().size(), 24u);
    EXPECT_NEAR(band.r_inner(), 0.010, 1e-12);
    EXPECT_NEAR(band.r_outer(), 0.011, 1e-12);
}
