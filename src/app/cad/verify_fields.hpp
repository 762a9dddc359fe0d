#pragma once
// Reading the numbers a user types into the CAD wizard's table cells and form fields:
// plain decimal text only (an optional sign, digits with an optional point, an optional
// exponent, blanks around), so "inf", "nan", "30°" and "45,5" are no numbers, nor is a
// text such as "1e999" whose value overflows.
#include <optional>
#include <string_view>

namespace cad {

std::optional<double> read_decimal(std::string_view text);

}  // namespace cad
