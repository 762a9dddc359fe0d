#include "fem/airgap/band.hpp"

#include <fftw3.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <numbers>
#endif

#include <array>
#include <algorithm>
#include <new>
#include <mutex>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>

#include "fem/airgap/fft_plans.hpp"

namespace fem::airgap {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Largest move of a node, in node spacings, by which a nearly even circle is taken as even.
constexpr double kNearEven = 1e-4;
using cplx = std::complex<double>;

// sinh(p)/sinh(q) and cosh(p)/sinh(q) for 0 <= p <= q, q > 0, without overflow.
double sinh_ratio(double p, double q) {
    if (q < 20.0) return std::sinh(p) / std::sinh(q);
    return std::exp(p - q) * (-std::expm1(-2.0 * p)) / (-std::expm1(-2.0 * q));
}
double cosh_ratio(double p, double q) {
    if (q < 20.0) return std::cosh(p) / std::sinh(q);
    return std::exp(p - q) * (1.0 + std::exp(-2.0 * p)) / (-std::expm1(-2.0 * q));
}
double inv_sinh(double q) {
    if (q < 20.0) return 1.0 / std::sinh(q);
    return 2.0 * std::exp(-q) / (-std::expm1(-2.0 * q));
}

cplx expi(double x) { return {std::cos(x), std::sin(x)}; }

// In-place radix-2 transform x[t] <- sum_n x[n] e^{+2 pi i n t / T}.
void inverse_fft(std::vector<cplx>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    // Twiddles from sin/cos directly: a running product drifts by about len * eps, and the
    // band's matrix differences this table four times over a node spacing, which turns that
    // drift into errors of 1e-5 of the diagonal.
    std::vector<cplx> tw(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) tw[k] = expi(kTwoPi * double(k) / double(n));
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < len / 2; ++k) {
                cplx u = x[i + k], v = x[i + k + len / 2] * tw[k * stride];
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// Buffers of FFTW's alignment, zeroed.
struct FftBuffer {
    fftw_complex* p;
    std::size_t n;
    explicit FftBuffer(std::size_t size) : p(fftw_alloc_complex(size)), n(size) {
        if (p == nullptr) throw std::bad_alloc();
        std::fill(reinterpret_cast<double*>(p), reinterpret_cast<double*>(p) + 2 * n, 0.0);
    }
    ~FftBuffer() { fftw_free(p); }
    FftBuffer(const FftBuffer&) = delete;
    FftBuffer& operator=(const FftBuffer&) = delete;
};

// z[e] = sum_k c_k e^{2 pi i k e / n}, e = 0..n-1, harmonic k folded onto k mod n: one DFT
// (of the conjugates, conjugated back) in place of n sums over every harmonic.
std::vector<cplx> periodic_sum(const std::vector<cplx>& c, std::size_t n) {
    FftBuffer x(n), f(n);
    for (std::size_t k = 0; k < c.size(); ++k) {
        x.p[k % n][0] += c[k].real();
        x.p[k % n][1] -= c[k].imag();
    }
    forward_dft(x.p, f.p, n);
    std::vector<cplx> z(n);
    for (std::size_t e = 0; e < n; ++e) z[e] = cplx(f.p[e][0], -f.p[e][1]);
    return z;
}

// The smallest n >= lo of the form 2^a 3^b 5^c (sizes the FFT handles fastest).
std::size_t smooth_size(std::size_t lo) {
    for (std::size_t n = std::max<std::size_t>(lo, 1);; ++n) {
        std::size_t r = n;
        for (std::size_t f : {2, 3, 5})
            while (r % f == 0) r /= f;
        if (r == 1) return n;
    }
}

// S_k = sum_j w_j e^{-i (first + k step) phi_j}, k = 0..m-1, for angles phi_j in [0, 2 pi/step).
// Evenly spaced angles (phi_j = phi_0 + j 2 pi/(n step)): one DFT of size n. Otherwise each
// angle goes to its nearest point of an even grid of G >= 4m points and the rest t (at most
// half a grid step) is expanded, e^{-i k step t} = sum_q (-i k step t)^q / q!: with
// k step |t| <= pi/4 some sixteen terms reach round-off, each one DFT of the binned
// w_j e^{-i first phi_j} t_j^q. Well under a millisecond for two 1440-node circles, where
// the direct sum took tens.
std::vector<cplx> nonuniform_sum(const std::vector<double>& w, const std::vector<double>& phi, double first,
                                 double step, int m, bool even) {
    const std::size_t n = w.size();
    std::vector<cplx> out(m);
    if (even) {
        FftBuffer x(n);
        for (std::size_t j = 0; j < n; ++j) {
            const cplx u = w[j] * expi(-first * phi[j]);
            x.p[j][0] = u.real();
            x.p[j][1] = u.imag();
        }
        FftBuffer f(n);
        forward_dft(x.p, f.p, n);
        for (int k = 0; k < m; ++k) {
            const auto& fk = f.p[static_cast<std::size_t>(k) % n];
            out[k] = cplx(fk[0], fk[1]) * expi(-k * step * phi[0]);
        }
        return out;
    }
    const std::size_t g = smooth_size(4 * static_cast<std::size_t>(m));
    // terms until x^q / q! is below round-off, x the largest |k step t|
    const double xmax = kTwoPi * m / static_cast<double>(g) * 0.5;
    int terms = 1;
    for (double f = 1; f > 1e-16 && terms < 40; ++terms) f *= xmax / terms;
    const double cell = kTwoPi / (step * static_cast<double>(g));  // grid spacing in angle
    FftBuffer bins(static_cast<std::size_t>(terms) * g);
    for (std::size_t j = 0; j < n; ++j) {
        const double pos = phi[j] / cell, near = std::nearbyint(pos), t = pos - near;
        long idx = static_cast<long>(near) % static_cast<long>(g);
        if (idx < 0) idx += static_cast<long>(g);
        cplx u = w[j] * expi(-first * phi[j]);
        for (int q = 0; q < terms; ++q) {
            fftw_complex& c = bins.p[static_cast<std::size_t>(q) * g + static_cast<std::size_t>(idx)];
            c[0] += u.real();
            c[1] += u.imag();
            u *= t;
        }
    }
    FftBuffer spectra(static_cast<std::size_t>(terms) * g);
    for (int q = 0; q < terms; ++q)
        forward_dft(bins.p + static_cast<std::size_t>(q) * g, spectra.p + static_cast<std::size_t>(q) * g, g);
    std::vector<double> inv(terms);
    for (int q = 0; q < terms; ++q) inv[q] = 1.0 / (q + 1);
    for (int k = 0; k < m; ++k) {
        // sum over q of (-i y)^q / q! F_q[k], y = k 2 pi / G, by Horner's rule (written out:
        // a product by -i y only swaps and scales the parts)
        const double y = kTwoPi * k / static_cast<double>(g);
        double re = 0, im = 0;
        for (int q = terms - 1; q >= 0; --q) {
            const fftw_complex& f = spectra.p[static_cast<std::size_t>(q) * g + static_cast<std::size_t>(k)];
            const double s = y * inv[q], r2 = im * s + f[0];
            im = -re * s + f[1];
            re = r2;
        }
        out[k] = cplx(re, im);
    }
    return out;
}

}  // namespace

// g(d) = sum_k c_k cos(nu_k d), tabulated over its period and read by cubic interpolation.
struct SlidingBand::Kernel {
    double period = 0;
    std::size_t size = 0;        // points per period
    std::vector<double> padded;  // g at points -1 .. size + 1, so a read needs no wrapping
    void set(std::vector<double> table) {
        size = table.size();
        padded.resize(size + 3);
        padded[0] = table[size - 1];
        std::copy(table.begin(), table.end(), padded.begin() + 1);
        padded[size + 1] = table[0];
        padded[size + 2] = table[1 % size];
    }
    double operator()(double d) const {
        const double tn = static_cast<double>(size);
        double u = d / period * tn;
        u -= std::floor(u / tn) * tn;
        if (u >= tn) u -= tn;  // rounded up to a whole period
        const double fl = std::floor(u), f = u - fl;
        const double* t = padded.data() + static_cast<std::size_t>(fl);  // t[k] = g at point fl - 1 + k
        return -f * (f - 1) * (f - 2) / 6 * t[0] + (f + 1) * (f - 1) * (f - 2) / 2 * t[1] -
               (f + 1) * f * (f - 2) / 2 * t[2] + (f + 1) * f * (f - 1) / 6 * t[3];
    }
    // out[q] = g(a - b[q] + shift), q < n: the same operations as above, two at a time where
    // the processor has them (the dense blocks of an uneven band read millions of values).
    void row(double a, const double* b, double shift, int n, double* out) const {
        int q = 0;
#if defined(__SSE2__)
        const double tn = static_cast<double>(size);
        // |u| below 2^31 for the packed conversion: d within a few periods
        const double limit = 0.25 * 2147483648.0;
        if (tn * 4 < limit) {
            const __m128d vp = _mm_set1_pd(period), vt = _mm_set1_pd(tn), va = _mm_set1_pd(a), vs = _mm_set1_pd(shift);
            const __m128d one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0), six = _mm_set1_pd(6.0), sign = _mm_set1_pd(-0.0);
            const __m128d vl = _mm_set1_pd(limit / tn);
            // u / tn as a product where the table's size is a power of two (the same value)
            const bool pow2 = (size & (size - 1)) == 0;
            const __m128d vinv = _mm_set1_pd(1.0 / tn);
            // floor, exact (sign of zero included) for |x| < 2^31
            auto floor2 = [&](__m128d x) {
                __m128d t = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
                t = _mm_sub_pd(t, _mm_and_pd(_mm_cmpgt_pd(t, x), one));
                return _mm_or_pd(_mm_andnot_pd(sign, t), _mm_and_pd(sign, x));
            };
            for (; q + 2 <= n; q += 2) {
                const __m128d d = _mm_add_pd(_mm_sub_pd(va, _mm_loadu_pd(b + q)), vs);
                const __m128d w = _mm_div_pd(d, vp);
                // a value too far out goes the scalar way
                if (_mm_movemask_pd(_mm_cmpge_pd(_mm_andnot_pd(sign, w), vl)) != 0) break;
                __m128d u = _mm_mul_pd(w, vt);
                u = _mm_sub_pd(u, _mm_mul_pd(floor2(pow2 ? _mm_mul_pd(u, vinv) : _mm_div_pd(u, vt)), vt));
                u = _mm_sub_pd(u, _mm_and_pd(_mm_cmpge_pd(u, vt), vt));
                const __m128d fl = floor2(u), f = _mm_sub_pd(u, fl);
                const __m128d fm1 = _mm_sub_pd(f, one), fm2 = _mm_sub_pd(f, two), fp1 = _mm_add_pd(f, one);
                alignas(16) double flv[2];
                _mm_store_pd(flv, fl);
                const double* t0 = padded.data() + static_cast<std::size_t>(flv[0]);
                const double* t1 = padded.data() + static_cast<std::size_t>(flv[1]);
                const __m128d g0 = _mm_set_pd(t1[0], t0[0]), g1 = _mm_set_pd(t1[1], t0[1]);
                const __m128d g2 = _mm_set_pd(t1[2], t0[2]), g3 = _mm_set_pd(t1[3], t0[3]);
                const __m128d nf = _mm_xor_pd(f, sign);
                const __m128d c0 = _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(nf, fm1), fm2), six), g0);
                const __m128d c1 = _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(fp1, fm1), fm2), two), g1);
                const __m128d c2 = _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(fp1, f), fm2), two), g2);
                const __m128d c3 = _mm_mul_pd(_mm_div_pd(_mm_mul_pd(_mm_mul_pd(fp1, f), fm1), six), g3);
                _mm_storeu_pd(out + q, _mm_add_pd(_mm_sub_pd(_mm_add_pd(c0, c1), c2), c3));
            }
        }
