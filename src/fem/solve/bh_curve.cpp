/*
 * Turns measured (B, H) points into a strictly rising cubic curve and answers queries on it in
 * both directions. build() must succeed before any query, since the queries read the last knot
 * without checking that there is one. It fills four parallel arrays (B, H, slope and energy at the
 * knots) and a cell table that segment() uses to find the interval of a given B. Queries at or
 * beyond the last knot use the straight continuation and skip that search. The inverses rely on H
 * rising from knot to knot, which build() enforces.
 */
#include "fem/solve/bh_curve.hpp"

#include <algorithm>
#include <cmath>

namespace fem::solve {

bool BHCurve::build(std::vector<std::pair<double, double>> bh, bool* repaired) {
    bool fixed = false;
    // The stable sort keeps points of equal H in input order, so the first acceptable one of them
    // stays and the later ones are dropped.
    std::stable_sort(bh.begin(), bh.end(), [](const auto& a, const auto& c) { return a.second < c.second; });
    b_.assign(1, 0.0);
    h_.assign(1, 0.0);
    for (const auto& [b, h] : bh) {
        // Written as negated comparisons so that a NaN is dropped too. Each point is measured
        // against the last one kept: of (0.5, 100), (0.4, 200), (1.0, 300) the second goes,
        // because 0.4 is not above 0.5. An explicit (0, 0) is also dropped and counts as a repair,
        // the origin being there already.
        if (!(b > b_.back()) || !(h > h_.back())) {
            fixed = true;
            continue;
        }
        b_.push_back(b);
        h_.push_back(h);
    }
    if (repaired) *repaired = fixed;
    const std::size_t n = b_.size();
    d_.assign(n, 0.0);
    if (n < 2) return false;
    std::vector<double> s(n - 1);
    for (std::size_t k = 0; k + 1 < n; ++k) s[k] = (h_[k + 1] - h_[k]) / (b_[k + 1] - b_[k]);
    // Fritsch-Carlson slopes: harmonic means inside, the segment's own at both ends (at the
    // last point at most 1/mu0 in dH/dB, the slope of the continuation beyond it).
    d_[0] = s[0];
    for (std::size_t k = 1; k + 1 < n; ++k) {
        if (s[k - 1] * s[k] <= 0) {
            d_[k] = 0;
        } else {
            // The wider neighbour weighs the mean towards its side, and the harmonic form keeps it
            // near the smaller slope: equal widths of 1 with slopes 100 and 300 give 6 / (3/100 +
            // 3/300) = 150, not 200.
            double w1 = 2 * (b_[k + 1] - b_[k]) + (b_[k] - b_[k - 1]);
            double w2 = (b_[k + 1] - b_[k]) + 2 * (b_[k] - b_[k - 1]);
            d_[k] = (w1 + w2) / (w1 / s[k - 1] + w2 / s[k]);
        }
    }
    d_[n - 1] = std::min(1.0 / kMu0, s[n - 2]);
    // A cubic whose end slopes are at most three times its secant slope cannot turn back, so this
    // cap keeps H monotone within each segment.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        d_[k] = std::min(d_[k], 3.0 * s[k]);
        d_[k + 1] = std::min(d_[k + 1], 3.0 * s[k]);
    }
    w_.assign(n, 0.0);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        double dx = b_[k + 1] - b_[k];
        // The exact integral of the segment's cubic: the trapezoid plus a correction from the end
        // slopes. It equals what energy() reaches at t = 1, so the energy is continuous across
        // knots.
        w_[k + 1] = w_[k] + dx * (h_[k] + h_[k + 1]) / 2 + dx * dx * (d_[k] - d_[k + 1]) / 12;
    }
    const std::size_t cells = 4 * n;
    perCell_ = static_cast<double>(cells) / b_.back();
    cell_.assign(cells + 1, 0);
    // The left edges only move right, so k never has to go back and one pass fills the table. It
    // stops at n - 2, the start of the last segment.
    for (std::size_t c = 0, k = 0; c <= cells; ++c) {
        const double left = static_cast<double>(c) / perCell_;
        while (k + 2 < n && b_[k + 1] <= left) ++k;
        cell_[c] = static_cast<int>(k);
    }
    return true;
}

// A fill of 1 or more, or an empty curve, gives an unchanged copy.
BHCurve BHCurve::laminated(double fill) const {
    if (fill >= 1.0 || empty()) return *this;
    // Resample the iron curve finely and mix at equal H.
    std::vector<std::pair<double, double>> pts;
    const int sub = 8;
    for (std::size_t k = 0; k + 1 < b_.size(); ++k)
        for (int j = 1; j <= sub; ++j) {
            // j starts at 1 because j = 0 would repeat the previous segment's end, or the origin,
            // which build() supplies.
            double bi = b_[k] + (b_[k + 1] - b_[k]) * j / sub;
            double hi = h(bi);
            // Iron and gaps see the same H, so their flux densities add by share: fill 0.95 at 1.5
            // T and 1000 A/m gives 1.425 + 0.05 * mu0 * 1000, about 1.42506 T.
            pts.emplace_back(fill * bi + (1 - fill) * kMu0 * hi, hi);
        }
    BHCurve out;
    out.build(std::move(pts));
    return out;
}

