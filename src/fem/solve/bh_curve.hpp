#pragma once
// A soft-magnetic B-H curve as the solver uses it: H(B) by a monotone piecewise-cubic
// Hermite interpolation through the origin and the given points, continued beyond the last
// point with slope mu0 (B = B_last + mu0 (H - H_last)). At the last point the curve keeps
// its last segment's slope (dB/dH never below mu0), so a single straight segment is exactly
// linear up to its end.
#include <string>
#include <vector>

namespace fem::solve {

inline constexpr double kMu0 = 4e-7 * 3.14159265358979323846;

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
    double energy(double b) const;        // integral of H dB from 0 to b (J/m^3)
    double lastB() const { return b_.back(); }
    double lastH() const { return h_.back(); }
    const std::vector<double>& pointsB() const { return b_; }
    const std::vector<double>& pointsH() const { return h_; }

private:
    int segment(double b) const;
    std::vector<double> b_, h_, d_;  // knots and dH/dB at the knots
    std::vector<double> w_;          // energy at the knots
    // The segment at the left edge of each of equal cells of [0, last B]: a lookup and a
    // short scan instead of a binary search (the solver evaluates curves millions of times).
    std::vector<int> cell_;
    double perCell_ = 0;
};

}  // namespace fem::solve
