#include "app/cad/verify_fields.hpp"

#include <cmath>
#include <regex>
#include <string>

#include "core/infra/num.hpp"

namespace cad {

std::optional<double> read_decimal(std::string_view text) {
    static const std::regex pattern(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)");
    const std::string s(text);
    if (!std::regex_match(s, pattern)) return std::nullopt;
    const std::optional<double> v = num::parse_real(s);
    // An overflowing exponent reads as infinity: no length or angle.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

}  // namespace cad
