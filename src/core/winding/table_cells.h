#pragma once
// Readers shared by the resistance and fill-factor computations.
#include <cstdint>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace winding::cells {

// A stored value as a whole number by num::whole_number (a text must be an optionally
// signed decimal integer, a number loses its fraction toward zero), and true / false as
// 1 / 0; anything else (the empty text, "2.5", null, a non-finite number) throws
// std::invalid_argument naming `what`.
std::int64_t whole(const Json& value, std::string_view what);

// d[key] by `whole`, `def` only when the key is absent.
std::int64_t whole_or(const Json& d, std::string_view key, std::int64_t def);

// The coil table under "WindingTable": absent → empty list; a list whose every row is a
// record, else std::invalid_argument.
const Json& table_rows(const Json& all_data, const Json& empty);

// The row's "Phase" as text, "" when absent; a value of another kind throws.
std::string phase_of(const Json& row, std::size_t index);

// a / b, throwing std::domain_error when b is zero.
double divide(double a, double b, std::string_view what);

}  // namespace winding::cells
