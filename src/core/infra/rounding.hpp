#pragma once
// round_half_even(x, places): x rounded to `places` decimals (places >= 0), judged on the
// exact binary value, so 2.675 (stored as 2.67499999...) gives 2.67 and only exact ties
// (0.125 to two places) go to the even digit; the nearest double to the rounded decimal
// is returned. Non-finite values come back as they are; the sign of zero is kept.
// A negative `places` throws std::invalid_argument.
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace infra {

inline double round_half_even(double x, int places) {
    if (places < 0) throw std::invalid_argument("round_half_even: negative number of places");
    // Every double is exact with 1074 decimals; beyond that there is nothing to round.
    if (!std::isfinite(x) || places > 1074) return x;
    std::string text(static_cast<std::size_t>(places) + 330, '\0');
    // to_chars with a precision rounds the exact value, ties to even.
    auto res = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, places);
    double out = 0.0;
    std::from_chars(text.data(), res.ptr, out, std::chars_format::fixed);
    return out;
}

}  // namespace infra
