/*
 * Looks up values in a loaded JSON record and turns missing or mistyped entries into empty maps,
 * NaN gaps or fallbacks, so that the plotting code needs few checks. Section lookups chain through
 * `member_map` and return references into the record, which must therefore outlive them. `numbers`
 * and `number` accept only JSON numbers, while the frequency and pole-count readers also parse
 * numeric text. The list helpers work by position, so speeds, flags and curves stay matched only
 * while nobody drops an entry from one of them.
 */
#include "app/graphs/im/im_access.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/infra/num.hpp"

namespace graphs::im {

namespace {

// One shared object that lives as long as the program, so a reference to "nothing" can be returned
// without dangling.
const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value as a real: a number as it is, a numeric text parsed; none otherwise.
std::optional<double> real_of(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

// A key that is present with a null value gives a pointer to that null, not a null pointer;
// callers that care use `falsy`.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

const Json& member_map(const Json& map, const char* key) {
    const Json* v = member(map, key);
    return v && v->is_object() ? *v : empty_map();
}

const Json& _get_im_fea_ts(const Json& record) { return member_map(member_map(record, "results"), "torque_slip_curve"); }
const Json& _get_im_fea_nl(const Json& record) { return member_map(member_map(record, "results"), "no_load"); }
const Json& _get_im_fea_lr(const Json& record) { return member_map(member_map(record, "results"), "locked_rotor"); }
const Json& _get_im_fea_ec(const Json& record) { return member_map(member_map(record, "results"), "equivalent_circuit"); }

std::vector<double> numbers(const Json& map, const char* key) {
    const Json* v = member(map, key);
    std::vector<double> out;
    if (!v || !v->is_array()) return out;
    out.reserve(v->size());
    // A bad entry keeps its place: [1, null, 3] becomes 1, NaN, 3, so position i still belongs to
    // slip or speed i.
    for (const Json& e : *v) out.push_back(e.is_number() ? e.get<double>() : kNaN);
    return out;
}

std::vector<double> numbers_or(const Json& map, const char* key, const char* other) {
    std::vector<double> v = numbers(map, key);
    // A list made up only of NaN counts as present and does not fall back.
    return v.empty() ? numbers(map, other) : v;
}

double number(const Json& map, const char* key, double fallback) {
    const Json* v = member(map, key);
    return v && v->is_number() ? v->get<double>() : fallback;
}

void pair_up(std::vector<double>& x, std::vector<double>& y) {
    const std::size_t n = std::min(x.size(), y.size());
    x.resize(n);
    y.resize(n);
}

bool falsy(const Json* v) {
    if (!v || v->is_null()) return true;
    if (v->is_boolean()) return !v->get<bool>();
    if (v->is_number()) return v->get<double>() == 0.0;
    // Only an empty text is falsy, so "0" counts as given.
    if (v->is_string() || v->is_array() || v->is_object()) return v->empty();
    return false;
}

double fea_frequency(const Json& record) {
    const Json* f = member(member_map(record, "precomputed"), "f_s");
    // A zero `f_s` moves on to the supply frequency. A non-empty text that does not parse does
    // not: it ends at 50 Hz below.
    if (falsy(f)) f = member(record, "supply_freq_Hz");
    if (falsy(f)) return 50.0;
    const auto v = real_of(*f);
    return v && std::isfinite(*v) ? *v : 50.0;
}

namespace {

// A pole count as given (a text read as a number, cut toward zero), or `fallback` when it
// is missing, false or no number.
int poles_of(const Json* p, int fallback) {
    if (falsy(p)) return fallback;
    const auto v = real_of(*p);
    if (!v || !std::isfinite(*v)) return fallback;
    // Clamping comes before the cast because a double outside the range of int cannot be converted
    // safely. A count of 4.9 becomes 4.
    return int(std::clamp<std::int64_t>(num::saturating_trunc(*v), -1000000, 1000000));
}

}  // namespace

int pole_count(const Json& project, int fallback) { return poles_of(member(project, "NumPoles"), fallback); }

double _fea_sync_speed(const Json& record, const Json& project) {
    // At least one pair is kept, since 0 or 1 poles would otherwise divide by zero. With 50 Hz, 6
    // poles give 3 pairs and 1000 RPM.
    const int pairs = std::max(1, pole_count(project) / 2);
    return 60.0 * fea_frequency(record) / pairs;
}

const Json& _get_im_1ph_ts(const Json& record) {
    for (const char* key : {"ts_curve", "torque_slip_curve"}) {
        const Json& m = member_map(record, key);
        // A first key that is present but empty still lets the second one be tried.
        if (!m.empty()) return m;
    }
    return empty_map();
}

SyncValues _1ph_sync_speed(const Json& record, const Json& project) {
    const Json& pc = member_map(record, "precompute");
    SyncValues out;
    const Json* f = member(pc, "f_s");
    if (falsy(f)) f = member(record, "supply_freq_Hz");
    if (!falsy(f))
        if (const auto v = real_of(*f); v && std::isfinite(*v)) out.f_s = *v;
    const Json* given = member(project, "NumPoles");
    // The precomputed count is used only when the project gives none; a project text that does not
    // parse yields 4 directly.
    const int poles = falsy(given) ? poles_of(member(pc, "n_poles"), 4) : poles_of(given, 4);
    out.p_pairs = std::max(1, poles / 2);
    out.n_sync = 60.0 * out.f_s / out.p_pairs;
    return out;
}

std::vector<std::size_t> idx_sort(const std::vector<double>& speed) {
    std::vector<std::size_t> order(speed.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // NaN needs its own rule because a plain `<` with NaN is not a valid sort order. Speeds [1500,
    // NaN, 0] give the order [2, 0, 1], and equal speeds keep their sequence.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (std::isnan(speed[a])) return false;
        if (std::isnan(speed[b])) return true;
        return speed[a] < speed[b];
    });
    return order;
}

std::vector<double> reorder(const std::vector<double>& v, const std::vector<std::size_t>& order) {
    if (v.size() != order.size()) return {};
    std::vector<double> out;
    out.reserve(v.size());
    for (std::size_t i : order) out.push_back(v[i]);
    return out;
}

std::optional<double> switch_speed(const Json& ts) {
    const Json* flags = member(ts, "aux_disconnected");
    const std::vector<double> speed = numbers(ts, "speed_rpm");
    if (!flags || !flags->is_array() || speed.empty()) return std::nullopt;
    std::optional<double> lowest;
    for (std::size_t i = 0; i < std::min(flags->size(), speed.size()); ++i) {
        const Json& f = (*flags)[i];
        // The speeds need not be sorted, as the minimum is tracked. Only a real true counts, not 1
        // or "true".
        if (f.is_boolean() && f.get<bool>() && std::isfinite(speed[i]) && (!lowest || speed[i] < *lowest)) lowest = speed[i];
    }
    return lowest;
}

std::size_t argmax(const std::vector<double>& v) {
    std::size_t best = kNone;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (std::isfinite(v[i]) && (best == kNone || v[i] > v[best])) best = i;
    return best;
}

}  // namespace graphs::im
