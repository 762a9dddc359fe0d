#pragma once
// Tolerant readers of the project data, and the strict conversions model preparation
// uses where a bad value must stop the run.
//
//   number_text(text)   the shared locale-free real reader, plus single underscores
//                       between digits ("1_000"); no value for anything else.
//   _fget(d, key, def)  a real; def for a missing key, null, "", a text that is not a
//                       number or a list/map. "nan" and "inf" come back as they are.
//   _iget(d, key, def)  _fget's reading cut toward zero; def also for NaN, infinities
//                       and values beyond the 64-bit range.
//   _conn_factor(d)     sqrt(3) when "Connection" trimmed and upper-cased is "DELTA"
//                       or "D", else 1.
//   to_number(v)        a number, a boolean or a number text; std::invalid_argument
//                       otherwise.
//   to_integer(v)       an integer unchanged, another number cut toward zero, a text
//                       spelling a whole number (sign and blanks allowed, "36.0"
//                       refused); std::invalid_argument otherwise, std::overflow_error
//                       for infinities and values beyond the 64-bit range.
//   require(d, key)     d[key]; KeyError naming the key when it is missing.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"
#include "core/infra/json/member.hpp"

namespace modelprep {

// A key the caller cannot do without is missing from the project data.
class KeyError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

std::optional<double> number_text(std::string_view text);
std::optional<std::int64_t> integer_text(std::string_view text);

double _fget(const Json& d, std::string_view key, double def = 0.0);
std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def = 0);
double _conn_factor(const Json& all_data);

double to_number(const Json& value);
std::int64_t to_integer(const Json& value);
const Json& require(const Json& d, std::string_view key);

// A value a page leaves blank: null, or a text of spaces only.
bool blank_entry(const Json& v);

// The member under `key`, or null when d is not a map or lacks it (core/infra/json/member.hpp).
using infra::find_member;

}  // namespace modelprep
