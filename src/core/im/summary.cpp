/*
 * Prints a finished run as a text report, reading two records: the analytical one for the winding,
 * leakage and iron-loss figures, and the master one for the saturation map, rotor table and
 * torque-slip results. Small lookup helpers stand between the records and the text, so that most
 * absent entries show as NaN, "n/a" or an empty section instead of stopping the report. Nothing is
 * changed in either record.
 */
#include "core/im/summary.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/infra/simlog.hpp"
#include "core/infra/text_form.hpp"

namespace im {

namespace {

using infra::format_fixed;

// Returns a reference to the stored value, or to one shared null when the key is absent or m is no
// object. The reference points into m, so m has to outlive its use.
const Json& member(const Json& m, const char* key) {
    static const Json none;
    if (!m.is_object()) return none;
    auto it = m.find(key);
    return it == m.end() ? none : *it;
}

// A number of the record; `def` when absent, NaN for a present value that is no number.
double number(const Json& m, const char* key, double def = std::nan("")) {
    // A null from member can mean an absent key or a stored null. The contains test tells them
    // apart: only the absent key takes the default, the stored null ends as NaN.
    const Json& v = member(m, key);
    if (v.is_null() && !(m.is_object() && m.contains(key))) return def;
    return v.is_number() ? v.get<double>() : std::nan("");
}

// The shared empty object lets lookups be nested, since a missing outer map simply makes each
// inner lookup miss as well.
const Json& map_of(const Json& m, const char* key) {
    static const Json empty = Json::object();
    const Json& v = member(m, key);
    return v.is_object() ? v : empty;
}

// A missing list becomes an empty one, so loops over it run zero times and size checks need no
// special case.
const Json& list_of(const Json& m, const char* key) {
    static const Json empty = Json::array();
    const Json& v = member(m, key);
    return v.is_array() ? v : empty;
}

double as_number(const Json& v) { return v.is_number() ? v.get<double>() : std::nan(""); }

// "+5.0%", or "n/a" for a reference of 0 or none, or a computed NaN.
std::string percent(double v, double ref) {
    // A NaN reference differs from 0 and passes the first test, hence its own check. For 12.0
    // against 12.63 the result is "-5.0%"; the minus sign comes from the number, the plus is added
    // by hand.
    if (!(ref != 0.0) || std::isnan(ref) || std::isnan(v)) return "n/a";
    const double e = 100.0 * (v - ref) / ref;
    return (e >= 0 ? "+" : "") + format_fixed(e, 1) + "%";
}

const std::string kRule(62, '=');

}  // namespace

void _print_consolidated_summary(const Json& master, const Json& precomp) {
    // Leaves before any lookup, so a run without debug output does not depend on what the records
    // hold.
    if (!simlog::debug_enabled()) return;
    say("\n" + kRule);
    say("  CONSOLIDATED DIAGNOSTIC — IM Equivalent-Circuit Solver");
    say(kRule);

    const Json& wf = map_of(precomp, "winding_factor");
    say("\n[Stage 1] Phasor winding factor");
    const Json& log = list_of(wf, "coil_side_log");
    if (!log.empty()) {
        const double Q_s = number(map_of(precomp, "winding"), "Q_s", 36.0);
        // Read with at(), unlike the tolerant lookups around it: a record with a coil-side log is
        // expected to hold p as well.
        const double p = precomp.at("p").get<double>();
        // Degrees per slot, the same step that the logged angles were built with: p = 2 and 36
        // slots give 20.
        const double gamma = p * 2.0 * std::numbers::pi / Q_s * (180.0 / std::numbers::pi);
        const Json& phase = member(wf, "chosen_phase");
        say("  Phase '" + (phase.is_string() ? phase.get<std::string>() : std::string("?")) + "': " +
            std::to_string(log.size()) + " coil sides, gamma = " + format_fixed(gamma, 3) + " deg/slot");
        say("  " + rjust("Slot", 5) + "  " + rjust("Dir", 4) + "  " + rjust("alpha_deg", 10));
        // The record is const and keeps its order, so indices are sorted instead. The stable sort
        // leaves two sides in one slot in their logged order.
        std::vector<std::size_t> order(log.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return as_number(log[a][0]) < as_number(log[b][0]); });
        for (std::size_t i : order) {
            const double dir = as_number(log[i][1]);
            say("  " + rjust(infra::plain_form(log[i][0]), 5) + "  " + rjust(dir < 0 ? "-1" : "+1", 4) + "  " +
                rjust(format_fixed(as_number(log[i][2]), 3), 10));
        }
    }
    say("  k_w1=" + format_fixed(number(wf, "k_w1", 0.0), 6) + "  k_skew=" + format_fixed(number(wf, "k_skew", 0.0), 6) +
        "  k_ws=" + format_fixed(number(wf, "k_ws", 0.0), 6));

