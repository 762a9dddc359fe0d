/*
 * Reads the results record of a motor into one ImSources, so that the report's sections need not
 * know where each layout keeps its values. derive_sources picks the maps by key, checks that they
 * are maps, and then finds the curve point nearest the rated slip. ts_at_rated later uses that
 * index to read any curve list at the rated point. The index must therefore come from the same
 * curve map, ts, that ts_at_rated reads.
 */
#include "app/reports/im_report/im_sources.hpp"

#include <cmath>
#include <stdexcept>

#include "app/reports/report_kit.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace reports::im {

Json else_(const Json& map, const std::string& key, const Json& fallback) { return value_or(map, key, fallback); }

// Unlike else_, this passes over a value that is there but empty, so an empty curve under one key
// does not hide a full one under another.
Json if_set(const Json& map, const std::string& key, const Json& fallback) {
    const Json& v = entry(map, key);
    return counts_true(v) ? v : fallback;
}

Json first_of(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (map.is_object() && map.contains(k)) return map.at(k);
    return nullptr;
}

std::optional<double> as_real(const Json& v) {
    // Booleans are read as 1 and 0.
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<double> real_or_throw(const Json& v, const std::string& what) {
    // Null means there is no value and is let through; a text such as "abc" is a value that cannot
    // be read, and throws.
    if (v.is_null()) return std::nullopt;
    const std::optional<double> x = as_real(v);
    if (!x) throw std::runtime_error(what + ": could not convert " + infra::quoted_excerpt(v) + " to a number");
    return x;
}

namespace {

// Called right after each lookup. else_ hands back a null that is stored under its key, so such an
// entry ends here with an error and does not become an empty map.
void must_be_map(const Json& v, const char* name) {
    if (!v.is_object())
        throw std::runtime_error(std::string("the results entry '") + name + "' is " + v.type_name() + ", not a map");
}

}  // namespace

ImSources derive_sources(const Json& im, bool is_1ph) {
    ImSources s;
    s.is_1ph = is_1ph;
    const Json empty = Json::object();
    if (!is_1ph) {
        s.pc = else_(im, "precomputed", empty);
        must_be_map(s.pc, "precomputed");
        s.results = else_(im, "results", empty);
        must_be_map(s.results, "results");
        s.ts = if_set(s.results, "torque_slip_curve", if_set(s.results, "ts_curve", empty));
        must_be_map(s.ts, "torque_slip_curve");
        s.rop = else_(s.results, "rated_operating_point", empty);
        must_be_map(s.rop, "rated_operating_point");
        s.ec = if_set(s.results, "equivalent_circuit", else_(im, "equivalent_circuit", empty));
        must_be_map(s.ec, "equivalent_circuit");
        // A missing slip becomes 0, which the search below takes as no rated point.
        s.fl_slip = else_(s.rop, "rated_slip", 0);
        s.report_title = "Three-Phase Induction Motor Report";
        s.fd_ans_name = "temp_IM_rated.ans";
    } else {
        s.pc = else_(im, "precompute", empty);
        must_be_map(s.pc, "precompute");
        // The same two curve keys as in the three-phase layout, but looked up in the record itself
        // and with ts_curve first.
        s.ts = if_set(im, "ts_curve", if_set(im, "torque_slip_curve", empty));
        must_be_map(s.ts, "ts_curve");
        // The rated point of this layout lies inside the curve map, so ts must be set before it.
        s.rop = else_(s.ts, "full_load", empty);
        must_be_map(s.rop, "full_load");
        s.drive_type = if_set(s.pc, "drive_type", else_(im, "drive_type", ""));
        s.drive_params = if_set(s.pc, "drive_params", else_(im, "drive_params", empty));
        must_be_map(s.drive_params, "drive_params");
        s.sw_speed = if_set(s.pc, "sw_speed", else_(im, "sw_speed", 0));
        s.fl_slip = else_(s.rop, "slip", 0);
        s.report_title = "Single-Phase Induction Motor Report";
        s.fd_ans_name = "temp_IM1ph_rated.ans";
    }
    s.breakdown = else_(s.ts, "breakdown", empty);
    must_be_map(s.breakdown, "breakdown");
    s.starting = else_(s.ts, "starting", empty);
    must_be_map(s.starting, "starting");
    s.mw = else_(im, "material_weights", empty);
    must_be_map(s.mw, "material_weights");
    const Json family = else_(im, "motor_family", "Induction Motor");
    s.family_str = family.is_string() ? family.get<std::string>() : infra::plain_form(family);

    const Json slips = else_(s.ts, "slip", Json::array());
    const std::optional<double> rated = real_or_throw(s.fl_slip, "rated slip");
    if (counts_true(slips) && rated && *rated != 0.0) {
        if (!slips.is_array()) throw std::runtime_error("the torque-slip curve's 'slip' is not a list");
        double best = 0;
        for (std::size_t i = 0; i < slips.size(); ++i) {
            const std::optional<double> x = real_or_throw(slips[i], "slip of the torque-slip curve");
            if (!x) throw std::runtime_error("the torque-slip curve holds a slip that is null");
            const double d = std::fabs(*x - *rated);
            // The first slip is taken whatever its distance, as best holds nothing yet. The strict
            // comparison keeps the earlier point on a tie: slips 1, 0.5 and 0.25 with a rated slip
            // of 0.375 are 0.625, 0.125 and 0.125 away, which gives index 1.
            if (!s.fl_idx || d < best) {
                s.fl_idx = i;
                best = d;
            }
        }
    }
    return s;
}

Json ts_at_rated(const ImSources& s, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const Json list = else_(s.ts, k, Json::array());
        // The length is checked for each list, since one may be shorter than the slip list. A list
        // that is too short passes the search to the next key, but a null found at the index is
        // returned.
        if (counts_true(list) && list.is_array() && s.fl_idx && *s.fl_idx < list.size()) return list[*s.fl_idx];
    }
    return nullptr;
}

}  // namespace reports::im
