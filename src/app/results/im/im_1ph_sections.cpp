// The single-phase record: supply, materials, the two windings' circuit, magnetising
// inductance, drive and capacitor rows by drive type, the full-load point of the
// torque-slip table, its summary and the losses.
#include <algorithm>
#include <string>

#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_json.hpp"

namespace results::im {

namespace {

// Cuts whitespace from both ends and leaves inner spaces alone, so "Split Phase" keeps its form.
// The second loop stops at `a`, so an all-blank text gives an empty string and `b - a` cannot
// wrap.
std::string trimmed(const std::string& s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    std::size_t a = 0, b = s.size();
    while (a < b && blank(s[a])) ++a;
    while (b > a && blank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

// The loss section's row of each loss of the single-phase balance.
const char* loss_row(::im::Loss loss) {
    // Copper loss is split by winding here, so the undivided stator copper loss has no row and
    // ends at the null return.
    switch (loss) {
        case ::im::Loss::main_copper: return "P_cu_main";
        case ::im::Loss::aux_copper: return "P_cu_aux";
        case ::im::Loss::rotor_copper: return "P_cu_rotor";
        case ::im::Loss::core: return "P_core";
        case ::im::Loss::friction_windage: return "P_fw";
        case ::im::Loss::stator_copper: break;
    }
    return nullptr;
}

}  // namespace

// Sections are written one after another as their values are read, so an exception from a later
// read leaves the earlier rows already filled. The full-load index and powers found midway are
// used again by the rated rows and the losses, which is why the torque-slip part has to come
// before both.
void _populate_im_1ph_results(const Json& data, RowSink& rows, ResultsServices& services) {
    using S = ImSection;
    const Json& pc = part(data, "precompute", "record");
    const Json proj = project_map(services);
    auto rec = [&](const char* key) -> const Json& { return get(data, key, "record"); };
    // The default applies only when the key is not there; a stored value goes through `_f`
    // whatever it is.
    auto pcv = [&](const char* key, double absent) {
        return has(pc, key, "precompute") ? _f(get(pc, key, "precompute")) : absent;
    };

    // Supply; the pole count is the project's as it is now.
    const double f_s = pcv("f_s", 50.0);
    const double v_phase = pcv("V_phase", 230.0);
    const double t_op = pcv("T_op", 75.0);
    // The floor of two poles keeps `pole_pairs` at 1 or more, whatever the project holds. The
    // halving is an integer division: 4 poles give 2 pairs, and so would 5.
    const std::int64_t poles =
        std::max<std::int64_t>(2, integer_part(_f(get(proj, "NumPoles", "project data"), 2.0), "NumPoles"));
    const std::int64_t pole_pairs = poles / 2;
    // At 50 Hz with 2 pole pairs this is 60 · 50 / 2 = 1500 rpm; a frequency of zero or less shows
    // 0.
    const double n_sync = f_s > 0.0 && pole_pairs > 0 ? 60.0 * f_s / static_cast<double>(pole_pairs) : 0.0;
    rows.set_value(S::im_1ph_supply_section, "f_s", f_s);
    rows.set_value(S::im_1ph_supply_section, "V_phase", v_phase);
    rows.set_value(S::im_1ph_supply_section, "pole_pairs", pole_pairs);
    rows.set_value(S::im_1ph_supply_section, "n_sync", n_sync);
    rows.set_value(S::im_1ph_supply_section, "T_op", t_op);

    // Materials and fill factors.
    _populate_im_1ph_material_section(part(data, "material_weights", "record"), rows);
    _populate_im_1ph_fill_factors(data, rows);

    // Both windings' circuit. A design without an auxiliary winding stores its leakage
    // map as null.
    const Json& lls_main = part(pc, "Lls_main", "precompute");
    const Json& lls_aux_value = get(pc, "Lls_aux", "precompute");
    const Json& lls_aux = lls_aux_value.is_null() ? empty_map() : lls_aux_value;
    // Both readers use the same three keys, each on its own winding's leakage map, and name that
    // map for messages.
    auto lm = [&](const char* key) { return _f(get(lls_main, key, "precompute.Lls_main")); };
    auto la = [&](const char* key) { return _f(get(lls_aux, key, "precompute.Lls_aux")); };
    rows.set_value(S::im_1ph_ec_section, "R1_main", _f(rec("R1_main")));
    rows.set_value(S::im_1ph_ec_section, "R1_aux", _f(rec("R1_aux")));
    rows.set_value(S::im_1ph_ec_section, "X1_main", _f(rec("X1_main")));
    rows.set_value(S::im_1ph_ec_section, "X1m_slot", lm("X_slot"));
    rows.set_value(S::im_1ph_ec_section, "X1m_diff", lm("X_diff"));
    rows.set_value(S::im_1ph_ec_section, "X1m_end", lm("X_end"));
    rows.set_value(S::im_1ph_ec_section, "X1_aux", _f(rec("X1_aux")));
    rows.set_value(S::im_1ph_ec_section, "X1a_slot", la("X_slot"));
    rows.set_value(S::im_1ph_ec_section, "X1a_diff", la("X_diff"));
    rows.set_value(S::im_1ph_ec_section, "X1a_end", la("X_end"));
    // The record spells the referred rotor values with "prime" where the row keys have "p", so
    // neither name can be derived from the other by copying.
    rows.set_value(S::im_1ph_ec_section, "R2p_main", _f(rec("R2_prime_main")));
    rows.set_value(S::im_1ph_ec_section, "X2p_main", _f(rec("X2_prime_main")));
    rows.set_value(S::im_1ph_ec_section, "R2p_aux", _f(rec("R2_prime_aux")));
    rows.set_value(S::im_1ph_ec_section, "X2p_aux", _f(rec("X2_prime_aux")));
    rows.set_value(S::im_1ph_ec_section, "a_eff", _f(rec("a_eff")));
    rows.set_value(S::im_1ph_ec_section, "Xm_sat", _f(rec("Xm_main")));

    // Magnetising inductance, H shown as mH.
    const Json& lm_map = part_or_empty(data, "magnetostatic_Lm_map", "record");
    const double Lm_anal = _f(rec("Lm_main_analytical")) * 1000.0;
    const double Xm_anal = _f(rec("Xm_main_analytical"));
    const double Lm_femm = _f(rec("Lm_FEMM")) * 1000.0;
    // The same record value as the circuit section's Xm_sat row, so the two rows agree; only the
    // inductances are scaled, the reactances are shown as stored.
    const double Xm_sat = _f(rec("Xm_main"));
    const double I_m = _f(get(lm_map, "I_rated_peak", "magnetostatic_Lm_map"));
    rows.set_value(S::im_1ph_sat_section, "Lm_anal", Lm_anal);
    rows.set_value(S::im_1ph_sat_section, "Xm_anal", Xm_anal);
    rows.set_value(S::im_1ph_sat_section, "Lm_femm", Lm_femm);
    rows.set_value(S::im_1ph_sat_section, "Xm_sat2", Xm_sat);
    rows.set_value(S::im_1ph_sat_section, "Im_rated", I_m);

    // Drive: the rows that apply to the drive type (exact, after trimming) show their
    // value, the others "N/A".
    const Json& drive_value = rec("drive_type");
    const std::string drive_type = name_text(drive_value);
    const Json& dp = part(data, "drive_params", "record");
    auto d = [&](const char* key) { return _f(get(dp, key, "drive_params")); };
    // All four are read before the drive type is looked at, including those whose row will end as
    // "N/A".
    const double C_run = d("C_run_F"), C_start = d("C_start_F"), R_cap = d("R_cap"), R_split = d("R_split");
    const double sw_speed = pcv("sw_speed", 0.0);
    // Only the comparison uses the trimmed text; the drive_type row shows the name untrimmed. "
    // PSC " is therefore recognised, while "psc" matches nothing and turns all five dependent rows
    // to "N/A".
    const std::string dt = trimmed(drive_type);
    // PSC shows the run capacitor and R_cap; Capacitor Start the start capacitor, R_cap and switch
    // speed; Capacitor Start Capacitor Run all of these; Split Phase R_split and switch speed.
    const bool psc = dt == "PSC", cs = dt == "Capacitor Start", cscr = dt == "Capacitor Start Capacitor Run",
               split = dt == "Split Phase";
    auto set_or_na = [&](const char* key, bool applicable, double value) {
        if (applicable) rows.set_value(S::im_1ph_drive_section, key, value);
        else rows.set_text(S::im_1ph_drive_section, key, "N/A");
    };
    rows.set_text(S::im_1ph_drive_section, "drive_type", drive_type);
    // Farads become microfarads: 0.00003 F shows as 30. A negative capacitance shows as 0, not as
    // a negative figure.
    set_or_na("C_run_uF", psc || cscr, C_run > 0.0 ? C_run * 1000000.0 : 0.0);
    set_or_na("C_start_uF", cs || cscr, C_start > 0.0 ? C_start * 1000000.0 : 0.0);
    set_or_na("R_cap", psc || cs || cscr, R_cap);
    set_or_na("R_split", split, R_split);
    set_or_na("sw_speed_pct", cs || cscr || split, sw_speed);

    // The full-load point: the table's own full_load map, and the per-point powers at the
    // point nearest its slip.
    const Json& ts_first = get(data, "ts_curve", "record");
    // An empty ts_curve hands over to torque_slip_curve. `ts_name` follows the same choice, so the
    // names passed to the readers below point at the map really in use.
    const bool second = is_empty(ts_first);
    const Json& ts = second ? part_or_empty(data, "torque_slip_curve", "record") : ts_first;
    const char* ts_name = second ? "torque_slip_curve" : "ts_curve";
    const Json& slips = list(ts, "slip", ts_name);
    const Json& full_load = part(ts, "full_load", ts_name);
    const std::string fl_name = std::string(ts_name) + ".full_load";
    // Returns a reference into the record, not a copy, because the auxiliary-winding step below
    // keeps the address of what it gets.
    auto fl = [&](const char* key) -> const Json& { return get(full_load, key, fl_name); };
    // Without a stored slip, 0.03 serves to pick the point: among slips 0.01, 0.025 and 0.04 the
    // nearest is 0.025, index 1.
    const double fl_slip = has(full_load, "slip", fl_name) ? _f(fl("slip")) : 0.03;
    const std::size_t i_fl = nearest_index(slips, fl_slip, std::string(ts_name) + ".slip");
    // The index comes from the slip list, and another list may be shorter; a point past its end
    // reads as 0.
    auto at = [&](const char* key) {
        const Json& values = list(ts, key, ts_name);
        return i_fl < values.size() ? _f(values[i_fl]) : 0.0;
    };
    // Taken from the per-point lists, whereas the efficiency row comes from the full_load map, so
    // their ratio matches it only as closely as the chosen point matches the full-load slip.
    const double P_in = at("P_in_W"), P_out = at("P_out_W");

    // The auxiliary winding at full load; nothing found leaves the row empty.
    const Json* aux_disc = &fl("aux_disconnected");
    if (aux_disc->is_null()) {
        const Json& flags = list(ts, "aux_disconnected", ts_name);
        aux_disc = i_fl < flags.size() ? &flags[i_fl] : &none();
    }
    // Null means not known and writes nothing, which keeps it apart from a stored flag that counts
    // as empty and shows "No".
    if (!aux_disc->is_null()) rows.set_text(S::im_1ph_drive_section, "aux_disc", is_empty(*aux_disc) ? "No" : "Yes");

    // Rated operating point.
    rows.set_value(S::im_1ph_rated_section, "rated_slip", _f(fl("slip")));
    rows.set_value(S::im_1ph_rated_section, "rated_speed", _f(fl("speed_rpm")));
    rows.set_value(S::im_1ph_rated_section, "rated_torque", _f(fl("torque_Nm")));
    rows.set_value(S::im_1ph_rated_section, "I_line", _f(fl("I_line_A")));
    rows.set_value(S::im_1ph_rated_section, "I_main", _f(fl("I_main_A")));
    rows.set_value(S::im_1ph_rated_section, "I_aux", _f(fl("I_aux_A")));
    rows.set_value(S::im_1ph_rated_section, "pf", _f(fl("power_factor")));
    rows.set_value(S::im_1ph_rated_section, "P_in", P_in);
    rows.set_value(S::im_1ph_rated_section, "P_out", P_out);
    rows.set_value(S::im_1ph_rated_section, "eff", _f(fl("efficiency")));

    // Torque-slip summary.
    const Json& starting = part(ts, "starting", ts_name);
    const Json& breakdown = part(ts, "breakdown", ts_name);
    const std::string st_name = std::string(ts_name) + ".starting", bd_name = std::string(ts_name) + ".breakdown";
    rows.set_value(S::im_ts_section, "im_ts_start_T", _f(get(starting, "torque_Nm", st_name)));
    rows.set_value(S::im_ts_section, "im_ts_start_I", _f(get(starting, "current_A", st_name)));
    rows.set_value(S::im_ts_section, "im_ts_bd_T", _f(get(breakdown, "torque_Nm", bd_name)));
    rows.set_value(S::im_ts_section, "im_ts_bd_slip", _f(get(breakdown, "slip", bd_name)));
    rows.set_value(S::im_ts_section, "im_ts_fl_T", _f(fl("torque_Nm")));
    rows.set_value(S::im_ts_section, "im_ts_fl_slip", _f(fl("slip")));
    rows.set_value(S::im_ts_section, "im_ts_fl_eff", _f(fl("efficiency")));

    // Losses at full load: every loss of the balance at that point. An earlier run's record
    // holds its friction and windage in the full-load point alone.
    LossValues losses;
    for (const ::im::LossSeries& series : ::im::curve_losses(ts, true)) {
        std::optional<double> w = ::im::loss_at(series, i_fl);
        // The test is for a missing figure, not for zero, so a stored 0 W is kept. Other losses
        // without a figure at this point are passed on as empty optionals instead of being turned
        // into 0.
        if (series.loss == ::im::Loss::friction_windage && !w) w = _f(fl("P_fw_W"));
        losses.emplace_back(series.loss, w);
    }
    static constexpr const char* kTotals[3] = {"P_loss", "P_out2", "P_in2"};
    // The row names run loss, output, input, but the powers are passed input first; keep the two
    // orders apart when editing.
    write_losses(rows, S::im_1ph_loss_section, losses, loss_row, kTotals, P_in, P_out);

    rows.print("  -> 1ph IM sections populated");
}

}  // namespace results::im