    say("\n[Stage 1] L_lr sub-breakdown (referred) vs Veldaro:");
    say("  " + ljust("Term", 18) + "  " + rjust("Computed_mH", 12) + "  " + rjust("VD_target_mH", 13) + "  " +
        rjust("%err", 7));
    say("  ------------------  ------------  -------------  -------");
    const Json& rl = map_of(precomp, "rotor_leakage");
    struct Term {
        const char* name;
        double value, ref;
    };
    // Values and references are both in henries and become millihenries only when printed: 0.01309
    // shows as 13.0900. The total is read from the record, not added up here, so it can be
    // compared with its three parts. An absent term prints as NaN with "n/a" for its error.
    for (const Term& t : {Term{"slot (Richter)", number(rl, "L_lr_slot"), 0.01309},
                          Term{"differential", number(rl, "L_lr_diff"), 0.00547},
                          Term{"end-ring", number(rl, "L_lr_end"), 0.00162},
                          Term{"TOTAL L_lr", number(precomp, "L_lr"), 0.02018}})
        say("  " + ljust(t.name, 18) + "  " + rjust(format_fixed(t.value * 1000.0, 4), 12) + "  " +
            rjust(format_fixed(t.ref * 1000.0, 4), 13) + "  " + rjust(percent(t.value, t.ref), 7));

    const Json& lm = map_of(master, "lm_saturation_map");
    say("\n[Stage 2] Lm(I) saturation table");
    const Json& I = list_of(lm, "I_table");
    const Json& L = list_of(lm, "Ld_table_mH");
    if (!I.empty() && !L.empty()) {
        say("  " + rjust("I_peak_A", 10) + "  " + rjust("L_d_mH", 10));
        // Stops at the shorter of the two tables, so a current without its inductance is left out.
        for (std::size_t i = 0; i < std::min(I.size(), L.size()); ++i)
            say("  " + rjust(format_fixed(as_number(I[i]), 4), 10) + "  " + rjust(format_fixed(as_number(L[i]), 4), 10));
    }
    say("  I_m_rated = " + format_fixed(number(lm, "I_m_rated_A_rms"), 4) + " A rms  (" +
        format_fixed(number(lm, "I_m_rated_A_peak"), 4) + " A peak)");
    say("  Lm_rated  = " + format_fixed(number(lm, "Lm_rated_mH"), 4) + " mH");

    say("\n[Stage 2b] Bertotti iron-loss (FEMM per-element)");
    say("  Material: " + infra::plain_form(map_of(precomp, "iron_loss_props")));
    const double P_s = number(precomp, "P_iron_stator_W"), P_r = number(precomp, "P_iron_rotor_W_rated");
    // The masses default to 0 rather than NaN, and the tests below use them to choose the form
    // with W/kg, so the division happens only for a positive mass. The stator mass comes from the
    // master record, the rotor mass from the analytical one.
    const double m_s = number(map_of(master, "material_weights"), "stator_iron_kg", 0.0);
    const double m_r = number(precomp, "rotor_iron_mass_kg", 0.0);
    if (m_s > 0.0)
        say("  P_iron_stator = " + format_fixed(P_s, 1) + " W  (m_stator~" + format_fixed(m_s, 3) + " kg  p~" +
            format_fixed(P_s / m_s, 2) + " W/kg)");
    else
        say("  P_iron_stator = " + format_fixed(P_s, 1) + " W");
    const std::string rotor = "  P_iron_rotor  = " + format_fixed(P_r, 1) + " W @ f_rotor=" +
                              format_fixed(number(precomp, "f_rotor_rated_Hz"), 2) + " Hz";
    if (m_r > 0.0)
        say(rotor + "  (m_rotor=" + format_fixed(m_r, 3) + " kg  p~" + format_fixed(P_r / m_r, 2) + " W/kg)");
    else
        say(rotor);

