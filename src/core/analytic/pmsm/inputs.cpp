/*
 * Reads numbers, texts and switches out of loosely typed JSON and turns named library records into
 * magnet and steel constants. Project data is read leniently: _fget and _iget take the caller's
 * default where nothing readable is stored, while record_real throws on a library text that is no
 * number. The property lookups load the library on each call, walk one category and stop at the
 * first usable record, or print a line and return a fixed fallback. nonzero and real_pow turn
 * undefined arithmetic into exceptions, which the loss entries record as error texts.
 */
#include "core/analytic/pmsm/inputs.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <exception>
#include <stdexcept>

#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/pmsm/switches.hpp"
#include "fem/text/excerpt.hpp"

namespace analytic::mec {

namespace {

// A stored value as a real, or nothing for the kinds and texts that hold no number.
std::optional<double> reading(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
    return std::nullopt;
}

bool blank(const Json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// The result refers into lib or to the static empty array, so lib must outlive its use; both
// lookups keep it in a local for that. A missing or non-list category loops zero times and ends in
// the fallback.
const Json& category(const Json& lib, const char* name) {
    static const Json empty = Json::array();
    const Json* list = member(lib, name);
    return list && list->is_array() ? *list : empty;
}

}  // namespace

// The pointer leads into d and holds only while d lives unchanged.
const Json* member(const Json& d, std::string_view key) {
    if (!d.is_object()) return nullptr;
    const auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

// Only an absent key gives def: a stored null comes back as null, unlike in _fget.
Json value_or(const Json& d, std::string_view key, Json def) {
    const Json* v = member(d, key);
    return v ? *v : def;
}

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

double _fget(const Json& d, std::string_view key, double def) {
    const Json* v = member(d, key);
    if (!v || blank(*v)) return def;
    return reading(*v).value_or(def);
}

std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def) {
    const Json* v = member(d, key);
    if (!v || blank(*v)) return def;
    // Whole numbers skip the detour through double, which would round them above 2^53. The
    // unsigned range is tested before the cast, since a larger value would not fit the signed
    // type.
    if (v->is_number_unsigned()) {
        if (v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
            throw std::overflow_error("cannot convert " + fem::text::excerpt(v->dump()) + " to an integer ('" + std::string(key) + "')");
        return static_cast<std::int64_t>(v->get<std::uint64_t>());
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    const std::optional<double> x = reading(*v);
    if (!x || std::isnan(*x)) return def;
    // 2^63 is the first double past the range; cast only inside it.
    if (std::isinf(*x) || std::fabs(*x) >= 9223372036854775808.0)
        throw std::overflow_error("cannot convert " + infra::format_real(*x) + " to an integer ('" + std::string(key) +
                                  "')");
    // Cuts toward zero, so "12.9" gives 12 and "-12.9" gives -12.
    return static_cast<std::int64_t>(std::trunc(*x));
}

// Uses the same switch reading as mec_input_problems, so a study the checks see as on is on here
// too.
bool truthy(const Json& d, std::string_view key) { return pmsm::switch_on(d, key); }

std::int64_t pole_pairs(std::int64_t num_poles) {
    // Floor division, so -1 pole gives -1 and the floor of 1 still wins.
    const std::int64_t half = num_poles >= 0 ? num_poles / 2 : -((-num_poles + 1) / 2);
    return half > 1 ? half : 1;
}

Json _load_lib() {
    try {
        // The namespace is needed: the bare name would call this function again without end.
        return materials::_load_lib();
    } catch (const std::exception& e) {
        infra::print_line(std::string("[MEC] Could not load material library: ") + e.what());
        return materials::empty_material_lib();
    }
}

std::string stripped(std::string_view s) {
    constexpr std::string_view ws = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(ws);
    // A text of blanks alone must leave here, because substr from npos would throw.
    if (b == std::string_view::npos) return {};
    // For " N35 " b is 1 and the last kept index 3, giving length 3.
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// Both sides are stripped but letter case counts, so "n35" does not find "N35". A name stored as a
// number is compared in its text form.
bool name_matches(const Json& record, std::string_view sought) {
    const Json* name = member(record, "name");
    const std::string text = name ? text_of(*name) : std::string();
    return stripped(text) == stripped(sought);
}

bool record_blank(const Json& record, std::string_view field) {
    const Json* v = member(record, field);
    return !v || blank(*v);
}

// Blank and unreadable differ here: a blank takes def, but a text such as "1,5" throws, so a
// mistyped library value cannot pass as the default.
double record_real(const Json& record, std::string_view field, double def) {
    const Json* v = member(record, field);
    if (!v || blank(*v)) return def;
    if (const std::optional<double> x = reading(*v)) return *x;
    const Json* name = member(record, "name");
    throw std::invalid_argument("material '" + (name ? text_of(*name) : std::string()) + "': field '" +
                                std::string(field) + "' holds " + infra::quoted_excerpt(*v) + ", which is no number");
}

MagnetProps _get_magnet_props(const Json& all_data) {
    const Json* stored = member(all_data, "Magnet");
    const std::string name = stored ? text_of(*stored) : std::string("N30");
    const Json lib = _load_lib();
    for (const Json& rec : category(lib, "magnet")) {
        // The first record of the name decides, even with blank fields, which then take the
        // defaults below.
        if (!name_matches(rec, name)) continue;
        MagnetProps m{};
        m.Br = record_real(rec, "Br", 1.0);
        m.Hc = record_real(rec, "Hc", 750000.0);
        m.mu_r = record_real(rec, "mu_r", 1.05);
        // The library keeps magnet conductivity in MS/m.
        m.conductivity = record_blank(rec, "conductivity") ? 625000.0 : record_real(rec, "conductivity", 0.0) * 1e6;
        m.density = record_real(rec, "density", 7500.0);
        return m;
    }
    infra::print_line("[MEC] Magnet '" + fem::text::excerpt(name) + "' not found \u2013 using N35 defaults.");
    return kFallbackMagnet;
}

SteelProps _get_steel_props(const Json& all_data, std::string_view key, std::string_view label) {
    const Json* stored = member(all_data, key);
    const std::string name = stored ? text_of(*stored) : std::string();
    const Json lib = _load_lib();
    for (const Json& rec : category(lib, "steel")) {
        if (!name_matches(rec, name)) continue;
        // A record without a full loss model is passed over: a later one of that name may hold it.
        if (record_blank(rec, "kh") || record_blank(rec, "kc") || record_blank(rec, "n")) continue;
        SteelProps s{};
        s.kh = record_real(rec, "kh", 0.0);
        s.kc = record_real(rec, "kc", 0.0);
        s.n = record_real(rec, "n", 0.0);
        s.density = record_real(rec, "density", 7650.0);
        s.lam_fill_factor = record_real(rec, "lam_fill_factor", 0.97);
        return s;
    }
    infra::print_line("[MEC] Steel '" + fem::text::excerpt(name) + "' (" + std::string(label) + ") not found \u2013 using M-19 defaults.");
    return kFallbackSteel;
}

double nonzero(double den, std::string_view name) {
    // Negative zero compares equal to 0.0 and is refused too; a NaN passes through.
    if (den == 0.0) throw std::domain_error("division by zero (" + std::string(name) + " is 0)");
    return den;
}

double real_pow(double b, double e, std::string_view what) {
    // For example, -0.5 to the power 1.83 throws, while -0.5 squared passes and gives 0.25.
    if (b < 0.0 && std::isfinite(e) && e != std::trunc(e))
        throw std::domain_error("math domain error: " + std::string(what) + " " + infra::format_real(b) +
                                " raised to the non-integer power " + infra::format_real(e));
    return std::pow(b, e);
}

}  // namespace analytic::mec
