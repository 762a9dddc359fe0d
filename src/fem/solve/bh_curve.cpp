#include "fem/solve/bh_curve.hpp"

#include <algorithm>
#include <cmath>

namespace fem::solve {

bool BHCurve::build(std::vector<std::pair<double, double>> bh, bool* repaired) {
    bool fixed = false;
    std::stable_sort(bh.begin(), bh.end(), [](const auto& a, const auto& c) { return a.second < c.second; });
    b_.assign(1, 0.0);
    h_.assign(1, 0.0);
    for (const auto& [b, h] : bh) {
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
            double w1 = 2 * (b_[k + 1] - b_[k]) + (b_[k] - b_[k - 1]);
            double w2 = (b_[k + 1] - b_[k]) + 2 * (b_[k] - b_[k - 1]);
            d_[k] = (w1 + w2) / (w1 / s[k - 1] + w2 / s[k]);
        }
    }
    d_[n - 1] = std::min(1.0 / kMu0, s[n - 2]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        d_[k] = std::min(d_[k], 3.0 * s[k]);
        d_[k + 1] = std::min(d_[k + 1], 3.0 * s[k]);
    }
    w_.assign(n, 0.0);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        double dx = b_[k + 1] - b_[k];
        w_[k + 1] = w_[k] + dx * (h_[k] + h_[k + 1]) / 2 + dx * dx * (d_[k] - d_[k + 1]) / 12;
    }
    return true;
}

BHCurve BHCurve::laminated(double fill) const {
    if (fill >= 1.0 || empty()) return *this;
    // Resample the iron curve finely and mix at equal H.
    std::vector<std::pair<double, double>> pts;
    const int sub = 8;
    for (std::size_t k = 0; k + 1 < b_.size(); ++k)
        for (int j = 1; j <= sub; ++j) {
            double bi = b_[k] + (b_[k + 1] - b_[k]) * j / sub;
            double hi = h(bi);
            pts.emplace_back(fill * bi + (1 - fill) * kMu0 * hi, hi);
        }
    BHCurve out;
    out.build(std::move(pts));
    return out;
}

int BHCurve::segment(double b) const {
    auto it = std::upper_bound(b_.begin(), b_.end(), b);
    int k = static_cast<int>(it - b_.begin()) - 1;
    return std::clamp(k, 0, static_cast<int>(b_.size()) - 2);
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
    if (b >= b_.back()) return 1.0 / kMu0;
    int k = segment(b);
    double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    double t2 = t * t;
    return ((6 * t2 - 6 * t) * h_[k] + (-6 * t2 + 6 * t) * h_[k + 1]) / dx + (3 * t2 - 4 * t + 1) * d_[k] +
           (3 * t2 - 2 * t) * d_[k + 1];
}

void BHCurve::eval(double b, double& hv, double& dv) const {
    if (b >= b_.back()) {
        hv = h_.back() + (b - b_.back()) / kMu0;
        dv = 1.0 / kMu0;
        return;
    }
    int k = segment(b);
    double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    double t2 = t * t, t3 = t2 * t;
    hv = (2 * t3 - 3 * t2 + 1) * h_[k] + (t3 - 2 * t2 + t) * dx * d_[k] + (-2 * t3 + 3 * t2) * h_[k + 1] +
         (t3 - t2) * dx * d_[k + 1];
    dv = ((6 * t2 - 6 * t) * h_[k] + (-6 * t2 + 6 * t) * h_[k + 1]) / dx + (3 * t2 - 4 * t + 1) * d_[k] +
         (3 * t2 - 2 * t) * d_[k + 1];
}

void BHCurve::eval(double b, double& hv, double& dv, double& wv) const {
    if (b >= b_.back()) {
        const double db = b - b_.back();
        hv = h_.back() + db / kMu0;
        dv = 1.0 / kMu0;
        wv = w_.back() + h_.back() * db + db * db / (2 * kMu0);
        return;
    }
    const int k = segment(b);
    const double dx = b_[k + 1] - b_[k], t = (b - b_[k]) / dx;
    const double t2 = t * t, t3 = t2 * t, t4 = t3 * t;
    hv = (2 * t3 - 3 * t2 + 1) * h_[k] + (t3 - 2 * t2 + t) * dx * d_[k] + (-2 * t3 + 3 * t2) * h_[k + 1] +
         (t3 - t2) * dx * d_[k + 1];
    dv = ((6 * t2 - 6 * t) * h_[k] + (-6 * t2 + 6 * t) * h_[k + 1]) / dx + (3 * t2 - 4 * t + 1) * d_[k] +
         (3 * t2 - 2 * t) * d_[k + 1];
    const double i00 = t4 / 2 - t3 + t, i10 = t4 / 4 - 2 * t3 / 3 + t2 / 2, i01 = -t4 / 2 + t3, i11 = t4 / 4 - t3 / 3;
    wv = w_[k] + dx * (i00 * h_[k] + i10 * dx * d_[k] + i01 * h_[k + 1] + i11 * dx * d_[k + 1]);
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
    double i00 = t4 / 2 - t3 + t, i10 = t4 / 4 - 2 * t3 / 3 + t2 / 2, i01 = -t4 / 2 + t3, i11 = t4 / 4 - t3 / 3;
    return w_[k] + dx * (i00 * h_[k] + i10 * dx * d_[k] + i01 * h_[k + 1] + i11 * dx * d_[k + 1]);
}

double BHCurve::b(double hv) const {
    if (hv <= 0) return 0;
    if (hv >= h_.back()) return b_.back() + kMu0 * (hv - h_.back());
    auto it = std::upper_bound(h_.begin(), h_.end(), hv);
    std::size_t k = static_cast<std::size_t>(it - h_.begin()) - 1;
    double lo = b_[k], hi = b_[k + 1];
    for (int i = 0; i < 200 && hi - lo > 1e-15 * hi; ++i) {
        double mid = 0.5 * (lo + hi);
        (h(mid) < hv ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

}  // namespace fem::solve
