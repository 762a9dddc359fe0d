/*
 * Turns the project data into the starting values of the single-phase equivalent circuit.
 * Resistances and winding factors come first, because the turns ratio, the gap inductance and the
 * leakage calls need them. The inductance Lm, from the Carter-corrected gap, then feeds the stator
 * leakage of both windings and the rotor referral. All of it ends in one flat record, which the
 * later stages read by key.
 */
#include "core/im/single_phase/precompute_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/single_phase/inputs_1ph.hpp"
#include "core/im/single_phase/resistance_1ph.hpp"
#include "core/im/single_phase/rotor_referral_1ph.hpp"
#include "core/im/single_phase/stator_leakage_1ph.hpp"
#include "core/im/single_phase/winding_factor_1ph.hpp"
#include "core/infra/text_form.hpp"

namespace im {

using std::numbers::pi;
using infra::format_fixed;

// Carter's factor tau / (tau − gamma·g) with gamma = r²/(5 + r) and r = b/g. For tau = 10, b = 2
// and g = 0.5, r is 4, gamma is 16/9 = 1.778, d is 9.111 and the factor is 1.098. The three
// lengths must share one unit, since only their ratios matter.
double _kc(double tau, double b, double g) {
    if (b <= 0.0 || g <= 0.0) return 1.0;
    const double r = b / g;
    const double gamma = r * r / (5.0 + r);
    const double d = tau - gamma * g;
    return d > 0.0 ? std::max(1.0, tau / d) : 1.0;
}

GapDiameters gap_diameters_mm(const Json& all_data) {
    if (is_outer_rotor(all_data)) return {_fget(all_data, "StatorOD", 98.0), _fget(all_data, "RotorID", 100.0)};
    return {_fget(all_data, "StatorID", 100.0), _fget(all_data, "RotorOD", 150.0)};
}

Json precompute_all_1ph(Json& all_data) {
    const Json g1 = _gather_inputs_1ph(all_data);
    const double f_s = g1["f_s"].get<double>(), omega = g1["omega"].get<double>();
    const double V_phase = g1["V_phase"].get<double>();
    const std::int64_t N_main = g1["N_main"].get<std::int64_t>(), N_aux = g1["N_aux"].get<std::int64_t>();
    const std::int64_t Q_s = g1["Q_s"].get<std::int64_t>(), Q_r = g1["Q_r"].get<std::int64_t>();
    const double L_core = g1["L_core"].get<double>();
    // A pole-pair count below 1 is raised to 1, because p divides both the pole pitch and Lm. The
    // record stores the raised value.
    const std::int64_t p = std::max<std::int64_t>(g1["p"].get<std::int64_t>(), 1);
    const bool has_aux = g1["has_aux"].get<bool>();

    // Parallel paths below 1 count as 1, so the turns per path stay finite.
    const std::int64_t a_p = std::max<std::int64_t>(1, _iget(all_data, "parallel_paths", 1));
    const auto [R1_main, R1_aux] = _parse_1ph_resistances(all_data);

    const Json wf_main = _compute_winding_factor_per_phase(all_data, "Main");
    const double k_ws_main = wf_main["k_ws"].get<double>();
    // Without an auxiliary winding wf_aux stays null and k_ws_aux stays 0, which makes a_eff 0.
    Json wf_aux;
    double k_ws_aux = 0.0;
    if (has_aux) {
        wf_aux = _compute_winding_factor_per_phase(all_data, "Aux");
        k_ws_aux = wf_aux["k_ws"].get<double>();
    }
    const double main_nk = static_cast<double>(N_main) * k_ws_main;
    // Ratio of effective turns, auxiliary to main. With 200 main turns at 0.8 and 240 auxiliary
    // turns at 0.9 it is 216/160 = 1.35. Both windings use the same a_p, so the path count cancels
    // and is left out here. 0 means there is no usable ratio.
    const double a_eff = (main_nk > 0.0 && N_aux > 0) ? static_cast<double>(N_aux) * k_ws_aux / main_nk : 0.0;
    say("\n[1ph Stage1]  N_main=" + std::to_string(N_main) + "  k_ws_main=" + format_fixed(k_ws_main, 6));
    say("              N_aux=" + std::to_string(N_aux) + "   k_ws_aux=" + format_fixed(k_ws_aux, 6));
    say("  a_eff=" + format_fixed(a_eff, 6) + reference_note("  (target ≈ 1.043)"));

    const double g = _get_air_gap_mm(all_data);
    // The slot pitches and the pole pitch at the gap: an outer rotor's gap is at StatorOD.
    const GapDiameters gd = gap_diameters_mm(all_data);
    const double D_s = gd.stator_mm * 0.001, D_r = gd.rotor_mm * 0.001;
    // Both slot counts are checked before the slot pitches divide by them.
    require_stator_slots(Q_s);
    require_rotor_slots(Q_r);
    const double tau_s = pi * D_s / static_cast<double>(Q_s);
    const double tau_r = pi * D_r / static_cast<double>(Q_r);
    const double b_s = _fget(all_data, "Bs0", 2.0) * 0.001, b_r = _fget(all_data, "Bs0_r", 1.5) * 0.001;
    // Slots on either side of the gap lengthen it magnetically, so the stator and rotor factors
    // multiply. As neither is below 1, g_eff is not smaller than a positive g.
    const double g_eff = g * _kc(tau_s, b_s, g) * _kc(tau_r, b_r, g);
    const double tau_p = pi * D_s / (2.0 * static_cast<double>(p));

    // One winding's own magnetising inductance: its fundamental MMF, the gap field it makes
    // and the flux per pole it links, 4·μ0·τp·L·(N·kw)²/(π²·p·g_eff).
    const double nk = static_cast<double>(N_main) / static_cast<double>(a_p) * k_ws_main;
    // The turns here are per parallel path, so two paths give a quarter of the one-path Lm. The
    // floor on g_eff keeps the division finite when the gap is zero.
    const double Lm = 4.0 * _MU0 * tau_p * L_core * nk * nk / (pi * pi * static_cast<double>(p) * std::max(g_eff, 1e-09));
    const double Xm = omega * Lm;
    say("  Lm_main_analytical=" + format_fixed(Lm * 1000.0, 4) + " mH  Xm_main_analytical=" + format_fixed(Xm, 4) +
        " Ω");
    // Inductance goes with the square of the turns, so a ratio of 1.35 gives 1.8225·Lm. When a_eff
    // is 0 the main value stands in, and it is used only if has_aux holds.
    const double Lm_aux_ref = a_eff > 0.0 ? Lm * a_eff * a_eff : Lm;

    const Json lls_main =
        _compute_stator_leakage_1ph(all_data, "Main", N_main, k_ws_main, wf_main, Lm, static_cast<double>(a_p));
    Json lls_aux;
    if (has_aux)
        lls_aux = _compute_stator_leakage_1ph(all_data, "Aux", N_aux, k_ws_aux, wf_aux, Lm_aux_ref,
                                              static_cast<double>(a_p));
    const Json rr = _compute_rotor_referred_1ph(all_data, N_main, k_ws_main, N_aux, k_ws_aux, Lm,
                                                static_cast<double>(a_p));
    // Auxiliary leakage entries are written as null when no leakage record was made, so a reader
    // can tell "no winding" from a reactance of 0.
    const bool aux_leak = lls_aux.is_object() && !lls_aux.empty();

    Json r = Json::object();
    r["f_s"] = f_s;
    r["omega"] = omega;
    r["V_phase"] = V_phase;
    r["T_op"] = g1["T_op"];
    r["N_main"] = N_main;
    r["N_aux"] = N_aux;
    r["a_p"] = a_p;
    r["N_eff_main"] = static_cast<double>(N_main) / static_cast<double>(a_p);
    r["N_eff_aux"] = static_cast<double>(N_aux) / static_cast<double>(a_p);
    r["k_ws_main"] = k_ws_main;
    r["k_ws_aux"] = k_ws_aux;
    r["a_eff"] = a_eff;
    r["R1_main"] = R1_main;
    // This depends on the resistance text having an "Aux" entry, not on has_aux.
    r["R1_aux"] = R1_aux ? Json(*R1_aux) : Json();
    r["Lls_main"] = lls_main;
    r["Lls_aux"] = lls_aux;
    r["L_ls_main"] = lls_main["L_ls"];
    r["L_ls_main_inplane"] = lls_main["L_ls_inplane"];
    r["X1_main"] = lls_main["X1"];
    r["L_ls_aux"] = aux_leak ? lls_aux["L_ls"] : Json();
    r["X1_aux"] = aux_leak ? lls_aux["X1"] : Json();
    r["Lm_main_analytical"] = Lm;
    r["Xm_main_analytical"] = Xm;
    // Starts as the analytical value, so the key exists even when no field solution follows. The
    // run overwrites it after a successful Stage 2.
    r["Lm_FEMM"] = Lm;
    r["rotor_referred"] = rr;
    r["R2_prime_main"] = rr["R2_prime_main"];
    r["X2_prime_main"] = rr["X2_prime_main"];
    r["L2_prime_main"] = rr["L2_prime_main"];
    r["R2_prime_aux"] = rr["R2_prime_aux"];
    r["X2_prime_aux"] = rr["X2_prime_aux"];
    r["drive_type"] = g1["drive_type"];
    r["drive_params"] = g1["drive_params"];
    r["sw_speed"] = g1["sw_speed"];
    r["winding_factor_main"] = wf_main;
    r["winding_factor_aux"] = wf_aux;
    r["p"] = p;
    r["Q_s"] = Q_s;
    r["Q_r"] = Q_r;
    return r;
}

}  // namespace im