#endif
        for (; q < n; ++q) out[q] = (*this)(a - b[q] + shift);
    }
};

// A side's angle-independent block in sorted order: dense, or for an evenly spaced circle its
// circulant row alone (the entry depends on |p - q| only), so an even band holds no matrix of
// the square of its nodes.
struct SlidingBand::SideBlock {
    int n = 0;
    bool circulant = false;
    std::vector<double> v;
    double operator()(int p, int q) const {
        return circulant ? v[static_cast<std::size_t>(std::abs(p - q))] : v[static_cast<std::size_t>(p) * n + q];
    }
};

struct SlidingBand::SelfBlocks {
    std::once_flag once;
    std::mutex reach_mutex;
    std::vector<std::pair<double, double>> reach;  // (rel_tol, reach) computed so far
    // same-side part of coupling() for one tolerance: kept entries (local order) and the
    // diagonal with the dropped ones folded in
    double same_tol = -1;
    std::vector<MatrixEntry> same_entries;
    std::vector<double> same_diag;
    SideBlock in, out;
    Kernel self;   // for the same-side blocks of an uneven circle
    Kernel cross;  // for the inner-outer block when the circulant form does not apply
};

// ---------------------------------------------------------------------------------------------
// BandField

double BandField::torque_inner() const {
    double s = 0;
    for (std::size_t k = 0; k < nu_.size(); ++k) {
        double nu = nu_[k];
        s += nu * nu * inv_sinh(nu * L_) * std::imag(a_[k] * std::conj(b_[k]));
    }
    return 2.0 * depth_ * sector_ / kMu0 * s;
}

