#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "fem/airgap/band.hpp"

using fem::airgap::BandField;
using fem::airgap::BandSpec;
using fem::airgap::kMu0;
using fem::airgap::SlidingBand;

namespace {

constexpr double kPi = std::numbers::pi;

std::vector<double> ring_angles(int n, double sector, double offset, double jitter,
                                unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-jitter, jitter);
    std::vector<double> a(n);
    for (int i = 0; i < n; ++i) a[i] = offset + (i + (i ? u(rng) : 0.0)) * sector / n;
    // given order is not the angular order
    std::shuffle(a.begin(), a.end(), rng);
    return a;
}

// Closed-form ring field with A(r1, psi) = alpha cos(p psi), A(r2, psi) = beta cos(p (psi - delta)),
// written as A = Re[(C r^p + D r^-p) e^{i p psi}] (p > 0) or c + d ln r (p = 0); the band
// element uses another form of the same solution, so this checks it independently.
struct Annulus {
    double r1, r2, p, alpha, beta, delta;
    std::complex<double> C, D;
    Annulus(double r1_, double r2_, double p_, double al, double be, double de)
        : r1(r1_), r2(r2_), p(p_), alpha(al), beta(be), delta(de) {
        if (p == 0) {
            D = (beta - alpha) / std::log(r2 / r1);
            C = alpha - D * std::log(r1);
            return;
        }
        std::complex<double> a = alpha, b = beta * std::polar(1.0, -p * delta);
        double m11 = std::pow(r1, p), m12 = std::pow(r1, -p), m21 = std::pow(r2, p), m22 = std::pow(r2, -p);
        double det = m11 * m22 - m12 * m21;
        C = (a * m22 - m12 * b) / det;
        D = (m11 * b - m21 * a) / det;
    }
    double A(double r, double psi) const {
        if (p == 0) return std::real(C + D * std::log(r));
        return std::real((C * std::pow(r, p) + D * std::pow(r, -p)) * std::polar(1.0, p * psi));
    }
    std::pair<double, double> B(double r, double psi) const {  // Br = dA/(r dpsi), Bt = -dA/dr
        if (p == 0) return {0.0, -std::real(D) / r};
        auto e = std::polar(1.0, p * psi);
        auto R = C * std::pow(r, p) + D * std::pow(r, -p);
        auto dR = p * (C * std::pow(r, p - 1) - D * std::pow(r, -p - 1));
        return {std::real(std::complex<double>(0, p) * R * e) / r, -std::real(dR * e)};
    }
    // Maxwell stress torque on the inside, and energy from the boundary flux, by quadrature.
    double torque(double depth) const {
        const int n = 4096;
        double r = std::sqrt(r1 * r2), s = 0;
        for (int i = 0; i < n; ++i) {
            auto [br, bt] = B(r, 2 * kPi * i / n);
            s += br * bt;
        }
        return depth * r * r / kMu0 * s * 2 * kPi / n;
    }
    double energy(double depth) const {  // (1/2mu0) oint A dA/dn ds over both circles
        const int n = 4096;
        double s = 0;
        for (int i = 0; i < n; ++i) {
            double psi = 2 * kPi * i / n;
            s += A(r2, psi) * -B(r2, psi).second * r2 - A(r1, psi) * -B(r1, psi).second * r1;
        }
        return depth / (2 * kMu0) * s * 2 * kPi / n;
    }
};

double quad(const std::vector<double>& k, const std::vector<double>& x) {
    const std::size_t n = x.size();
    double s = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) s += x[i] * k[i * n + j] * x[j];
    return s;
}

