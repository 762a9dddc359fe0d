/*
 * Adjusts rotor resistance and reactance for skin effect at a given slip, and works out the losses
 * of an iron region and of the cage from plain inputs. The resistance returned by the skin-effect
 * step is meant to be paired with its DC value in the bar loss. Nothing here is stored between
 * calls.
 */
#include "core/analytic/im/slip_corrections.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/analytic/im/cage.hpp"
#include "core/analytic/im/inputs.hpp"
#include "core/analytic/im/masses.hpp"

namespace analytic::mec_im {

using std::numbers::pi;

// At ξ = 1 the denominator is 3.762 + 0.416 = 4.178, giving kR = 4.536/4.178 ≈ 1.09 and kX =
// 1.5·2.718/4.178 ≈ 0.98. At ξ = 0 it vanishes, so callers must keep ξ above zero.
std::pair<double, double> deep_bar_factors(double xi) {
    const double x2 = 2.0 * xi;
    const double s2xi = std::sinh(x2), c2xi = std::cosh(x2), si2 = std::sin(x2), co2 = std::cos(x2);
    const double denom = c2xi - co2;
    const double kR = (xi * (s2xi + si2)) / denom;
    const double kX = ((3.0 / x2) * (s2xi - si2)) / denom;
    // For 2ξ beyond about 710 sinh and cosh overflow and the quotients become NaN, while sine and
    // cosine no longer matter.
    if (!std::isfinite(s2xi) || !std::isfinite(c2xi) || !std::isfinite(kR) || !std::isfinite(kX))
        return {xi, 3.0 / x2};
    return {kR, kX};
}

std::pair<double, double> compute_rotor_skin_effect(const Json& all_data, double R2_prime_dc, double X2_prime_dc,
                                                    double X2_prime_slot_dc, double slip, double freq) {
    if (slip < 0.0001 || freq <= 0.0) return {R2_prime_dc, X2_prime_dc};
    const double h_bar = _fget(all_data, "Hs2_r", 20.0) / 1000.0;
    const double sigma_T = bar_conductivity(all_data).sigma_T;
    const double radicand = pi * MU_0 * sigma_T * slip * freq;
    if (radicand < 0.0) throw std::invalid_argument("math domain error");
    // Bar depth over skin depth at slip frequency: 20 mm, 4e7 S/m, slip 1 and 50 Hz give about
    // 0.02·88.9 = 1.78.
    const double xi = h_bar * std::sqrt(radicand);
    if (xi < 0.05) return {R2_prime_dc, X2_prime_dc};
    const double x2 = 2.0 * xi;
    if (std::fabs(std::cosh(x2) - std::cos(x2)) < 1e-12) return {R2_prime_dc, X2_prime_dc};
    const auto [kR, kX] = deep_bar_factors(xi);
    // Only the slot leakage depends on how current spreads through the bar depth, so the remainder
    // is added back unscaled.
    const double X2_non_slot = X2_prime_dc - X2_prime_slot_dc;
    return {R2_prime_dc * kR, X2_prime_slot_dc * kX + X2_non_slot};
}

double compute_core_loss(const Json& diagnostics, double freq, std::string_view region) {
    struct Region {
        std::string_view name, mass, B, prefix;
    };
    static constexpr Region regions[] = {{"stator_yoke", "stator_yoke_mass_kg", "B_stator_yoke_T", "stator"},
                                         {"stator_teeth", "stator_teeth_mass_kg", "B_stator_tooth_T", "stator"},
                                         {"rotor_yoke", "rotor_yoke_mass_kg", "B_rotor_yoke_T", "rotor"},
                                         {"rotor_teeth", "rotor_teeth_mass_kg", "B_rotor_tooth_T", "rotor"}};
    for (const Region& r : regions) {
        if (r.name != region) continue;
        const std::string prefix(r.prefix);
        const double mass = _fget(diagnostics, r.mass, 0.0), B = _fget(diagnostics, r.B, 0.0);
        const double kh = _fget(diagnostics, prefix + "_kh", 0.0), kc = _fget(diagnostics, prefix + "_kc", 0.0);
        const double n = _fget(diagnostics, prefix + "_n", 2.0);
        // A missing diagnostic reads as 0 for these inputs and therefore yields no loss; only the
        // exponent defaults to 2.
        if (freq <= 0.0 || B <= 0.0 || mass <= 0.0 || kh <= 0.0) return 0.0;
        return _bertotti(SteelCoeffs{kh, kc, n, 0.0, 0.0}, freq, B, mass);
    }
    return 0.0;
}

double compute_rotor_bar_eddy_loss(const Json& /*all_data*/, double I_2_prime, double R2_prime_dc, double R2_prime_s) {
    // Only the rise over the DC resistance counts: 10 A with 0.5 Ω rising to 0.8 Ω gives 100·0.3·3
    // = 90 W.
    const double delta_R = R2_prime_s - R2_prime_dc;
    if (delta_R <= 0.0 || I_2_prime <= 0.0) return 0.0;
    return I_2_prime * I_2_prime * delta_R * 3.0;
}

}  // namespace analytic::mec_im
