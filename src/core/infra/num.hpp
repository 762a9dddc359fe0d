#pragma once
// Numeric readers for project data (texts of input fields, numbers, booleans, null).
//
// Readers, locale-free (ASCII blanks trimmed, an optional sign, std::from_chars):
//   parse_real(text)      decimal text, or "inf"/"infinity"/"nan" in any case with a sign;
//                         no value for anything else (hex, "nan(..)", "1,5", "1_0", "").
//   parse_int_text(text)  whole decimal text with an optional sign, saturating at the
//                         64-bit range; no value for fractions, exponents or letters.
//   saturating_trunc(x)   x cut toward zero, held inside the 64-bit range (x finite).
//   to_real(v)            a number as is, true 1 / false 0, a text by parse_real;
//                         throws std::invalid_argument otherwise (naming the value).
//   to_whole(v)           to_real cut toward zero and saturated; non-finite throws.
//   whole_number(v)       a table cell as a whole number: a text by parse_int_text (so
//                         "24.0" and "" fail), a number cut toward zero and saturated;
//                         null, booleans, containers and non-finite numbers throw
//                         std::invalid_argument naming the value.
//   _float(token), _int(token)   the same two readers for one list token.
//   fnum(d, key, def)     d[key] read by to_real; def for a missing key, null, "" or
//                         anything unreadable.
//   parse_num_list(v[, cast])    null -> []; a list's elements or a text cut at commas,
//                         trimmed, empty tokens skipped, each converted with
//                         cast(std::string_view) (default _float, or _int); the first
//                         failure propagates.
//
// Wire fields and winding quantities (wire_groups and friends) throw std::invalid_argument
// with the user messages for unreadable wire sizes, unreadable counts and mismatched
// lengths. "No value" is std::nullopt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/infra/json/json.hpp"

namespace num {

std::optional<double> parse_real(std::string_view text);
std::optional<std::int64_t> parse_int_text(std::string_view text);
std::int64_t saturating_trunc(double x);

double to_real(const Json& value);
std::int64_t to_whole(const Json& value);
std::int64_t whole_number(const Json& value);

double _float(std::string_view token);
std::int64_t _int(std::string_view token);

double fnum(const Json& d, std::string_view key, double def = 0.0);

// The tokens that parse_num_list converts, in order, empty ones already dropped.
std::vector<std::string> list_tokens(const Json& value);

template <class Cast>
auto parse_num_list(const Json& value, Cast cast) {
    using T = std::decay_t<decltype(cast(std::string_view()))>;
    std::vector<T> out;
    for (const auto& token : list_tokens(value)) out.push_back(cast(std::string_view(token)));
    return out;
}

inline std::vector<double> parse_num_list(const Json& value) { return parse_num_list(value, _float); }

struct WireGroup {
    double diameter_mm = 0.0;
    std::int64_t strand_count = 0;
};

std::vector<WireGroup> wire_groups(const Json& all_data, std::string_view size_key = "wire_size",
                                   std::string_view count_key = "num_wires", double default_dia = 1.0,
                                   std::optional<std::string_view> fallback_size_key = std::nullopt,
                                   std::optional<std::string_view> fallback_count_key = std::nullopt);

double total_wire_area_mm2(const Json& all_data, std::string_view size_key = "wire_size",
                           std::string_view count_key = "num_wires", double default_dia = 1.0,
                           std::optional<std::string_view> fallback_size_key = std::nullopt,
                           std::optional<std::string_view> fallback_count_key = std::nullopt);

double total_wire_area_m2(const Json& all_data, std::string_view size_key = "wire_size",
                          std::string_view count_key = "num_wires", double default_dia = 1.0,
                          std::optional<std::string_view> fallback_size_key = std::nullopt,
                          std::optional<std::string_view> fallback_count_key = std::nullopt);

// RMS current density in A/mm² of one conductor; i_phase_rms is read by to_real.
std::optional<double> stator_current_density(const Json& all_data, const Json& i_phase_rms,
                                             std::string_view size_key = "wire_size",
                                             std::string_view count_key = "num_wires",
                                             std::optional<std::string_view> fallback_size_key = std::nullopt,
                                             std::optional<std::string_view> fallback_count_key = std::nullopt);

// RMS specific electric loading in A/m from the coil table's turns and the bore.
std::optional<double> specific_electric_loading(const Json& all_data, const Json& i_phase_rms,
                                                std::optional<std::string_view> phase_filter = std::nullopt);

}  // namespace num