std::vector<double> concat(std::vector<double> a, const std::vector<double>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Solves the symmetric positive-definite system a x = b (dense, small) in place.
std::vector<double> cholesky_solve(std::vector<double> a, std::vector<double> b) {
    const int n = static_cast<int>(b.size());
    for (int j = 0; j < n; ++j) {
        double d = a[j * n + j];
        for (int k = 0; k < j; ++k) d -= a[j * n + k] * a[j * n + k];
        EXPECT_GT(d, 0.0) << "not positive definite at " << j;
        d = std::sqrt(d);
        a[j * n + j] = d;
        for (int i = j + 1; i < n; ++i) {
            double s = a[i * n + j];
            for (int k = 0; k < j; ++k) s -= a[i * n + k] * a[j * n + k];
            a[i * n + j] = s / d;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < i; ++k) b[i] -= a[i * n + k] * b[k];
        b[i] /= a[i * n + i];
    }
    for (int i = n - 1; i >= 0; --i) {
        for (int k = i + 1; k < n; ++k) b[i] -= a[k * n + i] * b[k];
        b[i] /= a[i * n + i];
    }
    return b;
}

}  // namespace

// Sinusoidal potentials on the two circles against the closed-form ring solution: torque,
// energy, gap field and potential, for mismatched node counts, uneven spacing and turned sides.
TEST(SlidingBand, MatchesClosedFormRingSolution) {
    struct Case {
        const char* name;
        double r1, r2;
        int p, ni, no;
        double jitter;      // fraction of a node step
        double theta_i, theta_o, delta;  // turns and drawn outer phase, degrees
    };
    const Case cases[] = {
        {"matched 1 deg, 4 pole pairs", 0.0400, 0.0402, 4, 360, 360, 0.0, 0.0, 0.0, 10.0},
        {"turned inner off grid", 0.0400, 0.0402, 4, 360, 360, 0.0, 7.37, 0.0, 2.0},
        {"mismatched counts, both turned", 0.0400, 0.0402, 3, 360, 288, 0.0, 13.3, -5.0, 1.0},
        {"uneven nodes, angle above 360", 0.0300, 0.0303, 2, 400, 360, 0.3, 594.0, 0.0, 20.0},
        {"thick ring, one pole pair", 0.0200, 0.0300, 1, 180, 240, 0.2, -30.0, 0.0, 45.0},
        {"uniform potentials (wire)", 0.0400, 0.0402, 0, 360, 360, 0.0, 11.0, 0.0, 0.0},
    };
    const double depth = 0.05, alpha = 0.012, beta = 0.010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ai = ring_angles(c.ni, 2 * kPi, 0.01, c.jitter, 1);
        auto ao = ring_angles(c.no, 2 * kPi, -0.3, c.jitter, 2);
        SlidingBand band({.r_inner = c.r1, .r_outer = c.r2, .depth = depth}, ai, ao);
        const double ti = c.theta_i * kPi / 180, to = c.theta_o * kPi / 180, de = c.delta * kPi / 180;
        // the drawn traces, placed so that the physical ones are alpha cos(p psi) and
        // beta cos(p (psi - delta))
        std::vector<double> vi, vo;
        for (double a : ai) vi.push_back(alpha * std::cos(c.p * (a + ti)));
        for (double a : ao) vo.push_back(beta * std::cos(c.p * (a + to - de)));
        Annulus ref(c.r1, c.r2, c.p, alpha, beta, c.p ? de : 0.0);
        BandField f = band.field(vi, vo, ti, to);

        const double t_ref = ref.torque(depth), w_ref = ref.energy(depth);
        if (c.p == 0 || std::abs(std::sin(c.p * de)) < 1e-12) {
            EXPECT_NEAR(f.torque_inner(), 0.0, 1e-9 * alpha * alpha / kMu0 * depth);
        } else {
            EXPECT_NEAR(f.torque_inner(), t_ref, 2e-3 * std::abs(t_ref));
        }
        EXPECT_NEAR(f.energy(), w_ref, 2e-3 * w_ref);
        EXPECT_NEAR(0.5 * depth * quad([&] { std::vector<double> k; band.stiffness(ti, to, k); return k; }(),
                                       concat(vi, vo)),
                    f.energy(), 1e-9 * f.energy());
        double bscale = 0;
        for (int i = 0; i < 36; ++i) {
            auto [br, bt] = ref.B(f.r_mid(), 2 * kPi * i / 36);
            bscale = std::max({bscale, std::abs(br), std::abs(bt)});
        }
        for (int i = 0; i < 36; ++i) {
            double psi = 2 * kPi * i / 36 + 0.013;
            auto [br_ref, bt_ref] = ref.B(f.r_mid(), psi);
            auto [br, bt] = f.gap_b(psi);
            EXPECT_NEAR(br, br_ref, 3e-3 * bscale) << "Br at " << psi;
            EXPECT_NEAR(bt, bt_ref, 3e-3 * bscale) << "Bt at " << psi;
            auto [br2, bt2] = f.b_at(f.r_mid(), psi);
            EXPECT_NEAR(br2, br, 1e-9 * bscale);
            EXPECT_NEAR(bt2, bt, 1e-9 * bscale);
            EXPECT_NEAR(f.potential(f.r_mid(), psi), ref.A(f.r_mid(), psi), 3e-3 * alpha);
        }
    }
}

