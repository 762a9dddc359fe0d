/*
 * Reads numbers from loosely typed Json fields and from text, and computes winding figures from
 * them. Text must pass a strict grammar before it is converted, and Json values are handled by
 * type, with strings sent to the same parsers. Whole numbers stop at the 64-bit limits instead of
 * wrapping. On top of this, wire_groups pairs wire sizes with strand counts, strand_area adds up
 * their cross-sections, and the density and loading functions divide the phase current by the
 * parallel paths. Depending on the function, unusable input ends in std::invalid_argument, a
 * default or an empty optional.
 */
#include "core/infra/num.hpp"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/infra/decimal.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace num {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A fixed set instead of std::isspace, whose answer depends on the locale and which is undefined
// for negative char values.
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The result is a view into the caller's text, which must outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Folds only A to Z in s; the second argument must already be lower case.
bool equals_lower(std::string_view s, std::string_view lower) {
    if (s.size() != lower.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// Strips one leading sign; false when the remainder is empty or starts with another sign.
bool take_sign(std::string_view& s, bool& negative) {
    negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    return !s.empty() && s.front() != '+' && s.front() != '-';
}

// digits [. digits] [e [sign] digits], at least one mantissa digit.
bool decimal_grammar(std::string_view s) {
    // Digits on either side of the point are enough, so "5." and ".5" pass, while "." and "1e"
    // fail.
    std::size_t i = 0, mantissa = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++mantissa;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && is_digit(s[i])) ++i, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
        if (exp_digits == 0) return false;
    }
    // Anything left over, such as a unit after the number, makes the whole text invalid.
    return i == s.size();
}

std::string kind_name(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::array: return "list";
        case Json::value_t::object: return "map";
        default: return v.type_name();
    }
}

std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // A sum can overflow only when both operands have the same sign, so the sign of b tells which
    // limit was crossed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

// Returns a copy, and null for a missing key or a value that is not a map, so callers cannot tell
// an absent field from an explicit null.
Json member(const Json& d, std::string_view key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(std::string(key));
    return it == d.end() ? Json(nullptr) : *it;
}

std::vector<double> sizes_of(const Json& raw) { return parse_num_list(raw); }
std::vector<std::int64_t> counts_of(const Json& raw) { return parse_num_list(raw, _int); }

std::string size_list(const std::vector<double>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + infra::format_real(v[i]);
    return out + "]";
}

std::string count_list(const std::vector<std::int64_t>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
    return out + "]";
}

// The result is a divisor for the callers, so it must be at least 1. A missing, blank or
// unreadable entry gives 1, as do 0 and negative numbers; 2.9 is cut to 2.
std::int64_t parallel_paths(const Json& all_data) {
    Json v = 1;
    // The const operator[] requires the key to exist, so contains() has to come first.
    if (all_data.is_object() && all_data.contains("parallel_paths")) v = all_data["parallel_paths"];
    if (v.is_null() || v == false || (v.is_string() && v.get_ref<const std::string&>().empty())) return 1;
    std::int64_t a = 1;
    try {
        a = to_whole(v);
    } catch (const std::invalid_argument&) {
        return 1;
    }
    return a < 1 ? 1 : a;
}

}  // namespace

