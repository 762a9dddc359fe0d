#pragma once
// What the geometry checks share: reading the form's numbers and the wording of a
// refusal. A refusal is thrown as Misfit inside a check and handed out as its message.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/builders/check/geometry_check.hpp"
#include "core/builders/builder_geometry.hpp"

namespace builders::check {

struct Misfit : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Runs `body`; its Misfit becomes the answer.
template <class Body>
GeometryProblem answer(Body&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const Misfit& m) {
        return std::string(m.what());
    }
}

class Fields {
public:
    explicit Fields(const Json& values) : values_(values) {}
    // The key's number; 0 when it is missing; Misfit naming the text when it is no number.
    double operator()(const std::string& key) const;
    // The key's number when it is present and readable.
    std::optional<double> optional(const std::string& key) const;

private:
    const Json& values_;
};

// A value as the user typed it ("130", "2.5"), and a limit cut to two decimals towards
// the side that keeps it true ("less than 8.9" for 8.90118).
std::string shown(double v);
std::string upper_limit(double v);
std::string lower_limit(double v);

// The refusals, each "<key> is <value><unit>; it must ...".
[[noreturn]] void refuse(const std::string& key, double v, std::string_view unit, const std::string& rule);
void positive(const std::string& key, double v, std::string_view unit = " mm");
void not_negative(const std::string& key, double v, std::string_view unit = " mm");
// v < limit; `why` follows the limit in brackets when it is not empty.
void below(const std::string& key, double v, double limit, std::string_view unit, const std::string& why);
void above(const std::string& key, double v, double limit, std::string_view unit, const std::string& why);
// The thinnest wall, bridge, gap or magnet a rotor drawing may leave, mm: a thinner one
// asks the mesher for millions of elements, or none fits it at all.
inline constexpr double kMinFeature = 0.01;
// At least kMinFeature; 0 or at least kMinFeature (0 draws none).
void feature(const std::string& key, double v);
void none_or_feature(const std::string& key, double v);
// below(key, v, limit - kMinFeature, ...): what v leaves of the limit is at least a feature.
void below_leaving(const std::string& key, double v, double limit, const std::string& why);
void above_leaving(const std::string& key, double v, double limit, const std::string& why);
// A whole count of at least `least`, even when `even`.
void count(const std::string& key, double v, int least, bool even);

// Half of one of `n` equal pitches round the machine, degrees.
inline double half_pitch_deg(double n) { return 180.0 / n; }

// |y| < x tan(half pitch) with x > 0: the point lies inside its own pitch, so the
// neighbours' copies cannot reach it. The half width it may have at x.
double half_width_at(double x, double half_pitch_deg);

// The air gap between a rotor and the stator keys of `f`, when both are readable:
// inner rotors need RotorOD <= StatorID - 2 kMinAirGap, outer ones RotorID >= StatorOD +
// 2 kMinAirGap.
void air_gap(const Fields& f, bool outer_rotor);

}  // namespace builders::check