// The wire inside the band: Bt = +mu0 I / (2 pi r) counter-clockwise, Br = 0, no torque.
TEST(SlidingBand, CurrentInsideGivesCounterClockwiseBtAndNoTorque) {
    const double I = 100, r1 = 0.02, r2 = 0.021, d = 0.1;
    auto ai = ring_angles(360, 2 * kPi, 0, 0, 3), ao = ring_angles(300, 2 * kPi, 0, 0, 4);
    SlidingBand band({.r_inner = r1, .r_outer = r2, .depth = d}, ai, ao);
    // A = -(mu0 I / 2 pi) ln r
    std::vector<double> vi(ai.size(), -kMu0 * I / (2 * kPi) * std::log(r1));
    std::vector<double> vo(ao.size(), -kMu0 * I / (2 * kPi) * std::log(r2));
    BandField f = band.field(vi, vo, 0.4, 0);
    for (double deg : {0.0, 33.0, 181.5, -270.0}) {
        auto [br, bt] = f.gap_b(deg * kPi / 180);
        EXPECT_NEAR(br, 0.0, 1e-12);
        EXPECT_NEAR(bt, kMu0 * I / (2 * kPi * f.r_mid()), 1e-9);
    }
    EXPECT_LT(std::abs(f.torque_inner()), 1e-9 * kMu0 * I * I * d);
}

