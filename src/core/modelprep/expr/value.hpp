#pragma once
#include <gmpxx.h>

#include <complex>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace modelprep::expr {

// A formula that is malformed or uses a construct outside the allow-list.
class SafeExpressionError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// An argument outside a function's domain (sqrt(-1), log(0), floor of NaN).
class DomainError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
// A result too large for a double, or an integer of 2**1024 or more.
class OverflowError : public std::overflow_error {
public:
    using std::overflow_error::overflow_error;
};
class ZeroDivisionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// An operand or argument of the wrong kind, or a wrong argument count.
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Value;
using Args = std::span<const Value>;
using Function = std::function<Value(Args)>;

// Integers are exact but bounded: a magnitude of 2**1024 or more, beyond any double,
// is an OverflowError the moment it is made.
inline constexpr std::size_t kMaxIntBits = 1024;

class Value {
public:
    enum class Kind { Null, Int, Real, Complex, Function };

    Value() = default;  // null
    static Value integer(mpz_class v);  // throws OverflowError past the bound
    static Value integer(long v) { return integer(mpz_class(v)); }
    static Value real(double v) { return Value(Data(std::in_place_index<2>, v)); }
    static Value complex(std::complex<double> v) { return Value(Data(std::in_place_index<3>, v)); }
    static Value function(Function f) {
        return Value(Data(std::in_place_index<4>, std::make_shared<const Function>(std::move(f))));
    }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_real() const { return kind() == Kind::Real; }
    bool is_complex() const { return kind() == Kind::Complex; }
    bool is_function() const { return kind() == Kind::Function; }

    const mpz_class& as_int() const { return std::get<1>(data_); }
    double as_real() const { return std::get<2>(data_); }
    std::complex<double> as_complex() const { return std::get<3>(data_); }
    const Function& as_function() const { return *std::get<4>(data_); }

    // "int", "float", "complex", "function", "NoneType": for messages.
    const char* type_name() const;

private:
    using Data = std::variant<std::monostate, mpz_class, double, std::complex<double>,
                              std::shared_ptr<const Function>>;
    explicit Value(Data d) : data_(std::move(d)) {}
    Data data_;
};

// Names visible to a formula: the caller's names are looked up first, then the defaults.
using Env = std::map<std::string, Value, std::less<>>;

// The integer nearest to the double, ties to even (correctly rounded); OverflowError
// when it lies beyond the double range.
double int_to_double(const mpz_class& v);
// num / den correctly rounded to a double (den != 0); OverflowError beyond the range.
double ratio_to_double(const mpz_class& num, const mpz_class& den);

// A function's real argument: an integer converted (OverflowError when too large), a
// real as it is; TypeError for anything else.
double real_argument(const Value& v);

}  // namespace modelprep::expr
