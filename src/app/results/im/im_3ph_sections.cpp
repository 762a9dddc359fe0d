// The three-phase record: supply, materials, equivalent circuit, magnetising inductance,
// rated point, torque-slip summary and losses, each value picked from the section that
// holds it with the record's fallbacks.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_json.hpp"

namespace results::im {

namespace {

// The loss section's row of each loss of the three-phase balance.
const char* loss_row(::im::Loss loss) {
    // The main and auxiliary copper losses belong to the single-phase balance and have no row
    // here, so they end at the null return.
    switch (loss) {
        case ::im::Loss::stator_copper: return "3ph_P_cu_s";
        case ::im::Loss::rotor_copper: return "3ph_P_cu_r";
        case ::im::Loss::core: return "3ph_P_core";
        case ::im::Loss::friction_windage: return "3ph_P_fw";
        case ::im::Loss::main_copper:
        case ::im::Loss::aux_copper: break;
    }
    return nullptr;
}

}  // namespace

void _populate_im_3ph_results(const Json& data, RowSink& rows, ResultsServices& services) {
    using S = ImSection;
    // Parts read when first used, so a malformed one ends the fill there.
    const Json& pre = part(data, "precomputed", "record");
    // A circuit at the top of the record wins over the one under results, which is only looked up
    // when the first is empty.
    const Json& top_circuit = get(data, "equivalent_circuit", "record");
    const Json& res = part(data, "results", "record");
    const Json& circuit =
        is_empty(top_circuit) ? part(res, "equivalent_circuit", "results") : top_circuit;
    // Must use the same test as the choice above, or messages about a circuit value would name the
    // wrong map.
    const char* circuit_name = is_empty(top_circuit) ? "results.equivalent_circuit" : "equivalent_circuit";
    const Json& sat = part(data, "lm_saturation_map", "record");
    const Json& rotor = part(data, "rotor_params", "record");
    const Json& weights = part(data, "material_weights", "record");
    const Json& rated = part(res, "rated_torque", "results");
    const Json& ts = part(res, "ts_curve", "results");
    // Held as a local object for the whole fill, because `p_get` hands out references into it.
    const Json proj = project_map(services);
    auto p_get = [&](const char* key) -> const Json& { return get(proj, key, "project data"); };

    // Supply.
    const double f_s = has(pre, "f_s", "precomputed") ? _f(get(pre, "f_s", "precomputed")) : 50.0;
    const double v_line = _f(either(p_get("Line_Voltage_V"), p_get("Rated_Voltage_LL")));
    const double v_phase = _f(get(pre, "V_phase", "precomputed"));
    // The `Json("")` fallback is a temporary that ends with the statement, so its text is copied
    // out here and no reference to it is kept.
    const std::string connection = name_text(either(p_get("Connection"), Json("")));
    // Both candidates live in `proj`, so this reference stays valid; 75 is shown when neither
    // holds a value.
    const Json& t_op_value = either(p_get("Motor_Temperature"), p_get("Winding_Temp"));
    const double t_op = is_empty(t_op_value) ? 75.0 : _f(t_op_value);
    // One branch is a stored value and the other a new `Json(2)`, so the conditional yields an
    // object of its own, and binding it to the const reference keeps it alive for the next
    // statement.
    const Json& pre_p = has(pre, "p", "precomputed") ? get(pre, "p", "precomputed") : Json(2);
    // The circuit's own p comes first, then the analytical stage's, then 2. These are pole pairs,
    // not poles: p = 2 at 50 Hz gives 60 · 50 / 2 = 1500 rpm.
    const std::int64_t p = integer_part(_f(either(get(circuit, "p", circuit_name), pre_p)), "pole pairs p");
    const double n_sync = f_s > 0.0 && p > 0 ? 60.0 * f_s / static_cast<double>(p) : 0.0;
    rows.set_value(S::im_3ph_supply_section, "3ph_f_s", f_s);
    rows.set_value(S::im_3ph_supply_section, "3ph_V_line", v_line);
    rows.set_value(S::im_3ph_supply_section, "3ph_V_phase", v_phase);
    rows.set_text(S::im_3ph_supply_section, "3ph_conn", connection);
    rows.set_value(S::im_3ph_supply_section, "3ph_T_op", t_op);
    rows.set_value(S::im_3ph_supply_section, "3ph_n_sync", n_sync);
    rows.set_value(S::im_3ph_supply_section, "3ph_p", p);

    // Material.
    auto w = [&](const char* key) -> const Json& { return get(weights, key, "material_weights"); };
    const std::string winding_mat = name_text(either(w("winding_material"), Json("Copper")));
    // Four candidates in order: the material the weights were worked out with, the project's
    // StatorSteel, its StatorMaterial, and last an empty text.
    const std::string stator_mat =
        name_text(either(w("stator_material"), p_get("StatorSteel"), either(p_get("StatorMaterial"), Json(""))));
    const std::string rotor_mat = name_text(either(w("bar_material"), p_get("RotorBar"), Json("")));
    const double stator_wt = _f(w("stator_iron_kg"));
    const double rotor_wt = _f(w("rotor_iron_kg"));
    const double copper_wt = _f(w("stator_copper_kg"));
    // Bars and end rings share one row: 1.2 kg and 0.5 kg show as 1.7.
    const double cage_wt = _f(w("rotor_bar_kg")) + _f(w("end_ring_kg"));
    // Read from the record and not summed from the rows above, so it need not equal their sum.
    const double total_wt = _f(w("total_kg"));
    rows.set_text(S::im_3ph_material_section, "3ph_winding_mat", winding_mat);
    rows.set_text(S::im_3ph_material_section, "3ph_stator_mat", stator_mat);
    rows.set_text(S::im_3ph_material_section, "3ph_rotor_mat", rotor_mat);
    rows.set_value(S::im_3ph_material_section, "3ph_stator_wt", stator_wt);
    rows.set_value(S::im_3ph_material_section, "3ph_rotor_wt", rotor_wt);
    rows.set_value(S::im_3ph_material_section, "3ph_winding_wt", copper_wt);
    rows.set_value(S::im_3ph_material_section, "3ph_cage_wt", cage_wt);
    rows.set_value(S::im_3ph_material_section, "3ph_total_wt", total_wt);

    // Equivalent circuit: the winding data fall back to the analytical stage, each circuit
    // parameter only to its second name.
    auto c = [&](const char* key) -> const Json& { return get(circuit, key, circuit_name); };
    auto pc = [&](const char* key) -> const Json& { return get(pre, key, "precomputed"); };
    // Winding factor, turns and bar count are the three values that may come from the analytical
    // stage when the circuit lacks them.
    const double k_ws = _f(either(c("k_ws"), pc("k_ws")));
    const std::int64_t N_s = integer_part(_f(either(c("N_s"), pc("N_s"))), "turns per phase N_s");
    const std::int64_t N_r = integer_part(_f(either(c("N_r"), pc("N_r"))), "rotor bars N_r");
    const double Rs = _f(either(c("Rs_ohm"), c("R_s")));
    // Inductances are stored in henry and shown in millihenry, so 0.0032 H becomes 3.2; the
    // resistances between them are not scaled. Each fallback is the same quantity under its other
    // key in the same circuit, so the factor holds for both.
    const double Lls = 1000.0 * _f(either(c("Lls_H"), c("L_ls")));
    const double Rr = _f(either(c("Rr_prime_ohm"), c("R_r_DC")));
    const double Llr = 1000.0 * _f(either(c("Llr_prime_H"), c("L_lr")));
    const double Lm = 1000.0 * _f(either(c("Lm_H"), c("Lm_rated")));
    const Json& fit = part_or_empty(circuit, "goodness_of_fit", circuit_name);
    // A fit without R2 shows 1, so a 1 in this row does not by itself prove that a fit was stored.
    const double R2 = has(fit, "R2", "goodness_of_fit") ? _f(get(fit, "R2", "goodness_of_fit")) : 1.0;
    rows.set_value(S::im_3ph_ec_section, "3ph_k_ws", k_ws);
    rows.set_value(S::im_3ph_ec_section, "3ph_N_s", N_s);
    rows.set_value(S::im_3ph_ec_section, "3ph_N_r", N_r);
    rows.set_value(S::im_3ph_ec_section, "3ph_Rs", Rs);
    rows.set_value(S::im_3ph_ec_section, "3ph_Lls", Lls);
    rows.set_value(S::im_3ph_ec_section, "3ph_Rr", Rr);
    rows.set_value(S::im_3ph_ec_section, "3ph_Llr", Llr);
    // The bridges over closed slots as the rotor stage treated them: a leakage of bridges it
    // could not find is the no-load field's, and the row says so.
    if (const Json& bridges = get(rotor, "bridges", "rotor_params"); !is_empty(bridges))
        rows.set_text(S::im_3ph_ec_section, "3ph_bridges", name_text(bridges));
    rows.set_value(S::im_3ph_ec_section, "3ph_Lm", Lm);
    rows.set_value(S::im_3ph_ec_section, "3ph_R2", R2);

    // Magnetising inductance.
    const double I_m = _f(get(sat, "I_m_rated_A_peak", "lm_saturation_map"));
    // Already in millihenry, unlike the analytical inductance below, which is stored in henry and
    // multiplied by 1000.
    const double Lm_femm = _f(get(sat, "Lm_rated_mH", "lm_saturation_map"));
    // The 0.001 takes millihenry back to henry: 150 mH at 50 Hz gives 2π · 50 · 0.15 = 47.1 Ω.
    // Without a positive inductance the row shows 0.
    const double Xm = Lm_femm > 0.0 ? 2.0 * std::numbers::pi * f_s * Lm_femm * 0.001 : 0.0;
    const Json& lm_anal = part_or_empty(pre, "lm_analytical", "precomputed");
    const double Lm_anal = 1000.0 * _f(get(lm_anal, "Lm_analytical", "precomputed.lm_analytical"));
    // Milliohm here and microhenry in the next value are shown as stored, so these rows are not in
    // the units of the circuit section's Rr and Llr.
    const double Rr_dc = _f(get(rotor, "R_r_DC_mOhm", "rotor_params"));
    const double Llr_dc = _f(get(rotor, "L_lr_DC_uH", "rotor_params"));
    rows.set_value(S::im_3ph_mag_section, "3ph_Im_rated", I_m);
    rows.set_value(S::im_3ph_mag_section, "3ph_Lm_femm", Lm_femm);
    rows.set_value(S::im_3ph_mag_section, "3ph_Xm_rated", Xm);
    rows.set_value(S::im_3ph_mag_section, "3ph_Lm_anal", Lm_anal);
    rows.set_value(S::im_3ph_mag_section, "3ph_Rr_dc_m", Rr_dc);
    rows.set_value(S::im_3ph_mag_section, "3ph_Llr_dc", Llr_dc);

    // Rated operating point, each value read as its row is written.
    auto r = [&](const char* key) { return _f(get(rated, key, "results.rated_torque")); };
    // Pairs each row with its key in the rated map; the order is also the order of reading, so a
    // read that throws leaves the rows listed before it written.
    static constexpr std::pair<const char*, const char*> kRated[] = {
        {"3ph_slip", "slip"},         {"3ph_speed", "speed_rpm"},      {"3ph_torque", "torque_Nm"},
        {"3ph_I_ph", "I_phase_A"},    {"3ph_I_line", "I_line_A"},      {"3ph_pf", "power_factor"},
        {"3ph_eff", "efficiency"},    {"3ph_P_out", "P_out_W"},        {"3ph_P_in", "P_in_W"},
    };
    for (const auto& [field, key] : kRated) rows.set_value(S::im_3ph_rated_section, field, r(key));

    // Torque-slip summary.
    const Json& starting = part_or_empty(ts, "starting", "results.ts_curve");
    const Json& breakdown = part_or_empty(ts, "breakdown", "results.ts_curve");
    const Json& full_load = part_or_empty(ts, "full_load", "results.ts_curve");
    const Json& eff_value = get(ts, "efficiency", "results.ts_curve");
    // An empty value is accepted as no curve, but any other non-list stops the fill here, before a
    // torque-slip row is written and after the rated rows are in place.
    if (!is_empty(eff_value) && !eff_value.is_array())
        throw std::runtime_error(std::string("results.ts_curve.efficiency is ") + kind_name(eff_value) +
                                 ", not a list");
    // 0 covers both an empty value and a list that yields no usable figure.
    const double peak = is_empty(eff_value) ? 0.0
                                            : largest_finite(eff_value, "results.ts_curve.efficiency").value_or(0.0);
    auto st = [&](const char* key) -> const Json& { return get(starting, key, "results.ts_curve.starting"); };
    auto bd = [&](const char* key) -> const Json& { return get(breakdown, key, "results.ts_curve.breakdown"); };
    auto fl = [&](const char* key) -> const Json& { return get(full_load, key, "results.ts_curve.full_load"); };
    // A speed of 0 is taken as not stored and worked out from the slip: 1500 rpm at slip 0.2 gives
    // 1500 · 0.8 = 1200. The null test matters, since a missing slip read as 0 would show the
    // synchronous speed as the breakdown speed. A true standstill at slip 1 still comes out as 0.
    double bd_speed = _f(bd("speed_rpm"));
    if (bd_speed == 0.0 && !bd("slip").is_null()) bd_speed = n_sync * (1.0 - _f(bd("slip")));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_start_T", _f(st("torque_Nm")));
    // The starting current may be stored under either key; current_A is preferred.
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_start_I", _f(either(st("current_A"), st("I_phase_A"))));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_bd_T", _f(bd("torque_Nm")));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_bd_slip", _f(bd("slip")));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_bd_speed", bd_speed);
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_fl_T", _f(fl("torque_Nm")));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_fl_slip", _f(fl("slip")));
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_fl_eff", _f(fl("efficiency")));
    // The peak over the whole efficiency list, so it can differ from the full-load efficiency in
    // the row above.
    rows.set_value(S::im_3ph_ts_section, "3ph_ts_max_eff", peak);

    // Losses at full load.
    static constexpr const char* kTotals[3] = {"3ph_P_loss", "3ph_P_out2", "3ph_P_in2"};
    // The losses come from the rated map itself, not from a point of the curve as in the
    // single-phase fill. Both powers are read from that same map, so the totals start from the
    // figures in the rated section. They are passed input first, although the row names put output
    // before input.
    write_losses(rows, S::im_3ph_loss_section, ::im::point_losses(rated, false), loss_row, kTotals, r("P_in_W"),
                 r("P_out_W"));

    rows.print("  \u2192 3-phase EC IM sections populated");
}

}  // namespace results::im
