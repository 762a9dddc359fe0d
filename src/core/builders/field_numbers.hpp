#pragma once
// Strict readers for numbers typed into geometry fields. A real is a finite decimal:
// optional sign, digits with an optional point, an optional exponent, blanks around
// allowed. A whole number is digits with an optional sign and blanks around. Words such
// as "inf" or "nan", digit separators, decimal commas and units are refused, and so is
// anything beyond the range of a double ("1e999", "1e-999").
#include <optional>
#include <string_view>

namespace builders {

std::optional<double> read_real_text(std::string_view text);
std::optional<long long> read_whole_text(std::string_view text);

}  // namespace builders
