/*
 * Turns lists of time and current cells into a cycle on fractions 0..1 and reads that cycle back
 * at the rotor steps. normalize_cycle passes each cell through _to_float, then sorts and scales
 * what is left. resample_to_steps computes the step fractions and hands them with each phase to
 * resample_phase, which asks _interp_periodic_scalar once per step. That lookup is a binary
 * search, so it relies on fractions in non-decreasing order; phase_norm_from_json checks the shape
 * of its input, not this order.
 */
#include "core/waveform/cycle.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace waveform {

namespace {

// floor rounds towards minus infinity, so negative positions also land in the cycle: -0.25 becomes
// 0.75, and 1.0 becomes 0.0.
double wrap(double x) { return x - std::floor(x); }

// The value on the interval from (f0, c0) to (f1, c1), in the order product, division, sum.
double along(double c0, double c1, double f0, double f1, double x) {
    // Two samples at the same fraction leave an interval of no width; returning its first value
    // avoids dividing by zero.
    if (f1 == f0) return c0;
    return c0 + ((c1 - c0) * (x - f0)) / (f1 - f0);
}

// Stricter than _to_float: a text such as "1.5" is refused here, because the JSON form holds
// numbers only.
std::vector<double> numbers_of(const Json& list, const std::string& what) {
    if (!list.is_array()) throw std::invalid_argument(what + " is not a list");
    std::vector<double> out;
    out.reserve(list.size());
    for (const Json& v : list) {
        if (!v.is_number()) throw std::invalid_argument(what + " holds " + infra::quoted_excerpt(v) + ", not a number");
        out.push_back(v.get<double>());
    }
    return out;
}

}  // namespace

std::optional<double> _to_float(const Json& x) {
    if (x.is_number()) return x.get<double>();
    if (x.is_string()) return num::parse_real(x.get_ref<const std::string&>());
    return std::nullopt;
}

Cycle normalize_cycle(const Json& times, const Json& currents) {
    if (!times.is_array()) throw std::invalid_argument("the times are not a list");
    if (!currents.is_array()) throw std::invalid_argument("the currents are not a list");
    struct Pair {
        double t, i;
    };
    std::vector<Pair> pairs;
    std::vector<std::size_t> non_finite;
    const std::size_t n = std::min(times.size(), currents.size());
    pairs.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto t = _to_float(times[k]);
        const auto i = _to_float(currents[k]);
        // A blank or unreadable cell drops its whole row without a record; only non-finite values
        // are reported.
        if (!t || !i) continue;
        // A NaN time has no place in the order and an infinite current must not reach the
        // solver: left out, and named.
        if (!std::isfinite(*t) || !std::isfinite(*i)) {
            // k counts rows of the input lists, not entries of `pairs`, so the number still points
            // at the right row after others were dropped.
            non_finite.push_back(k);
            continue;
        }
        pairs.push_back({*t, *i});
    }
    // Copies the list before it is moved into `out` further down, so an unusable cycle still names
    // its rows.
    const Cycle unusable{{}, {}, non_finite};
    if (pairs.size() < 2) return unusable;
    // Stability keeps rows with equal times in their input order, so a vertical step in the
    // waveform keeps its before and after values.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.t < b.t; });
    const double t0 = pairs.front().t;
    const double span = pairs.back().t - t0;
    // Finite times may still be so far apart that their difference overflows.
    if (!(span > 0.0) || !std::isfinite(span)) return unusable;
    Cycle out;
    out.non_finite = std::move(non_finite);
    out.frac.reserve(pairs.size());
    out.cur.reserve(pairs.size());
    for (const Pair& p : pairs) {
        // Times 2, 3, 6 give a span of 4 and fractions 0, 0.25, 1. The last is the span divided by
        // itself, hence exactly 1.
        out.frac.push_back((p.t - t0) / span);
        out.cur.push_back(p.i);
    }
    return out;
}

