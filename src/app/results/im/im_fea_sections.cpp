// The finite-element layout ("FEMM (FEA)"): supply, materials, the cage and end-ring
// figures worked out from the rotor slot, the equivalent circuit, the no-load and
// locked-rotor tests, and the rated point, T-S summary, losses and highlights at the curve
// point nearest 4 % slip.
#include <algorithm>
#include <cctype>
#include <string>

#include "app/results/im/cage_figures.hpp"
#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/results/results_json.hpp"

namespace results::im {

namespace {

// The rated point is a computed curve point, never an interpolated one: with slips 0.02, 0.035 and
// 0.06 the distances are 0.02, 0.005 and 0.02, so the point at 0.035 is taken and the slip rows
// show 0.035, not this target.
constexpr double kRatedSlip = 0.04;

// values[i] read as a number, 0.0 past the end.
double at(const Json& values, std::size_t i) { return i < values.size() ? _f(values[i]) : 0.0; }

// The loss section's row of each loss of the three-phase balance.
const char* loss_row(::im::Loss loss) {
    // There is no default branch, so each loss is named here. The two single-phase windings have
    // no row in this layout and fall out to the null below.
    switch (loss) {
        case ::im::Loss::stator_copper: return "fea_P_cu_s";
        case ::im::Loss::rotor_copper: return "fea_P_cu_r";
        case ::im::Loss::core: return "fea_P_core";
        case ::im::Loss::friction_windage: return "fea_P_fw";
        case ::im::Loss::main_copper:
        case ::im::Loss::aux_copper: break;
    }
    // A null row name tells write_losses to skip the loss instead of writing it under some key.
    return nullptr;
}

// ts[key] when it is a non-empty list, else ts[other].
const Json& list_or(const Json& ts, const char* key, const char* other) {
    // A missing or null first entry reads as [], so the second name is tried. A first entry of
    // another type throws even if the second one is good.
    const Json& first = list(ts, key, "results.torque_slip_curve");
    return first.empty() ? list(ts, other, "results.torque_slip_curve") : first;
}

}  // namespace

// Rows are written as the record is read, so a malformed part that throws halfway leaves the
// sections before it already filled. A block that is merely absent skips its rows or reads as
// zeros, depending on the section.
void _populate_im_fea_results(const Json& data, RowSink& rows, ResultsServices& services) {
    using S = ImSection;
    const Json& res = part(data, "results", "record");
    // This is a local copy, and p_get hands out references into it. It has to outlive each of
    // them, including the bar material chosen further down.
    const Json proj = project_map(services);
    auto p_get = [&](const char* key) -> const Json& { return get(proj, key, "project data"); };
    // `absent` stands in only for a missing key. A key stored as null or as unreadable text goes
    // through _f and gives 0.0, so a null Corelength is 0.0, not 100.0.
    auto p_num = [&](const char* key, double absent) { return has(proj, key, "project data") ? _f(p_get(key)) : absent; };

    // Supply.
    const double freq = _f(get(data, "supply_freq_Hz", "record"));
    // A missing pole count reads as 4, and anything below 2 is raised to 2, which keeps the pole
    // pairs at 1 or more. A NaN or infinite count throws in integer_part.
    const std::int64_t poles = std::max<std::int64_t>(2, integer_part(p_num("NumPoles", 4.0), "NumPoles"));
    const std::int64_t p_pairs = poles / 2;
    // With 50 Hz and 4 poles there are 2 pairs, giving 60 * 50 / 2 = 1500 rpm. A zero or missing
    // frequency gives 0.0.
    const double n_sync = freq > 0.0 && p_pairs > 0 ? 60.0 * freq / static_cast<double>(p_pairs) : 0.0;
    // Both voltages come from the project, not the record. A zero, null or "" line voltage falls
    // through to the second key, but the text "0" is not empty and is kept as 0.0.
    const double v_line = _f(either(p_get("Line_Voltage_V"), p_get("Rated_Voltage_LL")));
    rows.set_value(S::im_fea_supply_section, "supply_freq", freq);
    rows.set_value(S::im_fea_supply_section, "line_voltage", v_line);
    rows.set_value(S::im_fea_supply_section, "connection", name_text(p_get("Connection")));
    rows.set_value(S::im_fea_supply_section, "sync_speed", n_sync);
    rows.set_value(S::im_fea_supply_section, "pole_pairs", p_pairs);

    // Material.
    const Json& mw = part(res, "material_weights", "results");
    _populate_im_material_section(mw, rows);

    // Cage and end ring from the rotor slot, the weights' end-ring figures and the bar material.
    CageInputs cage;
    // A fractional count is cut toward zero, and a missing one gives 0 bars. This same integer
    // goes to the cage calculation and to the table, so the two agree.
    const std::int64_t bars = integer_part(p_num("NumSlots_r", 0.0), "NumSlots_r");
    cage.Hs1_r = p_num("Hs1_r", 0.0);
    cage.Hs2_r = p_num("Hs2_r", 0.0);
    cage.Bs0_r = p_num("Bs0_r", 0.0);
    cage.Bs1_r = p_num("Bs1_r", 0.0);
    cage.Bs2_r = p_num("Bs2_r", 0.0);
    // A missing derived figure goes in as 0.0, so cage_figures can't tell it from a stored zero.
    // The same holds for the mean diameter below.
    cage.ring_area_derived_mm2 = _f(get(mw, "EndRing_Area_mm2_derived", "results.material_weights"));
    cage.ring_height_mm = p_num("EndRingHeight", 0.0);
    cage.ring_thickness_mm = p_num("EndRingThickness", 0.0);
    cage.ring_mean_dia_derived_mm = _f(get(mw, "EndRing_MeanDia_mm_derived", "results.material_weights"));
    cage.rotor_od_mm = p_num("RotorOD", 0.0);
    cage.rotor_id_mm = p_num("RotorID", 0.0);
    cage.stack_mm = p_num("Corelength", 100.0);
    // The record's own material wins over the project's, which is read only when the record's is
    // empty.
    const Json& bar_material = either(get(mw, "bar_material", "results.material_weights"), p_get("RotorBar"));
    // Empty values of any type, such as false or [], pass this check and become "" below. A
    // non-empty value that is no text, such as the number 5, throws here with a message that names
    // its kind.
    if (!is_empty(bar_material) && !bar_material.is_string())
        throw std::runtime_error(std::string("the bar material is ") + kind_name(bar_material) + ", not a name");
    cage.bar_material = is_empty(bar_material) ? std::string() : bar_material.get<std::string>();
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which bytes above 127 can be in a plain char.
    std::transform(cage.bar_material.begin(), cage.bar_material.end(), cage.bar_material.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    cage.bars = bars;
    cage.pole_pairs = p_pairs;
    const CageFigures figures = cage_figures(cage);
    rows.set_value(S::im_fea_cage_section, "num_bars", bars);
    rows.set_value(S::im_fea_cage_section, "bar_area", figures.bar_area_mm2);
    rows.set_value(S::im_fea_cage_section, "er_dia", figures.ring_mean_dia_mm);
    rows.set_value(S::im_fea_cage_section, "er_area", figures.ring_area_mm2);
    // The conductivities are held in S/m and shown in millions of S/m, so 58000000 is written as
    // 58.
    rows.set_value(S::im_fea_cage_section, "sigma_bar", figures.sigma_bar_S_per_m / 1000000.0);
    rows.set_value(S::im_fea_cage_section, "sigma_eff", figures.sigma_eff_S_per_m / 1000000.0);
    rows.set_value(S::im_fea_cage_section, "er_correction", figures.correction);

    // Equivalent circuit, unless the fit failed.
    const Json* ec = nullptr;
    // The pointer stays good after this statement because get returns a reference into the record,
    // not a copy.
    if (const Json& v = get(res, "equivalent_circuit", "results"); !is_empty(v)) ec = &v;
    // An error that is null, "" or missing counts as none. With any other error the whole section
    // is left unwritten, so no half-fitted parameters appear.
    if (ec && is_empty(get(*ec, "error", "results.equivalent_circuit"))) {
        auto e = [&](const char* key) { return _f(get(*ec, key, "results.equivalent_circuit")); };
        rows.set_value(S::im_fea_ec_section, "Rs", e("Rs_ohm"));
        rows.set_value(S::im_fea_ec_section, "Rr_prime", e("Rr_prime_ohm"));
        rows.set_value(S::im_fea_ec_section, "Lls", e("Lls_H"));
        rows.set_value(S::im_fea_ec_section, "Llr_prime", e("Llr_prime_H"));
        rows.set_value(S::im_fea_ec_section, "Lm", e("Lm_H"));
        // A circuit without this entry still fills the section, with R2 as 0.0.
        const Json& fit = part(*ec, "goodness_of_fit", "results.equivalent_circuit");
        rows.set_value(S::im_fea_ec_section, "R2", _f(get(fit, "R2", "results.equivalent_circuit.goodness_of_fit")));
    }

    // No-load test.
    const Json& nl_value = get(res, "no_load", "results");
    // The pointer is kept past this section because the locked-rotor ratio needs the no-load
    // current too.
    const Json* nl = is_empty(nl_value) ? nullptr : &nl_value;
    if (nl) {
        // The stator copper loss sits one level deeper than the other no-load figures. Without
        // that inner entry its row reads 0.0.
        const Json& nl_fea = part(*nl, "fea_result", "results.no_load");
        auto n = [&](const char* key) { return _f(get(*nl, key, "results.no_load")); };
        rows.set_value(S::im_fea_nl_section, "nl_current", n("I_noload_A"));
        rows.set_value(S::im_fea_nl_section, "nl_Lm", n("Lm_estimate_H"));
        rows.set_value(S::im_fea_nl_section, "nl_core_loss", n("P_iron_W"));
        rows.set_value(S::im_fea_nl_section, "nl_cu_loss",
                       _f(get(nl_fea, "P_stator_cu_W", "results.no_load.fea_result")));
        rows.set_value(S::im_fea_nl_section, "nl_psi_peak", n("psi_peak_Wb"));
    }

    // Locked-rotor test, with the starting current as a multiple of the no-load current.
    if (const Json& lr = get(res, "locked_rotor", "results"); !is_empty(lr)) {
        auto l = [&](const char* key) { return _f(get(lr, key, "results.locked_rotor")); };
        const double lr_I = l("I_LR_A");
        // Without a no-load test the current is 0.0, which the ratio below takes as unknown.
        const double nl_I = nl ? _f(get(*nl, "I_noload_A", "results.no_load")) : 0.0;
        rows.set_value(S::im_fea_lr_section, "lr_current", lr_I);
        rows.set_value(S::im_fea_lr_section, "lr_torque", l("torque_Nm"));
        rows.set_value(S::im_fea_lr_section, "lr_Pag", l("P_ag_W"));
        rows.set_value(S::im_fea_lr_section, "lr_P_rotor", l("P_rotor_W"));
        rows.set_value(S::im_fea_lr_section, "lr_Rr_prime", l("Rr_prime_est_ohm"));
        // A locked-rotor current of 30 A over a no-load current of 5 A gives 6. The guard keeps a
        // zero or NaN current from being a divisor, and the row then reads 0.0.
        rows.set_value(S::im_fea_lr_section, "lr_Istar", nl_I > 0.0 ? lr_I / nl_I : 0.0);
    }

    // The torque-slip curve at its point nearest 4 % slip.
    const Json& ts = part(res, "torque_slip_curve", "results");
    const char* tsn = "results.torque_slip_curve";
    const Json& slips = list(ts, "slip", tsn);
    // An empty, null or missing slip list leaves the rated, T-S, loss and highlight sections
    // unwritten, breakdown figures included.
    if (!slips.empty()) {
        // These lists run parallel to the slips and share one index. Their lengths are not
        // compared; a list too short for the index gives 0.0 through at.
        const Json& speed = list(ts, "speed_rpm", tsn);
        const Json& torque = list(ts, "torque_Nm", tsn);
        const Json& current = list(ts, "current_rms_A", tsn);
        const Json& p_out = list(ts, "P_out_W", tsn);
        const Json& p_in = list(ts, "P_in_W", tsn);
        const Json& eff = list(ts, "efficiency", tsn);
        const Json& pf = list(ts, "power_factor", tsn);
        // If no slip is finite the index is 0, so the first point is shown. An entry that is no
        // number throws.
        const std::size_t i = nearest_index(slips, kRatedSlip, "results.torque_slip_curve.slip");
        const Json& bd = part(ts, "breakdown", tsn);
        const Json& st = part(ts, "starting", tsn);
        const std::string bdn = "results.torque_slip_curve.breakdown", stn = "results.torque_slip_curve.starting";
        const double bd_torque = _f(get(bd, "torque_Nm", bdn)), bd_slip = _f(get(bd, "slip", bdn)),
                     bd_speed = _f(get(bd, "speed_rpm", bdn));
        // The rotor copper loss may be stored under either name. The second is used only when the
        // first list is empty, not when it is merely too short for the index.
        const double P_rotor = at(list_or(ts, "P_rotor_cu_W", "P_cu_rotor_W"), i);

        rows.set_value(S::im_fea_rated_section, "rated_slip", at(slips, i));
        rows.set_value(S::im_fea_rated_section, "rated_speed", at(speed, i));
        rows.set_value(S::im_fea_rated_section, "rated_torque", at(torque, i));
        rows.set_value(S::im_fea_rated_section, "rated_I_rms", at(current, i));
        rows.set_value(S::im_fea_rated_section, "rated_pf", at(pf, i));
        rows.set_value(S::im_fea_rated_section, "rated_P_out", at(p_out, i));
        rows.set_value(S::im_fea_rated_section, "rated_P_in", at(p_in, i));
        rows.set_value(S::im_fea_rated_section, "rated_P_rotor", P_rotor);
        rows.set_value(S::im_fea_rated_section, "rated_eff", at(eff, i));

        // The starting figures come from the curve's own summary entry, not from the list point at
        // slip 1.
        rows.set_value(S::im_fea_ts_section, "fea_ts_start_T", _f(get(st, "torque_Nm", stn)));
        rows.set_value(S::im_fea_ts_section, "fea_ts_start_I", _f(get(st, "current_A", stn)));
        rows.set_value(S::im_fea_ts_section, "fea_ts_bd_T", bd_torque);
        rows.set_value(S::im_fea_ts_section, "fea_ts_bd_slip", bd_slip);
        // The full-load rows repeat the rated point, so they must use the same index as the
        // section above.
        rows.set_value(S::im_fea_ts_section, "fea_ts_fl_T", at(torque, i));
        rows.set_value(S::im_fea_ts_section, "fea_ts_fl_slip", at(slips, i));
        rows.set_value(S::im_fea_ts_section, "fea_ts_fl_eff", at(eff, i));

        // Losses at that point.
        // Friction and windage per point; a record of the older form holds one figure for all.
        LossValues losses;
        for (const ::im::LossSeries& series : ::im::curve_losses(ts, false)) {
            std::optional<double> w = ::im::loss_at(series, i);
            // A single stored number, say 12.5, is used whatever the index. A per-point list with
            // a gap is left as none, which write_losses shows as 0.
            if (series.loss == ::im::Loss::friction_windage && !w && !get(ts, "P_fw_W", tsn).is_array())
                w = _f(get(ts, "P_fw_W", tsn));
            losses.emplace_back(series.loss, w);
        }
        // The order matters: write_losses puts the difference under the first name, the output
        // under the second and the input under the third, while its last two arguments are input,
        // then output.
        static constexpr const char* kTotals[3] = {"fea_P_loss", "fea_P_out", "fea_P_in"};
        write_losses(rows, S::im_fea_loss_section, losses, loss_row, kTotals, at(p_in, i), at(p_out, i));

        // This maximum runs over the whole curve, so it can exceed the efficiency at the rated
        // point. A null entry in the list throws.
        const double max_eff = largest_finite(eff, "results.torque_slip_curve.efficiency").value_or(0.0);
        const double rated_T = _f(p_get("Rated_Torque_Nm"));
        rows.set_value(S::im_fea_highlights_section, "bd_torque", bd_torque);
        rows.set_value(S::im_fea_highlights_section, "bd_slip", bd_slip);
        rows.set_value(S::im_fea_highlights_section, "bd_speed", bd_speed);
        rows.set_value(S::im_fea_highlights_section, "max_eff", max_eff);
        // The rated torque is the project's figure, not the curve's torque at the rated point: a
        // breakdown torque of 45 against 15 gives 3. Without a positive rated torque the ratio is
        // 0.0.
        rows.set_value(S::im_fea_highlights_section, "bd_torque_ratio", rated_T > 0.0 ? bd_torque / rated_T : 0.0);
    }

    // The message is printed even when some of the sections were skipped for lack of data.
    rows.print("  \u2192 IM FEA sections populated");
}

}  // namespace results::im
