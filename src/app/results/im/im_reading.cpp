/*
 * Turns loosely typed JSON into the numbers, lists and names that the induction-motor tables show.
 * Lookups go through get, has, part and list, which throw on a wrong container type, while _f
 * turns a single value into a number and falls back to a default instead of throwing. Most lookups
 * return references, either into the caller's JSON or to static empty values, so the caller's JSON
 * must outlive them. The list searches skip non-finite entries but reject those that are no
 * numbers.
 */
#include "app/results/im/im_reading.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/results/results_json.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace results::im {

namespace {

// The static object lets list return a reference that stays valid after the call.
const Json& empty_list() {
    static const Json e = Json::array();
    return e;
}

std::string path_of(std::string_view what, std::string_view key) {
    std::string s(what);
    s += '.';
    s += key;
    return s;
}

// An entry of a list as a number for comparing; throws for anything but a number or a
// truth value.
double comparable(const Json& v, std::string_view what, std::size_t i) {
    // NaN and infinities pass through as numbers, and the callers skip them. A null entry is no
    // number and throws.
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    throw std::runtime_error(std::string(what) + "[" + std::to_string(i) + "] is " + kind_name(v) + ", not a number");
}

}  // namespace

// The default replaces only values with no number in them. A stored NaN is a number and comes back
// as NaN, not as `d`.
double _f(const Json& v, double d) {
    switch (v.type()) {
        case Json::value_t::null: return d;
        case Json::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return v.get<double>();
        case Json::value_t::string: return num::parse_real(v.get_ref<const std::string&>()).value_or(d);
        default: return d;
    }
}

bool is_empty(const Json& v) { return !pmsm::truthy(v); }

// The result refers to one of the arguments, so a temporary passed in must not be used past the
// full expression.
const Json& either(const Json& a, const Json& b) { return is_empty(a) ? b : a; }

const Json& either(const Json& a, const Json& b, const Json& c) { return either(a, either(b, c)); }

const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

const Json& none() {
    static const Json n;
    return n;
}

const Json& get(const Json& map, std::string_view key, std::string_view what) {
    if (!map.is_object())
        throw std::runtime_error(std::string(what) + " is " + kind_name(map) + ", not an object");
    // One search serves both cases, and a missing key gives the same shared null that a stored
    // null would compare equal to; use has to tell them apart.
    const auto it = map.find(key);
    return it == map.end() ? none() : *it;
}

bool has(const Json& map, std::string_view key, std::string_view what) {
    if (!map.is_object())
        throw std::runtime_error(std::string(what) + " is " + kind_name(map) + ", not an object");
    return map.contains(key);
}

const Json& part(const Json& map, std::string_view key, std::string_view what) {
    // A stored null or list is returned unchanged, so the error comes at the caller's next lookup.
    // Use part_or_empty where null should read as {}.
    return has(map, key, what) ? *map.find(key) : empty_map();
}

const Json& part_or_empty(const Json& map, std::string_view key, std::string_view what) {
    const Json& v = get(map, key, what);
    return is_empty(v) ? empty_map() : v;
}

const Json& list(const Json& map, std::string_view key, std::string_view what) {
    const Json& v = get(map, key, what);
    if (v.is_null()) return empty_list();
    if (!v.is_array())
        throw std::runtime_error(path_of(what, key) + " is " + kind_name(v) + ", not a list");
    return v;
}

std::int64_t integer_part(double x, std::string_view key) {
    if (!std::isfinite(x))
        throw std::runtime_error(std::string(key) + " is " + infra::format_real(x) + ", not a finite number");
    // The finite check has to come first, as NaN has no integer part. 3.9 gives 3 and -3.9 gives
    // -3, and values too large for the type saturate.
    return num::saturating_trunc(x);
}

std::size_t nearest_index(const Json& values, double target, std::string_view what) {
    std::size_t best = 0;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = comparable(values[i], what, i);
        if (!std::isfinite(x)) continue;
        const double distance = std::fabs(x - target);
        // The strict comparison keeps the lowest index on a tie. It also keeps index 0 when the
        // target is infinite or NaN, since no distance is then below infinity.
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<double> largest_finite(const Json& values, std::string_view what) {
    std::optional<double> best;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = comparable(values[i], what, i);
        // Testing for no best yet, instead of starting from 0, lets a list of only negative values
        // return its largest one.
        if (std::isfinite(x) && (!best || x > *best)) best = x;
    }
    return best;
}

Json project_map(ResultsServices& services) {
    Json proj = services.project_data();
    if (!proj.is_object()) proj = Json::object();
    return proj;
}

void write_losses(RowSink& rows, ImSection section, const LossValues& losses, const char* (*row_of)(::im::Loss),
                  const char* const (&totals)[3], double p_in, double p_out) {
    // Losses whose row name is null are skipped, and a loss without a figure is written as 0.0.
    for (const auto& [loss, watts] : losses)
        if (const char* key = row_of(loss)) rows.set_value(section, key, watts.value_or(0.0));
    // The total comes from the power balance, not from adding the rows: 500 W in and 480 W out
    // give 20 W. An output above the input gives 0, and so does a NaN difference, because std::max
    // keeps its first argument then.
    rows.set_value(section, totals[0], std::max(0.0, p_in - p_out));
    rows.set_value(section, totals[1], p_out);
    rows.set_value(section, totals[2], p_in);
}

std::string name_text(const Json& v) {
    if (v.is_null()) return {};
    return text_of(v);
}

}  // namespace results::im