double BandField::energy() const {
    double s = (b0_ - a0_) * (b0_ - a0_) / L_;
    for (std::size_t k = 0; k < nu_.size(); ++k) {
        double nu = nu_[k], x = nu * L_;
        double coth = 1.0 / std::tanh(x);
        s += 2.0 * nu * ((std::norm(a_[k]) + std::norm(b_[k])) * coth -
                         2.0 * std::real(std::conj(a_[k]) * b_[k]) * inv_sinh(x));
    }
    return 0.5 * sector_ * depth_ / kMu0 * s;
}

double BandField::potential(double r, double psi) const {
    double u = std::log(r / r1_);
    double v = a0_ + (b0_ - a0_) * u / L_;
    for (std::size_t k = 0; k < nu_.size(); ++k) {
        double nu = nu_[k];
        cplx R = a_[k] * sinh_ratio(nu * (L_ - u), nu * L_) + b_[k] * sinh_ratio(nu * u, nu * L_);
        v += 2.0 * std::real(R * expi(nu * psi));
    }
    return v;
}

std::pair<double, double> BandField::b_at(double r, double psi) const {
    double u = std::log(r / r1_);
    double br = 0, bt = -(b0_ - a0_) / (r * L_);
    for (std::size_t k = 0; k < nu_.size(); ++k) {
        double nu = nu_[k], q = nu * L_;
        cplx R = a_[k] * sinh_ratio(nu * (L_ - u), q) + b_[k] * sinh_ratio(nu * u, q);
        cplx Ru = nu * (b_[k] * cosh_ratio(nu * u, q) - a_[k] * cosh_ratio(nu * (L_ - u), q));
        cplx e = expi(nu * psi);
        br += 2.0 / r * std::real(cplx(0, nu) * R * e);
        bt -= 2.0 / r * std::real(Ru * e);
    }
    return {br, bt};
}

std::pair<double, double> BandField::gap_b(double psi) const {
    // e^{i nu_k psi} by recurrence: nu_k = nu_first + k * nu_step.
    cplx z = expi(nu_first_ * psi);
    const cplx dz = expi(nu_step_ * psi);
    double br = 0, bt = bt0_mid_;
    for (std::size_t k = 0; k < br_mid_.size(); ++k) {
        br += std::real(br_mid_[k] * z);
        bt += std::real(bt_mid_[k] * z);
        z *= dz;
    }
    return {br, bt};
}

// ---------------------------------------------------------------------------------------------
// SlidingBand

SlidingBand::SlidingBand(const BandSpec& spec, std::vector<double> inner_angles,
                         std::vector<double> outer_angles)
    : spec_(spec) {
    auto finite = [](double v) { return std::isfinite(v); };
    if (!finite(spec.r_inner) || !finite(spec.r_outer) || spec.r_inner <= 0 ||
        spec.r_outer <= spec.r_inner)
        throw std::invalid_argument("air-gap band: need 0 < inner radius < outer radius");
    if (!finite(spec.depth) || spec.depth <= 0)
        throw std::invalid_argument("air-gap band: depth must be positive");
    sector_ = spec.sector == 0 ? kTwoPi : spec.sector;
    if (!finite(sector_) || sector_ < 0 || sector_ > kTwoPi * (1 + 1e-12))
        throw std::invalid_argument("air-gap band: sector must lie in (0, 2*pi]");
    if (inner_angles.empty() || outer_angles.empty())
        throw std::invalid_argument("air-gap band: a circle without nodes");
    L_ = std::log(spec.r_outer / spec.r_inner);
    self_ = std::make_shared<SelfBlocks>();

    prepare_side(in_, std::move(inner_angles));
    prepare_side(out_, std::move(outer_angles));

    int m = spec.harmonics > 0 ? spec.harmonics : std::max(num_inner(), num_outer());
    const double step = kTwoPi / sector_;
    const double first = spec.antiperiodic ? 0.5 * step : step;
    nu_.resize(m);
    w_self_.resize(m);
    w_cross_.resize(m);
    for (int k = 0; k < m; ++k) {
        double nu = first + k * step;
        nu_[k] = nu;
        w_self_[k] = 2.0 * nu / std::tanh(nu * L_);
        w_cross_[k] = 2.0 * nu * inv_sinh(nu * L_);
    }
}

bool SlidingBand::same_geometry(const SlidingBand& o) const {
    const BandSpec &a = spec_, &b = o.spec_;
    return a.r_inner == b.r_inner && a.r_outer == b.r_outer && sector_ == o.sector_ &&
           a.antiperiodic == b.antiperiodic && harmonics() == o.harmonics() &&
           a.uniform_shortcut == b.uniform_shortcut && in_.angle == o.in_.angle && out_.angle == o.out_.angle;
}