std::optional<double> parse_real(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = false;
    // Blanks are trimmed only outside the sign, so "- 5" gets past this line and is refused by the
    // grammar.
    if (!take_sign(s, negative)) return std::nullopt;
    if (equals_lower(s, "inf") || equals_lower(s, "infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (equals_lower(s, "nan"))
        return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
    if (!decimal_grammar(s)) return std::nullopt;
    // The converter receives the checked text without a plus sign: " +1.5e3 " arrives as "1.5e3".
    std::string body = negative ? "-" : "";
    body.append(s);
    return infra::detail::decimal_to_double(body);
}

// Accepts digits with an optional sign, with no point or exponent. Text beyond the 64-bit range
// gives the nearest limit, so 9223372036854775808 yields 9223372036854775807.
std::optional<std::int64_t> parse_int_text(std::string_view text) {
    std::string_view s = trim(text);
    bool negative = false;
    if (!take_sign(s, negative)) return std::nullopt;
    std::int64_t value = 0;
    bool saturated = false;
    for (char c : s) {
        // Characters are still checked after saturation, so a very long number with a letter at
        // its end is refused, not clamped.
        if (!is_digit(c)) return std::nullopt;
        const int digit = c - '0';
        // Accumulate toward the sign so that the 64-bit minimum is reachable.
        if (!saturated) {
            std::int64_t next;
            if (__builtin_mul_overflow(value, 10, &next) ||
                __builtin_add_overflow(next, negative ? -digit : digit, &next)) {
                saturated = true;
                value = negative ? kMin : kMax;
            } else {
                value = next;
            }
        }
    }
    return value;
}

// Cuts toward zero, so -2.7 gives -2. Converting an out-of-range double to an integer is
// undefined, hence the tests first. They compare with 2 to the 63rd because a double holds it
// exactly, which it cannot do for the largest int64.
std::int64_t saturating_trunc(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return kMax;
    if (x <= -9223372036854775808.0) return kMin;
    return static_cast<std::int64_t>(x);
}

// Integers beyond 2 to the 53rd may be rounded. Text such as "inf" or "nan" is accepted, so a
// caller that needs a finite value must test for it.
double to_real(const Json& value) {
    switch (value.type()) {
        case Json::value_t::number_integer: return static_cast<double>(value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return static_cast<double>(value.get<std::uint64_t>());
        case Json::value_t::number_float: return value.get<double>();
        case Json::value_t::boolean: return value.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::string: return _float(value.get_ref<const std::string&>());
        default: throw std::invalid_argument("a " + kind_name(value) + " cannot be read as a number");
    }
}

std::int64_t to_whole(const Json& value) {
    // is_number_integer() is true for unsigned values as well, hence the second test. Integers
    // skip the detour through double, which would turn 9007199254740993 into 9007199254740992.
    if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
    }
    // Reals, booleans and text get through here: true gives 1 and "7.9" gives 7. Null, lists and
    // maps make to_real throw.
    const double r = to_real(value);
    if (!std::isfinite(r))
        throw std::invalid_argument("cannot convert " + infra::format_real(r) + " to a whole number");
    return saturating_trunc(r);
}

// Stricter than to_whole: the text "7.0" and booleans are refused. A real number is still cut
// toward zero, so 7.9 gives 7.
std::int64_t whole_number(const Json& value) {
    switch (value.type()) {
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (auto r = parse_int_text(text)) return *r;
            throw std::invalid_argument("not a whole number: " + infra::quote_excerpt(text));
        }
        case Json::value_t::number_integer: return value.get<std::int64_t>();
        case Json::value_t::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(kMax) ? kMax : static_cast<std::int64_t>(u);
        }
        case Json::value_t::number_float: {
            const double d = value.get<double>();
            if (!std::isfinite(d)) throw std::invalid_argument("not a whole number: " + fem::text::excerpt(value.dump()));
            return saturating_trunc(d);
        }
        default:
            // With the replace handler, invalid UTF-8 inside the value cannot make dump() throw a
            // different exception while the message is being built.
            throw std::invalid_argument("not a whole number: " +
                                        value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

double _float(std::string_view token) {
    if (auto r = parse_real(token)) return *r;
    throw std::invalid_argument("could not convert text to a number: " + infra::quote_excerpt(token));
}

// Reads the token as a real first, so "2e3" gives 2000 and "3.9" gives 3. Unlike parse_int_text,
// this loses exact digits beyond 2 to the 53rd.
std::int64_t _int(std::string_view token) {
    const double r = _float(token);
    if (!std::isfinite(r))
        throw std::invalid_argument("could not convert text to a whole number: " + infra::quote_excerpt(token));
    return saturating_trunc(r);
}

// The default stands in for a missing key, null, empty text and anything to_real refuses, so a bad
// entry is not reported to the caller.
double fnum(const Json& d, std::string_view key, double def) {
    const Json v = member(d, key);
    if (v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty())) return def;
    try {
        return to_real(v);
    } catch (const std::invalid_argument&) {
        return def;
    }
}

// In a list each element is one token, even with a comma inside it. Any other value is split at
// commas, and blank pieces are dropped: "0.5, , 0.8," gives 0.5 and 0.8.
std::vector<std::string> list_tokens(const Json& value) {
    std::vector<std::string> tokens;
    if (value.is_null()) return tokens;
    if (value.is_array()) {
        for (const auto& e : value) {
            const std::string text = infra::plain_form(e);
            const std::string_view t = trim(text);
            if (!t.empty()) tokens.emplace_back(t);
        }
        return tokens;
    }
    // Kept in a named variable because rest and the pieces are views into it.
    const std::string text = infra::plain_form(value);
    std::string_view rest = trim(text);
    if (rest.empty()) return tokens;
    while (true) {
        const auto comma = rest.find(',');
        auto piece = trim(rest.substr(0, comma));
        if (!piece.empty()) tokens.emplace_back(piece);
        // Must come before the remove_prefix: npos + 1 wraps to 0, so nothing would be removed and
        // the loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return tokens;
}

// A fallback key is consulted only when the main field yields no entries. Sizes "0.5, 0.8" with no
// counts become one strand of each. Counts "2, 3" with no sizes throw, because the single default
// diameter does not match two counts.
std::vector<WireGroup> wire_groups(const Json& all_data, std::string_view size_key, std::string_view count_key,
                                   double default_dia, std::optional<std::string_view> fallback_size_key,
                                   std::optional<std::string_view> fallback_count_key) {
    const Json raw_sizes = member(all_data, size_key);
    std::vector<double> sizes;
    try {
        sizes = sizes_of(raw_sizes);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Wire size field contains a non-numeric value: " + infra::quoted_excerpt(raw_sizes) +
                                    ". Enter one number, or several separated by commas (e.g. 0.5, 0.8).");
    }
    // Read outside the try block, so an error in the fallback field keeps its own message and is
    // not blamed on the main field.
    if (sizes.empty() && fallback_size_key) sizes = sizes_of(member(all_data, *fallback_size_key));

    const Json raw_counts = member(all_data, count_key);
    std::vector<std::int64_t> counts;
    try {
        counts = counts_of(raw_counts);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Number-of-wires field contains a non-integer value: " +
                                    infra::quoted_excerpt(raw_counts) +
                                    ". Enter one whole number, or several separated by commas (e.g. 2, 1, 3).");
    }
    if (counts.empty() && fallback_count_key) counts = counts_of(member(all_data, *fallback_count_key));

    // The default size must be in place before the counts are filled in, because they take their
    // number from the sizes.
    if (sizes.empty()) sizes.push_back(default_dia);
    if (counts.empty()) counts.assign(sizes.size(), 1);
    if (sizes.size() != counts.size()) {
        throw std::invalid_argument(
            "Wire size and number-of-wires must have the same number of comma-separated entries.\n\n"
            "  Wire sizes:      " + std::to_string(sizes.size()) + "  ->  " + size_list(sizes) +
            "\n  Number of wires: " + std::to_string(counts.size()) + "  ->  " + count_list(counts) +
            "\n\nFor example, 3 wire sizes need 3 strand counts: '0.5, 0.8, 0.2' with '2, 1, 3'.");
    }
    // A negative or zero diameter would square into a plausible copper area.
    for (double d : sizes)
        if (!(d > 0.0) || !std::isfinite(d))
            throw std::invalid_argument("Each wire size must be a diameter greater than 0 mm; " + infra::format_real(d) +
                                        " is not.");
    for (std::int64_t n : counts)
        if (n < 1)
            throw std::invalid_argument("Each number of wires must be a whole number of at least 1; " +
                                        std::to_string(n) + " is not.");
    std::vector<WireGroup> groups;
    groups.reserve(sizes.size());
    // Pairs by position; the length check above keeps counts[k] in range.
    for (std::size_t k = 0; k < sizes.size(); ++k) groups.push_back({sizes[k], counts[k]});
    return groups;
}

namespace {

// The strands' cross-sections added up, each radius the diameter in mm divided by
// `mm_per_radius` (2 gives mm, 2000 m).
double strand_area(const std::vector<WireGroup>& groups, double mm_per_radius) {
    // Two strands of 1.0 mm with a divisor of 2 give 2 * pi * 0.25, about 1.571 mm2; with 2000 the
    // same strands give about 1.571e-6 m2.
    double area = 0.0;
    for (const auto& g : groups)
        area += static_cast<double>(g.strand_count) * std::numbers::pi * (g.diameter_mm / mm_per_radius) *
                (g.diameter_mm / mm_per_radius);
    return area;
}

}  // namespace

double total_wire_area_mm2(const Json& all_data, std::string_view size_key, std::string_view count_key,
                           double default_dia, std::optional<std::string_view> fallback_size_key,
                           std::optional<std::string_view> fallback_count_key) {
    return strand_area(wire_groups(all_data, size_key, count_key, default_dia, fallback_size_key, fallback_count_key),
                       2.0);
}

double total_wire_area_m2(const Json& all_data, std::string_view size_key, std::string_view count_key,
                          double default_dia, std::optional<std::string_view> fallback_size_key,
                          std::optional<std::string_view> fallback_count_key) {
    // Dividing by 2000 halves the diameter and turns mm into m before squaring, so the sum needs
    // no further factor.
    return strand_area(wire_groups(all_data, size_key, count_key, default_dia, fallback_size_key, fallback_count_key),
                       2000.0);
}

// A current of 10 over 2 parallel paths through one 1.0 mm strand gives 5 / 0.785, about 6.37 per
// mm2. Without any size entry the diameter is taken as 1.0 mm. Exceptions from wire_groups and
// to_real pass through.
std::optional<double> stator_current_density(const Json& all_data, const Json& i_phase_rms, std::string_view size_key,
                                             std::string_view count_key,
                                             std::optional<std::string_view> fallback_size_key,
                                             std::optional<std::string_view> fallback_count_key) {
    const double a_turn =
        total_wire_area_mm2(all_data, size_key, count_key, 1.0, fallback_size_key, fallback_count_key);
    // wire_groups lets only positive sizes and counts through, so this guards the division against
    // an area that underflowed to zero.
    if (a_turn <= 0.0) return std::nullopt;
    const auto a_p = static_cast<double>(parallel_paths(all_data));
    return (to_real(i_phase_rms) / a_p) / a_turn;
}

// Two rows of 10 turns make 40 conductors; with a current of 5, one parallel path and a StatorID
// of 100, the result is 40 * 5 / (pi * 0.1), about 637 per metre of bore circumference.
std::optional<double> specific_electric_loading(const Json& all_data, const Json& i_phase_rms,
                                                std::optional<std::string_view> phase_filter) {
    const Json rows = member(all_data, "WindingTable");
    std::int64_t z = 0;
    // An absent or empty table leaves z at 0 and so ends in an empty result, while any other value
    // that is not a list throws. Empty text needs its own test because Json::empty() is false for
    // strings.
    if (!rows.is_null() && !rows.empty() && !(rows.is_string() && rows.get_ref<const std::string&>().empty())) {
        if (!rows.is_array()) throw std::invalid_argument("WindingTable is not a list of rows");
        for (const auto& row : rows) {
            if (!row.is_object()) throw std::invalid_argument("WindingTable row is not a map: " + infra::quoted_excerpt(row));
            if (phase_filter) {
                const Json phase = row.contains("Phase") ? row["Phase"] : Json("");
                // Only the cell is trimmed, so the filter must come without surrounding blanks;
                // the comparison is case-sensitive.
                if (trim(infra::plain_form(phase)) != *phase_filter) continue;
            }
            const Json cell = row.contains("Turns") ? row["Turns"] : Json(nullptr);
            std::int64_t turns = 0;
            // A blank or unreadable cell counts as no turns, so one bad row does not stop the sum.
            const bool blank = cell.is_null() || cell == false || cell == 0 ||
                               (cell.is_string() && cell.get_ref<const std::string&>().empty());
            if (!blank) {
                try {
                    turns = to_whole(cell);
                } catch (const std::invalid_argument&) {
                    turns = 0;
                }
            }
            // Each turn counts as two conductors. Saturating both additions keeps a huge entry
            // from wrapping to a negative total, which would look like an empty winding below.
            z = sat_add(z, sat_add(turns, turns));
        }
    }
    // Converts mm to m; a missing or unreadable StatorID becomes 0 and gives an empty result, so
    // the division by the circumference is never reached.
    const double d_bore_m = fnum(all_data, "StatorID", 0.0) / 1000.0;
    if (z <= 0 || d_bore_m <= 0.0) return std::nullopt;
    const double i_conductor = to_real(i_phase_rms) / static_cast<double>(parallel_paths(all_data));
    return static_cast<double>(z) * i_conductor / (std::numbers::pi * d_bore_m);
}

}  // namespace num
