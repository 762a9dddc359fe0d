/*
 * Implements the functions that formulas can call and builds the table of default names from them.
 * Each call checks its argument count before touching the arguments, then works on exact integers
 * where the result should stay exact and on doubles elsewhere. Most functions of one real pass
 * through math_1 and the logarithms through log_of, which turn undefined or overflowing results
 * into exceptions; rounding goes through exact fractions, and min and max share the ordering in
 * less. DEFAULT_ENV reads kAll on first use and binds each entry under three spellings.
 */
#include "core/modelprep/expr/functions.hpp"

#include <cctype>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/modelprep/expr/arithmetic.hpp"

namespace modelprep::expr::fn {

namespace {

[[noreturn]] void wrong_count(const char* name, const char* expected, std::size_t got) {
    throw TypeError(std::string(name) + "() takes " + expected + " (" + std::to_string(got) + " given)");
}

// Has wording for one and for two arguments only; another n needs its own text. It must run before
// a[0] or a[1] is read.
void need(Args a, std::size_t n, const char* name) {
    if (a.size() != n) wrong_count(name, n == 1 ? "exactly one argument" : "exactly 2 arguments", a.size());
}

// A C math function of one real, failing where it would give NaN from a number or an
// infinity from a finite value.
Value math_1(Args a, const char* name, double (*f)(double), bool can_overflow) {
    need(a, 1, name);
    const double x = real_argument(a[0]);
    const double r = f(x);
    // A NaN argument passes through as NaN, while sqrt(-1) or sin(infinity) is a DomainError.
    if (std::isnan(r) && !std::isnan(x)) throw DomainError("math domain error");
    // An infinite argument may give an infinite result, as exp does. Only a finite argument makes
    // it a failure, and can_overflow decides which kind.
    if (std::isinf(r) && std::isfinite(x)) {
        if (can_overflow) throw OverflowError("math range error");
        throw DomainError("math domain error");
    }
    return Value::real(r);
}

// Logarithm of a positive number; integers too large for a double go by their
// binary exponent.
double log_of(const Value& v, double (*f)(double)) {
    if (v.is_int()) {
        const mpz_class& z = v.as_int();
        if (sgn(z) <= 0) throw DomainError("math domain error");
        // Fewer than 1024 bits means a value below 2**1023, which a double can hold.
        if (mpz_sizeinbase(z.get_mpz_t(), 2) < 1024) return f(int_to_double(z));
        long e = 0;
        // Splits z into m * 2**e with m in [0.5, 1), so that f(z) = f(m) + e * f(2). For log2 of
        // 2**1023, m is 0.5 and e is 1024, giving -1 + 1024 = 1023.
        const double m = mpz_get_d_2exp(&e, z.get_mpz_t());
        return f(m) + f(2.0) * static_cast<double>(e);
    }
    const double x = real_argument(v);
    // Must come before the comparison below, which is false for NaN and would report a
    // DomainError.
    if (std::isnan(x)) return x;
    if (x > 0.0) return std::isinf(x) ? x : f(x);
    throw DomainError("math domain error");
}

const mpz_class& ten_power(unsigned long k, mpz_class& out) {
    mpz_ui_pow_ui(out.get_mpz_t(), 10, k);
    return out;
}

// Nearest integer to num/den (den > 0), ties to even.
mpz_class round_half_even(const mpz_class& num, const mpz_class& den) {
    mpz_class q, r;
    // Floor division keeps r within [0, den) for negative numerators too, so one comparison of 2r
    // with den serves both signs. For -5/2, q is -3 and r is 1: a tie with q odd, so q becomes -2.
    mpz_fdiv_qr(q.get_mpz_t(), r.get_mpz_t(), num.get_mpz_t(), den.get_mpz_t());
    const int c = cmp(mpz_class(2 * r), den);
    if (c > 0 || (c == 0 && mpz_odd_p(q.get_mpz_t()))) q += 1;
    return q;
}

Value round_real_to(double x, long nd) {
    if (!std::isfinite(x) || x == 0.0 || nd > 323) return Value::real(x);
    // Here the rounding unit is at least 10**309, over twice the largest double (about 1.8e308),
    // so everything rounds to zero; the product keeps the sign of x.
    if (nd < -308) return Value::real(0.0 * x);
    const mpq_class exact(x);  // the stored double's exact value
    mpz_class p;
    ten_power(static_cast<unsigned long>(nd < 0 ? -nd : nd), p);
    // Scales the exact fraction so that the wanted digit becomes the units digit. 2.675 is stored
    // slightly below that value, so two decimals give 267 and then 2.67. With nd = -2, 1250
    // becomes 1250/100, a tie that goes to the even 12 and returns 1200.
    mpz_class num = exact.get_num(), den = exact.get_den();
    if (nd >= 0)
        num *= p;
    else
        den *= p;
    const mpz_class k = round_half_even(num, den);
    double r;
    // Rounding up near the top of the range can pass the largest double; the failure is rethrown
    // with a message about rounding.
    try {
        r = nd >= 0 ? ratio_to_double(k, p) : int_to_double(k * p);
    } catch (const OverflowError&) {
        throw OverflowError("rounded value too large to represent");
    }
    // The integer k has no negative zero, so the sign comes back from x: -0.001 to two decimals is
    // -0.0.
    return Value::real(std::copysign(r, x));
}

Value round_int_to(const mpz_class& x, long nd) {
    if (nd >= 0) return Value::integer(x);
    if (nd < -400) return Value::integer(0);  // 10**400 is more than twice any integer here
    mpz_class p;
    ten_power(static_cast<unsigned long>(-nd), p);
    // Rounds the quotient and scales back: 25 with nd = -1 is a tie between 2 and 3, so the result
    // is 20.
    return Value::integer(round_half_even(x, p) * p);
}

double degrees_of(double x) { return x * (180.0 / std::numbers::pi); }
double radians_of(double x) { return x * (std::numbers::pi / 180.0); }
double fabs_of(double x) { return std::fabs(x); }

}  // namespace

// The lambdas pick the double overload of each library function. Inside this namespace the plain
// name would mean the formula function, so std:: is needed.
Value sin(Args a) { return math_1(a, "sin", [](double x) { return std::sin(x); }, false); }
Value cos(Args a) { return math_1(a, "cos", [](double x) { return std::cos(x); }, false); }
Value tan(Args a) { return math_1(a, "tan", [](double x) { return std::tan(x); }, false); }
Value asin(Args a) { return math_1(a, "asin", [](double x) { return std::asin(x); }, false); }
Value acos(Args a) { return math_1(a, "acos", [](double x) { return std::acos(x); }, false); }
Value atan(Args a) { return math_1(a, "atan", [](double x) { return std::atan(x); }, false); }
// sinh, cosh and exp pass true because a finite argument can exceed the double range: exp(1000) is
// an OverflowError, not a DomainError.
Value sinh(Args a) { return math_1(a, "sinh", [](double x) { return std::sinh(x); }, true); }
Value cosh(Args a) { return math_1(a, "cosh", [](double x) { return std::cosh(x); }, true); }
Value tanh(Args a) { return math_1(a, "tanh", [](double x) { return std::tanh(x); }, false); }
Value sqrt(Args a) { return math_1(a, "sqrt", [](double x) { return std::sqrt(x); }, false); }
Value exp(Args a) { return math_1(a, "exp", [](double x) { return std::exp(x); }, true); }
Value fabs(Args a) { return math_1(a, "fabs", fabs_of, false); }
// Plain scalings: a result beyond the double range is left to the final check.
Value degrees(Args a) {
    need(a, 1, "degrees");
    return Value::real(degrees_of(real_argument(a[0])));
}
Value radians(Args a) {
    need(a, 1, "radians");
    return Value::real(radians_of(real_argument(a[0])));
}

Value atan2(Args a) {
    need(a, 2, "atan2");
    return Value::real(std::atan2(real_argument(a[0]), real_argument(a[1])));
}

Value log(Args a) {
    if (a.size() != 1 && a.size() != 2)
        throw TypeError("log expected 1 or 2 arguments, got " + std::to_string(a.size()));
    const auto ln = [](double x) { return std::log(x); };
    const double num = log_of(a[0], ln);
    // Without a base the divisor is the logarithm of e, so the same division serves both forms.
    const double den = a.size() == 2 ? log_of(a[1], ln) : std::log(std::numbers::e);
    // Base 1 has logarithm 0 and ends here.
    if (den == 0.0) throw ZeroDivisionError("float division by zero");
    return Value::real(num / den);
}

Value log10(Args a) {
    need(a, 1, "log10");
    return Value::real(log_of(a[0], [](double x) { return std::log10(x); }));
}

Value log2(Args a) {
    need(a, 1, "log2");
    return Value::real(log_of(a[0], [](double x) { return std::log2(x); }));
}

Value abs(Args a) {
    need(a, 1, "abs");
    const Value& v = a[0];
    switch (v.kind()) {
        case Value::Kind::Int: {
            mpz_class m;
            mpz_abs(m.get_mpz_t(), v.as_int().get_mpz_t());
            return Value::integer(std::move(m));
        }
        case Value::Kind::Real: return Value::real(std::fabs(v.as_real()));
        case Value::Kind::Complex: {
            const auto z = v.as_complex();
            const double m = std::hypot(z.real(), z.imag());
            // An infinity from finite parts is overflow; an infinite part legitimately has an
            // infinite modulus.
            if (std::isinf(m) && std::isfinite(z.real()) && std::isfinite(z.imag()))
                throw OverflowError("absolute value too large");
            return Value::real(m);
        }
        default: throw TypeError(std::string("bad operand type for abs(): '") + v.type_name() + "'");
    }
}

Value floor(Args a) {
    need(a, 1, "floor");
    if (a[0].is_int()) return a[0];
    const double x = real_argument(a[0]);
    // Infinity and NaN have no integer value and must be stopped before the mpz_class conversion
    // below. That conversion truncates, so std::floor has to come first for negative fractions:
    // -2.5 gives -3, not -2.
    if (std::isinf(x)) throw OverflowError("cannot convert float infinity to integer");
    if (std::isnan(x)) throw DomainError("cannot convert float NaN to integer");
    return Value::integer(mpz_class(std::floor(x)));
}

Value ceil(Args a) {
    need(a, 1, "ceil");
    if (a[0].is_int()) return a[0];
    const double x = real_argument(a[0]);
    if (std::isinf(x)) throw OverflowError("cannot convert float infinity to integer");
    if (std::isnan(x)) throw DomainError("cannot convert float NaN to integer");
    return Value::integer(mpz_class(std::ceil(x)));
}

Value round(Args a) {
    if (a.empty() || a.size() > 2) wrong_count("round", "1 or 2 arguments", a.size());
    const Value& x = a[0];
    if (!x.is_int() && !x.is_real())
        throw TypeError(std::string("type ") + x.type_name() + " doesn't define __round__ method");
    if (a.size() == 1) {
        if (x.is_int()) return x;
        const double v = x.as_real();
        if (std::isnan(v)) throw DomainError("cannot convert float NaN to integer");
        if (std::isinf(v)) throw OverflowError("cannot convert float infinity to integer");
        double r = std::round(v);
        // std::round sends ties away from zero, so exact halves are redone through v / 2 to reach
        // the even neighbour: 2.5 gives 3 first, then 2 * round(1.25) = 2.
        if (std::fabs(v - r) == 0.5) r = 2.0 * std::round(v / 2.0);
        return Value::integer(mpz_class(r));
    }
    const Value& n = a[1];
    if (!n.is_int())
        throw TypeError(std::string("'") + n.type_name() + "' object cannot be interpreted as an integer");
    const mpz_class& nz = n.as_int();
    // A digit count that does not fit a long is clamped. Both limits lie beyond the cut-offs in
    // round_int_to and round_real_to, so the result is the same as for the true count.
    const long nd = mpz_fits_slong_p(nz.get_mpz_t()) ? nz.get_si() : (sgn(nz) < 0 ? -100000 : 100000);
    return x.is_int() ? round_int_to(x.as_int(), nd) : round_real_to(x.as_real(), nd);
}

bool less(const Value& a, const Value& b) {
    const bool ok_a = a.is_int() || a.is_real(), ok_b = b.is_int() || b.is_real();
    if (!ok_a || !ok_b)
        throw TypeError(std::string("'<' not supported between instances of '") + a.type_name() + "' and '" +
                        b.type_name() + "'");
    if (a.is_int() && b.is_int()) return cmp(a.as_int(), b.as_int()) < 0;
    // mpz_cmp_d compares without rounding the integer to a double, so 2**53 + 1 stays greater than
    // 2.0**53. It has no defined result for NaN, hence the test before it.
    if (a.is_int()) return !std::isnan(b.as_real()) && mpz_cmp_d(a.as_int().get_mpz_t(), b.as_real()) < 0;
    // The operands are swapped, so "b greater than a" stands for "a less than b".
    if (b.is_int()) return !std::isnan(a.as_real()) && mpz_cmp_d(b.as_int().get_mpz_t(), a.as_real()) > 0;
    return a.as_real() < b.as_real();
}

namespace {
// Replaces the best only when another argument is strictly better, so the first of equals wins
// with its kind: max(1, 1.0) is the integer 1. less is false for NaN, so a leading NaN stays and a
// later one is passed over.
Value extreme(Args a, const char* name, bool want_max) {
    if (a.empty()) throw TypeError(std::string(name) + " expected at least 1 argument, got 0");
    if (a.size() == 1) throw TypeError(std::string("'") + a[0].type_name() + "' object is not iterable");
    std::size_t best = 0;
    for (std::size_t i = 1; i < a.size(); ++i)
        if (want_max ? less(a[best], a[i]) : less(a[i], a[best])) best = i;
    return a[best];
}
}  // namespace

Value min(Args a) { return extreme(a, "min", false); }
Value max(Args a) { return extreme(a, "max", true); }

Value pow(Args a) {
    need(a, 2, "pow");
    const double x = real_argument(a[0]), y = real_argument(a[1]);
    // Special values are settled by hand, since the checks after std::pow would take a legitimate
    // infinity for a failure.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        if (std::isnan(x)) return Value::real(y == 0.0 ? 1.0 : x);
        if (std::isnan(y)) return Value::real(x == 1.0 ? 1.0 : y);
        if (std::isinf(x)) {
            const bool odd_y = std::isfinite(y) && std::fmod(std::fabs(y), 2.0) == 1.0;
            if (y > 0.0) return Value::real(odd_y ? x : std::fabs(x));
            if (y == 0.0) return Value::real(1.0);
            return Value::real(odd_y ? std::copysign(0.0, x) : 0.0);
        }
        // From here x is finite and y is infinite. A result that grows is +infinity in both cases,
        // which is why the negative y is returned negated.
        if (std::fabs(x) == 1.0) return Value::real(1.0);
        if (y > 0.0 && std::fabs(x) > 1.0) return Value::real(y);
        if (y < 0.0 && std::fabs(x) < 1.0) return Value::real(-y);
        return Value::real(0.0);
    }
    const double r = std::pow(x, y);
    // A negative base under a fractional exponent fails here, whereas the ** operator gives a
    // complex number.
    if (std::isnan(r)) throw DomainError("math domain error");
    if (std::isinf(r)) {
        // Zero to a negative power is a DomainError in this function, unlike the ZeroDivisionError
        // of the ** operator.
        if (x == 0.0) throw DomainError("math domain error");
        throw OverflowError("math range error");
    }
    return Value::real(r);
}

