/*
 * Converts the cage's per-bar resistance and leakage into values seen from the main and the
 * auxiliary winding. Bar resistance, slot and end-ring permeances and the differential factor are
 * gathered once, then each winding applies its own transform built from its effective turns. The
 * returned record also carries the unreferred parts, from which the rotor curves are later rebuilt
 * with skin effect.
 */
#include "core/im/single_phase/rotor_referral_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/cage_resistance.hpp"
#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/leakage.hpp"
#include "core/im/slot_permeance.hpp"
#include "core/infra/text_form.hpp"

namespace im {

Json _compute_rotor_referred_1ph(Json& all_data, std::int64_t N_main, double k_ws_main, std::int64_t N_aux,
                                 double k_ws_aux, double Lm_main_analytical, double a_p_in) {
    using infra::format_fixed;
    // Truncates to whole paths and allows no fewer than one: 2.7 becomes 2 and 0.5 becomes 1.
    const double a_p = std::max(1.0, std::trunc(a_p_in));
    const std::int64_t Q_r = _iget(all_data, "NumSlots_r", 28);
    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
    const double omega = 2.0 * std::numbers::pi * _fget(all_data, "Supply_Frequency_Hz", 50.0);

    const Json rr = compute_rotor_bar_resistance(all_data);
    const double R_bar_eff = rr.at("R_bar_eff").get<double>();
    const RotorSlotPermeance sp = rotor_slot_permeance(all_data);
    const double lam_slot_r = sp.neck + sp.bridge + sp.trans + sp.body;
    const Json er = _get_endring_geometry(all_data);
    const double lam_end_r = end_ring_permeance(er["D_ring"].get<double>(), L_core, Q_r, er["t_er"].get<double>(),
                                                er["h_er"].get<double>());
    // Found with the main winding's inductance, then used for both windings.
    const double sigma_dr = std::get<0>(_compute_rotor_differential_leakage(all_data, Lm_main_analytical));
    const double L_lr_diff_main = sigma_dr * Lm_main_analytical;

    const double main_nk = static_cast<double>(N_main) * k_ws_main;
    const double a_eff = (main_nk > 0.0 && N_aux > 0) ? static_cast<double>(N_aux) * k_ws_aux / main_nk : 0.0;
    // With no auxiliary turns this is 0, so the auxiliary differential leakage vanishes as well.
    const double Lm_aux_ref = a_eff > 0.0 ? Lm_main_analytical * a_eff * a_eff : 0.0;
    const double L_lr_diff_aux = sigma_dr * Lm_aux_ref;

    // Must come before the transforms, which divide by Q_r.
    require_rotor_slots(Q_r);
    const double nk_main = static_cast<double>(N_main) / a_p * k_ws_main;
    const double nk_aux = static_cast<double>(N_aux) / a_p * k_ws_aux;
    // Effective turns per path, squared, over the rotor slots. 200 turns at 0.8 with one path and
    // 28 slots give 8·160²/28 = 7314; two paths halve the turns and give 1829.
    const double transform_main = 8.0 * nk_main * nk_main / static_cast<double>(Q_r);
    // With 240 turns at 0.9 this is 8·216²/28 = 13330, which is 1.35² = 1.8225 times the main
    // transform. The ratio of the two transforms is thus a_eff² whenever both windings have turns.
    const double transform_aux = N_aux > 0 ? 8.0 * nk_aux * nk_aux / static_cast<double>(Q_r) : 0.0;
    const double R2_main = transform_main * R_bar_eff;
    const double R2_aux = transform_aux > 0.0 ? transform_aux * R_bar_eff : 0.0;
    const double mu0_L = _MU0 * L_core;
    // μ0·L·λ is the leakage inductance of one bar with its share of the ring, and the transform
    // refers it to the winding.
    const double L_se_main = transform_main * mu0_L * (lam_slot_r + lam_end_r);
    const double L_se_aux = transform_aux > 0.0 ? transform_aux * mu0_L * (lam_slot_r + lam_end_r) : 0.0;
    // The differential term is a fraction of the winding's own magnetising inductance, so it is
    // added after the transform; applying the transform to it would count the turns twice.
    const double L2_main = L_se_main + L_lr_diff_main;
    const double L2_aux = L_se_aux + L_lr_diff_aux;

    say("\n[1ph Rotor Referral]  Q_r=" + std::to_string(Q_r) + "  R_bar_eff=" + format_fixed(R_bar_eff * 1000000.0, 2) +
        " µΩ");
    say("  λ_slot_r=" + format_fixed(lam_slot_r, 4) + "  λ_end_r=" + format_fixed(lam_end_r, 4) +
        "  σ_dr=" + format_fixed(sigma_dr, 6));
    say("  transform_main=" + format_fixed(transform_main, 1) + reference_note(" (target 1.081e5)") + "  transform_aux=" +
        format_fixed(transform_aux, 1) + reference_note(" (target 2.941e4)"));
    say("  R2'_main=" + format_fixed(R2_main, 4) + " Ω" + reference_note(" (target 9.628)") +
        "  R2'_aux=" + format_fixed(R2_aux, 4) + " Ω" + reference_note(" (target 2.619)"));

    Json r = Json::object();
    r["transform_main"] = transform_main;
    r["transform_aux"] = transform_aux;
    r["R2_prime_main"] = R2_main;
    r["R2_prime_aux"] = R2_aux;
    r["L2_prime_main"] = L2_main;
    r["L2_prime_aux"] = L2_aux;
    // The reactances use the supply frequency read from the project data in this function, not one
    // handed in by the caller.
    r["X2_prime_main"] = omega * L2_main;
    r["X2_prime_aux"] = omega * L2_aux;
    r["L2_slot_end_main"] = L_se_main;
    r["L2_slot_end_aux"] = L_se_aux;
    r["R_bar_eff"] = R_bar_eff;
    r["lam_slot_r"] = lam_slot_r;
    r["lam_end_r"] = lam_end_r;
    r["sigma_dr"] = sigma_dr;
    // Kept whole because the rotor curves read R_bar_DC and R_end from it.
    r["rr_dict"] = rr;
    return r;
}

}  // namespace im
