/*
 * Estimates from project data how many solves a run needs, and turns the steps of a run into
 * progress reports. The estimates read single keys through _i, _f and truthy, where missing or
 * unreadable values fall back to a default or count as off, and add them up with saturating
 * arithmetic. A ProgressTracker is given a total; tick, called directly or through a child
 * adapter, advances the count, and _emit is the one place that calls the callback.
 */
#include "core/infra/progress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace infra {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A sum overflows only when both operands have the same sign, so b alone tells the direction: kMax
// + 1 gives kMax.
std::int64_t sat_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
    return r;
}

std::int64_t sat_sub(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // Subtracting a negative b can only overflow upward: 0 - kMin gives kMax.
    if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
    return r;
}

std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    // Neither factor is zero when a product overflows, so differing signs mean it fell below the
    // range.
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? kMin : kMax;
    return r;
}

// The result points into d, so it must not outlive d or a change to it.
const Json* member(const Json& d, std::string_view key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(std::string(key));
    return it == d.end() ? nullptr : &*it;
}

bool missing_or_empty(const Json* v) {
    return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty());
}

// true, a non-zero number, or a non-empty text, list or map.
bool truthy(const Json* v) {
    if (!v) return false;
    switch (v->type()) {
        case Json::value_t::boolean: return v->get<bool>();
        case Json::value_t::number_integer: return v->get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return v->get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return v->get<double>() != 0.0;
        case Json::value_t::string: return !v->get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !v->empty();
        default: return false;
    }
}

bool switch_on(const Json& d, std::string_view key) { return truthy(member(d, key)); }

constexpr std::int64_t kMaxGridSteps = 10000;

}  // namespace

ProgressTracker::ProgressTracker(std::int64_t total, ProgressCallback callback)
    : total_(std::max<std::int64_t>(1, total)), _cb(std::move(callback)) {}

void ProgressTracker::_emit() {
    if (!_cb) return;
    try {
        // With total 10 and done 12 this reports (12, 13).
        if (final_) _cb(total_, total_, label_);
        else _cb(done_, std::max(total_, sat_add(done_, 1)), label_);
    } catch (...) {
        // Reporting never changes the course of a run, a stop request included.
    }
}

void ProgressTracker::set_label(const std::string& label) {
    if (!label.empty()) label_ = label;
    _emit();
}

void ProgressTracker::tick(std::optional<std::string> label, std::int64_t n) {
    done_ = sat_add(done_, std::max<std::int64_t>(0, n));
    if (label) label_ = std::move(*label);
    _emit();
}

void ProgressTracker::add_total(std::int64_t n) { total_ = std::max<std::int64_t>(1, sat_add(total_, n)); }

void ProgressTracker::finalize(const std::string& label) {
    final_ = true;
    label_ = label;
    _emit();
}

ProgressCallback ProgressTracker::child(const std::string& base_label) {
    // last lives in the closure, so each adapter counts from its own zero: indices 1, 2, 5 tick 1,
    // 1, 3, and a restart at 1 ticks 0.
    return [this, base_label, last = std::int64_t{0}](std::int64_t idx, std::int64_t /*local_total*/,
                                                      const std::string& lbl) mutable {
        // A local count that restarted ticks nothing; the new index is still remembered.
        const std::int64_t step = std::max<std::int64_t>(0, sat_sub(idx, last));
        last = idx;
        std::string text = lbl.empty() ? base_label : lbl;
        if (!base_label.empty() && !lbl.empty()) text = base_label + " \u2014 " + lbl;
        // Called even when step is 0, because tick also reports the new label.
        tick(std::move(text), step);
    };
}

std::int64_t _i(const Json& d, std::string_view key, std::int64_t def) {
    const Json* v = member(d, key);
    if (missing_or_empty(v)) return def;
    try {
        return num::to_whole(*v);
    } catch (const std::invalid_argument&) {
        // Only std::invalid_argument means unreadable here; other exceptions reach the caller.
        return def;
    }
}

double _f(const Json& d, std::string_view key, double def) {
    const Json* v = member(d, key);
    if (missing_or_empty(v)) return def;
    try {
        const double x = num::to_real(*v);
        return std::isfinite(x) ? x : def;
    } catch (const std::invalid_argument&) {
        return def;
    }
}

std::int64_t _pmsm_num_slices(const Json& all_data) {
    // Without skew the stored slice count is ignored.
    if (_i(all_data, "Skew", 0) == 0) return 1;
    return std::max<std::int64_t>(1, _i(all_data, "Number of Slices", 1));
}