Value hypot(Args a) {
    std::vector<double> xs;
    xs.reserve(a.size());
    double top = 0.0;
    bool nan = false;
    for (const Value& v : a) {
        const double x = std::fabs(real_argument(v));
        nan |= std::isnan(x);
        if (x > top) top = x;
        xs.push_back(x);
    }
    // An infinite argument wins over a NaN, so this test precedes the NaN test. top itself can
    // never become NaN, because comparisons with NaN are false.
    if (std::isinf(top)) return Value::real(top);
    if (nan) return Value::real(NAN);
    if (top == 0.0 || xs.size() <= 1) return Value::real(top);
    // Scaling by a power of two is exact; the wider sum keeps the rounding below an ulp.
    int e = 0;
    // Every scaled value is below 1, so the squares cannot overflow. For 3 and 4, e is 3, the
    // scaled values are 0.375 and 0.5, their squares sum to 0.390625, and the root 0.625 times 8
    // is 5.
    std::frexp(top, &e);
    long double sum = 0.0L;
    for (double x : xs) {
        const long double s = std::ldexp(static_cast<long double>(x), -e);
        sum += s * s;
    }
    return Value::real(static_cast<double>(std::ldexp(std::sqrt(sum), e)));
}

Value sign(Args a) {
    need(a, 1, "sign");
    const Value& v = a[0];
    if (v.is_int()) return Value::integer(sgn(v.as_int()));
    if (v.is_real()) {
        const double x = v.as_real();
        // Both comparisons are false for NaN, so its sign is 0.
        return Value::integer(static_cast<long>(x > 0.0) - static_cast<long>(x < 0.0));
    }
    throw TypeError(std::string("'>' not supported between instances of '") + v.type_name() + "' and 'int'");
}