// Torque from the ring's stress is exactly minus the angle derivative of the element's energy
// at fixed nodal potentials, for arbitrary (non-sinusoidal) potentials; energy and matrix agree.
TEST(SlidingBand, TorqueIsMinusEnergyDerivativeOfTheElement) {
    std::mt19937 rng(7);
    std::normal_distribution<double> g(0.0, 1e-3);
    struct Case { const char* name; double sector; bool anti; int ni, no; double jitter; };
    const Case cases[] = {
        {"full circle, uneven", 2 * kPi, false, 90, 75, 0.3},
        {"full circle, even", 2 * kPi, false, 72, 72, 0.0},
        {"anti-periodic pole pitch", kPi / 4, true, 45, 40, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ai = ring_angles(c.ni, c.sector, 0, c.jitter, 5), ao = ring_angles(c.no, c.sector, 0.002, c.jitter, 6);
        SlidingBand band({.r_inner = 0.05, .r_outer = 0.0505, .depth = 0.08, .sector = c.sector,
                          .antiperiodic = c.anti}, ai, ao);
        // smooth plus rough potentials
        std::vector<double> vi, vo;
        for (double a : ai) vi.push_back(0.01 * std::cos(8 * a) + g(rng));
        for (double a : ao) vo.push_back(0.01 * std::cos(8 * a - 0.3) + g(rng));
        const double t = 0.21, h = 1e-6;
        auto w = [&](double ti, double to) { return band.field(vi, vo, ti, to).energy(); };
        BandField f = band.field(vi, vo, t, 0.05);
        double dw = (w(t + h, 0.05) - w(t - h, 0.05)) / (2 * h);
        EXPECT_NEAR(f.torque_inner(), -dw, 1e-5 * std::abs(dw) + 1e-12);
        // only the relative turn matters
        EXPECT_NEAR(w(t + 1.0, 1.05), f.energy(), 1e-10 * f.energy());
        std::vector<double> k;
        band.stiffness(t, 0.05, k);
        EXPECT_NEAR(0.5 * 0.08 * quad(k, concat(vi, vo)), f.energy(), 1e-9 * f.energy());
    }
}

// Matrix properties: symmetric, constants in its null space (periodic) or positive definite
// (anti-periodic), and the circulant shortcut equals the general harmonic sums.
TEST(SlidingBand, StiffnessIsSymmetricWithTheRightNullSpaceAndShortcutAgrees) {
    // the fine thin band (as in the benchmark motor: 0.25 degree nodes, 0.25 mm ring) is
    // where the general form's table errors are magnified most by the node spacing
    struct Case { bool anti; int n; double r1, r2; };
    for (Case c : {Case{false, 60, 0.03, 0.0302}, Case{true, 60, 0.03, 0.0302}, Case{false, 1440, 0.0495, 0.04975}}) {
        const bool anti = c.anti;
        SCOPED_TRACE(testing::Message() << (anti ? "anti-periodic " : "periodic ") << c.n);
        const double sector = anti ? kPi / 3 : 2 * kPi;
        auto ai = ring_angles(c.n, sector, 0.01, 0, 8), ao = ring_angles(c.n, sector, 0.004, 0, 9);
        BandSpec spec{.r_inner = c.r1, .r_outer = c.r2, .sector = sector, .antiperiodic = anti};
        SlidingBand fast(spec, ai, ao);
        spec.uniform_shortcut = false;
        SlidingBand slow(spec, ai, ao);
        std::vector<double> kf, ks;
        fast.stiffness(0.7, -0.1, kf);
        slow.stiffness(0.7, -0.1, ks);
        const int n = fast.size();
        double kmax = 0;
        for (double v : ks) kmax = std::max(kmax, std::abs(v));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                // the general form reads its harmonic sums from an interpolated table
                ASSERT_NEAR(kf[i * n + j], ks[i * n + j], 1e-7 * kmax) << i << "," << j;
                ASSERT_EQ(kf[i * n + j], kf[j * n + i]);
            }
        std::vector<double> ones(n, 1.0);
        double q = quad(kf, ones);
        if (anti) {
            EXPECT_GT(q, 1e-3 * kmax);
            // the whole matrix factorises: positive definite
            std::vector<double> rhs(n, 1.0);
            cholesky_solve(kf, rhs);
        } else {
            EXPECT_NEAR(q, 0.0, 1e-9 * kmax * n);
        }
    }
}

// Circles as a mesher leaves pieces it halved twice along their chords: nodes a few 1e-5 of a
// spacing off the even angles. They are prepared as even (no dense blocks), and the matrix stays
// within a small multiple of that fraction of the general form at the true angles; a circle
// 1e-3 of a spacing off is not taken as even.
TEST(SlidingBand, NearlyEvenCirclesArePreparedAsEven) {
    struct Case { double jitter; bool even; };
    for (Case c : {Case{4e-5, true}, Case{1e-3, false}}) {
        SCOPED_TRACE(c.jitter);
        auto ai = ring_angles(360, 2 * kPi, 0.01, c.jitter, 41), ao = ring_angles(360, 2 * kPi, 0.004, c.jitter, 42);
        BandSpec spec{.r_inner = 0.0333, .r_outer = 0.0337};
        SlidingBand band(spec, ai, ao);
        EXPECT_EQ(band.dense_blocks(), !c.even);
        spec.uniform_shortcut = false;
        SlidingBand general(spec, ai, ao);
        std::vector<double> k, kg;
        band.stiffness(0.7, -0.1, k);
        general.stiffness(0.7, -0.1, kg);
        double kmax = 0, dmax = 0;
        for (std::size_t q = 0; q < k.size(); ++q) {
            kmax = std::max(kmax, std::abs(kg[q]));
            dmax = std::max(dmax, std::abs(k[q] - kg[q]));
        }
        if (c.even) {
            EXPECT_GT(dmax, 0.0);
            EXPECT_LT(dmax, 10 * c.jitter * kmax);
        } else {
            EXPECT_EQ(dmax, 0.0);
        }
    }
}

