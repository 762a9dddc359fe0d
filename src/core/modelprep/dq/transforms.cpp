/*
 * Converts between phase quantities and the rotor's d-q frame, taking angles in electrical degrees
 * and passing through the stationary alpha-beta pair. For three phases the two functions undo each
 * other as long as the phase values sum to zero.
 */
#include "core/modelprep/dq/transforms.hpp"

#include <cmath>
#include <numbers>

namespace modelprep::dq {

namespace {
constexpr double kSqrt3 = std::numbers::sqrt3;
double to_rad(double deg) { return deg * std::numbers::pi / 180.0; }
}  // namespace

std::vector<double> InvClarkePark(double Id, double Iq, double angle_deg, int num_phases) {
    const double theta = to_rad(angle_deg);
    const double c = std::cos(theta), s = std::sin(theta);
    const double alpha = Id * c - Iq * s;
    const double beta = Id * s + Iq * c;
    // The three values sum to zero by construction.
    if (num_phases == 3)
        return {alpha, -0.5 * alpha + (kSqrt3 / 2.0) * beta, -0.5 * alpha - (kSqrt3 / 2.0) * beta};
    if (num_phases == 2) return {alpha, beta};
    std::vector<double> out;
    if (num_phases <= 0) return out;
    out.reserve(static_cast<std::size_t>(num_phases));
    for (int k = 0; k < num_phases; ++k) {
        const double a = theta + 2.0 * std::numbers::pi * k / num_phases;
        out.push_back(std::numbers::sqrt2 * (alpha * std::cos(a) + beta * std::sin(a)));
    }
    return out;
}

std::pair<double, double> ClarkePark(double Ia, double Ib, double Ic, double angle_deg) {
    const double theta = to_rad(angle_deg);
    // The scaling keeps amplitudes: 10, -5, -5 at angle 0 gives d = 10, q = 0. A part common to
    // all three phases cancels here and in beta.
    const double alpha = (2.0 * Ia - Ib - Ic) / 3.0;
    const double beta = (Ib - Ic) / kSqrt3;
    const double c = std::cos(theta), s = std::sin(theta);
    return {alpha * c + beta * s, -alpha * s + beta * c};
}

}  // namespace modelprep::dq