double _interp_periodic_scalar(std::span<const double> frac, std::span<const double> cur, double x) {
    const std::size_t n = std::min(frac.size(), cur.size());
    if (n == 0) return 0.0;
    if (n == 1) return cur[0];
    x = wrap(x);
    // The first k with frac[k] <= x <= frac[k+1]: for non-decreasing fractions that is the
    // first k whose upper end reaches x, provided its lower end does not pass it.
    const auto ends = frac.subspan(1, n - 1);
    // ends[k] is frac[k + 1], so the index found is that of the interval's lower end. With
    // fractions 0, 0.5, 0.5, 1 and x = 0.5, k is 0 and the result is cur[1], the value before the
    // jump.
    const std::size_t k = static_cast<std::size_t>(std::lower_bound(ends.begin(), ends.end(), x) - ends.begin());
    if (k < n - 1 && frac[k] <= x) return along(cur[k], cur[k + 1], frac[k], frac[k + 1], x);
    // The closing interval, from the last sample round to the first one of the next cycle.
    const double f0 = frac[n - 1];
    // Only fractions that do not cover 0..1 get here. With samples from 0.1 to 0.9 and x = 0.05,
    // the interval runs from 0.9 to 1.1 and x counts as 1.05, three quarters of the way from the
    // last current to the first.
    const double f1 = frac[0] + 1.0;
    const double xx = x >= f0 ? x : x + 1.0;
    return along(cur[n - 1], cur[0], f0, f1, xx);
}

std::vector<double> resample_phase(std::span<const double> frac, std::span<const double> cur,
                                   std::span<const double> x_fracs) {
    std::vector<double> out(x_fracs.size(), 0.0);
    // An unusable cycle is empty, so its phase carries zero current at every step.
    if (std::min(frac.size(), cur.size()) < 2) return out;
    for (std::size_t q = 0; q < x_fracs.size(); ++q) out[q] = _interp_periodic_scalar(frac, cur, x_fracs[q]);
    return out;
}

std::vector<double> step_fractions(std::int64_t num_steps, std::int64_t num_poles, double step_angle_mech) {
    std::vector<double> out;
    if (num_steps <= 0) return out;
    out.reserve(static_cast<std::size_t>(num_steps));
    for (std::int64_t i = 0; i < num_steps; ++i) {
        // The mechanical angle times the pole pairs. With 4 poles and steps of 15 degrees, step 3
        // is at 90 electrical degrees, fraction 0.25, and step 12 wraps to 0. Working from the
        // index keeps rounding errors from adding up over the steps.
        const double theta_e = static_cast<double>(i) * step_angle_mech * static_cast<double>(num_poles) / 2.0;
        out.push_back(wrap(theta_e / 360.0));
    }
    return out;
}

StepCurrents resample_to_steps(const PhaseNorm& phase_norm, std::int64_t num_steps, std::int64_t num_poles,
                               double step_angle_mech) {
    // One set of fractions serves every phase, so entry i of each phase belongs to the same rotor
    // step.
    const std::vector<double> x = step_fractions(num_steps, num_poles, step_angle_mech);
    StepCurrents out;
    out.reserve(phase_norm.size());
    for (const auto& [phase, cycle] : phase_norm) out.emplace_back(phase, resample_phase(cycle.frac, cycle.cur, x));
    return out;
}

Json to_json(const PhaseNorm& phase_norm) {
    Json out = Json::object();
    for (const auto& [phase, cycle] : phase_norm) out[phase] = Json::array({Json(cycle.frac), Json(cycle.cur)});
    return out;
}

Json to_json(const StepCurrents& steps) {
    Json out = Json::object();
    for (const auto& [phase, currents] : steps) out[phase] = Json(currents);
    return out;
}

PhaseNorm phase_norm_from_json(const Json& value) {
    if (!value.is_object()) throw std::invalid_argument("the normalised phases are not a map");
    PhaseNorm out;
    for (const auto& [phase, entry] : value.items()) {
        if (!entry.is_array() || entry.size() != 2)
            throw std::invalid_argument("phase " + infra::quote_excerpt(phase) + " is not a pair of two lists");
        // The JSON form has no place for non_finite, so it stays empty in a cycle read back.
        Cycle c{numbers_of(entry[0], "the fractions of " + infra::quote_excerpt(phase)),
                numbers_of(entry[1], "the currents of " + infra::quote_excerpt(phase))};
        if (c.frac.size() != c.cur.size())
            throw std::invalid_argument("phase " + infra::quote_excerpt(phase) + " has unequal lists");
        out.emplace_back(phase, std::move(c));
    }
    return out;
}

}  // namespace waveform
