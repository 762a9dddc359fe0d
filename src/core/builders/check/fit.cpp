/*
 * Reads numbers from form values and tests them against limits, throwing a Misfit worded for the
 * user when one does not hold. The rule functions report through refuse, which does not return, so
 * a caller may rely on each rule once its call has come back. Comparisons use the full value; only
 * the limit quoted in the message is rounded.
 */
#include "core/builders/check/fit.hpp"

#include <cmath>
#include <numbers>

#include "core/builders/field_numbers.hpp"
#include "core/infra/text_form.hpp"

namespace builders::check {

namespace {

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

// Limits are shown to two decimals; the allowance keeps 129.8 (12979.99999... hundredths
// after a subtraction) from showing as 129.79.
constexpr double kScale = 100.0;
// Applied after scaling, so it is a millionth of a hundredth, 1e-8 in the value's own unit.
constexpr double kSlack = 1e-6;

}  // namespace

double Fields::operator()(const std::string& key) const {
    if (!values_.is_object()) return 0.0;
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0;
    if (it->is_number()) return it->get<double>();
    const std::string text = text_of(*it);
    if (const auto x = read_real_text(text)) return *x;
    throw Misfit(key + ": " + infra::quote_excerpt(text) + " is not a number");
}

// Unreadable text counts as absent here instead of raising a Misfit, so a rotor check is not
// refused over a stator entry.
std::optional<double> Fields::optional(const std::string& key) const {
    if (!values_.is_object()) return std::nullopt;
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    if (it->is_number()) return it->get<double>();
    return read_real_text(text_of(*it));
}

std::string shown(double v) {
    // Whole values are printed as integers, 130.0 as "130". The bound keeps the cast within long
    // long and sends infinities to format_real.
    if (v == std::trunc(v) && std::fabs(v) < 1e15) return infra::plain_form(Json(static_cast<long long>(v)));
    return infra::format_real(v);
}

std::string upper_limit(double v) { return shown(std::floor(v * kScale + kSlack) / kScale); }

// Rounds up, because a lower limit cut downwards would quote a value that is itself refused:
// 8.90118 shows as 8.91.
std::string lower_limit(double v) { return shown(std::ceil(v * kScale - kSlack) / kScale); }

void refuse(const std::string& key, double v, std::string_view unit, const std::string& rule) {
    throw Misfit(key + " is " + shown(v) + std::string(unit) + "; it must " + rule + ".");
}

void positive(const std::string& key, double v, std::string_view unit) {
    // Written as a negated test so that NaN is refused too.
    if (!(v > 0)) refuse(key, v, unit, "be greater than 0");
}

void not_negative(const std::string& key, double v, std::string_view unit) {
    if (v < 0) refuse(key, v, unit, "not be negative");
}

void below(const std::string& key, double v, double limit, std::string_view unit, const std::string& why) {
    // The limit itself is refused, so touching counts as not fitting.
    if (v < limit) return;
    refuse(key, v, unit,
           "be less than " + upper_limit(limit) + std::string(unit) + (why.empty() ? "" : " (" + why + ")"));
}

void above(const std::string& key, double v, double limit, std::string_view unit, const std::string& why) {
    if (v > limit) return;
    refuse(key, v, unit,
           "be greater than " + lower_limit(limit) + std::string(unit) + (why.empty() ? "" : " (" + why + ")"));
}

void feature(const std::string& key, double v) {
    if (!(v >= kMinFeature)) refuse(key, v, " mm", "be at least " + shown(kMinFeature) + " mm");
}

void none_or_feature(const std::string& key, double v) {
    if (!(v == 0 || v >= kMinFeature)) refuse(key, v, " mm", "be 0 or at least " + shown(kMinFeature) + " mm");
}

void below_leaving(const std::string& key, double v, double limit, const std::string& why) {
    // With a limit of 5, v must stay below 4.99.
    below(key, v, limit - kMinFeature, " mm", why);
}

void above_leaving(const std::string& key, double v, double limit, const std::string& why) {
    above(key, v, limit + kMinFeature, " mm", why);
}

void count(const std::string& key, double v, int least, bool even) {
    // A fraction such as 7.5 differs from its truncation and is refused, whatever `even` says.
    const bool whole = v == std::trunc(v);
    const bool ok = whole && v >= least && (!even || std::fmod(v, 2.0) == 0.0);
    if (ok) return;
    refuse(key, v, "", std::string("be ") + (even ? "an even" : "a") + " whole number of at least " +
                           std::to_string(least));
}

double half_width_at(double x, double half_pitch) {
    // At or behind the axis the pitch has no width. Returning 0 makes the strict comparison in
    // below refuse any width that is not negative.
    if (x <= 0) return 0.0;
    return x * std::tan(half_pitch * std::numbers::pi / 180.0);
}

void air_gap(const Fields& f, bool outer_rotor) {
    const auto stator_od = f.optional("StatorOD");
    const auto stator_id = f.optional("StatorID");
    const std::string why = "an air gap of at least " + shown(kMinAirGap) + " mm";
    if (!outer_rotor) {
        if (!stator_id || *stator_id <= 0) return;
        const double rotor_od = f("RotorOD");
        // The gap is radial and the limit a diameter, hence twice: a bore of 80 allows a rotor of
        // up to 79.8. The 1e-9 allowance below absorbs rounding in this subtraction, so a rotor
        // drawn exactly at the limit passes.
        const double most = *stator_id - 2 * kMinAirGap;
        if (rotor_od <= most + 1e-9) return;
        // Throws, so an inner rotor does not run on into the outer rotor's test below.
        refuse("RotorOD", rotor_od, " mm",
               "be at most " + upper_limit(most) + " mm, to leave " + why + " inside the stator bore StatorID (" +
                   shown(*stator_id) + " mm)");
    }
    if (!stator_od || *stator_od <= 0) return;
    const double rotor_id = f("RotorID");
    const double least = *stator_od + 2 * kMinAirGap;
    if (rotor_id >= least - 1e-9) return;
    refuse("RotorID", rotor_id, " mm",
           "be at least " + lower_limit(least) + " mm, to leave " + why + " outside the stator's StatorOD (" +
               shown(*stator_od) + " mm)");
}

}  // namespace builders::check