// Turning a side is the same as relabelling its nodes: one node step of turn equals the
// potentials shifted by one node; a full period of turn changes nothing (anti-periodic: flips sign).
TEST(SlidingBand, TurnEqualsShiftOfTheTrace) {
    for (bool anti : {false, true}) {
        SCOPED_TRACE(anti ? "anti-periodic" : "periodic");
        const double sector = anti ? kPi / 2 : 2 * kPi;
        const int n = 48;
        std::vector<double> ai(n), ao(n + 7);
        for (int i = 0; i < n; ++i) ai[i] = i * sector / n;
        for (int i = 0; i < n + 7; ++i) ao[i] = 0.05 + i * sector / (n + 7);
        SlidingBand band({.r_inner = 0.04, .r_outer = 0.041, .sector = sector, .antiperiodic = anti}, ai, ao);
        std::mt19937 rng(11);
        std::normal_distribution<double> g(0.0, 1.0);
        std::vector<double> vi(n), vo(n + 7), shifted(n);
        for (double& v : vi) v = g(rng);
        for (double& v : vo) v = g(rng);
        // turned by one step, node i sits where node i+1 was drawn
        const double sigma = anti ? -1.0 : 1.0;
        for (int i = 0; i < n; ++i) shifted[(i + 1) % n] = (i + 1 < n ? 1.0 : sigma) * vi[i];
        BandField a = band.field(vi, vo, sector / n, 0.0), b = band.field(shifted, vo, 0.0, 0.0);
        EXPECT_NEAR(a.torque_inner(), b.torque_inner(), 1e-9 * std::abs(b.torque_inner()) + 1e-15);
        EXPECT_NEAR(a.energy(), b.energy(), 1e-10 * b.energy());
        auto [br1, bt1] = a.gap_b(0.3);
        auto [br2, bt2] = b.gap_b(0.3);
        EXPECT_NEAR(br1, br2, 1e-9 * (std::abs(br2) + std::abs(bt2)));
        EXPECT_NEAR(bt1, bt2, 1e-9 * (std::abs(br2) + std::abs(bt2)));
        // a whole period of turn
        std::vector<double> neg(vi);
        for (double& v : neg) v *= sigma;
        BandField c = band.field(neg, vo, sector + 0.2, 0.0), d = band.field(vi, vo, 0.2, 0.0);
        EXPECT_NEAR(c.torque_inner(), d.torque_inner(), 1e-9 * std::abs(d.torque_inner()) + 1e-15);
        std::vector<double> k1, k2;
        band.stiffness(0.2 + sector, 0.0, k1);
        band.stiffness(0.2, 0.0, k2);
        double e1 = quad(k1, concat(neg, vo)), e2 = quad(k2, concat(vi, vo));
        EXPECT_NEAR(e1, e2, 1e-9 * e2);
    }
}

