#pragma once
// A soft-magnetic B-H curve as the solver uses it: H(B) by a monotone piecewise-cubic
// Hermite interpolation through the origin and the given points, continued beyond the last
// point with slope mu0 (B = B_last + mu0 (H - H_last)). At the last point the curve keeps
// its last segment's slope (dB/dH never below mu0), so a single straight segment is exactly
// linear up to its end.
#include <numbers>
#include <string>
#include <vector>

namespace fem::solve {

inline constexpr double kMu0 = 4e-7 * std::numbers::pi;

class BHCurve {
public:
    BHCurve() = default;

    // Points as (B in T, H in A/m), origin implicit. Points that would make the curve
    // non-increasing are dropped after sorting by H; `repaired` tells whether any were.
    // Returns false when no usable point remains.
    bool build(std::vector<std::pair<double, double>> bh, bool* repaired = nullptr);

    // The homogenised curve of a laminated stack: B_eff(H) = fill B(H) + (1 - fill) mu0 H.
    BHCurve laminated(double fill) const;

    bool empty() const { return b_.size() < 2; }
    double h(double b) const;             // H for |B| = b >= 0
    double dhdb(double b) const;
    void eval(double b, double& h, double& dhdb) const;  // both at once
    void eval(double b, double& h, double& dhdb, double& energy) const;  // all three at once
    double b(double h) const;             // inverse, by bisection + Newton (for tests, tables)
    double bNear(double h) const;         // inverse, a few evaluations, to about 1e-9 of a segment
    // The same, searching down from the segment of `above`, a B whose H is about h or more.
    double bNear(double h, double above) const;
    double energy(double b) const;        // integral of H dB from 0 to b (J/m^3)
    double lastB() const { return b_.back(); }
    double lastH() const { return h_.back(); }
    const std::vector<double>& pointsB() const { return b_; }
    const std::vector<double>& pointsH() const { return h_; }

private:
    int segment(double b) const;
    double bNearIn(double h, std::size_t k) const;  // on segment k, whose knots bracket h
    std::vector<double> b_, h_, d_;  // knots and dH/dB at the knots
    std::vector<double> w_;          // energy at the knots
    // The segment at the left edge of each of equal cells of [0, last B]: a lookup and a
    // short scan instead of a binary search (the solver evaluates curves millions of times).
    std::vector<int> cell_;
    double perCell_ = 0;
};

// Inline, always: the solver evaluates curves millions of times per solve, and whether the
// compiler would inline them into its loops otherwise changes with the size of the code around.
[[gnu::always_inline]] inline int BHCurve::segment(double b) const {
    // the last knot at or below b, at most the last segment's start (as a binary search gives)
    const int last = static_cast<int>(b_.size()) - 2;
    if (!(b > 0)) return 0;
    const double c = b * perCell_;
    if (!(c < static_cast<double>(cell_.size() - 1))) return last;
    int k = cell_[static_cast<std::size_t>(c)];
    while (k > 0 && b_[k] > b) --k;  // a cell edge rounded past b
    while (k < last && b_[k + 1] <= b) ++k;
    return k;
}

[[gnu::always_inline]] inline void BHCurve::eval(double b, double& hv, double& dv) const {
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

[[gnu::always_inline]] inline void BHCurve::eval(double b, double& hv, double& dv, double& wv) const {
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

}  // namespace fem::solve
