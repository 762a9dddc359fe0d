#pragma once
// Brent's bracketed root finding (GSL), for the magnetising-current balances.
#include <functional>
#include <stdexcept>

namespace im {

// The bracket's ends give f the same sign.
class BracketError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The root of f between a and b, whose values there must differ in sign, to an absolute
// tolerance of xtol plus rtol times the root, in at most max_iter iterations. Throws
// BracketError when the bracket holds no sign change, std::runtime_error when f is not
// finite or the search does not converge.
double brentq(const std::function<double(double)>& f, double a, double b, double xtol = 1e-6, int max_iter = 100,
              double rtol = 0.0);

}  // namespace im