// A pole-pitch model with the anti-periodic band carries the full machine's field: energy
// and torque times the number of pitches, and the same gap field.
TEST(SlidingBand, AntiperiodicPolePitchMatchesFullCircle) {
    const int p = 4, per_pitch = 45;
    const double pitch = kPi / p;
    std::vector<double> si, so, fi, fo;
    for (int i = 0; i < per_pitch; ++i) si.push_back(i * pitch / per_pitch);
    for (int i = 0; i < per_pitch + 5; ++i) so.push_back(0.003 + i * pitch / (per_pitch + 5));
    for (int i = 0; i < 2 * p * per_pitch; ++i) fi.push_back(i * pitch / per_pitch);
    for (int i = 0; i < 2 * p * (per_pitch + 5); ++i) fo.push_back(0.003 + i * pitch / (per_pitch + 5));
    // an anti-periodic trace with harmonics p, 3p, 5p
    auto trace = [&](double a, double ph) {
        return 0.01 * std::cos(p * a - ph) + 0.002 * std::sin(3 * p * a) - 0.001 * std::cos(5 * p * a + ph);
    };
    auto vals = [&](const std::vector<double>& ang, double ph) {
        std::vector<double> v;
        for (double a : ang) v.push_back(trace(a, ph));
        return v;
    };
    BandSpec base{.r_inner = 0.05, .r_outer = 0.0502, .depth = 0.1};
    BandSpec sector = base;
    sector.sector = pitch;
    sector.antiperiodic = true;
    SlidingBand part(sector, si, so);
    SlidingBand whole(base, fi, fo);
    const double ti = 0.123;
    BandField a = part.field(vals(si, 0), vals(so, 0.4), ti, 0);
    BandField b = whole.field(vals(fi, 0), vals(fo, 0.4), ti, 0);
    EXPECT_NEAR(a.torque_inner() * 2 * p, b.torque_inner(), 1e-9 * std::abs(b.torque_inner()));
    EXPECT_NEAR(a.energy() * 2 * p, b.energy(), 1e-9 * b.energy());
    for (double psi : {0.0, 0.1, 1.0, 3.0}) {
        auto [br1, bt1] = a.gap_b(psi);
        auto [br2, bt2] = b.gap_b(psi);
        EXPECT_NEAR(br1, br2, 1e-9);
        EXPECT_NEAR(bt1, bt2, 1e-9);
    }
}

// Used inside a linear solve: two bands in series with free nodes on the shared circle
// (turned, mismatched counts) reduce to one band over both rings.
TEST(SlidingBand, TwoBandsInSeriesReduceToOne) {
    const double r1 = 0.04, rm = 0.0403, r2 = 0.0406, depth = 1;
    auto a1 = ring_angles(120, 2 * kPi, 0, 0.2, 12), am = ring_angles(150, 2 * kPi, 0.01, 0.2, 13),
         a2 = ring_angles(100, 2 * kPi, 0.02, 0.2, 14);
    SlidingBand inner({.r_inner = r1, .r_outer = rm, .depth = depth}, a1, am);
    SlidingBand outer({.r_inner = rm, .r_outer = r2, .depth = depth}, am, a2);
    SlidingBand single({.r_inner = r1, .r_outer = r2, .depth = depth}, a1, a2);
    const double t1 = 0.3, tm = -0.2;  // inner circle and middle circle turned
    std::vector<double> k1, k2;
    inner.stiffness(t1, tm, k1);
    outer.stiffness(tm, 0.0, k2);
    const int n1 = 120, nm = 150, n2 = 100;
    std::vector<double> v1, v2;
    for (double a : a1) v1.push_back(std::cos(3 * (a + t1)) + 0.3 * std::sin(a + t1));
    for (double a : a2) v2.push_back(0.8 * std::cos(3 * a - 0.5) + 0.2 * std::sin(a));
    // middle nodes: K_mm x = -(K_m1 v1 + K_m2 v2)
    std::vector<double> kmm(nm * nm), rhs(nm, 0.0);
    const int s1 = n1 + nm, s2 = nm + n2;
    for (int i = 0; i < nm; ++i) {
        for (int j = 0; j < nm; ++j)
            kmm[i * nm + j] = k1[(n1 + i) * s1 + n1 + j] + k2[i * s2 + j];
        for (int j = 0; j < n1; ++j) rhs[i] -= k1[(n1 + i) * s1 + j] * v1[j];
        for (int j = 0; j < n2; ++j) rhs[i] -= k2[i * s2 + nm + j] * v2[j];
    }
    std::vector<double> xm = cholesky_solve(kmm, rhs);
    double w_series = inner.field(v1, xm, t1, tm).energy() + outer.field(xm, v2, tm, 0.0).energy();
    BandField one = single.field(v1, v2, t1, 0.0);
    EXPECT_NEAR(w_series, one.energy(), 2e-3 * one.energy());
    double t_series = inner.field(v1, xm, t1, tm).torque_inner();
    EXPECT_NEAR(t_series, one.torque_inner(), 5e-3 * std::abs(one.torque_inner()));
    EXPECT_NEAR(outer.field(xm, v2, tm, 0.0).torque_inner(), t_series, 5e-3 * std::abs(t_series));
}

