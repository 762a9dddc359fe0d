#pragma once
// Brent's bracketed root finding (GSL), for the magnetising-current balances.
#include <functional>

namespace im {

// The root of f between a and b, whose values there must differ in sign, to an absolute
// tolerance of xtol in at most max_iter iterations. Throws std::runtime_error when the
// bracket holds no sign change, f is not finite, or the search does not converge.
double brentq(const std::function<double(double)>& f, double a, double b, double xtol = 1e-6, int max_iter = 100);

}  // namespace im
