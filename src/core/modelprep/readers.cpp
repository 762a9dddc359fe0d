/*
 * Turns loosely typed JSON values into numbers along two paths: lookups by key fall back on the
 * caller's default, while conversions of a value throw. Both share one reading of reals, and text
 * loses its digit separators before the number parsers see it. No state is kept between calls, so
 * they may come in any order.
 */
#include "core/modelprep/readers.hpp"

#include <cmath>
#include <limits>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace modelprep {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text without its digit-separating underscores; no value when an underscore is
// not between two digits.
std::optional<std::string> without_separators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '_') {
            out.push_back(text[i]);
            continue;
        }
        // The two position tests must stay first, since they keep text[i - 1] and text[i + 1] in
        // range. "1_000" becomes "1000"; "1__0" is refused because the first underscore has
        // another one beside it.
        if (i == 0 || i + 1 == text.size() || !is_digit(text[i - 1]) || !is_digit(text[i + 1])) return std::nullopt;
    }
    return out;
}

std::string kind_of(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "None";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "a map";
        default: return v.type_name();
    }
}

// The real reading shared by both readers; no value when the value cannot be read.
std::optional<double> read_real(const Json& v) {
    switch (v.type()) {
        // A double holds integers exactly only up to 2**53, so larger ones are rounded here. The
        // integer readers therefore return signed integers before they turn to this function.
        case Json::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
        case Json::value_t::number_float: return v.get<double>();
        case Json::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::string: return number_text(v.get_ref<const std::string&>());
        default: return std::nullopt;
    }
}

// Narrower than blank_entry: a text of spaces is not blank here and goes on to the number parser.
bool blank_value(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

}  // namespace

bool blank_entry(const Json& v) {
    return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().find_first_not_of(" \t\r\n") == std::string::npos);
}

std::optional<double> number_text(std::string_view text) {
    auto plain = without_separators(text);
    if (!plain) return std::nullopt;
    return num::parse_real(*plain);
}

std::optional<std::int64_t> integer_text(std::string_view text) {
    auto plain = without_separators(text);
    if (!plain) return std::nullopt;
    return num::parse_int_text(*plain);
}

double _fget(const Json& d, std::string_view key, double def) {
    const Json* v = find_member(d, key);
    // Only null and "" count as unset; a stored 0 or false is a real reading and comes back as 0,
    // not as def.
    if (!v || blank_value(*v)) return def;
    if (auto r = read_real(*v)) return *r;
    return def;
}

std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def) {
    const Json* v = find_member(d, key);
    if (!v || blank_value(*v)) return def;
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    // Text takes the real reader here, so "36.9" gives 36, whereas to_integer refuses the same
    // text.
    auto r = read_real(*v);
    // Beyond the 64-bit range there is no integer to give, finite or not.
    if (!r || !std::isfinite(*r) || *r >= 9223372036854775808.0 || *r < -9223372036854775808.0) return def;
    // Casting a double outside the 64-bit range is undefined, so the test above has to come first.
    // Its upper bound uses >= because 2**63 itself no longer fits, while -2**63 does.
    return static_cast<std::int64_t>(*r);
}

double _conn_factor(const Json& all_data) {
    const Json* v = find_member(all_data, "Connection");
    if (!v) return 1.0;
    if (!v->is_string()) return 1.0;
    std::string s = v->get<std::string>();
    const auto first = s.find_first_not_of(" \t\n\r\f\v");
    // A text of blanks must leave here, because substr throws when its start is npos.
    if (first == std::string::npos) return 1.0;
    s = s.substr(first, s.find_last_not_of(" \t\n\r\f\v") - first + 1);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return (s == "DELTA" || s == "D") ? std::sqrt(3.0) : 1.0;
}

// NaN and infinity in a float pass through, so a caller that needs more must test the result, as
// air_gap does with !(ag > 0), which also stops NaN.
double to_number(const Json& value) {
    if (auto r = read_real(value)) return *r;
    if (value.is_string())
        throw std::invalid_argument("could not convert text to a number: " +
                                    infra::quote_excerpt(value.get_ref<const std::string&>()));
    throw std::invalid_argument("cannot read " + kind_of(value) + " as a number");
}

std::int64_t to_integer(const Json& value) {
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (auto r = integer_text(s)) return *r;
        throw std::invalid_argument("invalid whole number: " + infra::quote_excerpt(s));
    }
    if (value.is_number() || value.is_boolean()) {
        // The optional holds a value here, as read_real covers booleans and each number type.
        const double r = *read_real(value);
        // Tested before the range so that NaN gives invalid_argument; isfinite is false for NaN
        // too and would report an overflow.
        if (std::isnan(r)) throw std::invalid_argument("cannot convert float NaN to integer");
        if (!std::isfinite(r) || r >= 9223372036854775808.0 || r < -9223372036854775808.0)
            throw std::overflow_error("cannot convert " + infra::format_real(r) + " to a 64-bit integer");
        return static_cast<std::int64_t>(r);
    }
    throw std::invalid_argument("cannot read " + kind_of(value) + " as a whole number");
}

// Only a missing key throws; a null member is returned as it is, which lets AddBoundaryCondition
// read a null Corelength as 100 mm. The reference points into d and lasts no longer than it.
const Json& require(const Json& d, std::string_view key) {
    const Json* v = find_member(d, key);
    if (!v) throw KeyError("missing key in the project data: '" + std::string(key) + "'");
    return *v;
}

}  // namespace modelprep