Value fmod(Args a) {
    need(a, 2, "fmod");
    const double x = real_argument(a[0]), y = real_argument(a[1]);
    // Comes first so that a NaN paired with a zero divisor or an infinite dividend gives NaN
    // instead of an error.
    if (std::isnan(x) || std::isnan(y)) return Value::real(NAN);
    if (y == 0.0 || std::isinf(x)) throw DomainError("math domain error");
    // Truncating remainder, unlike the % operator: -7 and 2 give -1 here and 1 there.
    return Value::real(std::fmod(x, y));
}

// Holds only constant pointers, so it is ready before any dynamic initialisation runs. DEFAULT_ENV
// binds every entry, so adding one changes the number of default names as well as the array size
// here and in the header.
const Named kAll[27] = {
    {"sin", sin},     {"cos", cos},     {"tan", tan},       {"asin", asin},       {"acos", acos},
    {"atan", atan},   {"atan2", atan2}, {"sinh", sinh},     {"cosh", cosh},       {"tanh", tanh},
    {"sqrt", sqrt},   {"exp", exp},     {"log", log},       {"log10", log10},     {"log2", log2},
    {"abs", abs},     {"fabs", fabs},   {"floor", floor},   {"ceil", ceil},       {"round", round},
    {"min", min},     {"max", max},     {"pow", pow},       {"hypot", hypot},     {"degrees", degrees},
    {"radians", radians}, {"sign", sign}};

}  // namespace modelprep::expr::fn

namespace modelprep::expr {

namespace {
// Needs a non-empty name. "log10" is bound as log10, Log10 and LOG10; for the single letter "e"
// the last two coincide, which leaves 89 names from 30 entries.
void bind_three(Env& env, std::string name, const Value& v) {
    env[name] = v;
    std::string cap = name;
    cap[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(cap[0])));
    env[cap] = v;
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    env[name] = v;
}
}  // namespace

const Env& DEFAULT_ENV() {
    // A function-local static is initialised once even when several threads make the first call.
    static const Env env = [] {
        Env e;
        for (const fn::Named& f : fn::kAll) bind_three(e, f.name, Value::function(f.fn));
        bind_three(e, "pi", Value::real(std::numbers::pi));
        bind_three(e, "e", Value::real(std::numbers::e));
        bind_three(e, "tau", Value::real(2.0 * std::numbers::pi));
        return e;
    }();
    return env;
}

}  // namespace modelprep::expr
