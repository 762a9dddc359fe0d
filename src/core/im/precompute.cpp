/*
 * Gathers the analytical equivalent-circuit values of an induction motor into one record and
 * prints a summary. precompute_all completes the inputs, insists on a usable stator resistance,
 * then runs the winding, rotor resistance, leakage and magnetising calculations in dependency
 * order: the winding factor feeds the leakages, their Carter factors feed Lm, and Lm feeds the
 * differential leakages. The rated slip is then checked and used for the skin-effect factors.
 * Unusable resistance or speed throws, while merely odd values print warnings.
 */
#include "core/im/precompute.hpp"

#include <cmath>
#include <exception>
#include <numbers>
#include <stdexcept>

#include "core/im/cage_resistance.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/leakage.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/winding_factor.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/friction_windage.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

namespace im {

namespace {

using infra::format_fixed;

// Python's falsy values of a field: null, false, zero, "" and empty collections.
bool falsy(const Json* v) {
    // A missing key, given as a null pointer, counts the same as a stored null.
    if (!v || v->is_null()) return true;
    if (v->is_boolean()) return !v->get<bool>();
    if (v->is_number()) return v->get<double>() == 0.0;
    // The text "0" is not falsy here, unlike the number 0; such a field passes this test and is
    // left to stator_resistance to judge.
    return v->empty() || (v->is_string() && v->get_ref<const std::string&>().empty());
}

double stator_resistance(const Json& all_data) {
    double R_s = 0.0;
    try {
        R_s = pmsm::Resistance_at_temp(all_data);
    } catch (const std::exception& e) {
        // The original exception stays nested inside the new one, so a handler can still reach the
        // first cause, while its text is also copied into the message.
        std::throw_with_nested(std::invalid_argument(std::string("[SimulateIM] precompute_all: Resistance_at_temp failed: ") +
                                                     e.what() + ". Check phase_resistance field and material library."));
    }
    // A resistance that is no finite positive number would run through every later stage.
    if (!(R_s > 0.0) || !std::isfinite(R_s))
        throw std::invalid_argument("[SimulateIM] precompute_all: R_s = " + format_fixed(R_s, 6) +
                                    " Ω ≤ 0. Check phase_resistance field.");
    return R_s;
}

// The first six (order, value) pairs of a harmonic table as "[(o, v), ...]".
template <class Table, class Pair>
std::string top_harmonics(const Table& table, Pair pair) {
    std::string out = "[";
    // Stops at six entries to keep the summary line short; an empty table prints as "[]".
    for (std::size_t i = 0; i < table.size() && i < 6; ++i) {
        // The caller's function returns both figures as finished text, which lets one routine
        // print the stator and rotor tables despite their different element types.
        const auto [order, value] = pair(table[i]);
        if (i) out += ", ";
        out += '(';
        out += order;
        out += ", ";
        out += value;
        out += ')';
    }
    return out + "]";
}

// at() throws when the key is absent, so a renamed result key fails here instead of reading as
// zero.
double num_of(const Json& rec, const char* key) { return rec.at(key).get<double>(); }

}  // namespace

Json precompute_all(Json& all_data) {
    // Runs before the reads below, since all_data is passed by non-const reference and they should
    // see the gathered values.
    _gather_inputs(all_data);
    // Used just for the summary text in this function; the resistance calculations are handed
    // all_data, not this value.
    const double T_op = _fget(all_data, inputs::im::temperature.key, inputs::im::temperature.blank.value);
    if (falsy(modelprep::find_member(all_data, "phase_resistance")))
        throw std::invalid_argument(
            "[SimulateIM] precompute_all: 'phase_resistance' is empty. Set the winding resistance on the motor data "
            "page (Page1 → Phase Resistance) before running the IM simulation. Do NOT leave it blank.");
    // Done before the winding and leakage work, so a bad resistance stops the run before the
    // leakage breakdowns are printed.
    const double R_s = stator_resistance(all_data);

    const Json wg = _get_winding_geometry(all_data);
    const Json wf = compute_winding_factor(all_data);
    const double k_ws = num_of(wf, "k_ws");
    Json rr = compute_rotor_bar_resistance(all_data);
    Json sl = compute_stator_leakage_inductance(all_data, k_ws);
    Json rl = compute_rotor_leakage_inductance(all_data, k_ws);
    // Lm needs the Carter factors of both slot rows, which come out of the two leakage results, so
    // this call has to follow them.
    const Json lm = compute_lm_analytical(all_data, k_ws, num_of(sl, "k_cs"), num_of(rl, "k_cr"));
    const double Lm = num_of(lm, "Lm_analytical");

    const auto [sigma_dr, L_lr_diff, rotor_nu] = _compute_rotor_differential_leakage(all_data, Lm);
    // Read before L_lr is overwritten below, so the slot and end-ring value survives under its own
    // key.
    const double L_lr_no_diff = num_of(rl, "L_lr");
    rl["L_lr_diff"] = L_lr_diff;
    rl["sigma_dr"] = sigma_dr;
    rl["L_lr_no_diff"] = L_lr_no_diff;
    // From here on L_lr includes the differential part. Running this step twice on the same record
    // would add that part twice.
    rl["L_lr"] = L_lr_no_diff + L_lr_diff;

    const auto [sigma_d, stator_nu] = _compute_differential_leakage(all_data, wf);
    // The differential leakage is a fraction of Lm: σ_d = 0.02 with Lm = 100 mH adds 2 mH.
    const double L_ls_diff = sigma_d * Lm;
    // The in-plane part is slot, tooth-tip and differential leakage. The end winding is kept apart
    // as L_ew and joins in the total alone, so that users of the record can take either.
    const double L_ls_inplane = (num_of(sl, "L_ls_slot") + num_of(sl, "L_ls_tooth")) + L_ls_diff;
    const double L_ew = num_of(sl, "L_ls_end");
    const double L_ls_total = L_ls_inplane + L_ew;
    sl["L_ls_diff"] = L_ls_diff;
    sl["L_ls_inplane"] = L_ls_inplane;
    // Replaces the value from the leakage function, which lacks the differential part.
    sl["L_ls"] = L_ls_total;
    sl["sigma_d"] = sigma_d;

    const double f_s = _fget(all_data, "Supply_Frequency_Hz", 50.0);
    const std::int64_t p = wg["p"].get<std::int64_t>();
    // Synchronous speed in rpm: 50 Hz with two pole pairs gives 60·50/2 = 1500.
    const double n_s = 60.0 * f_s / static_cast<double>(p);
    const double n_op = inputs::induction_rated_speed_of(all_data, n_s);
    // At 1500 rpm synchronous and 1440 rpm rated the slip is 60/1500 = 0.04. A synchronous speed
    // that is not positive would make the division meaningless, so 0.05 is used instead.
    const double slip_rated = n_s > 0.0 ? (n_s - n_op) / n_s : 0.05;
    // Not strictly inside (0, 1), a non-finite slip included.
    if (!(slip_rated > 0.0 && slip_rated < 1.0))
        throw std::invalid_argument("Rated speed " + format_fixed(n_op, 1) +
                                    " RPM is outside valid range (must be > 0 and < n_sync = " + format_fixed(n_s, 1) +
                                    " RPM). slip_rated = " + format_fixed(slip_rated, 4));
    // Called after the range check, so the factors are worked out at a slip strictly between 0 and
    // 1.
    const auto [k_r, k_x] = skin_effect_factors(slip_rated, all_data);
    const std::int64_t N_r = _iget(all_data, "NumSlots_r", 28);
    const double V_phase = _get_v_phase(all_data);

    Json rec = Json::object();
    // The sub-records are stored after the additions above, so the nested leakage tables agree
    // with the flat values that follow.
    rec["winding"] = wg;
    rec["winding_factor"] = wf;
    rec["rotor_resistance"] = rr;
    rec["stator_leakage"] = sl;
    rec["rotor_leakage"] = rl;
    rec["lm_analytical"] = lm;
    rec["skin_rated"] = Json{{"k_r", k_r}, {"k_x", k_x}, {"slip_rated", slip_rated}};
    rec["N_s"] = wg["N_s"];
    rec["N_eff"] = wg["N_eff"];
    rec["k_ws"] = k_ws;
    rec["R_s"] = R_s;
    rec["L_ls"] = L_ls_total;
    rec["L_ls_inplane"] = L_ls_inplane;
    rec["L_lr"] = rl["L_lr"];
    rec["Lm"] = Lm;
    // The effective bar resistance goes into the record; the summary below prints the DC value
    // R_bar_DC instead.
    rec["R_bar"] = rr["R_bar_eff"];
    rec["R_r_ref"] = rr["R_r_analytical"];
    rec["n_s"] = n_s;
    rec["f_s"] = f_s;
    rec["p"] = p;
    rec["m"] = wg["m"];
    rec["N_r"] = N_r;
    rec["h_bar"] = _get_rotor_slot_dims(all_data)["h_bar"];
    rec["V_phase"] = V_phase;
    rec["omega"] = 2.0 * std::numbers::pi * f_s;
    rec["a_p"] = wg["a_p"];
    rec["L_ew"] = L_ew;
    // Holds the analytical Lm at this stage; no field solution has been run in this function.
    rec["Lm_FEMM"] = Lm;
    rec["phi_offset_rad"] = 0.0;

    // Prints henries as mH and ohms as mΩ to four decimals: 0.0123456 becomes "12.3456".
    const auto milli = [](double x) { return format_fixed(x * 1000.0, 4); };
    say("[SimulateIM] ---- Analytical Pre-computation Summary ----");
    say("  Inputs : NumPoles=" + std::to_string(_iget(all_data, "NumPoles", 4)) +
        "  Q_s=" + std::to_string(wg["Q_s"].get<std::int64_t>()) + "  Q_r=" + std::to_string(N_r) +
        "  L_core=" + format_fixed(_fget(all_data, "Corelength", 100.0), 1) + " mm  T_op=" + format_fixed(T_op, 0) +
        " °C");
    say("  Supply : " + format_fixed(_fget(all_data, "Line_Voltage_V", 400.0), 0) + " V  " + format_fixed(f_s, 0) +
        " Hz  V_phase=" + format_fixed(V_phase, 2) + " V rms");
    say("  Winding: N_s=" + std::to_string(wg["N_s"].get<std::int64_t>()) + "  k_ws=" + format_fixed(k_ws, 4) +
        "  p=" + std::to_string(p) + "  a_p=" + std::to_string(wg["a_p"].get<std::int64_t>()) +
        "  m=" + std::to_string(wg["m"].get<std::int64_t>()));
    say("  R_s    = " + format_fixed(R_s, 6) + " Ω  (" + format_fixed(R_s * 1000.0, 3) +
        " mΩ)  [phase_resistance @ T_op=" + format_fixed(T_op, 0) + "°C]");
    say("  R_bar_DC=" + format_fixed(num_of(rr, "R_bar_DC") * 1e6, 2) + " µΩ  R_end=" +
        format_fixed(num_of(rr, "R_end") * 1e6, 2) + " µΩ  R_r_ref=" + milli(num_of(rr, "R_r_analytical")) + " mΩ (" +
        format_fixed(num_of(rr, "R_r_analytical"), 4) + " Ω)");
    say("  ρ_bar=" + format_fixed(num_of(rr, "rho_al") * 1e8, 3) + "e-8 Ω·m  A_bar=" +
        format_fixed(num_of(rr, "A_bar_mm2"), 2) + " mm²  A_ring=" + format_fixed(num_of(rr, "A_ring_mm2"), 1) +
        " mm²  D_ring=" + format_fixed(num_of(rr, "D_ring_mm"), 1) + " mm");
    say("  L_ls_slot =" + milli(num_of(sl, "L_ls_slot")) + " mH  L_ls_tooth=" + milli(num_of(sl, "L_ls_tooth")) +
        " mH  L_ls_ew  =" + milli(L_ew) + " mH");
    say("  σ_d=" + format_fixed(sigma_d, 6) + "  L_ls_diff=" + milli(L_ls_diff) + " mH  (top harmonics: " +
        top_harmonics(stator_nu, [](const HarmonicTerm& h) {
            return std::pair{std::to_string(h.nu), infra::format_real(infra::round_half_even(h.k_w, 4))};
        }) + ")");
    say("  L_ls_inplane=" + milli(L_ls_inplane) + " mH  L_ls_total=" + milli(L_ls_total) +
        " mH  k_cs=" + format_fixed(num_of(sl, "k_cs"), 4));
    say("  σ_dr=" + format_fixed(sigma_dr, 6) + "  L_lr_diff=" + milli(L_lr_diff) + " mH  (top harmonics: " +
        top_harmonics(rotor_nu, [](const RotorHarmonic& h) {
            return std::pair{infra::format_real(h.nu), infra::format_real(infra::round_half_even(h.term, 5))};
        }) + ")");
    say("  L_lr breakdown: slot=" + milli(num_of(rl, "L_lr_slot")) + " mH + diff=" + milli(L_lr_diff) +
        " mH + end=" + milli(num_of(rl, "L_lr_end")) + " mH = " + milli(num_of(rl, "L_lr")) +
        " mH  k_cr=" + format_fixed(num_of(rl, "k_cr"), 4));
    say("  Lm     = " + milli(Lm) + " mH  g_eff=" + format_fixed(num_of(lm, "g_eff") * 1000.0, 3) + " mm");
    say("  n_s=" + format_fixed(n_s, 1) + " rpm  s_rated=" + format_fixed(slip_rated, 4) +
        "  k_r=" + format_fixed(k_r, 4) + "  k_x=" + format_fixed(k_x, 4));

    // The checks from here on just print: the record is returned whatever they find, so a caller
    // that needs valid values has to test them itself.
    if (wg["N_s"].get<std::int64_t>() <= 0) say("[SimulateIM] WARNING: N_s <= 0 — check WindingTable");
    if (k_ws < 0.5) say("[SimulateIM] WARNING: k_ws=" + format_fixed(k_ws, 3) + " unexpectedly low");
    if (num_of(rr, "A_bar_mm2") < 0.1) say("[SimulateIM] WARNING: rotor bar area < 0.1 mm²");
    if (Lm <= 0.0) say("[SimulateIM] WARNING: Lm_analytical <= 0");
    // At this limit the stator's differential leakage is 5 % of Lm.
    if (sigma_d > 0.05)
        say("[SimulateIM] WARNING: σ_d=" + format_fixed(sigma_d, 4) + " unusually large — check winding table");
    return rec;
}

// Copies the top-level entries into a new object. Nested records such as "winding" stay nested
// under their keys, and an input that is no object gives an empty one.
Json precomp_to_flat_dict(const Json& precomp) {
    Json out = Json::object();
    if (!precomp.is_object()) return out;
    for (auto it = precomp.begin(); it != precomp.end(); ++it) out[it.key()] = it.value();
    return out;
}

}  // namespace im