void SlidingBand::prepare_side(Side& s, std::vector<double> angles) const {
    for (double a : angles)
        if (!std::isfinite(a)) throw std::invalid_argument("air-gap band: node angle not finite");
    s.angle = std::move(angles);
    const int n = static_cast<int>(s.angle.size());
    s.order.resize(n);
    std::iota(s.order.begin(), s.order.end(), 0);
    std::sort(s.order.begin(), s.order.end(),
              [&](int a, int b) { return s.angle[a] < s.angle[b]; });
    s.sorted.resize(n);
    for (int i = 0; i < n; ++i) s.sorted[i] = s.angle[s.order[i]];
    const double tol = 1e-12 * sector_;
    if (s.sorted.back() - s.sorted.front() > sector_ - tol)
        throw std::invalid_argument("air-gap band: node angles span more than one period");
    for (int i = 1; i < n; ++i)
        if (s.sorted[i] - s.sorted[i - 1] <= tol)
            throw std::invalid_argument("air-gap band: two nodes at one angle");
    s.step = sector_ / n;
    s.uniform = spec_.uniform_shortcut;
    for (int i = 0; i < n && s.uniform; ++i) {
        double next = i + 1 < n ? s.sorted[i + 1] : s.sorted[0] + sector_;
        if (std::abs(next - s.sorted[i] - s.step) > 1e-9 * s.step) s.uniform = false;
    }
    if (s.uniform || !spec_.uniform_shortcut) return;
    // A circle drawn in pieces that the mesher halved twice has its second-level nodes on the
    // chords, off the even angles by a few 1e-5 of a spacing. Within kNearEven of one grid the
    // circle is taken as even, at the grid's angles: the nodes move by far less than any
    // error of the mesh, and the band needs no dense blocks.
    double lo = 0, hi = 0;
    for (int i = 1; i < n; ++i) {
        const double off = (s.sorted[i] - s.sorted[0]) / s.step - i;
        lo = std::min(lo, off);
        hi = std::max(hi, off);
        if (hi - lo > 2 * kNearEven) return;
    }
    const double first = s.sorted[0] + 0.5 * (lo + hi) * s.step;
    for (int i = 0; i < n; ++i) s.angle[s.order[i]] = s.sorted[i] = first + i * s.step;
    s.uniform = true;
}

std::complex<double> SlidingBand::coeff(const Side& s, int k, int m) const {
    // The trace's second derivative is a train of slope jumps at the nodes, so its harmonic
    // k is -(1/(sector nu^2)) sum_j jump_j e^{-i nu phi_j}; collecting the terms of node m:
    const int n = static_cast<int>(s.sorted.size());
    const double phi = s.sorted[m];
    const double prev = m > 0 ? s.sorted[m - 1] : s.sorted[n - 1] - sector_;
    const double next = m + 1 < n ? s.sorted[m + 1] : s.sorted[0] + sector_;
    const double hp = phi - prev, hn = next - phi, nu = nu_[k];
    auto em1 = [](double x) {  // e^{ix} - 1 without cancellation
        double sh = std::sin(0.5 * x);
        return cplx(-2.0 * sh * sh, std::sin(x));
    };
    cplx bracket = em1(nu * hp) / hp + em1(-nu * hn) / hn;
    return -bracket * expi(-nu * phi) / (sector_ * nu * nu);
}

double SlidingBand::mean_coeff(const Side& s, int m) const {
    const int n = static_cast<int>(s.sorted.size());
    const double prev = m > 0 ? s.sorted[m - 1] : s.sorted[n - 1] - sector_;
    const double next = m + 1 < n ? s.sorted[m + 1] : s.sorted[0] + sector_;
    return (next - prev) / (2.0 * sector_);
}

std::vector<std::complex<double>> SlidingBand::trace_harmonics(const Side& s,
                                                               std::span<const double> a,
                                                               double theta, double* mean) const {
    const int n = static_cast<int>(s.sorted.size());
    if (static_cast<int>(a.size()) != n)
        throw std::invalid_argument("air-gap band: wrong number of nodal potentials");
    const int m = harmonics();
    std::vector<cplx> c(m, cplx(0));
    double avg = 0;
    if (s.uniform) {
        // Evenly spaced: every node has the same harmonic shape, shifted by its angle.
        const double first = nu_[0], step = m > 1 ? nu_[1] - nu_[0] : kTwoPi / sector_;
        std::vector<double> v(n);
        for (int j = 0; j < n; ++j) {
            v[j] = a[s.order[j]];
            avg += v[j];
        }
        c = nonuniform_sum(v, s.sorted, first, step, m, true);
        avg /= n;
        for (int k = 0; k < m; ++k) {
            double sh = std::sin(0.5 * nu_[k] * s.step);
            double beta = 4.0 * sh * sh / (sector_ * nu_[k] * nu_[k] * s.step);
            c[k] *= beta;
        }
    } else {
        // The trace's second derivative is a train of slope jumps w_j at the nodes (across the
        // period's end the neighbour counts with the sign of the (anti-)periodicity), so
        // c_k = -(1/(sector nu_k^2)) sum_j w_j e^{-i nu_k phi_j}: a Fourier sum at uneven
        // angles, done by FFTs on an even grid (nonuniform_sum).
        const double sigma = spec_.antiperiodic ? -1.0 : 1.0;
        std::vector<double> w(n), phi(n);
        for (int j = 0; j < n; ++j) {
            const double v = a[s.order[j]];
            avg += v * mean_coeff(s, j);
            const double vp = j > 0 ? a[s.order[j - 1]] : sigma * a[s.order[n - 1]];
            const double vn = j + 1 < n ? a[s.order[j + 1]] : sigma * a[s.order[0]];
            const double prev = j > 0 ? s.sorted[j - 1] : s.sorted[n - 1] - sector_;
            const double next = j + 1 < n ? s.sorted[j + 1] : s.sorted[0] + sector_;
            w[j] = (vn - v) / (next - s.sorted[j]) - (v - vp) / (s.sorted[j] - prev);
            phi[j] = s.sorted[j];
        }
        const double first = nu_[0], step = m > 1 ? nu_[1] - nu_[0] : kTwoPi / sector_;
        c = nonuniform_sum(w, phi, first, step, m, false);
        for (int k = 0; k < m; ++k) c[k] *= -1.0 / (sector_ * nu_[k] * nu_[k]);
    }
    for (int k = 0; k < m; ++k) c[k] *= expi(-nu_[k] * theta);
    *mean = spec_.antiperiodic ? 0.0 : avg;
    return c;
}

