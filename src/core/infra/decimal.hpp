#pragma once
// Locale-free conversion of an already validated decimal number text to a double,
// correctly rounded; magnitudes beyond the double range give +-inf or +-0 as the
// nearest double would.
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace infra::detail {

inline double decimal_to_double(std::string_view text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    auto res = std::from_chars(first, last, value, std::chars_format::general);
    if (res.ec == std::errc()) return value;
    // Out of range: overflow or underflow. The sign of the exponent tells which.
    const bool negative = !text.empty() && text.front() == '-';
    long double wide = 0.0L;
    auto wres = std::from_chars(first, last, wide, std::chars_format::general);
    if (wres.ec == std::errc()) return static_cast<double>(wide);
    const auto e = text.find_first_of("eE");
    const bool tiny = e != std::string_view::npos && e + 1 < text.size() && text[e + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -HUGE_VAL : HUGE_VAL;
}

}  // namespace infra::detail