TEST(SlidingBand, RejectsBrokenInput) {
    auto ok = ring_angles(10, 2 * kPi, 0, 0, 1);
    BandSpec good{.r_inner = 0.01, .r_outer = 0.011};
    struct Case { const char* name; BandSpec spec; std::vector<double> in; };
    std::vector<Case> cases = {
        {"outer radius not above inner", {.r_inner = 0.01, .r_outer = 0.01}, ok},
        {"zero radius", {.r_inner = 0, .r_outer = 0.01}, ok},
        {"zero depth", {.r_inner = 0.01, .r_outer = 0.011, .depth = 0}, ok},
        {"sector above a turn", {.r_inner = 0.01, .r_outer = 0.011, .sector = 7}, ok},
        {"no nodes", good, {}},
        {"two nodes at one angle", good, {0.1, 0.2, 0.2}},
        {"more than one period", good, {0.0, 1.0, 2 * kPi}},
        {"not finite", good, {0.0, std::nan("")}},
    };
    for (const Case& c : cases)
        EXPECT_THROW(SlidingBand(c.spec, c.in, ok), std::invalid_argument) << c.name;
    SlidingBand band(good, ok, ok);
    std::vector<double> short_list(9, 0.0), full(10, 0.0);
    EXPECT_THROW(band.field(short_list, full, 0, 0), std::invalid_argument);
}

// A band over the same circles may lend its prepared blocks; one over other circles may not.
TEST(SlidingBand, SharesPreparedBlocksOnlyOverTheSameCircles) {
    auto ai = ring_angles(50, 2 * kPi, 0, 0.3, 21), ao = ring_angles(44, 2 * kPi, 0.1, 0.3, 22);
    BandSpec spec{.r_inner = 0.02, .r_outer = 0.0202};
    SlidingBand a(spec, ai, ao);
    std::vector<double> ka, kb, kc, fresh;
    a.stiffness(0.3, 0, ka);
    SlidingBand b(spec, ai, ao);
    b.share_blocks(a);
    b.stiffness(0.3, 0, kb);
    EXPECT_EQ(ka, kb);
    auto moved = ai;
    moved[3] += 0.01;
    SlidingBand c(spec, moved, ao);
    c.share_blocks(a);
    c.stiffness(0.3, 0, kc);
    SlidingBand(spec, moved, ao).stiffness(0.3, 0, fresh);
    EXPECT_EQ(kc, fresh);
    EXPECT_NE(kc, ka);
}

