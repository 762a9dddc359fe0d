/*
 * Produces the per-phase equivalent-circuit parameters of an induction motor, with a diagnostics
 * map, from project data, phase voltage and frequency. Unusable numbers are refused with an
 * exception, while a geometry that cannot be built yields a fixed fallback set around the stator
 * resistance already found. Otherwise the data runs from dimensions and winding to the saturation
 * solution, whose reactance feeds the leakage and whose flux densities feed the core loss. Both
 * outcomes are packed by the same helper, so they share their top-level keys.
 */
#include "core/analytic/im/parameters.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/analytic/im/cage.hpp"
#include "core/analytic/im/dimensions.hpp"
#include "core/analytic/im/inputs.hpp"
#include "core/analytic/im/leakage.hpp"
#include "core/analytic/im/masses.hpp"
#include "core/analytic/im/saturation.hpp"
#include "core/analytic/im/stator_resistance.hpp"
#include "core/analytic/im/winding.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/winding/resistance.h"

namespace analytic::mec_im {

namespace {

using infra::format_fixed;

// Takes the diagnostics by value so that callers can move their map in.
Json parameter_set(double R1, double R2, double X1, double X2, double X2_slot, double Xm, double Rc, Json diagnostics) {
    Json r = Json::object();
    r["R1"] = R1;
    r["R2_prime_dc"] = R2;
    r["X1"] = X1;
    r["X2_prime"] = X2;
    r["X2_prime_slot"] = X2_slot;
    r["Xm"] = Xm;
    r["Rc"] = Rc;
    r["diagnostics"] = std::move(diagnostics);
    return r;
}

// Three sources are tried in order: the user's value, the winding calculation, and the inline
// estimate if that calculation throws.
double stator_resistance(Json& all_data, double T) {
    if (const std::optional<double> user = _read_user_resistance(all_data)) {
        // The override is understood as a value at 20 °C and scaled linearly to the motor
        // temperature, so at 20 °C it passes through unchanged.
        const double R1 = *user * (1.0 + alpha_Cu * (T - 20.0));
        infra::print_line("[MEC_IM] R1 from user override: " + format_fixed(*user, 6) + " \u03a9 at 20\u00b0C, " +
                          format_fixed(R1, 6) + " \u03a9 at " + format_fixed(T, 1) + "\u00b0C");
        return R1;
    }
    try {
        const Json phase_R = winding::GetResistance(all_data, T);
        // Just the first entry of the result is read, and an empty result counts as 1 Ω. A value
        // that cannot be converted throws inside the try and leads on to the inline estimate.
        const double R1 = phase_R.empty() ? 1.0 : num::to_real(phase_R.begin().value());
        infra::print_line("[MEC_IM] R1 from WindingDesign: " + format_fixed(R1, 6) + " \u03a9  (T=" +
                          infra::format_real(T) + "\u00b0C)");
        return R1;
    } catch (const std::exception& e) {
        infra::print_line(std::string("[MEC_IM] WindingDesign.GetResistance failed (") + e.what() +
                          "); using inline R1 estimate.");
    }
    return _estimate_stator_resistance(all_data, T);
}

}  // namespace

// Apart from R1 the figures are constants, unrelated to the machine at hand. Callers can tell the
// set by zero iterations together with converged being false.
Json _fallback_params(double R1) {
    Json d = Json::object();
    for (const char* k : {"B_airgap_peak_T", "B_stator_yoke_T", "B_stator_tooth_T", "B_rotor_yoke_T", "B_rotor_tooth_T",
                          "saturation_factor_yoke", "saturation_factor_tooth"})
        d[k] = 0.0;
    d["carter_coefficient"] = 1.0;
    d["effective_airgap_mm"] = 0.0;
    // Factor and turns repeat the substitutes that compute_im_parameters uses for an unusable
    // winding, so the two places should change together.
    d["winding_factor"] = 0.92;
    d["turns_per_phase"] = 100;
    for (const char* k : {"stator_yoke_mass_kg", "stator_teeth_mass_kg", "rotor_yoke_mass_kg", "rotor_teeth_mass_kg",
                          "rotor_bar_mass_kg", "end_ring_mass_kg"})
        d[k] = 0.0;
    for (const char* side : {"stator", "rotor"}) {
        d[std::string(side) + "_kh"] = kM19.kh;
        d[std::string(side) + "_kc"] = kM19.kc;
        d[std::string(side) + "_n"] = kM19.n;
    }
    d["iterations"] = 0;
    d["converged"] = false;
    // The keys with a leading underscore carry inputs along with the results: bar depth in metres,
    // bar material and temperature. The full calculation fills the same three.
    d["_Hs2_r_m"] = 0.02;
    d["_rotor_bar_mat"] = "";
    d["_Motor_Temp"] = 20.0;
    return parameter_set(R1, 0.8, 2.0, 2.0, 1.8, 50.0, 500.0, std::move(d));
}

Json compute_im_parameters(Json& all_data, double V_phase, double freq) {
    // Numbers the formulas cannot take are refused, not replaced by the fallback set.
    if (const std::optional<std::string> refused = inputs::joined(inputs::im_geometry_refusals(all_data)))
        throw std::invalid_argument("[MEC_IM] " + *refused);
    // NaN or an infinity would run through the formulas unnoticed, so it is stopped before any
    // work or printing.
    if (!std::isfinite(V_phase) || !std::isfinite(freq))
        throw std::invalid_argument("[MEC_IM] The phase voltage and the frequency must be finite numbers, not " +
                                    infra::format_real(V_phase) + " V and " + infra::format_real(freq) + " Hz.");
    infra::print_line("=== MEC_IM: compute_im_parameters ===");
    const double T = _fget(all_data, "Motor_Temperature", 20.0);
    // Found before the geometry is read, because the fallback set needs it too.
    const double R1 = stator_resistance(all_data, T);

    Dimensions geom;
    try {
        geom = _extract_geometry(all_data);
    } catch (const std::invalid_argument& e) {
        // Only invalid_argument, thrown for a missing size or a closed gap, leads to the fallback.
        // Other exceptions, such as the overflow error of _iget for an oversized count, pass on to
        // the caller.
        infra::print_line(std::string("[MEC_IM] Geometry extraction failed: ") + e.what());
        return _fallback_params(R1);
    }

    const WindingRecord wf = _winding_factor(all_data);
    double k_w = wf.k_w;
    double N_ph = static_cast<double>(wf.N_ph);
    // A winding without a usable turn count or factor is replaced by plausible values, since N_ph
    // and k_w enter squared below and a zero would wipe out the referred rotor values.
    if (N_ph < 1.0) N_ph = 100.0;
    if (k_w < 0.01) k_w = 0.92;

    // Must precede the leakage, whose harmonic and skew parts are fractions of Xm, and the core
    // loss, which needs the flux densities.
    const SaturationRecord sat =
        _solve_saturation(geom, all_data, V_phase, freq, N_ph, k_w, kReluctancePhaseMult);
    const double Xm = sat.Xm;
    const Leakage lk = _compute_leakage_reactances(geom, all_data, freq, N_ph, k_w, wf.par_paths, Xm, wf.k_p);

    const double R_bar = _rotor_bar_dc_resistance(all_data, geom);
    const double R_er = _end_ring_contribution(all_data, geom);
    // The same referral factor as for the rotor leakage. At 3627, a bar and ring share totalling
    // 100 µΩ becomes 0.363 Ω per phase.
    const double K_e =
        12.0 * ((N_ph * k_w) * (N_ph * k_w)) / static_cast<double>(std::max<std::int64_t>(1, geom.NumSlots_r));
    const double R2_prime = K_e * (R_bar + R_er);
    infra::print_line("[MEC_IM] R2: R_bar=" + format_fixed(R_bar, 6) + ", R_er=" + format_fixed(R_er, 6) +
                      ", K_e=" + format_fixed(K_e, 4) + ", R2_prime=" + format_fixed(R2_prime, 6) + " \u03a9");

    const MassRecord m = _compute_masses(geom, all_data);
    const SteelCoeffs cs = _get_steel_coreloss_coeffs_im(all_data, "StatorSteel", "Stator");
    // The rotor's coefficients go into the diagnostics alone; the core loss below counts the
    // stator, whose iron sees the full supply frequency.
    const SteelCoeffs cr = _get_steel_coreloss_coeffs_im(all_data, "RotorSteel", "Rotor");
    // Yoke and teeth are summed separately because they differ in flux density. A loss of 300 W at
    // 230 V gives Rc = 3·230²/300 = 529 Ω; without loss Rc is set to 1e8 Ω, practically an open
    // branch.
    const double P_core_s = _bertotti(cs, freq, sat.B_stator_yoke_T, m.stator_yoke_mass_kg) +
                            _bertotti(cs, freq, sat.B_stator_tooth_T, m.stator_teeth_mass_kg);
    // The loss is the whole stator's; each of the three phases' Rc carries a third of it.
    const double Rc = P_core_s > 0.0 ? 3.0 * V_phase * V_phase / P_core_s : 100000000.0;
    infra::print_line("[MEC_IM] Core: P_core_s=" + format_fixed(P_core_s, 2) + "W, Rc=" + format_fixed(Rc, 2) +
                      "\u03a9");
    infra::print_line("MEC_IM] Xm=" + format_fixed(Xm, 4) + "\u03a9, X1=" + format_fixed(lk.X1, 4) + "\u03a9, X2'=" +
                      format_fixed(lk.X2_prime, 4) + "\u03a9, R1=" + format_fixed(R1, 6) + "\u03a9");

    Json d = Json::object();
    d["B_airgap_peak_T"] = sat.B_airgap_peak_T;
    d["B_stator_yoke_T"] = sat.B_stator_yoke_T;
    d["B_stator_tooth_T"] = sat.B_stator_tooth_T;
    d["B_rotor_yoke_T"] = sat.B_rotor_yoke_T;
    d["B_rotor_tooth_T"] = sat.B_rotor_tooth_T;
    d["saturation_factor_yoke"] = sat.saturation_factor_yoke;
    d["saturation_factor_tooth"] = sat.saturation_factor_tooth;
    d["carter_coefficient"] = sat.carter_coefficient;
    d["effective_airgap_mm"] = sat.effective_airgap_mm;
    // These are the values used in the formulas, after any substitution above, not the raw winding
    // record.
    d["winding_factor"] = k_w;
    d["turns_per_phase"] = N_ph;
    d["stator_yoke_mass_kg"] = m.stator_yoke_mass_kg;
    d["stator_teeth_mass_kg"] = m.stator_teeth_mass_kg;
    d["rotor_yoke_mass_kg"] = m.rotor_yoke_mass_kg;
    d["rotor_teeth_mass_kg"] = m.rotor_teeth_mass_kg;
    d["rotor_bar_mass_kg"] = m.rotor_bar_mass_kg;
    d["end_ring_mass_kg"] = m.end_ring_mass_kg;
    d["stator_kh"] = cs.kh;
    d["stator_kc"] = cs.kc;
    d["stator_n"] = cs.n;
    d["rotor_kh"] = cr.kh;
    d["rotor_kc"] = cr.kc;
    d["rotor_n"] = cr.n;
    d["iterations"] = sat.iterations;
    d["converged"] = sat.converged;
    // Stored in metres as the key's ending says, whereas the geometry keeps this depth in mm.
    d["_Hs2_r_m"] = geom.Hs2_r / 1000.0;
    const Json* bar = member(all_data, "RotorBar");
    // The entry is passed on as stored, whatever its kind, so a reader must not assume a text.
    d["_rotor_bar_mat"] = bar ? *bar : Json("");
    d["_Motor_Temp"] = T;
    return parameter_set(R1, R2_prime, lk.X1, lk.X2_prime, lk.X2_prime_slot, Xm, Rc, std::move(d));
}

}  // namespace analytic::mec_im
