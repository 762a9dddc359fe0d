#include "core/modelprep/expr/value.hpp"

#include <mpfr.h>

#include <cmath>

namespace modelprep::expr {

namespace {

// RAII for one MPFR number.
struct Mpfr {
    mpfr_t v;
    explicit Mpfr(mpfr_prec_t prec) { mpfr_init2(v, prec); }
    ~Mpfr() { mpfr_clear(v); }
    Mpfr(const Mpfr&) = delete;
    Mpfr& operator=(const Mpfr&) = delete;
};

mpfr_prec_t exact_prec(const mpz_class& z) {
    const std::size_t bits = mpz_sizeinbase(z.get_mpz_t(), 2);
    return static_cast<mpfr_prec_t>(bits < 2 ? 2 : bits);
}

double checked(double d, const char* what) {
    if (std::isinf(d)) throw OverflowError(what);
    return d;
}

}  // namespace

Value Value::integer(mpz_class v) {
    if (mpz_sizeinbase(v.get_mpz_t(), 2) > kMaxIntBits && sgn(v) != 0)
        throw OverflowError("integer result is too large (2**1024 or more)");
    return Value(Data(std::in_place_index<1>, std::move(v)));
}

const char* Value::type_name() const {
    switch (kind()) {
        case Kind::Null: return "NoneType";
        case Kind::Int: return "int";
        case Kind::Real: return "float";
        case Kind::Complex: return "complex";
        case Kind::Function: return "function";
    }
    return "?";
}

double int_to_double(const mpz_class& v) {
    if (mpz_sizeinbase(v.get_mpz_t(), 2) <= 53) return v.get_d();  // exact
    Mpfr r(53);
    mpfr_set_z(r.v, v.get_mpz_t(), MPFR_RNDN);
    return checked(mpfr_get_d(r.v, MPFR_RNDN), "int too large to convert to float");
}

double ratio_to_double(const mpz_class& num, const mpz_class& den) {
    if (sgn(num) == 0) return sgn(den) < 0 ? -0.0 : 0.0;
    Mpfr n(exact_prec(num)), d(exact_prec(den));
    mpfr_set_z(n.v, num.get_mpz_t(), MPFR_RNDN);
    mpfr_set_z(d.v, den.get_mpz_t(), MPFR_RNDN);
    // A first look at the quotient's exponent tells how many bits a double keeps there:
    // 53 in the normal range, fewer among the subnormals. Rounding once to that many
    // bits makes the final conversion exact.
    Mpfr probe(64);
    mpfr_div(probe.v, n.v, d.v, MPFR_RNDZ);
    const long e = mpfr_get_exp(probe.v);  // |q| in [2**(e-1), 2**e)
    const bool negative = (sgn(num) < 0) != (sgn(den) < 0);
    if (e <= -1074) {
        // Below the smallest subnormal: 0, or 2**-1074 when above half of it.
        mpz_class scaled = abs(num);
        mpz_mul_2exp(scaled.get_mpz_t(), scaled.get_mpz_t(), 1075);
        const double tiny = (e == -1074 && cmp(scaled, abs(den)) > 0) ? std::ldexp(1.0, -1074) : 0.0;
        return negative ? -tiny : tiny;
    }
    const mpfr_prec_t prec = e - 1 < -1022 ? static_cast<mpfr_prec_t>(e + 1074) : 53;
    Mpfr q(prec);
    mpfr_div(q.v, n.v, d.v, MPFR_RNDN);
    return checked(mpfr_get_d(q.v, MPFR_RNDN), "integer division result too large for a float");
}

double real_argument(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::Int: return int_to_double(v.as_int());
        case Value::Kind::Real: return v.as_real();
        default: throw TypeError(std::string("must be real number, not ") + v.type_name());
    }
}

}  // namespace modelprep::expr
