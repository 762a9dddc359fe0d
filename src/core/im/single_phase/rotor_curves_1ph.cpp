/*
 * Tabulates the referred rotor resistance and leakage inductance over rotor frequency and wraps
 * the tables as interpolated curves. It takes the referral record inside the precompute record,
 * splits each quantity into a part that skin effect scales and a constant part, and evaluates both
 * on a uniform grid. It must run after the precompute, and after any update of Lm_FEMM that the
 * curves should reflect.
 */
#include "core/im/single_phase/rotor_curves_1ph.hpp"

#include <stdexcept>
#include <vector>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/curves.hpp"
#include "core/im/inputs.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/record_fields.hpp"
#include "core/infra/text_form.hpp"

namespace im {

namespace {
// Returns a reference into rec, so rec must outlive the result. The error names the key that is
// absent or not an object.
const Json& required_map(const Json& rec, const char* key) {
    if (!rec.is_object() || !rec.contains(key) || !rec.at(key).is_object())
        throw std::invalid_argument(std::string("[1ph Stage3] record entry '") + key + "' is missing");
    return rec.at(key);
}
}  // namespace

RotorCurves1ph _build_rotor_curves_1ph(const Json& all_data, const Json& precomp) {
    using infra::format_fixed;
    if (!_SCIENTIFIC_AVAILABLE()) throw std::runtime_error("[1ph Stage3] the interpolation routine is not available");
    const Json& rr = required_map(precomp, "rotor_referred");
    const double f_s = required_number(precomp, "f_s");
    const double omega = required_number(precomp, "omega");
    const double transform = required_number(rr, "transform_main");
    const Json& bars = required_map(rr, "rr_dict");
    const double R_bar_DC = required_number(bars, "R_bar_DC"), R_end = required_number(bars, "R_end");
    const double lam_slot = required_number(rr, "lam_slot_r"), lam_end = required_number(rr, "lam_end_r");
    const double sigma_dr = required_number(rr, "sigma_dr");
    const double mu0_L = _MU0 * _fget(all_data, "Corelength", 100.0) * 0.001;

    RotorCurves1ph c;
    c.R_bar_ref_main = transform * R_bar_DC;
    c.R_end_ref_main = transform * R_end;
    c.L_bar_slot_main = transform * mu0_L * lam_slot;
    const double L_end_ref = transform * mu0_L * lam_end;
    // Lm_FEMM is preferred because the run replaces it with the field solution's value when there
    // is one.
    const double Lm = precomp.contains("Lm_FEMM") ? required_number(precomp, "Lm_FEMM")
                                                  : required_number(precomp, "Lm_main_analytical");
    // The differential part is already in main-winding terms through Lm, so it is added without
    // the transform.
    c.L_const_main = L_end_ref + sigma_dr * Lm;

    constexpr int kGrid = 201;
    std::vector<double> f(kGrid), R(kGrid), L(kGrid);
    for (int k = 0; k < kGrid; ++k) {
        // A supply of 0 Hz or less has every slip at 0: both curves hold their 0 Hz value.
        f[k] = f_s > 0.0 ? (k == kGrid - 1 ? 2.0 * f_s : k * (2.0 * f_s / (kGrid - 1))) : 0.0;
        const double slip = f_s > 0.0 ? f[k] / f_s : 0.0;
        const auto [k_r, k_x] = skin_effect_factors(slip, all_data);
        // Only the bar term follows k_r. With 6 Ω of bar, 3 Ω of ring and k_r = 1.5 the sum is 12
        // Ω, not 13.5 Ω.
        R[k] = c.R_bar_ref_main * k_r + c.R_end_ref_main;
        L[k] = c.L_bar_slot_main * k_x + c.L_const_main;
    }
    const PiecewiseLinear R_curve(f, R, PiecewiseLinear::Ends::Clamp), L_curve(f, L, PiecewiseLinear::Ends::Clamp);
    // The function objects hold their own copies of the curves, so they remain valid after the
    // local ones are gone.
    c.R_r_main_curve = R_curve;
    c.L_lr_main_curve = L_curve;

    say("\n[1ph Stage3] Rotor frequency curves (referred to main):");
    say("  R_bar_ref=" + format_fixed(c.R_bar_ref_main, 4) + " Ohm  R_end_ref=" + format_fixed(c.R_end_ref_main, 4) +
        " Ohm");
    // Two separately obtained values side by side: the grid's first point, built from R_bar_DC and
    // R_end, and the referral's R2_prime_main, built from R_bar_eff.
    say("  R_r @ 0 Hz  = " + format_fixed(R.front(), 4) + " Ohm  (DC, = R2'_main = " +
        format_fixed(optional_number(rr, "R2_prime_main", 0.0), 4) + " Ohm)");
    say("  R_r @ f_s   = " + format_fixed(R_curve(f_s), 4) + " Ohm");
    say("  R_r @ 2*f_s = " + format_fixed(R_curve(2.0 * f_s), 4) + " Ohm");
    // The inductance is the one at 0 Hz, but the reactance is taken at the supply's omega.
    say("  X_lr @ 0 Hz = " + format_fixed(omega * L.front(), 4) + " Ohm" + reference_note("  (DC, target 11.36 Ohm)"));
    return c;
}

}  // namespace im
