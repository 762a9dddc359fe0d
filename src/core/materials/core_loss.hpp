#pragma once
// Bertotti core-loss coefficients from measured specific losses:
// P = kh · f · B^n + kc · f² · B²  (P in W/kg, f in Hz, B in T).
#include <stdexcept>
#include <vector>

namespace materials {

struct CoreLossCoefficients {
    double kh = 0.0;
    double kc = 0.0;
    double n = 0.0;
};

// A calculation that cannot give coefficients; what() is the user's message.
class CoreLossError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Exact solution from two (loss, frequency) pairs at one flux density, n as given.
// Throws CoreLossError for f1 == f2, for B, f1 or f2 not positive, and when the
// arithmetic leaves the finite range (a B too small to square).
CoreLossCoefficients two_point_core_loss(double b, double p1, double f1, double p2, double f2, double n);

struct CoreLossPoint {
    double f = 0.0;
    double b = 0.0;
    double p = 0.0;
};

inline constexpr int kCoreLossFitBudget = 10000;
inline constexpr double kFixedSteinmetzExponent = 1.6;

// Unweighted bounded least squares of the model over `points`: kh >= 0, kc >= 0 and, when
// n is free, 1 <= n <= 3; starts at kh 0.02, kc 1e-4, n 1.6. With `fix_n` the result's n
// is exactly 1.6. Throws CoreLossError with "Need at least 3 data points for curve
// fitting." for fewer than 3 points, for non-finite data or start values, and with "Curve
// fit did not converge within <budget> model evaluations." when the budget runs out.
CoreLossCoefficients fit_core_loss(const std::vector<CoreLossPoint>& points, bool fix_n,
                                   int max_evaluations = kCoreLossFitBudget);

}  // namespace materials
