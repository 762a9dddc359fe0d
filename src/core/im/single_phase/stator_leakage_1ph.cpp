/*
 * Adds up the leakage inductance of one winding from four parts. The slot geometry gives a
 * permeance that shares one turns-and-slots factor with the tooth-tip term, the end winding is
 * summed over the winding's own coil rows, and the differential part is a fraction of the
 * magnetising inductance handed in. That inductance must therefore be known, and referred to this
 * winding, before the call. The inductances are then turned into reactances at the supply
 * frequency, printed and returned together.
 */
#include "core/im/single_phase/stator_leakage_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/coil_table.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/single_phase/differential_leakage_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/slot_permeance.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

using std::numbers::pi;
using infra::format_fixed;

// The three sections lie in series along the slot depth, so their permeances simply add. With the
// defaults the lip gives 0.5/2 = 0.25, the taper about 0.3466 and the parallel body 10/(3·4) =
// 0.8333, in total about 1.4299. A Bs0 of 0 drops both the lip and the taper.
SlotPermeance _stator_slot_permeance_richter(const Json& all_data) {
    const double Hs0 = _fget(all_data, "Hs0", 0.5), Hs1 = _fget(all_data, "Hs1", 1.0);
    const double Hs2 = _fget(all_data, "Hs2", 10.0);
    const double Bs0 = _fget(all_data, "Bs0", 2.0), Bs1 = _fget(all_data, "Bs1", 4.0);
    const double Bs2 = _fget(all_data, "Bs2", 4.0);
    SlotPermeance s;
    s.lip = Bs0 > 0.0 ? Hs0 / Bs0 : 0.0;
    s.taper = tapered_section(Hs1, Bs0, Bs1);
    s.body = body_section(Hs2, Bs1, Bs2);
    s.total = (s.lip + s.taper) + s.body;
    say("[1ph λ_slot_s]  lip=" + format_fixed(s.lip, 4) + "  taper=" + format_fixed(s.taper, 4) +
        "  body=" + format_fixed(s.body, 4) + "  total=" + format_fixed(s.total, 4));
    return s;
}

Json _compute_stator_leakage_1ph(Json& all_data, const std::string& phase_tag, std::int64_t N_ph, double k_ws,
                                 const Json& kw_result, double Lm_ph, double a_p_in) {
    // 2.9 becomes 2 and 0.4 becomes 1, so the divisions by a_p below cannot meet zero.
    const double a_p = std::max(1.0, std::trunc(a_p_in));
    const std::int64_t Q_s = _iget(all_data, "NumSlots", 36);
    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
    const double p = static_cast<double>(std::max<std::int64_t>(pole_pairs(_iget(all_data, "NumPoles", 2)), 1));
    const double omega = 2.0 * pi * _fget(all_data, "Supply_Frequency_Hz", 50.0);
    const double D = gap_diameters_mm(all_data).stator_mm * 0.001;
    const double g_m = _get_air_gap_mm(all_data);
    const double Bs0_m = _fget(all_data, "Bs0", 2.0) * 0.001;

    // Must come before the slot count is used as a divisor here and in the common factor below.
    require_stator_slots(Q_s);
    const double tau_s = pi * D / static_cast<double>(Q_s);
    const double k_cs = _kc(tau_s, Bs0_m, g_m);
    const double lambda_tooth = 0.3 * k_cs;
    const double lam_slot = _stator_slot_permeance_richter(all_data).total;
    const double tau_p = pi * D / (2.0 * p);
    // Turns in series per parallel path; two paths halve them and so quarter the slot and
    // tooth-tip inductances.
    const double N_eff = static_cast<double>(N_ph) / a_p;
    const double pf = 4.0 * _MU0 * N_eff * N_eff * 2.0 / static_cast<double>(Q_s);
    const double L_slot = pf * L_core * lam_slot;
    const double L_tooth = pf * L_core * lambda_tooth;

    const double de_mm = _fget(all_data, "de_overhang", 10.0), nde_mm = _fget(all_data, "nde_overhang", 10.0);
    const double de = de_mm * 0.001, nde = nde_mm * 0.001;
    constexpr double lambda_ew = 0.3;
    double L_end = 0.0;
    std::int64_t n_end_coils = 0;
    const Json& rows = coil_rows(all_data);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The winding is tested before the row is read as a coil, so a bad number in another
        // winding's row is not parsed here.
        if (phase_of(rows[i]) != phase_tag) continue;
        const Coil c = read_coil(rows[i], i);
        if (c.turns <= 0 || c.in_slot <= 0 || c.out_slot <= 0) continue;
        const double n = static_cast<double>(c.turns);
        // The span in slots times the slot pitch, plus both overhangs: 8 slots of 10 mm with 10 mm
        // at each end make 0.1 m.
        const double l_end_coil = static_cast<double>(coil_span(c.in_slot, c.out_slot, Q_s)) * tau_s + de + nde;
        // A coil's own end-turn loop: μ0·n²·l_end·λ_ew.
        L_end += _MU0 * n * n * l_end_coil * lambda_ew;
        ++n_end_coils;
    }
    // The loop used each coil's full turns, so the parallel paths are accounted for here, by the
    // same square that N_eff brings into the slot part.
    L_end /= a_p * a_p;

    const double sigma_d = _compute_differential_leakage_1ph(all_data, phase_tag, kw_result).first;
    const double L_diff = sigma_d * Lm_ph;
    const double L_inplane = L_slot + L_tooth + L_diff;
    const double L_ls = L_inplane + L_end;
    // X1 also holds the tooth-tip part, which has no reactance of its own here, so X_slot + X_diff
    // + X_end falls short of X1 by omega·L_tooth.
    const double X_slot = omega * L_slot, X_diff = omega * L_diff, X_end = omega * L_end, X1 = omega * L_ls;

    say("[1ph Lls '" + fem::text::excerpt(phase_tag) + "']  N_ph=" + std::to_string(N_ph) + "  k_ws=" + format_fixed(k_ws, 6) +
        "  σ_d=" + format_fixed(sigma_d, 6) + "  coils=" + std::to_string(n_end_coils) +
        "  DE=" + format_fixed(de_mm, 1) + " mm  NDE=" + format_fixed(nde_mm, 1) + " mm");
    say("  λ_slot=" + format_fixed(lam_slot, 4) + "  λ_tooth=" + format_fixed(lambda_tooth, 4) +
        "  λ_ew=0.30 (concentric per-coil)");
    say("  X_slot=" + format_fixed(X_slot, 4) + " Ω  X_diff=" + format_fixed(X_diff, 4) + " Ω  X_end=" +
        format_fixed(X_end, 4) + " Ω  X1=" + format_fixed(X1, 4) + " Ω");

    Json r = Json::object();
    r["L_ls"] = L_ls;
    r["L_ls_slot"] = L_slot;
    r["L_ls_tooth"] = L_tooth;
    r["L_ls_diff"] = L_diff;
    r["L_ls_end"] = L_end;
    r["L_ls_inplane"] = L_inplane;
    r["X1"] = X1;
    r["X_slot"] = X_slot;
    r["X_diff"] = X_diff;
    r["X_end"] = X_end;
    r["lam_slot"] = lam_slot;
    r["sigma_d"] = sigma_d;
    r["tau_p"] = tau_p;
    r["k_cs"] = k_cs;
    return r;
}

}  // namespace im
