/*
 * Turns doubles into text and back through std::to_chars and std::from_chars; the formatters share
 * one helper, and a zero loses its minus sign before it gets there.
 */
#include "fem/text/number_text.hpp"

#include <charconv>
#include <system_error>

namespace fem::text {

namespace {

template <class... F>
std::string chars(double v, F... format) {
    char buf[512];  // a fixed form of 1e308 with decimals needs about 330
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, format...);
    if (ec != std::errc()) return "nan";
    return std::string(buf, p);
}

}  // namespace

std::string shortest(double v) {
    // True for -0.0 as well, so the assignment drops its sign.
    if (v == 0) v = 0;
    return chars(v);
}

// Adding 0.0 turns -0.0 into +0.0 and leaves other values alone.
std::string fixed(double v, int decimals) { return chars(v + 0.0, std::chars_format::fixed, decimals); }

std::string scientific(double v, int decimals) { return chars(v + 0.0, std::chars_format::scientific, decimals); }

std::string general(double v, int digits) { return chars(v + 0.0, std::chars_format::general, digits); }

std::string point(double x, double y) {
    std::string s(1, '(');
    s.append(general(x, 10)).append(", ").append(general(y, 10)).push_back(')');
    return s;
}

bool parse(std::string_view s, double& out) {
    if (s.empty()) return false;
    const char* b = s.data();
    const char* e = b + s.size();
    if (*b == '+') ++b;  // from_chars takes no leading '+'
    // A valid prefix is stored in out even when the whole text is refused: "1.5x" sets out to 1.5
    // and returns false.
    auto [p, ec] = std::from_chars(b, e, out, std::chars_format::general);
    return ec == std::errc() && p == e;
}

}  // namespace fem::text