double BHCurve::h(double b) const {
    if (b >= b_.back()) return h_.back() + (b - b_.back()) / kMu0;
    int k = segment(b);
    double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * h_[k] + (t3 - 2 * t2 + t) * dx * d_[k] + (-2 * t3 + 3 * t2) * h_[k + 1] +
           (t3 - t2) * dx * d_[k + 1];
}

double BHCurve::dhdb(double b) const {
    // At the last knot itself this is already the continuation's slope, which can be steeper than
    // the one stored in d_.
    if (b >= b_.back()) return 1.0 / kMu0;
    int k = segment(b);
    double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    double t2 = t * t;
    return ((6 * t2 - 6 * t) * h_[k] + (-6 * t2 + 6 * t) * h_[k + 1]) / dx + (3 * t2 - 4 * t + 1) * d_[k] +
           (3 * t2 - 2 * t) * d_[k + 1];
}

double BHCurve::energy(double b) const {
    if (b >= b_.back()) {
        double db = b - b_.back();
        return w_.back() + h_.back() * db + db * db / (2 * kMu0);
    }
    // whole segments from the table, then the cubic from b_k to b
    int k = segment(b);
    double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    // Integrals of the four Hermite basis functions from 0 to t; at t = 1 they are 1/2, 1/12, 1/2
    // and -1/12, the factors used for w_.
    double i00 = t4 / 2 - t3 + t, i10 = t4 / 4 - 2 * t3 / 3 + t2 / 2, i01 = -t4 / 2 + t3, i11 = t4 / 4 - t3 / 3;
    return w_[k] + dx * (i00 * h_[k] + i10 * dx * d_[k] + i01 * h_[k + 1] + i11 * dx * d_[k + 1]);
}

double BHCurve::b(double hv) const {
    if (hv <= 0) return 0;
    if (hv >= h_.back()) return b_.back() + kMu0 * (hv - h_.back());
    auto it = std::upper_bound(h_.begin(), h_.end(), hv);
    // hv lies strictly between 0 and the last H here, so the search returns neither end of the
    // array and both k and k + 1 are valid.
    std::size_t k = static_cast<std::size_t>(it - h_.begin()) - 1;
    double lo = b_[k], hi = b_[k + 1];
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        double mid = 0.5 * (lo + hi);
        (h(mid) < hv ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double BHCurve::bNear(double hv) const {
    if (hv <= 0) return 0;
    if (hv >= h_.back()) return b_.back() + kMu0 * (hv - h_.back());
    auto it = std::upper_bound(h_.begin(), h_.end(), hv);
    return bNearIn(hv, static_cast<std::size_t>(it - h_.begin()) - 1);
}

double BHCurve::bNear(double hv, double above) const {
    if (hv <= 0) return 0;
    // Handled before the segment search, so a knot above hv exists for the scans that follow.
    if (hv >= h_.back()) return b_.back() + kMu0 * (hv - h_.back());
    // the last knot whose H is at or below hv, as the binary search finds it
    std::size_t k = static_cast<std::size_t>(segment(above));
    while (k > 0 && h_[k] > hv) --k;
    while (k + 2 < h_.size() && h_[k + 1] <= hv) ++k;
    return bNearIn(hv, k);
}

double BHCurve::bNearIn(double hv, std::size_t k) const {
    // Newton on the segment's monotone cubic, kept inside the bracket it narrows.
    const double b0 = b_[k], dx = b_[k + 1] - b_[k];
    const double h0 = h_[k], h1 = h_[k + 1], m0 = dx * d_[k], m1 = dx * d_[k + 1];
    // The first guess is the straight line between the knots; build() keeps h1 above h0, so the
    // division is defined.
    double lo = 0, hi = 1, t = (hv - h0) / (h1 - h0);
    for (int i = 0; i < 12; ++i) {
        const double t2 = t * t, t3 = t2 * t;
        const double f = (2 * t3 - 3 * t2 + 1) * h0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * h1 + (t3 - t2) * m1 - hv;
        const double d = (6 * t2 - 6 * t) * (h0 - h1) + (3 * t2 - 4 * t + 1) * m0 + (3 * t2 - 2 * t) * m1;
        (f < 0 ? lo : hi) = t;
        double next = d > 0 ? t - f / d : 0.5 * (lo + hi);
        if (!(next > lo && next < hi)) next = 0.5 * (lo + hi);
        const bool done = std::fabs(next - t) <= 1e-9;
        t = next;
        if (done) break;
    }
    return b0 + t * dx;
}

}  // namespace fem::solve