void SlidingBand::self_block(const Side& s, SideBlock& blk) const {
    const int n = static_cast<int>(s.sorted.size());
    const int m = harmonics();
    const double scale = sector_ / kMu0;
    const double mean_w = spec_.antiperiodic ? 0.0 : 1.0 / L_;
    blk.n = n;
    blk.circulant = s.uniform;
    if (s.uniform) {
        // Circulant: entry d = sum_k a_k cos(nu_k d step), with nu_k step = 2 pi (k + first) / n
        // (first 1, or 1/2 anti-periodic): one DFT for the whole row.
        const double first = spec_.antiperiodic ? 0.5 : 1.0;
        std::vector<cplx> a(m);
        for (int k = 0; k < m; ++k) {
            const double sh = std::sin(0.5 * nu_[k] * s.step);
            const double beta = 4.0 * sh * sh / (sector_ * nu_[k] * nu_[k] * s.step);
            a[k] = w_self_[k] * beta * beta;
        }
        const std::vector<cplx> z = periodic_sum(a, static_cast<std::size_t>(n));
        blk.v.resize(n);
        for (int d = 0; d < n; ++d)
            blk.v[d] = scale * (std::real(expi(kTwoPi * first * d / n) * z[d]) + mean_w / (double(n) * n));
        return;
    }
    const Kernel& g = self_->self;
    std::vector<double> gm(n);
    for (int j = 0; j < n; ++j) gm[j] = mean_coeff(s, j);
    blk.v = sandwich(s, [&](int p, double* row) { g.row(s.sorted[p], s.sorted.data(), 0.0, n, row); }, s);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double& v = blk.v[static_cast<std::size_t>(i) * n + j];
            v = scale * (v + mean_w * gm[i] * gm[j]);
        }
}

SlidingBand::Kernel SlidingBand::kernel(const std::vector<double>& w) const {
    // nu_k = (2 pi / P) n_k with whole n_k: P = sector, n_k = k + 1 (periodic) or
    // P = 2 sector, n_k = 2k + 1 (anti-periodic).
    Kernel g;
    g.period = spec_.antiperiodic ? 2 * sector_ : sector_;
    const int m = harmonics();
    std::size_t t = 1 << 17;
    while (t < 8u * static_cast<std::size_t>(2 * m + 2)) t <<= 1;
    std::vector<cplx> x(t, cplx(0));
    for (int k = 0; k < m; ++k) {
        std::size_t idx = spec_.antiperiodic ? 2 * k + 1 : k + 1;
        double nu = nu_[k];
        x[idx] = w[k] / (sector_ * sector_ * nu * nu * nu * nu);
    }
    inverse_fft(x);
    std::vector<double> table(t);
    for (std::size_t i = 0; i < t; ++i) table[i] = x[i].real();
    g.set(std::move(table));
    return g;
}

// D^T G E for the three-point slope-jump operators D (side a) and E (side b) of the
// node traces: harmonic k of node m is -(1/(sector nu^2)) sum_p d_pm e^{-i nu phi_p}. G is
// read a row at a time (g_row(p, row) writes its row p), and h = G E is kept only in the
// rows that the next rows of D^T h need: the dense blocks of a large band are then the
// only matrices of that size.
std::vector<double> SlidingBand::sandwich(const Side& a, const std::function<void(int, double*)>& g_row, const Side& b) const {
    const int na = static_cast<int>(a.sorted.size()), nb = static_cast<int>(b.sorted.size());
    const double sigma = spec_.antiperiodic ? -1.0 : 1.0;
    struct Tap { int p; double w; };
    auto taps = [&](const Side& s, int m) {
        const int n = static_cast<int>(s.sorted.size());
        const double prev = m > 0 ? s.sorted[m - 1] : s.sorted[n - 1] - sector_;
        const double next = m + 1 < n ? s.sorted[m + 1] : s.sorted[0] + sector_;
        const double hp = s.sorted[m] - prev, hn = next - s.sorted[m];
        return std::array<Tap, 3>{Tap{(m + n - 1) % n, (m == 0 ? sigma : 1.0) / hp},
                                  Tap{m, -(1 / hp + 1 / hn)},
                                  Tap{(m + 1) % n, (m == n - 1 ? sigma : 1.0) / hn}};
    };
    std::vector<double> out(static_cast<std::size_t>(na) * nb, 0.0);
    std::vector<std::array<Tap, 3>> tb(nb);
    for (int j = 0; j < nb; ++j) tb[j] = taps(b, j);
    // the taps' weights by column: away from the ends the taps are j - 1, j, j + 1
    std::vector<double> w0(nb), w1(nb), w2(nb);
    for (int j = 0; j < nb; ++j) {
        w0[j] = tb[j][0].w;
        w1[j] = tb[j][1].w;
        w2[j] = tb[j][2].w;
    }
    std::vector<double> grow(nb);
    // rows of h: the first and last (the ends' taps wrap round), and three rolling ones
    std::vector<double> rows(static_cast<std::size_t>(5) * nb);
    int tag[3] = {-1, -1, -1};
    bool ends = false;
    auto make = [&](int p, double* dst) {
        g_row(p, grow.data());
        const double* src = grow.data();
        auto general = [&](int j) {
            dst[j] = tb[j][0].w * src[tb[j][0].p] + tb[j][1].w * src[tb[j][1].p] + tb[j][2].w * src[tb[j][2].p];
        };
        if (nb < 3) {
            for (int j = 0; j < nb; ++j) general(j);
            return;
        }
        general(0);
        for (int j = 1; j + 1 < nb; ++j) dst[j] = w0[j] * src[j - 1] + w1[j] * src[j] + w2[j] * src[j + 1];
        general(nb - 1);
    };
    auto hrow = [&](int p) -> const double* {
        if (!ends) {
            make(0, rows.data());
            if (na > 1) make(na - 1, rows.data() + nb);
            ends = true;
        }
        if (p == 0) return rows.data();
        if (p == na - 1) return rows.data() + nb;
        double* slot = rows.data() + static_cast<std::size_t>(2 + p % 3) * nb;
        if (tag[p % 3] != p) {
            make(p, slot);
            tag[p % 3] = p;
        }
        return slot;
    };
    for (int i = 0; i < na; ++i)
        for (const Tap& ta : taps(a, i)) {
            const double* src = hrow(ta.p);
            double* dst = &out[static_cast<std::size_t>(i) * nb];
            for (int j = 0; j < nb; ++j) dst[j] += ta.w * src[j];
        }
    return out;
}

