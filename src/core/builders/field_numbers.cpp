/*
 * Both readers work in two passes: a hand-written scan settles whether the trimmed text has the
 * accepted form, then from_chars converts it and adds the range check. The scan has to come first,
 * because from_chars alone would take "inf" and would stop quietly at trailing characters.
 */
#include "core/builders/field_numbers.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

namespace builders {
namespace {

std::string_view trim(std::string_view s) {
    // isspace is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes, hence the cast.
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> read_real_text(std::string_view text) {
    const std::string_view s = trim(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Digits on both sides of the point share one count, so "5." and ".5" pass while "." and "-"
    // do not.
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i])) ++i, ++digits;
    }
    // This also turns away empty text, which makes s.front() below valid.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && digit(s[i])) ++i, ++exp_digits;
        // An exponent mark needs digits after it: "2e" is refused rather than read as 2.
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // from_chars, unlike strtod, does not follow the C locale, which a Qt application
    // takes from the environment (a decimal comma would cut "2.5" to 2).
    const std::string_view body = s.front() == '+' ? s.substr(1) : s;
    double v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<long long> read_whole_text(std::string_view text) {
    const std::string_view s = trim(text);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Stops empty text and a lone sign, so s.front() below has a character to read.
    if (i == s.size()) return std::nullopt;
    for (std::size_t k = i; k < s.size(); ++k)
        if (!digit(s[k])) return std::nullopt;
    // from_chars accepts a leading minus but not a plus, so the plus is dropped. The scan has
    // already refused "+-5", so no second sign can surface.
    const std::string_view body = s.front() == '+' ? s.substr(1) : s;
    long long v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // A value outside long long, such as 9223372036854775808, is refused and not clamped.
    if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return v;
}

}  // namespace builders