// Counts the points without listing them. With I_max 2 and step 1, the rows d = -2, -1, 0 hold 1,
// 2 and 3 points, so pts is 6.
std::pair<std::int64_t, std::int64_t> _eff_map_solves(const Json& all_data) {
    const double i_max = _f(all_data, "Current (A)", 1.0);
    double step_a = _f(all_data, "Current Step", 0.0);
    // A missing or non-positive step becomes a tenth of I_max, which gives ten steps per axis.
    if (step_a <= 0) step_a = i_max > 0 ? i_max / 10.0 : 10.0;

    std::int64_t n_axis = 1;
    if (i_max > 0) {
        // The ratio is capped while still a double, since a huge one would not fit the integer
        // cast below.
        const double ratio = i_max / step_a;
        // Nearest whole number, halves to the even one (the default rounding mode).
        const double nearest = ratio >= static_cast<double>(kMaxGridSteps) ? kMaxGridSteps : std::nearbyint(ratio);
        // I_max 5 with step 2 gives 2.5, rounded to 2 steps, so the spacing h becomes 2.5 and the
        // grid still ends at I_max.
        n_axis = std::max<std::int64_t>(1, static_cast<std::int64_t>(nearest));
    }

    // The grid points within the circle |I| <= I_max, each row's q values ascending, so
    // the count per row is found by bisection on the same expressions.
    const double h = i_max / static_cast<double>(n_axis);
    // The small slack keeps points that lie on the circle when rounding lifts their root slightly
    // above I_max.
    const double limit = i_max + 1e-9;
    auto inside = [&](double d, std::int64_t k) {
        const double q = static_cast<double>(k) * h;
        return std::sqrt(d * d + q * q) <= limit;
    };
    std::int64_t pts = 0;
    for (std::int64_t j = 0; j <= n_axis; ++j) {
        const double d = -i_max + static_cast<double>(j) * h;
        // q grows with k when h >= 0; a negative I_max has a 2 x 2 grid, counted directly.
        if (h < 0) {
            for (std::int64_t k = 0; k <= n_axis; ++k) pts += inside(d, k) ? 1 : 0;
            continue;
        }
        // A row whose q = 0 point is outside has no points; passing this check also establishes
        // the bisection's invariant.
        if (!inside(d, 0)) continue;
        std::int64_t lo = 0, hi = n_axis;  // inside(lo) holds
        while (lo < hi) {
            // Rounding mid up lets lo advance when hi is lo + 1; rounded down, the loop would
            // never end.
            const std::int64_t mid = lo + (hi - lo + 1) / 2;
            if (inside(d, mid)) lo = mid;
            else hi = mid - 1;
        }
        // The points k = 0 to lo are inside, hence lo + 1.
        pts += lo + 1;
    }
    const std::int64_t n_rotor = std::clamp<std::int64_t>(_i(all_data, "Eff_Rotor_Steps", 5), 2, 10);
    return {pts, n_rotor};
}

std::int64_t count_pmsm_femm_runs(const Json& all_data) {
    static const Json empty = Json::object();
    // Data that is not an object reads as empty, so every analysis is off and the result is 1.
    const Json& d = all_data.is_object() ? all_data : empty;
    const std::int64_t slices = _pmsm_num_slices(d);
    std::int64_t total = 0;
    // Ten steps and 4 slices add (10 + 1) * 4 = 44 solves.
    if (switch_on(d, "BackEMF_Enabled"))
        total = sat_add(total, sat_mul(sat_add(_i(d, "Num Steps_BEMF", 10), 1), slices));
    if (switch_on(d, "TorqueRipple_Enabled")) total = sat_add(total, sat_mul(_i(d, "Num Steps_TorqueSim", 10), slices));
    // Seven current angles at two rotor positions each.
    if (switch_on(d, "TorqueSpeedCurve_Enabled")) total = sat_add(total, sat_mul(14, slices));
    if (switch_on(d, "EfficiencyMap_Enabled")) {
        const auto [pts, n_rotor] = _eff_map_solves(d);
        total = sat_add(total, sat_mul(sat_mul(pts, n_rotor), slices));
    }
    return std::max<std::int64_t>(1, total);
}

bool is_single_phase_im(const Json& all_data) {
    const Json* table = member(all_data, "WindingTable");
    if (!table || !table->is_array()) return false;
    std::set<std::string> phases;
    for (const Json& row : *table) {
        if (!row.is_object()) continue;
        const Json* phase = member(row, "Phase");
        if (!truthy(phase)) continue;
        // A phase stored as something other than text still takes part in the comparison, in its
        // text form.
        phases.insert(phase->is_string() ? phase->get<std::string>() : plain_form(*phase));
    }
    // This must be checked separately, because all_of is true for an empty set, as from a table
    // without phases.
    if (!phases.count("Main")) return false;
    return std::all_of(phases.begin(), phases.end(), [](const std::string& p) { return p == "Main" || p == "Aux"; });
}

std::int64_t count_im_femm_runs(const Json& all_data) { return is_single_phase_im(all_data) ? 221 : 23; }

}  // namespace infra
