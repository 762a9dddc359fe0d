/*
 * Works out the leakage inductances of stator and rotor from slot, gap and end geometry, plus the
 * rotor's differential leakage from its slot harmonics. The first two functions add up
 * dimensionless permeances, scale them by a factor built from turns, phases and slot count, print
 * the breakdown and return it part by part. The rotor total leaves the differential part out; that
 * comes from the third function, which scales its harmonic sum by Lm. The functions read the
 * project data themselves, so they can run in any order.
 */
#include "core/im/leakage.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/slot_permeance.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"

namespace im {

namespace {
using std::numbers::pi;
using infra::format_fixed;

std::string mH(double henry) { return format_fixed(henry * 1000.0, 4) + " mH"; }
}  // namespace

// The second argument takes no part in the result; N_eff enters as it is.
Json compute_stator_leakage_inductance(const Json& all_data, double /*k_ws*/) {
    const Json wg = _get_winding_geometry(all_data);
    const double N_eff = wg["N_eff"].get<double>();
    const double m = wg["m"].get<double>();
    const std::int64_t Q_s = wg["Q_s"].get<std::int64_t>();
    require_stator_slots(Q_s);
    const double q = wg["q"].get<double>();
    const double p = wg["p"].get<double>();
    const std::int64_t coil_pitch = wg["coil_pitch_slots"].get<std::int64_t>();
    const double tau_p_slots = wg["tau_p_slots"].get<double>();

    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
    const double D = _fget(all_data, "StatorID", 100.0) * 0.001;
    const Json ss = _get_stator_slot_dims(all_data);
    const double h_s = ss["h_s"].get<double>(), b_s = ss["b_s"].get<double>();
    const double h_os = ss["h_os"].get<double>(), b_os = ss["b_os"].get<double>();
    const double g = _get_air_gap_mm(all_data);

    const double tau_s = pi * D / static_cast<double>(Q_s);
    const double k_cs = b_os > 0.0 ? tau_s / (tau_s - b_os * b_os / (b_os + 5.0 * g)) : 1.0;
    // The 3 comes from current spread evenly over the slot height, which makes the field grow
    // linearly from the bottom. h_s 20, b_s 6, h_os 1 and b_os 3 give 1.111 + 0.333 = 1.444. A
    // width of zero drops its term instead of dividing by it.
    const double lambda_slot = (b_s > 0.0 ? h_s / (3.0 * b_s) : 0.0) + (b_os > 0.0 ? h_os / b_os : 0.0);
    const double lambda_tooth = 0.3 * k_cs;
    const double y_raw = static_cast<double>(coil_pitch) / tau_p_slots;
    if (y_raw > 1.0)
        say("[SimulateIM] WARNING: y_frac=" + format_fixed(y_raw, 4) + " > 1.0 (coil_pitch=" +
            std::to_string(coil_pitch) + " tau_p=" + format_fixed(tau_p_slots, 2) +
            ") — clamping to 1.0 for end-winding leakage (check winding table for overpitch)");
    // Held at 1 because λ_end falls as y grows and would turn negative above π/2. The raw value is
    // still logged.
    const double y = std::min(y_raw, 1.0);
    const double tau_p = pi * D / (2.0 * p);
    const double l_end = 1.3 * tau_p;
    // With q = 3 and a coil spanning 10 of 12 slots, y is 0.833 and this gives 1.02 × 0.470 =
    // 0.479.
    const double lambda_end = 0.34 * q * (1.0 - (2.0 / pi) * y);
    const double pf = 4.0 * _MU0 * N_eff * N_eff * m / static_cast<double>(Q_s);
    const double L_slot = pf * L_core * lambda_slot;
    const double L_tooth = pf * L_core * lambda_tooth;
    // Twice l_end, because a coil has an end turn on either side of the core; the slot and tooth
    // parts use the core length instead.
    const double L_end = pf * 2.0 * l_end * lambda_end;
    const double L_ls = L_slot + L_tooth + L_end;

    say("[SimulateIM] Stator leakage breakdown:");
    say("  λ_slot=" + format_fixed(lambda_slot, 4) + "  λ_tooth=" + format_fixed(lambda_tooth, 4) +
        "  λ_end=" + format_fixed(lambda_end, 4) + "  y_frac=" + format_fixed(y, 4) + " (raw=" +
        format_fixed(y_raw, 4) + ")  q=" + format_fixed(q, 2));
    say("  L_ls_slot =" + mH(L_slot));
    say("  L_ls_tooth=" + mH(L_tooth));
    say("  L_ls_end  =" + mH(L_end));
    say("  L_ls total=" + mH(L_ls));

    Json r = Json::object();
    r["L_ls"] = L_ls;
    r["lambda_slot_s"] = lambda_slot;
    r["lambda_tooth_s"] = lambda_tooth;
    r["lambda_end_s"] = lambda_end;
    r["tau_s"] = tau_s;
    r["tau_p"] = tau_p;
    r["k_cs"] = k_cs;
    // A length in metres, unlike the L_ls entries, which are in henry.
    r["L_endturn"] = l_end;
    r["L_ls_slot"] = L_slot;
    r["L_ls_tooth"] = L_tooth;
    r["L_ls_end"] = L_end;
    return r;
}

Json compute_rotor_leakage_inductance(const Json& all_data, double k_ws) {
    const Json wg = _get_winding_geometry(all_data);
    const double m = wg["m"].get<double>();
    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
    const std::int64_t N_r = _iget(all_data, "NumSlots_r", 28);
    const RotorSlotPermeance sp = rotor_slot_permeance(all_data);
    const double Hs0 = sp.Hs0, Hs01 = sp.Hs01, Hs1 = sp.Hs1, Hs2 = sp.Hs2;
    const double Bs0 = sp.Bs0, Bs1 = sp.Bs1, Bs2 = sp.Bs2;
    say("[Rotor leakage] Slot dimensions (mm):");
    say("  Hs0_r=" + format_fixed(Hs0, 3) + "  Hs01_r=" + format_fixed(Hs01, 3) + "  Hs1_r=" + format_fixed(Hs1, 3) +
        "  Hs2_r=" + format_fixed(Hs2, 3));
    say("  Bs0_r=" + format_fixed(Bs0, 3) + "  Bs1_r=" + format_fixed(Bs1, 3) + "  Bs2_r=" + format_fixed(Bs2, 3));

    const double lambda_neck = sp.neck, lambda_bridge = sp.bridge, lambda_trans = sp.trans, lambda_body = sp.body;
    const double lambda_slot = lambda_body + lambda_trans + lambda_bridge + lambda_neck;
    say("[Rotor leakage] Richter slot permeance sub-terms (dimensionless):");
    say("  λ_neck   = Hs0_r/Bs0_r                    = " + format_fixed(lambda_neck, 4));
    say("  λ_bridge = Hs01_r/Bs0_r                   = " + format_fixed(lambda_bridge, 4));
    say("  λ_trans  = Hs1_r·ln(Bs1/Bs0)/(Bs1-Bs0)   = " + format_fixed(lambda_trans, 4));
    say("  λ_body   = Hs2_r/(3·|Bs1-Bs2|)·ln(max/min)= " + format_fixed(lambda_body, 4));
    say("  λ_slot_r = " + format_fixed(lambda_slot, 4) + reference_note("  (Veldaro target ≈ 3.40)"));

    const double g = _get_air_gap_mm(all_data);
    // N_r must be checked before the slot pitch and pf_r divide by it.
    require_rotor_slots(N_r);
    // The rotor diameter that faces the gap: the bore of an outer rotor, the outside of an inner
    // one.
    const double D_gap = is_outer_rotor(all_data) ? _fget(all_data, "RotorID", 100.0) : _fget(all_data, "RotorOD", 150.0);
    const double tau_r = pi * D_gap * 0.001 / static_cast<double>(N_r);
    const double b_or = Bs0 * 0.001;
    const double k_cr = b_or > 0.0 ? tau_r / (tau_r - b_or * b_or / (b_or + 5.0 * g)) : 1.0;

    const Json er = _get_endring_geometry(all_data);
    const double D_ring = er["D_ring"].get<double>(), h_er = er["h_er"].get<double>(), t_er = er["t_er"].get<double>();
    const double lambda_end = end_ring_permeance(D_ring, L_core, N_r, t_er, h_er);
    // Here the winding factor does count: it enters squared through pf_r, which refers the bars to
    // a stator phase.
    const double nk = wg["N_eff"].get<double>() * k_ws;
    // The core length is already inside, so both permeances are taken per core length, the end
    // ring's too. With m 3, nk 100, 0.1 m and 28 bars it is about 539 µH per unit of permeance.
    const double pf_r = 4.0 * m * nk * nk * _MU0 * L_core / static_cast<double>(N_r);
    const double L_slot = pf_r * lambda_slot;
    const double L_end = pf_r * lambda_end;
    const double L_lr = L_slot + L_end;
    say("[Rotor leakage] Referred inductances (pf_r = " + format_fixed(pf_r * 1000000.0, 4) + " µH/unit):");
    say("  L_lr_slot = " + format_fixed(L_slot * 1000.0, 4) + " mH" +
        reference_note("  (Veldaro slot target ≈ 13.09 mH)"));
    say("  λ_end_r   = " + format_fixed(lambda_end, 4));
    say("  L_lr_end  = " + format_fixed(L_end * 1000.0, 4) + " mH" +
        reference_note("  (Veldaro end-ring target ≈ 1.62 mH)"));
    say("  L_lr (slot+end, before differential) = " + format_fixed(L_lr * 1000.0, 4) + " mH");

    Json r = Json::object();
    r["L_lr"] = L_lr;
    r["lambda_slot_r"] = lambda_slot;
    r["lambda_end_r"] = lambda_end;
    r["tau_r"] = tau_r;
    r["k_cr"] = k_cr;
    r["L_lr_slot"] = L_slot;
    r["L_lr_end"] = L_end;
    r["lambda_body"] = lambda_body;
    r["lambda_trans"] = lambda_trans;
    r["lambda_bridge"] = lambda_bridge;
    r["lambda_neck"] = lambda_neck;
    return r;
}

std::tuple<double, double, std::vector<RotorHarmonic>> _compute_rotor_differential_leakage(const Json& all_data,
                                                                                            double Lm) {
    const std::int64_t N_r = _iget(all_data, "NumSlots_r", 28);
    // The winding geometry's p, read without the coil table so that no pole pairs give the
    // neutral answer rather than an error.
    const std::int64_t p = pole_pairs(_iget(all_data, "NumPoles", 4));
    // Guards the division by p below and gives zeros with an empty table.
    if (N_r <= 0 || p <= 0 || Lm <= 0.0) return {0.0, 0.0, {}};
    const double q_r = static_cast<double>(N_r) / static_cast<double>(p);
    const std::int64_t n = round_even_int(q_r);
    // 28 bars on 2 pole pairs give q_r = 14 and k_max = max(70, 30) = 70. The terms fall as 1/k²,
    // so what is cut off is small.
    const std::int64_t k_max = std::max<std::int64_t>(5 * n, 30);
    double sigma = 0.0;
    std::vector<RotorHarmonic> table;
    for (std::int64_t k = 1; k <= k_max; ++k) {
        // For q_r = 14 the orders are 15 and 13, then 29 and 27; the first pair adds 0.00444 +
        // 0.00592.
        for (const double nu : {static_cast<double>(k) * q_r + 1.0, static_cast<double>(k) * q_r - 1.0}) {
            // Leaves out the fundamental and anything below it: q_r = 2 gives ν = 1 at k = 1, and
            // q_r = 1 gives 0, which would divide by zero.
            if (!(nu > 1.5)) continue;
            const double term = 1.0 / (nu * nu);
            sigma += term;
            // The table shows ν rounded to two decimals, while the term comes from the unrounded
            // value: 28 bars on 3 pole pairs list 10.33 for 10.3333.
            table.push_back({infra::round_half_even(nu, 2), term});
        }
    }
    // Needed because k·q_r + 1 is pushed before k·q_r - 1. Equal orders, such as the 3 that q_r =
    // 2 gives at both k = 1 and k = 2, stay as separate rows.
    std::stable_sort(table.begin(), table.end(),
                     [](const RotorHarmonic& a, const RotorHarmonic& b) { return a.nu < b.nu; });
    return {sigma, sigma * Lm, table};
}

}  // namespace im