void SlidingBand::prepare_blocks() const {
    std::call_once(self_->once, [&] {
        if (!in_.uniform || !out_.uniform) self_->self = kernel(w_self_);
        self_block(in_, self_->in);
        self_block(out_, self_->out);
        if (!(in_.uniform && out_.uniform && num_inner() == num_outer())) self_->cross = kernel(w_cross_);
    });
}

// Inner-outer entries when both sides are evenly spaced alike: they depend on the index
// distance only, so one row of 2n-1 values (index i - j + n - 1) holds them all.
std::vector<double> SlidingBand::uniform_cross(double dtheta, double mean_w) const {
    const int n = num_inner(), m = harmonics();
    const double scale = sector_ / kMu0;
    const double h = in_.step, d0 = in_.sorted[0] - out_.sorted[0] + dtheta;
    std::vector<double> wb(m);
    for (int q = 0; q < m; ++q) {
        double sh = std::sin(0.5 * nu_[q] * h);
        double beta = 4.0 * sh * sh / (sector_ * nu_[q] * nu_[q] * h);
        wb[q] = w_cross_[q] * beta * beta;
    }
    // sum_q wb_q cos(nu_q (e h + d0)), with nu_q h = 2 pi (q + first) / n: one DFT of the
    // turned weights for every index distance e
    const double first = spec_.antiperiodic ? 0.5 : 1.0;
    std::vector<cplx> c(m);
    for (int q = 0; q < m; ++q) c[q] = wb[q] * expi(nu_[q] * d0);
    const std::vector<cplx> z = periodic_sum(c, static_cast<std::size_t>(n));
    std::vector<double> g(2 * n - 1, 0.0);
    for (int e = -(n - 1); e <= n - 1; ++e) {
        const double sum = std::real(expi(kTwoPi * first * e / n) * z[static_cast<std::size_t>((e + n) % n)]);
        g[e + n - 1] = -scale * (sum + mean_w / (double(n) * n));
    }
    return g;
}

void SlidingBand::stiffness(double theta_inner, double theta_outer, std::vector<double>& k) const {
    const int ni = num_inner(), no = num_outer(), n = ni + no;
    const double dtheta = theta_inner - theta_outer;
    prepare_blocks();
    const SideBlock& self_in = self_->in;
    const SideBlock& self_out = self_->out;
    k.assign(static_cast<std::size_t>(n) * n, 0.0);
    auto at = [&](int i, int j) -> double& { return k[static_cast<std::size_t>(i) * n + j]; };
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < ni; ++j) at(in_.order[i], in_.order[j]) = self_in(i, j);
    for (int i = 0; i < no; ++i)
        for (int j = 0; j < no; ++j) at(ni + out_.order[i], ni + out_.order[j]) = self_out(i, j);

    // cross(i, j) for inner sorted i, outer sorted j
    const std::vector<double> cross = cross_block(dtheta);
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < no; ++j) {
            const double v = cross[static_cast<std::size_t>(i) * no + j];
            at(in_.order[i], ni + out_.order[j]) = v;
            at(ni + out_.order[j], in_.order[i]) = v;
        }
}

std::vector<double> SlidingBand::cross_block(double dtheta) const {
    const int ni = num_inner(), no = num_outer();
    const double scale = sector_ / kMu0;
    const double mean_w = spec_.antiperiodic ? 0.0 : 1.0 / L_;
    prepare_blocks();
    if (in_.uniform && out_.uniform && ni == no) {
        // Both sides evenly spaced alike: the entry depends on the index distance only.
        std::vector<double> out(static_cast<std::size_t>(ni) * no);
        const std::vector<double> g = uniform_cross(dtheta, mean_w);
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < no; ++j) out[static_cast<std::size_t>(i) * no + j] = g[i - j + ni - 1];
        return out;
    }
    std::vector<double> gi(ni), go(no);
    for (int j = 0; j < ni; ++j) gi[j] = mean_coeff(in_, j);
    for (int j = 0; j < no; ++j) go[j] = mean_coeff(out_, j);
    const Kernel& g = self_->cross;
    std::vector<double> r = sandwich(in_, [&](int p, double* row) { g.row(in_.sorted[p], out_.sorted.data(), dtheta, no, row); }, out_);
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < no; ++j) {
            double& v = r[static_cast<std::size_t>(i) * no + j];
            v = -scale * (v + mean_w * gi[i] * go[j]);
        }
    return r;
}

