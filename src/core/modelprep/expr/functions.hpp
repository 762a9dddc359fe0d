#pragma once
#include "core/modelprep/expr/value.hpp"

// The functions a formula may call, one by one, so every name table (the defaults, the
// excitation table, the simulation page's table) binds the same implementations. Each
// takes the call's positional arguments; failures are the evaluator's kinds.
namespace modelprep::expr::fn {

Value sin(Args a);
Value cos(Args a);
Value tan(Args a);
Value asin(Args a);
Value acos(Args a);
Value atan(Args a);
Value atan2(Args a);
Value sinh(Args a);
Value cosh(Args a);
Value tanh(Args a);
Value sqrt(Args a);
Value exp(Args a);
Value log(Args a);  // log(x) or log(x, base)
Value log10(Args a);
Value log2(Args a);
Value abs(Args a);   // keeps the kind; a complex number's modulus
Value fabs(Args a);
Value floor(Args a);  // exact integer
Value ceil(Args a);
Value round(Args a);  // round(x) or round(x, n), ties to even
Value min(Args a);
Value max(Args a);
Value pow(Args a);  // always real
Value hypot(Args a);
Value degrees(Args a);
Value radians(Args a);
Value sign(Args a);  // integer 1, 0 or -1
// Remainder with the sign of the first argument; a zero divisor or an infinite
// dividend is a DomainError. Not among the defaults: the excitation table adds it.
Value fmod(Args a);

// The 27 functions in the order above, each with its name.
struct Named {
    const char* name;
    Value (*fn)(Args);
};
extern const Named kAll[27];

// Exact comparison of two real values (integers against doubles by value); false
// whenever a NaN takes part. TypeError for anything that is not a real number.
bool less(const Value& a, const Value& b);

}  // namespace modelprep::expr::fn

namespace modelprep::expr {

// The default names: the 27 functions and pi, e and tau, each as written, capitalised
// and in upper case (89 names). Built once on first use; read-only afterwards.
const Env& DEFAULT_ENV();

}  // namespace modelprep::expr
