#pragma once
// Command texts sent to the solver and the replies that come back.
//
// A command is name(a,b,...) with no blanks: reals and integers in their shortest
// round-trip form (11.0 -> "11"), complex values as (re+im*I), texts double-quoted and
// taken literally by the far end. A text holding a double quote or a control character
// could change what the command does, so it is refused before anything is sent.
//
// A reply is "" (no value), a text starting with "e" (an error, raised as FemmError),
// or "[v1 v2 ...]": blank-separated reals ("nan" and "inf" included) or complex values
// a+b*I, a-b*I, a+-b*I, optionally in parentheses.
#include <complex>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace femm {

using Complex = std::complex<double>;

// A failure reported by the solver (what() is its reply text unchanged), a reply the
// client cannot read, or a connection that is missing or failed.
class FemmError : public std::runtime_error {
public:
    explicit FemmError(const std::string& message, std::string command = {}, std::string reply = {});
    // The command text (or, before one was formed, the command name) this is about.
    const std::string& command() const noexcept { return command_; }
    // The reply text as received; empty when the failure was not a reply.
    const std::string& reply() const noexcept { return reply_; }

private:
    std::string command_;
    std::string reply_;
};

// One argument of a command: a real, an integer, a complex value or a text.
class Arg {
public:
    template <class T>
        requires std::is_floating_point_v<T>
    Arg(T v) : value_(static_cast<double>(v)) {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    Arg(T v) : value_(from_integer(v)) {}
    Arg(Complex v) : value_(v) {}
    Arg(const char* v) : value_(std::string(v)) {}
    Arg(std::string v) : value_(std::move(v)) {}
    Arg(std::string_view v) : value_(std::string(v)) {}
    Arg(bool) = delete;

    bool is_text() const { return std::holds_alternative<std::string>(value_); }
    const std::variant<double, std::int64_t, Complex, std::string>& value() const { return value_; }

private:
    template <class T>
    static std::variant<double, std::int64_t, Complex, std::string> from_integer(T v) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (v > static_cast<T>(INT64_MAX)) return static_cast<double>(v);
        }
        return static_cast<std::int64_t>(v);
    }
    std::variant<double, std::int64_t, Complex, std::string> value_;
};

using Args = std::vector<Arg>;

// Shortest text that reads back to the same double; "nan", "inf", "-inf" otherwise.
std::string format_number(double x);

// The command text for `name` with exactly these arguments. Throws std::invalid_argument
// for a name that is not an identifier or a text argument holding '"', a C0 control
// character or DEL (the message names the command and the argument's position from 1).
// The path argument of setcurrentdirectory, open, mi_saveas and mo_savebitmap has every
// backslash turned into "/" and then every "//" into "/".
std::string format_command(std::string_view name, std::span<const Arg> args);

// One element of a reply.
struct Number {
    double re = 0.0;
    double im = 0.0;
    bool is_complex = false;

    // The value as a real; a non-zero imaginary part is a FemmError, never truncated.
    double real() const;
    Complex complex() const { return {re, im}; }
};

// A parsed reply: the list of its elements (a single element is "that number").
class Reply {
public:
    Reply() = default;
    Reply(std::string command, std::string text, std::vector<Number> items);

    const std::string& command() const { return command_; }
    const std::string& text() const { return text_; }
    const std::vector<Number>& items() const { return items_; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }

    // Element i as a real or complex value; a missing element is a malformed reply.
    double real(std::size_t i) const;
    Complex complex(std::size_t i) const;
    const Number& at(std::size_t i) const;
    // The one number of a one-element reply; any other length is a malformed reply.
    double value() const;
    const Number& number() const;
    // Every element as a real.
    std::vector<double> reals() const;

    // FemmError "malformed solver reply to <command>: <reply>".
    [[noreturn]] void malformed() const;

private:
    std::string command_;
    std::string text_;
    std::vector<Number> items_;
};

// Parses `reply`, the answer to `command`. Throws FemmError for an error reply (what() is
// the reply unchanged) and for a reply outside the grammar above.
Reply parse_reply(std::string_view command, std::string_view reply);

}  // namespace femm