BandField SlidingBand::field(std::span<const double> a_inner, std::span<const double> a_outer,
                             double theta_inner, double theta_outer) const {
    BandField f;
    f.r1_ = spec_.r_inner;
    f.r2_ = spec_.r_outer;
    f.L_ = L_;
    f.depth_ = spec_.depth;
    f.sector_ = sector_;
    f.nu_ = nu_;
    f.nu_first_ = nu_.empty() ? 0 : nu_[0];
    f.nu_step_ = nu_.size() > 1 ? nu_[1] - nu_[0] : 0;
    f.a_ = trace_harmonics(in_, a_inner, theta_inner, &f.a0_);
    f.b_ = trace_harmonics(out_, a_outer, theta_outer, &f.b0_);

    const double r = f.r_mid(), u = std::log(r / f.r1_);
    f.bt0_mid_ = -(f.b0_ - f.a0_) / (r * L_);
    f.br_mid_.resize(nu_.size());
    f.bt_mid_.resize(nu_.size());
    for (std::size_t k = 0; k < nu_.size(); ++k) {
        double nu = nu_[k], q = nu * L_;
        cplx R = f.a_[k] * sinh_ratio(nu * (L_ - u), q) + f.b_[k] * sinh_ratio(nu * u, q);
        cplx Ru = nu * (f.b_[k] * cosh_ratio(nu * u, q) - f.a_[k] * cosh_ratio(nu * (L_ - u), q));
        f.br_mid_[k] = 2.0 / r * cplx(0, nu) * R;
        f.bt_mid_[k] = -2.0 / r * Ru;
    }
    return f;
}

namespace {

// x reduced to [-period/2, period/2]
double wrap(double x, double period) { return x - period * std::nearbyint(x / period); }

// sqrt|k_ii| per row: an entry is measured against sqrt(k_ii k_jj), not against the largest
// diagonal, since a mesher may put two band nodes very close together and give those rows
// a diagonal far above the others (a global threshold then drops entries that matter).
// The diagonal belongs to the same-side blocks, so it does not depend on the turn.
std::vector<double> row_scales(const std::vector<double>& k, int n) {
    std::vector<double> s(n);
    for (int i = 0; i < n; ++i) s[i] = std::sqrt(std::abs(k[static_cast<std::size_t>(i) * n + i]));
    return s;
}

}  // namespace

double SlidingBand::default_bin() const { return 2 * sector_ / std::min(num_inner(), num_outer()); }

double SlidingBand::reach(double rel_tol) const {
    {
        std::lock_guard lock(self_->reach_mutex);
        for (const auto& [tol, r] : self_->reach)
            if (tol == rel_tol) return r;
    }
    const int ni = num_inner(), no = num_outer();
    // the inner-outer block at no turn, measured against the diagonals (same-side blocks)
    prepare_blocks();
    std::vector<double> si(ni), so(no);
    for (int p = 0; p < ni; ++p) si[p] = std::sqrt(std::abs(self_->in(p, p)));
    for (int q = 0; q < no; ++q) so[q] = std::sqrt(std::abs(self_->out(q, q)));
    double r = 0;
    if (in_.uniform && out_.uniform && ni == no) {
        // the entry depends on the index distance e = p - q alone: one row, no matrix
        const std::vector<double> g = uniform_cross(0, spec_.antiperiodic ? 0.0 : 1.0 / L_);
        for (int e = -(ni - 1); e <= ni - 1; ++e) {
            if (!(std::abs(g[e + ni - 1]) > rel_tol * si[0] * so[0])) continue;
            for (int p = std::max(0, e); p < ni && p - e < no; ++p)
                r = std::max(r, std::abs(wrap(in_.sorted[p] - out_.sorted[p - e], sector_)));
        }
    } else {
        const std::vector<double> cross = cross_block(0);
        for (int p = 0; p < ni; ++p)
            for (int q = 0; q < no; ++q)
                if (std::abs(cross[static_cast<std::size_t>(p) * no + q]) > rel_tol * si[p] * so[q])
                    r = std::max(r, std::abs(wrap(in_.sorted[p] - out_.sorted[q], sector_)));
    }
    // margin: at other turns other nodes face each other
    double gap = 0;
    for (const Side* s : {&in_, &out_}) {
        const int m = static_cast<int>(s->sorted.size());
        for (int i = 0; i < m; ++i)
            gap = std::max(gap, (i + 1 < m ? s->sorted[i + 1] : s->sorted[0] + sector_) - s->sorted[i]);
    }
    r = std::min(r + gap, 0.5 * sector_);
    std::lock_guard lock(self_->reach_mutex);
    self_->reach.emplace_back(rel_tol, r);
    return r;
}

