/*
 * Evaluates one infix operator or sign on evaluator values by choosing a number domain from the
 * operands. binary_op rejects operands that are not numbers, hands powers to pow_values, then
 * works in complex arithmetic if either side is complex, in exact integers if both are integers,
 * and in doubles otherwise. That order matters, because the double branch converts both sides
 * without looking for a complex part. pow_values makes the same choice for powers and may move
 * real operands to complex_pow. Nothing is kept between calls, and failures leave as typed
 * exceptions.
 */
#include "core/modelprep/expr/arithmetic.hpp"

#include <cmath>

namespace modelprep::expr {

namespace {

using C = std::complex<double>;

const char* symbol(BinOpKind op) {
    switch (op) {
        case BinOpKind::Add: return "+";
        case BinOpKind::Sub: return "-";
        case BinOpKind::Mult: return "*";
        case BinOpKind::Div: return "/";
        case BinOpKind::FloorDiv: return "//";
        case BinOpKind::Mod: return "%";
        case BinOpKind::Pow: return "**";
        // Operators without arithmetic here, such as LShift, appear in messages under their kind
        // name.
        default: return kind_name(op);
    }
}

[[noreturn]] void unsupported(BinOpKind op, const Value& a, const Value& b) {
    throw TypeError(std::string("unsupported operand type(s) for ") + symbol(op) + ": '" + a.type_name() +
                    "' and '" + b.type_name() + "'");
}

bool is_number(const Value& v) { return v.is_int() || v.is_real() || v.is_complex(); }

C to_complex(const Value& v) {
    if (v.is_complex()) return v.as_complex();
    return C(real_argument(v), 0.0);
}

// The remainder is exactly 1 for odd whole numbers alone: -3.0 gives 1, 2.5 gives 0.5, and an
// infinity gives NaN, which compares false.
bool odd_integer(double x) { return std::fmod(std::fabs(x), 2.0) == 1.0; }

// Plain four-product formula without special handling of infinities, so an infinite part can turn
// the other part into NaN.
C c_mul(C a, C b) { return C(a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()); }

// Scales by the larger part of b so that the squares of b's parts are never formed and cannot
// overflow. For (1+2i)/(3+4i) the second branch runs: ratio 0.75, denom 6.25, result 0.44+0.08i.
C c_div(C a, C b) {
    const double abr = std::fabs(b.real()), abi = std::fabs(b.imag());
    if (abr >= abi) {
        // Since abr >= abi here, a zero abr means that both parts of b are zero.
        if (abr == 0.0) throw ZeroDivisionError("complex division by zero");
        const double ratio = b.imag() / b.real();
        const double denom = b.real() + b.imag() * ratio;
        return C((a.real() + a.imag() * ratio) / denom, (a.imag() - a.real() * ratio) / denom);
    }
    if (abi >= abr) {
        const double ratio = b.real() / b.imag();
        const double denom = b.real() * ratio + b.imag();
        return C((a.real() * ratio + a.imag()) / denom, (a.imag() * ratio - a.real()) / denom);
    }
    // Both comparisons fail only when b has a NaN part.
    return C(NAN, NAN);
}

// Binary powering: p runs through x, x**2, x**4 and so on, and r collects those whose bit is set
// in n. For n = 5 (binary 101) r becomes x * x**4; for n = 0 the loop is skipped and the result is
// 1.
C c_powu(C x, long n) {
    C r(1.0, 0.0), p = x;
    for (long mask = 1; mask > 0 && n >= mask; mask <<= 1) {
        if (n & mask) r = c_mul(r, p);
        p = c_mul(p, p);
    }
    return r;
}

double real_pow(double iv, double iw) {
    // The order of these tests sets the special cases: anything to the power 0 is 1, even NaN, and
    // 1 to the power NaN is 1.
    if (iw == 0.0) return 1.0;
    if (std::isnan(iv)) return iv;
    if (std::isnan(iw)) return iv == 1.0 ? 1.0 : iw;
    if (std::isinf(iw)) {
        const double a = std::fabs(iv);
        if (a == 1.0) return 1.0;
        // The magnitude grows when a base above 1 meets +infinity or a base below 1 meets
        // -infinity; 0.5 ** -infinity is therefore infinity, and the opposite pairings give 0.
        return (iw > 0.0) == (a > 1.0) ? std::fabs(iw) : 0.0;
    }
    if (std::isinf(iv)) {
        const bool odd = odd_integer(iw);
        if (iw > 0.0) return odd ? iv : std::fabs(iv);
        // Odd exponents keep the sign even on zero: (-infinity) ** -3 is -0.0.
        return odd ? std::copysign(0.0, iv) : 0.0;
    }
    const bool odd = odd_integer(iw);
    if (iv == 0.0) {
        if (iw < 0.0) throw ZeroDivisionError("0.0 cannot be raised to a negative power");
        return odd ? iv : 0.0;
    }
    bool negate = false;
    // pow_values has already sent finite negative bases with fractional exponents to complex_pow,
    // so the exponent is whole here. The power is taken of the magnitude and the sign put back:
    // (-2) ** 3 computes 8 and returns -8.
    if (iv < 0.0) {
        negate = odd;
        iv = -iv;
    }
    if (iv == 1.0) return negate ? -1.0 : 1.0;
    double r = std::pow(iv, iw);
    // Both operands are finite and the base is nonzero by now, so an infinity can only be
    // overflow.
    if (std::isinf(r)) throw OverflowError("numerical result out of range");
    return negate ? -r : r;
}

// A double operand pair: integers converted, a negative base under a fractional
// exponent goes complex.
Value pow_values(const Value& a, const Value& b) {
    if (a.is_complex() || b.is_complex()) return Value::complex(complex_pow(to_complex(a), to_complex(b)));
    // An integer under a negative integer exponent is not handled here and goes on to the doubles:
    // 2 ** -1 is 0.5.
    if (a.is_int() && b.is_int() && sgn(b.as_int()) >= 0) {
        const mpz_class& base = a.as_int();
        const mpz_class& ex = b.as_int();
        // Bases 0, 1 and -1 never grow, so they are answered for exponents of any size, before the
        // size test below could refuse them. 0 ** 0 is 1.
        if (mpz_cmpabs_ui(base.get_mpz_t(), 1) <= 0) {
            if (sgn(base) == 0) return Value::integer(sgn(ex) == 0 ? 1 : 0);
            if (sgn(base) > 0) return Value::integer(1);
            return Value::integer(mpz_odd_p(ex.get_mpz_t()) ? -1 : 1);
        }
        // |base| >= 2**(bits-1), so the result is at least 2**((bits-1)*ex): refuse
        // hopeless powers before building them.
        const double bits = static_cast<double>(mpz_sizeinbase(base.get_mpz_t(), 2));
        // The estimate is a lower bound, so it refuses no result that fits: 10 has 4 bits, and
        // 10**5 is counted as 15 bits although it has 17. Testing the exponent's fit first keeps
        // get_ui from truncating it.
        if (!mpz_fits_ulong_p(ex.get_mpz_t()) || (bits - 1.0) * ex.get_d() >= static_cast<double>(kMaxIntBits))
            throw OverflowError("integer result is too large (2**1024 or more)");
        mpz_class r;
        mpz_pow_ui(r.get_mpz_t(), base.get_mpz_t(), ex.get_ui());
        return Value::integer(std::move(r));
    }
    const double iv = real_argument(a), iw = real_argument(b);
    // Infinite operands are kept out of the complex route because real_pow has its own rules for
    // them.
    if (iv < 0.0 && std::isfinite(iv) && std::isfinite(iw) && iw != std::floor(iw))
        return Value::complex(complex_pow(C(iv, 0.0), C(iw, 0.0)));
    return Value::real(real_pow(iv, iw));
}

// Floor division built on fmod, which truncates towards zero. For -7 and 2, mod is -1 and div is
// -3; the signs of mod and divisor differ, so div drops to -4.
double real_floordiv(double vx, double wx) {
    if (wx == 0.0) throw ZeroDivisionError("float floor division by zero");
    double mod = std::fmod(vx, wx);
    double div = (vx - mod) / wx;
    if (mod != 0.0) {
        if ((wx < 0) != (mod < 0)) div -= 1.0;
    }
    if (div != 0.0) {
        // div should be whole but may be slightly off after rounding, so it is moved to the
        // nearest whole number.
        double f = std::floor(div);
        if (div - f > 0.5) f += 1.0;
        return f;
    }
    // A zero quotient still carries the sign of the true quotient: -0.0 divided by 5 stays -0.0.
    return std::copysign(0.0, vx / wx);
}

// The result takes the divisor's sign: -7 and 2 give fmod -1, then -1 + 2 = 1. An exact zero is
// signed the same way.
double real_mod(double vx, double wx) {
    if (wx == 0.0) throw ZeroDivisionError("float modulo by zero");
    double mod = std::fmod(vx, wx);
    if (mod != 0.0) {
        if ((wx < 0) != (mod < 0)) mod += wx;
    } else {
        mod = std::copysign(0.0, wx);
    }
    return mod;
}

}  // namespace

C complex_pow(C a, C b) {
    C r;
    if (b.imag() == 0.0 && b.real() == std::floor(b.real()) && std::fabs(b.real()) <= 100.0) {
        const long n = static_cast<long>(b.real());
        if (n > 0) {
            r = c_powu(a, n);
        } else {
            // A negative exponent, or zero, is the reciprocal of the positive power; for zero that
            // is 1 / 1, whatever the base.
            const C d = c_powu(a, -n);
            if (d.real() == 0.0 && d.imag() == 0.0) throw ZeroDivisionError("0.0 to a negative or complex power");
            r = c_div(C(1.0, 0.0), d);
        }
    } else if (b.real() == 0.0 && b.imag() == 0.0) {
        r = C(1.0, 0.0);
    } else if (a.real() == 0.0 && a.imag() == 0.0) {
        if (b.imag() != 0.0 || b.real() < 0.0) throw ZeroDivisionError("0.0 to a negative or complex power");
        r = C(0.0, 0.0);
    } else {
        // Polar form: the length is |a|**Re(b) divided by e**(arg(a)*Im(b)), and the phase is
        // arg(a)*Re(b) + Im(b)*ln|a|. The zero base was dealt with above, so the logarithm is
        // finite for a finite a.
        const double vabs = std::hypot(a.real(), a.imag());
        double len = std::pow(vabs, b.real());
        const double at = std::atan2(a.imag(), a.real());
        double phase = at * b.real();
        if (b.imag() != 0.0) {
            len /= std::exp(at * b.imag());
            phase += b.imag() * std::log(vabs);
        }
        r = C(len * std::cos(phase), len * std::sin(phase));
    }
    if (std::isinf(r.real()) || std::isinf(r.imag())) throw OverflowError("complex exponentiation");
    return r;
}

Value binary_op(BinOpKind op, const Value& a, const Value& b) {
    if (!is_number(a) || !is_number(b)) unsupported(op, a, b);
    if (op == BinOpKind::Pow) return pow_values(a, b);

    if (a.is_complex() || b.is_complex()) {
        const C x = to_complex(a), y = to_complex(b);
        switch (op) {
            case BinOpKind::Add: return Value::complex(C(x.real() + y.real(), x.imag() + y.imag()));
            case BinOpKind::Sub: return Value::complex(C(x.real() - y.real(), x.imag() - y.imag()));
            case BinOpKind::Mult: return Value::complex(c_mul(x, y));
            case BinOpKind::Div: return Value::complex(c_div(x, y));
            default: unsupported(op, a, b);
        }
    }

    if (a.is_int() && b.is_int()) {
        const mpz_class &x = a.as_int(), &y = b.as_int();
        switch (op) {
            case BinOpKind::Add: return Value::integer(x + y);
            case BinOpKind::Sub: return Value::integer(x - y);
            // The factors' bit lengths add up to the product's length or to one more: 3 * 3 has 4
            // bits against 2 + 2, 2 * 2 has 3.
            case BinOpKind::Mult: {
                // Refuse a product far past the bound before multiplying.
                if (mpz_sizeinbase(x.get_mpz_t(), 2) + mpz_sizeinbase(y.get_mpz_t(), 2) > kMaxIntBits + 2 &&
                    sgn(x) != 0 && sgn(y) != 0)
                    throw OverflowError("integer result is too large (2**1024 or more)");
                return Value::integer(x * y);
            }
            case BinOpKind::Div:
                if (sgn(y) == 0) throw ZeroDivisionError("division by zero");
                return Value::real(ratio_to_double(x, y));
            case BinOpKind::FloorDiv:
            case BinOpKind::Mod: {
                if (sgn(y) == 0) throw ZeroDivisionError("integer division or modulo by zero");
                mpz_class r;
                // GMP's fdiv functions round towards minus infinity, so -7 // 2 is -4 and -7 % 2
                // is 1, in line with real_floordiv and real_mod.
                if (op == BinOpKind::FloorDiv)
                    mpz_fdiv_q(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
                else
                    mpz_fdiv_r(r.get_mpz_t(), x.get_mpz_t(), y.get_mpz_t());
                return Value::integer(std::move(r));
            }
            default: unsupported(op, a, b);
        }
    }

    const double x = real_argument(a), y = real_argument(b);
    switch (op) {
        case BinOpKind::Add: return Value::real(x + y);
        case BinOpKind::Sub: return Value::real(x - y);
        case BinOpKind::Mult: return Value::real(x * y);
        case BinOpKind::Div:
            if (y == 0.0) throw ZeroDivisionError("float division by zero");
            return Value::real(x / y);
        case BinOpKind::FloorDiv: return Value::real(real_floordiv(x, y));
        case BinOpKind::Mod: return Value::real(real_mod(x, y));
        default: unsupported(op, a, b);
    }
}

Value unary_op(UnaryKind op, const Value& a) {
    const bool neg = op == UnaryKind::USub;
    if ((op != UnaryKind::UAdd && op != UnaryKind::USub) || !is_number(a))
        throw TypeError(std::string("bad operand type for unary ") + (neg ? "-" : "+") + ": '" + a.type_name() + "'");
    switch (a.kind()) {
        case Value::Kind::Int: return neg ? Value::integer(-a.as_int()) : a;
        // Negation, unlike subtraction from zero, turns 0.0 into -0.0.
        case Value::Kind::Real: return Value::real(neg ? -a.as_real() : a.as_real());
        default: {
            const C z = a.as_complex();
            return Value::complex(neg ? C(-z.real(), -z.imag()) : z);
        }
    }
}

}  // namespace modelprep::expr