    say("\n[Stage 3] R_r(f) / L_lr(f) table");
    for (const Json& row : list_of(map_of(master, "rotor_params"), "table")) {
        // The cells of a row are fetched with at(), so every row is expected to carry all the keys
        // used here. A missing table prints just the heading.
        const Json& source = row.at("source");
        say("  s=" + format_fixed(as_number(row.at("s")), 3) + "  f=" + format_fixed(as_number(row.at("f_slip_Hz")), 2) +
            " Hz  R_r=" + format_fixed(as_number(row.at("R_r_mOhm")), 4) + " mΩ  L_lr=" +
            format_fixed(as_number(row.at("L_lr_uH")), 3) + " µH  k_r_eff=" + format_fixed(as_number(row.at("k_r_eff")), 4) +
            "  [" + (source.is_string() ? source.get<std::string>() : infra::plain_form(source)) + "]");
    }

    const Json& results = map_of(master, "results");
    const Json& ts = map_of(results, "ts_curve");
    const Json& start = map_of(ts, "starting");
    const Json& bd = map_of(ts, "breakdown");
    const Json& fl = map_of(ts, "full_load");
    say("\n[Stage 4] Final summary vs Veldaro benchmark (7.5 kW, 4-pole, 50 Hz)");
    say("  " + ljust("Quantity", 25) + "  " + rjust("Computed", 10) + "  " + rjust("Veldaro", 10) + "  " +
        rjust("Error", 8));
    say("  " + std::string(58, '-'));
    // Value and reference share one number of decimals, but the error is taken from the unrounded
    // value.
    const auto row = [](const char* name, double v, int decimals, double ref) {
        say("  " + ljust(name, 25) + "  " + rjust(format_fixed(v, decimals), 10) + "  " +
            rjust(format_fixed(ref, decimals), 10) + "  " + rjust(percent(v, ref), 8));
    };
    row("T_start (Nm)", number(start, "torque_Nm"), 2, 12.38);
    // Written out by hand because there is no reference figure to compare with; the power factor
    // below is handled likewise.
    say("  " + ljust("I_start (A rms)", 25) + "  " + rjust(format_fixed(number(start, "current_A"), 3), 10) + "  " +
        rjust("?", 10) + "  " + std::string(8, ' '));
    row("T_pullout (Nm)", number(bd, "torque_Nm"), 2, 33.57);
    row("s_pullout", number(bd, "slip"), 4, 0.082);
    row("T_rated (Nm)", number(fl, "torque_Nm"), 2, 12.63);
    row("s_rated", number(fl, "slip"), 4, 0.0133);
    say("  " + ljust("Rated PF", 25) + "  " +
        rjust(format_fixed(number(map_of(results, "rated_torque"), "power_factor"), 3), 10) + "  " + rjust("?", 10));
    say("  " + ljust("Rated efficiency (%)", 25) + "  " + rjust(format_fixed(number(fl, "efficiency"), 2), 10) + "  " +
        rjust("89.4", 10) + "  (3ph target)");

    const Json& slips = list_of(ts, "slip");
    const double s_fl = number(fl, "slip");
    // Finds the curve point nearest the full-load slip, because the losses are stored as arrays
    // over slip and not in the full-load entry. A curve from EquivalentCircuitCurve holds that
    // slip itself, so the match is exact. With no full-load slip the index stays at 0.
    std::size_t idx = 0;
    if (!std::isnan(s_fl))
        for (std::size_t i = 1; i < slips.size(); ++i)
            if (std::abs(as_number(slips[i]) - s_fl) < std::abs(as_number(slips[idx]) - s_fl)) idx = i;
    // Relies on the arrays of the curve running in step with its slip array. A missing or shorter
    // array gives NaN instead of reading past its end.
    const auto at_fl = [&](const char* key) {
        const Json& l = list_of(ts, key);
        return (slips.empty() || idx >= l.size()) ? std::nan("") : as_number(l[idx]);
    };
    const double P_iron = at_fl("P_core_W");
    const double stator = number(precomp, "P_iron_stator_W", 0.0);
    say("\n  Rated-point loss breakdown:");
    say("    P_in       = " + format_fixed(at_fl("P_in_W"), 1) + " W");
    say("    P_out      = " + format_fixed(at_fl("P_out_W"), 1) + " W");
    say("    P_cu_stat  = " + format_fixed(at_fl("P_cu_stator_W"), 1) + " W");
    say("    P_cu_rotor = " + format_fixed(at_fl("P_cu_rotor_W"), 1) + " W");
    // The curve stores only the sum of both core losses, so the rotor's share is what remains
    // after the stator's: 250 W in all with 200 W in the stator shows 50 W.
    say("    P_iron     = " + format_fixed(P_iron, 1) + " W  (stator=" + format_fixed(stator, 1) + " W  rotor~=" +
        format_fixed(P_iron - stator, 1) + " W)");
    say(kRule);
}

}  // namespace im