std::vector<MatrixEntry> SlidingBand::coupling(double theta_inner, double theta_outer, double rel_tol,
                                               double bin) const {
    const int ni = num_inner(), no = num_outer(), n = size();
    const double window = reach(rel_tol) + (bin > 0 ? 0.5 * bin : 0.0);
    const double dtheta = theta_inner - theta_outer;
    const double rounded = bin > 0 ? bin * std::round(dtheta / bin) : dtheta;
    auto kept_pair = [&](int i, int j) {  // local inner i, local outer j
        return std::abs(wrap(in_.angle[i] - out_.angle[j] + rounded, sector_)) <= window;
    };
    if (spec_.antiperiodic) {
        // From the dense matrix: the dropped part's row sums have no closed form here.
        std::vector<double> k;
        stiffness(theta_inner, theta_outer, k);
        const std::vector<double> scale = row_scales(k, n);
        std::vector<double> diag(n);
        for (int i = 0; i < n; ++i) diag[i] = k[static_cast<std::size_t>(i) * n + i];
        std::vector<MatrixEntry> out;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j) {
                const double v = 0.5 * (k[static_cast<std::size_t>(i) * n + j] + k[static_cast<std::size_t>(j) * n + i]);
                const bool keep = (i < ni) == (j < ni) ? std::abs(v) > rel_tol * scale[i] * scale[j] : kept_pair(i, j - ni);
                if (keep) {
                    out.push_back({i, j, v});
                } else {
                    diag[i] += v;
                    diag[j] += v;
                }
            }
        for (int i = 0; i < n; ++i) out.push_back({i, i, diag[i]});
        return out;
    }

    // Periodic: only the kept inner-outer entries are computed. Each trace's slope-jump
    // operator sums to zero over its nodes, so a full row of the inner-outer block sums to
    // its mean-mode part alone, -(sector/mu0) g_i / L; what is dropped is that less what is kept.
    prepare_blocks();
    std::vector<MatrixEntry> out;
    std::vector<double> diag;
    {
        std::lock_guard lock(self_->reach_mutex);
        if (self_->same_tol != rel_tol) {
            std::vector<MatrixEntry> es;
            std::vector<double> d(n);
            std::vector<double> scale(n);
            auto side = [&](const Side& sd, const SideBlock& blk, int base) {
                const int m = static_cast<int>(sd.sorted.size());
                for (int p = 0; p < m; ++p) {
                    d[base + sd.order[p]] = blk(p, p);
                    scale[base + sd.order[p]] = std::sqrt(std::abs(blk(p, p)));
                }
                if (blk.circulant) {
                    // Every pair at index distance e has the entry v[e]: the kept distances once,
                    // and each row's dropped part from sums of the dropped row entries below
                    // and above the diagonal.
                    const double s0 = std::sqrt(std::abs(blk.v[0])), thr = rel_tol * s0 * s0;
                    std::vector<int> kept;
                    std::vector<double> dropped(m, 0.0);  // dropped[e]: sum of the dropped v[1..e]
                    for (int e = 1; e < m; ++e) {
                        const bool keep = std::abs(blk.v[e]) > thr;
                        if (keep) kept.push_back(e);
                        dropped[e] = dropped[e - 1] + (keep ? 0.0 : blk.v[e]);
                    }
                    for (int p = 0; p < m; ++p) {
                        const int i = base + sd.order[p];
                        d[i] += dropped[p] + dropped[m - 1 - p];
                        for (int e : kept) {
                            if (p + e >= m) break;
                            const int j = base + sd.order[p + e];
                            es.push_back({std::min(i, j), std::max(i, j), blk.v[e]});
                        }
                    }
                    return;
                }
                // the columns of eight rows at a time, read along the rows (a column read
                // alone strides across the whole matrix)
                constexpr int kRows = 8;
                std::vector<double> cols(static_cast<std::size_t>(kRows) * m);
                for (int p = 0; p < m; ++p) {
                    const int p0 = p - p % kRows;
                    if (p == p0)
                        for (int q = p0; q < m; ++q)
                            for (int k = 0; k < kRows && p0 + k < m; ++k) cols[static_cast<std::size_t>(k) * m + q] = blk(q, p0 + k);
                    const double* col = &cols[static_cast<std::size_t>(p - p0) * m];
                    for (int q = p + 1; q < m; ++q) {
                        const double v = 0.5 * (blk(p, q) + col[q]);
                        const int i = base + sd.order[p], j = base + sd.order[q];
                        if (std::abs(v) > rel_tol * scale[i] * scale[j]) {
                            es.push_back({std::min(i, j), std::max(i, j), v});
                        } else {
                            d[i] += v;
                            d[j] += v;
                        }
                    }
                }
            };
            side(in_, self_->in, 0);
            side(out_, self_->out, ni);
            self_->same_entries = std::move(es);
            self_->same_diag = std::move(d);
            self_->same_tol = rel_tol;
        }
        out = self_->same_entries;
        diag = self_->same_diag;
    }
    const double scale = sector_ / kMu0, mean_w = 1.0 / L_;
    std::vector<double> gi(ni), go(no);  // sorted order
    for (int j = 0; j < ni; ++j) gi[j] = mean_coeff(in_, j);
    for (int j = 0; j < no; ++j) go[j] = mean_coeff(out_, j);
    // entry of inner sorted p, outer sorted q at the actual turn
    std::function<double(int, int)> entry;
    std::vector<double> circ;
    if (in_.uniform && out_.uniform && ni == no) {
        circ = uniform_cross(dtheta, mean_w);
        entry = [&](int p, int q) { return circ[p - q + ni - 1]; };
    } else {
        const Kernel& g = self_->cross;
        entry = [&](int p, int q) {
            struct Tap { int k; double w; };
            auto taps = [&](const Side& sd, int m) {
                const int c = static_cast<int>(sd.sorted.size());
                const double prev = m > 0 ? sd.sorted[m - 1] : sd.sorted[c - 1] - sector_;
                const double next = m + 1 < c ? sd.sorted[m + 1] : sd.sorted[0] + sector_;
                const double hp = sd.sorted[m] - prev, hn = next - sd.sorted[m];
                return std::array<Tap, 3>{Tap{(m + c - 1) % c, 1 / hp}, Tap{m, -(1 / hp + 1 / hn)}, Tap{(m + 1) % c, 1 / hn}};
            };
            double r = 0;
            for (const Tap& ta : taps(in_, p))
                for (const Tap& tb : taps(out_, q)) r += ta.w * tb.w * g(in_.sorted[ta.k] - out_.sorted[tb.k] + dtheta);
            return -scale * (r + mean_w * gi[p] * go[q]);
        };
    }
    std::vector<double> kept_out(no, 0.0);
    for (int p = 0; p < ni; ++p) {
        const int i = in_.order[p];
        // outer nodes within the window, walking up from the window's start
        double lo = in_.sorted[p] + rounded - window - out_.sorted[0];
        lo = out_.sorted[0] + (lo - sector_ * std::floor(lo / sector_));
        const int start = static_cast<int>(std::lower_bound(out_.sorted.begin(), out_.sorted.end(), lo) - out_.sorted.begin());
        double kept = 0;
        for (int k = 0; k < no; ++k) {
            const int q = (start + k) % no;
            const double a = out_.sorted[q] + (start + k >= no ? sector_ : 0.0);
            if (a - lo > 2 * window + 1e-12 * sector_) break;
            const int j = out_.order[q];
            if (!kept_pair(i, j)) continue;
            const double v = entry(p, q);
            out.push_back({i, ni + j, v});
            kept += v;
            kept_out[q] += v;
        }
        diag[i] += -scale * mean_w * gi[p] - kept;
    }
    for (int q = 0; q < no; ++q) diag[ni + out_.order[q]] += -scale * mean_w * go[q] - kept_out[q];
    for (int i = 0; i < n; ++i) out.push_back({i, i, diag[i]});
    return out;
}

}  // namespace fem::airgap