// The windowed form of the matrix: far fewer entries, the same pattern at every turn of a
// bin (so the solver keeps its symbolic factorisation), every entry above the tolerance
// inside it, row sums kept, and the energy of smooth and rough potentials within the
// dropped fraction. Circles as a mesher leaves them: 1 degree nodes, a few extra nodes
// halfway along some pieces.
TEST(SlidingBand, WindowedCouplingHasOnePatternPerBinAndKeepsRowSumsAndEnergy) {
    // uneven (general form) and evenly spaced alike (circulant form)
    for (bool even : {false, true}) {
        SCOPED_TRACE(even ? "even" : "uneven");
        auto ai = ring_angles(360, 2 * kPi, 0, 0, 31), ao = ring_angles(360, 2 * kPi, 0.004, 0, 32);
        if (!even)
            for (int k : {3, 50, 51, 200}) ao.push_back(0.004 + (k + 0.5) * kPi / 180);
        SlidingBand band({.r_inner = 0.0333, .r_outer = 0.0337}, ai, ao);
        const int n = band.size();
        const double tol = 1e-6, bin = band.default_bin();
        auto pattern = [](const std::vector<fem::airgap::MatrixEntry>& es) {
            std::vector<std::pair<int, int>> p;
            for (const auto& e : es) p.emplace_back(e.i, e.j);
            return p;
        };
        // turns (inner, outer): the first three in one bin of the relative turn, the last not
        struct Turn { double in, out; };
        const Turn turns[] = {{7 * bin + 0.45 * bin, 0}, {7 * bin - 0.45 * bin, 0}, {9 * bin, 2 * bin + 0.2 * bin},
                              {7 * bin + 0.55 * bin, 0}};
        const auto first = pattern(band.coupling(turns[0].in, turns[0].out, tol, bin));
        for (int t = 0; t < 4; ++t) {
            SCOPED_TRACE(t);
            auto entries = band.coupling(turns[t].in, turns[t].out, tol, bin);
            if (t < 3) EXPECT_EQ(pattern(entries), first);
            else EXPECT_NE(pattern(entries), first);
            EXPECT_LT(entries.size(), static_cast<std::size_t>(n) * n / 20);

            std::vector<double> k;
            band.stiffness(turns[t].in, turns[t].out, k);
            std::vector<double> ks(static_cast<std::size_t>(n) * n, 0.0);
            std::vector<char> kept(static_cast<std::size_t>(n) * n, 0);
            for (const auto& e : entries) {
                ASSERT_LE(e.i, e.j);
                ks[static_cast<std::size_t>(e.i) * n + e.j] += e.v;
                if (e.i != e.j) ks[static_cast<std::size_t>(e.j) * n + e.i] += e.v;
                kept[static_cast<std::size_t>(e.i) * n + e.j] = kept[static_cast<std::size_t>(e.j) * n + e.i] = 1;
            }
            double dmax = 0;
            for (int i = 0; i < n; ++i) dmax = std::max(dmax, std::abs(k[static_cast<std::size_t>(i) * n + i]));
            int big_dropped = 0;
            for (std::size_t q = 0; q < k.size(); ++q) big_dropped += !kept[q] && std::abs(k[q]) > tol * dmax;
            EXPECT_EQ(big_dropped, 0);
            for (const auto& e : entries) {  // kept entries are the matrix's own
                if (e.i != e.j) {
                    ASSERT_NEAR(e.v, k[static_cast<std::size_t>(e.i) * n + e.j], 1e-9 * dmax) << e.i << "," << e.j;
                }
            }
            for (int i = 0; i < n; ++i) {
                double a = 0, b = 0;
                for (int j = 0; j < n; ++j) {
                    // the general form is symmetric to about 1e-9; the windowed one exactly
                    a += 0.5 * (k[static_cast<std::size_t>(i) * n + j] + k[static_cast<std::size_t>(j) * n + i]);
                    b += ks[static_cast<std::size_t>(i) * n + j];
                }
                ASSERT_NEAR(a, b, 1e-9 * dmax) << i;
            }
            std::mt19937 rng(5);
            std::normal_distribution<double> g(0.0, 1.0);
            std::vector<double> smooth, rough;
            for (double a : ai) smooth.push_back(std::cos(4 * a)), rough.push_back(g(rng));
            for (double a : ao) smooth.push_back(std::cos(4 * a - 0.3)), rough.push_back(g(rng));
            for (const auto* x : {&smooth, &rough}) {
                double e = quad(k, *x), es = quad(ks, *x);
                EXPECT_NEAR(es, e, 1e-4 * e);
            }
        }
    }
}
