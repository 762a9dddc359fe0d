/*
 * Solves the open-circuit magnet circuit in one pass: dimensions in mm become metres, the slot
 * opening lengthens the gap through the Carter coefficient, and the magnet's load line over that
 * gap gives the flux density. The fundamental pole flux then follows from the magnet arc and the
 * pole pitch. Nothing is cached, so each call recomputes the result and prints its line again.
 */
#include "core/analytic/pmsm/airgap.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec {

double carter_coefficient(double tau_s, double b0, double g) {
    // Carter: the slot opening takes γ·g off the slot pitch, γ = (b0/g)² / (5 + b0/g).
    if (g <= 1e-9) return tau_s / std::max(tau_s, 1e-9);
    const double ratio = b0 / g;
    const double gamma = ratio * ratio / (5.0 + ratio);
    // For a 26.18 mm pitch, 2.5 mm opening and 1 mm gap: ratio 2.5, gamma 0.833, result 26.18 /
    // 25.35 = 1.033. The floor keeps the divisor positive for very wide openings.
    return tau_s / std::max(tau_s - gamma * g, 1e-9);
}

AirgapFlux _calc_peak_airgap_flux(const Json& all_data) {
    using std::numbers::pi;
    const double StatorID_m = _fget(all_data, "StatorID", 100.0) / 1000.0;
    const double RotorOD_m = _fget(all_data, "RotorOD", 98.0) / 1000.0;
    const double Corelength = _fget(all_data, "Corelength", 100.0) / 1000.0;
    const double NumPoles = static_cast<double>(_iget(all_data, "NumPoles", 4));
    const double NumSlots = static_cast<double>(_iget(all_data, "NumSlots", 12));
    const double Lm = std::max(_fget(all_data, "MagThickness", 5.0) / 1000.0, 0.0001);
    const double MagRed = _fget(all_data, "MagReduction", 0.0) / 1000.0;
    const double Embrace = std::max(0.05, std::min(1.0, _fget(all_data, "Embrace", 0.8)));
    const MagnetProps magnet = _get_magnet_props(all_data);
    const double Bs0 = _fget(all_data, "Bs0", 2.5) / 1000.0;

    // The floor also catches a rotor as large as the bore, which would otherwise give a zero or
    // negative gap.
    const double g_m = std::max((StatorID_m - RotorOD_m) / 2.0, 0.0001);
    const double tau_s = pi * StatorID_m / nonzero(NumSlots, "NumSlots");
    const double Kc = carter_coefficient(tau_s, Bs0, g_m);
    // MagRed lengthens the gap that Kc multiplies, but Kc itself is worked out from the mechanical
    // gap alone.
    const double g_eff = (g_m + MagRed) * Kc;
    // Load line of the magnet in series with the effective gap.
    const double B_g = magnet.Br / (1.0 + magnet.mu_r * g_eff / Lm);
    const double alpha_p = Embrace * pi;
    const double tau_p = pi * StatorID_m / nonzero(NumPoles, "NumPoles");
    // 8/π² is 4/π, the fundamental of a rectangular wave, times 2/π, the mean of a half sine. An
    // Embrace of 0.8 gives sin(72°) = 0.951, a full arc gives 1.
    const double Phi_pole = (8.0 / (pi * pi)) * std::sin(alpha_p / 2.0) * B_g * tau_p * Corelength;

    infra::print_line("[MEC] B_g=" + infra::format_fixed(B_g, 4) + " T  \u03a6\u2081=" + infra::format_fixed(Phi_pole, 6) +
                      " Wb  g=" + infra::format_fixed(g_m * 1000.0, 3) + " mm  Kc=" + infra::format_fixed(Kc, 3) +
                      "  Lm=" + infra::format_fixed(Lm * 1000.0, 3) + " mm  Embrace=" + infra::format_fixed(Embrace, 3));
    return AirgapFlux{B_g, Phi_pole, g_m, Kc};
}

}  // namespace analytic::mec
