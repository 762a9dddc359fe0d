/*
 * Searches, for each pair of speed and torque, the candidate operating points for the one with the
 * least total loss within the voltage limit, and writes the result as one JSON record. Candidates
 * for a torque are gathered once, before the speed loop, while voltage and losses are worked out
 * anew at each speed. Cells without torque draw on the idle line instead, extended by the places
 * where it crosses the voltage limit. The result grids share one shape and start as NaN, so a cell
 * without a feasible point ends up as null. Notes on losses that are not resolved come last, from
 * what the loops gathered.
 */
#include "core/pmsm/effmap/search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/effmap/loss_notes.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/operating_points.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/torque_speed/dq_voltage.hpp"

namespace pmsm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each grid is indexed [speed][torque]. Efficiency is in percent, gamma in degrees, currents in
// amperes and the rest in watts.
struct Grids {
    Grid eff, loss, out, in, cu, core, mag, id, iq, gamma;
};

Json reals(const std::vector<double>& v) {
    Json out = Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

// Where the segments between neighbouring points of `line` cross the voltage limit at
// electrical speed w: along a segment currents and flux linkages run linearly, so |v|² is
// a quadratic in the fraction s along it.
std::vector<OperatingPoint> voltage_limit_points(const std::vector<std::optional<OperatingPoint>>& line, double R,
                                                 double cf, double w, double V_max) {
    std::vector<OperatingPoint> out;
    // Steady-state d and q voltage: dividing by cf turns the line current into the phase current,
    // and each axis takes the other axis's flux linkage times w.
    const auto v_dq = [&](const DqState& p) {
        return std::pair{R * p.I_d / cf - w * p.psi_q, R * p.I_q / cf + w * p.psi_d};
    };
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        // A hole in the line breaks it, so no crossing is interpolated between points that are not
        // neighbours.
        if (!line[k] || !line[k + 1]) continue;
        const OperatingPoint &a = *line[k], &b = *line[k + 1];
        const auto [ad, aq] = v_dq(a.dq);
        const auto [bd, bq] = v_dq(b.dq);
        const double dd = bd - ad, dq = bq - aq;
        // Setting |a + s(b − a)|² = V_max² gives A·s² + B·s + C = 0. With a = (0, 5), b = (0, 15)
        // and V_max = 10: A = 100, B = 100, C = −75, disc = 40000, so s is 0.5 or −1.5 and only
        // the crossing halfway along is kept.
        const double A = dd * dd + dq * dq, B = 2 * (ad * dd + aq * dq), C = ad * ad + aq * aq - V_max * V_max;
        // Both ends need the same voltage vector, so there is no crossing to find and the division
        // by 2A below would fail.
        if (A <= 0) continue;
        const double disc = B * B - 4 * A * C;
        // No real root: the straight line through both points never meets the limit.
        if (disc < 0) continue;
        const double r = std::sqrt(disc);
        // Both roots are tried because one segment can enter the limit and leave it again. The
        // ends themselves (s = 0 or 1) are left out, as the caller considers the line's own points
        // anyway.
        for (const double s : {(-B - r) / (2 * A), (-B + r) / (2 * A)})
            if (s > 0 && s < 1) out.push_back(mix(a, b, s));
    }
    return out;
}

// A LUT point without its base losses, NaN written as null.
Json lut_entry(const Json& pt) {
    Json out = Json::object();
    for (const auto& [k, v] : pt.items()) {
        if (k == "base_losses") continue;
        // The type is tested first, so that text and other non-float values are copied without
        // being read as a double.
        out[k] = (v.is_number_float() && std::isnan(v.get<double>())) ? Json() : v;
    }
    return out;
}

}  // namespace

// Resistance and friction depend on speed alone and are worked out once per speed row. The fit
// shares and not_resolved gather over the whole grid and are read only after the loops.
Json efficiency_map_record(const EffMapTables& t) {
    const std::size_t ns = t.speed_rpm_vec.size(), nt = t.torque_vec.size();
    // Written as a negated comparison so that a NaN torque is refused along with zero and negative
    // ones.
    if (!(t.T_max_lut > 0))
        throw std::runtime_error("No cell of the efficiency map has an efficiency above 0: the table makes no positive "
                                 "torque (largest table torque " + infra::format_real(t.T_max_lut) + " N·m).");
    print_line("\n  Building efficiency map (" + std::to_string(t.speed_steps) + "×" + std::to_string(t.speed_steps) +
               ") …");
    Grids g;
    // A cell that the search skips keeps this NaN in all the grids.
    for (Grid* grid : {&g.eff, &g.loss, &g.out, &g.in, &g.cu, &g.core, &g.mag, &g.id, &g.iq, &g.gamma})
        grid->assign(ns, std::vector<double>(nt, kNaN));

    const OperatingPoints points(t.Id_axis, t.Iq_axis, t.lut, t.I_max);
    const std::vector<std::optional<OperatingPoint>> idle_line = points.idle_line();
    std::vector<std::vector<OperatingPoint>> reaches(nt);
    // Which points make a torque does not depend on speed, so one search serves the whole column.
    // Columns of zero torque keep an empty list and use idle_line.
    for (std::size_t it = 0; it < nt; ++it)
        if (t.torque_vec[it] > 0.0) reaches[it] = points.making(t.torque_vec[it]);
    const double phases_count = static_cast<double>(t.phases.size());
    const double rated_rpm = rated_speed_of(t.all_data);
    const Json* not_resolved = nullptr;
    // What a rotor-side loss whose fit misses a held-out sweep could move of a cell's loss.
    const Json misses = rotor_fit_misses(t);
    // A fit without an entry in misses counts as a miss of 0 and so adds nothing to the shares
    // below.
    const double iron_miss = misses.contains(kRotorIronFit) ? real_or(misses[kRotorIronFit], "miss", 0.0) : 0.0;
    const double magnet_miss = misses.contains(kMagnetFit) ? real_or(misses[kMagnetFit], "miss", 0.0) : 0.0;
    FitShareOfTotal fit_share;
    for (std::size_t is = 0; is < ns; ++is) {
        const double n_rpm = t.speed_rpm_vec[is];
        // For 3000 rpm with 4 poles and 2 pole pairs: omega_mech = 314.16 rad/s, omega_elec =
        // 628.32 rad/s and freq_target = 3000 × 4 / 120 = 100 Hz. The last two agree only while
        // pole_pairs is half of NumPoles.
        const double omega_mech = n_rpm * 2.0 * std::numbers::pi / 60.0;
        const double omega_elec = omega_mech * static_cast<double>(t.pole_pairs);
        const double freq_target = n_rpm * static_cast<double>(t.NumPoles) / 120.0;
        // At standstill the winding carries direct current.
        const double R_ac = n_rpm > 0 ? Resistance_at_freq(t.all_data, n_rpm, t.R_dc).first : t.R_dc;
        const double P_fw = friction_windage_at(t.P_fw_rated, rated_rpm, n_rpm);
        for (std::size_t it = 0; it < nt; ++it) {
            const double T_cmd = t.torque_vec[it];
            const bool idle = T_cmd <= 0.0;
            // Points into reaches, idle_line or limit_points. None of these may change once its
            // points are being considered, or the address would dangle before the cell is written.
            const OperatingPoint* best = nullptr;
            ScaledLosses best_scaled{};
            // Offers one candidate to the cell. The relative margin of 1e-9 on the voltage lets
            // through points that voltage_limit_points placed on the limit itself, which rounding
            // can push slightly above it.
            const auto consider = [&](const OperatingPoint& p) {
                // Within the inverter's voltage limit at this speed (the current limit holds
                // for every point that makes a torque).
                if (dq_voltage(p.dq, t.R_dc, t.cf, omega_elec) > t.V_max * (1 + 1e-9)) return;
                // The base losses belong to freq_base; they are scaled to this row's frequency
                // before candidates are compared, since the cheapest point can change with speed.
                const ScaledLosses sl =
                    scale_losses(p.base, t.freq_base, freq_target, R_ac, p.dq.I_d, p.dq.I_q, phases_count, P_fw, t.cf);
                // A NaN total must not become the best: later comparisons against it would be
                // false, so no valid candidate could replace it.
                if (std::isnan(sl.P_total_W)) return;
                // The comparison is strict, so of equal totals the first candidate stays.
                if (!best || sl.P_total_W < best_scaled.P_total_W) best = &p, best_scaled = sl;
            };
            // A spinning motor without load still loses its iron and magnet loss, and above the
            // speed at which its magnets alone need the whole voltage the copper loss of the
            // d-current that holds its voltage in: the same search over the points of no torque,
            // with the places between them where the voltage limit falls.
            std::vector<OperatingPoint> limit_points;
            if (idle) {
                // The crossings move with omega_elec and cannot be prepared ahead as the reaches
                // are. The list is complete before any of its points is considered, because
                // growing it could move them in memory.
                limit_points = voltage_limit_points(idle_line, t.R_dc, t.cf, omega_elec, t.V_max);
                for (const auto& p : idle_line)
                    if (p) consider(*p);
                for (const OperatingPoint& p : limit_points) consider(p);
            } else {
                for (const OperatingPoint& p : reaches[it]) consider(p);
            }
            // No candidate lies within the voltage limit with a usable loss, so the cell stays
            // empty.
            if (!best) continue;
            // The power of the torque the chosen point makes: none without load.
            const double P_out = idle ? 0.0 : best->torque * omega_mech;
            // Input is output plus loss: 950 W out with 50 W lost needs 1000 W in, an efficiency
            // of 95 %. At standstill and without load the output is 0, and so is the efficiency;
            // the test on P_in avoids 0 / 0.
            const double P_in = P_out + best_scaled.P_total_W;
            const double eff = P_in > 0 ? P_out / P_in : 0.0;
            g.eff[is][it] = 100.0 * eff;
            g.loss[is][it] = best_scaled.P_total_W;
            g.out[is][it] = P_out;
            g.in[is][it] = P_in;
            g.cu[is][it] = best_scaled.P_cu_W;
            g.core[is][it] = best_scaled.P_hyst_W + best_scaled.P_eddy_W;
            g.mag[is][it] = best_scaled.P_mag_W;
            // Keeps the largest share over the cells. A miss of 0.1 on 20 W of rotor iron loss
            // within a total of 200 W gives 0.1 × 20 / 200 = 0.01.
            if (best_scaled.P_total_W > 0) {
                fit_share.rotor_iron =
                    std::max(fit_share.rotor_iron, iron_miss * best_scaled.P_rotor_iron_W / best_scaled.P_total_W);
                fit_share.magnet = std::max(fit_share.magnet, magnet_miss * best_scaled.P_mag_W / best_scaled.P_total_W);
            }
            // The same miss measured against the iron loss alone, which weighs more than against
            // the total; cells without iron loss are passed over.
            if (const double iron = best_scaled.P_hyst_W + best_scaled.P_eddy_W; iron > 0)
                fit_share.rotor_iron_of_iron =
                    std::max(fit_share.rotor_iron_of_iron, iron_miss * best_scaled.P_rotor_iron_W / iron);
            // Only the magnet figure is blanked here; core, total and efficiency keep their
            // numbers and are explained by the note in the record. The pointer is overwritten each
            // time, so the note of the last such cell is the one reported.
            if (best->not_resolved) {
                g.mag[is][it] = kNaN;
                not_resolved = best->not_resolved;
            }
            g.id[is][it] = best->dq.I_d;
            g.iq[is][it] = best->dq.I_q;
            g.gamma[is][it] = best->gamma_deg;
        }
    }

    // The infinities are only starting values; the flags tell whether a cell replaced them, so
    // that the summary prints n/a and not inf.
    double max_eff = -std::numeric_limits<double>::infinity(), min_eff = std::numeric_limits<double>::infinity();
    bool any_max = false, any_min = false;
    for (const auto& row : g.eff)
        for (double e : row) {
            if (std::isnan(e)) continue;
            max_eff = std::max(max_eff, e), any_max = true;
            // Idle and standstill cells have an efficiency of 0 and would otherwise hide the
            // lowest loaded value.
            if (e > 0) min_eff = std::min(min_eff, e), any_min = true;
        }
    // A grid too coarse to hold a loaded cell off standstill is still the motor's map.
    print_line("\n  Efficiency map complete. Max η = " + (any_max ? infra::format_fixed(max_eff, 2) + "%" : "n/a") +
               "  Min η (non-NaN) = " + (any_min ? infra::format_fixed(min_eff, 2) + "%" : "n/a"));

    Json lut = Json::array();
    for (const Json& pt : t.lut) lut.push_back(lut_entry(pt));
    // In the result grids the outer list follows speed_rpm_axis and the inner one torque_Nm_axis,
    // so axes and grids must keep the same order.
    Json record{{"simulation_parameters",
                 {{"I_max", t.I_max},
                  {"current_step_A", t.step_A},
                  {"grid_n_id", t.Id_axis.size()},
                  {"grid_n_iq", t.Iq_axis.size()},
                  {"rotor_sweep_steps", t.n_rotor},
                  {"inductance_type", t.ind_type},
                  {"speed_max_rpm", t.speed_max},
                  {"n_max_rpm", t.n_max_rpm},
                  {"top_speed_rule", t.top_speed_rule},
                  {"speed_steps", t.speed_steps},
                  {"V_DC", t.V_DC},
                  {"V_max", t.V_max},
                  {"NumPoles", t.NumPoles},
                  {"pole_pairs", t.pole_pairs},
                  {"RPM_base", t.RPM_base},
                  {"freq_base_Hz", t.freq_base},
                  {"T_max_lut", t.T_max_lut},
                  {"psi_pm_Wb", t.psi_pm},
                  {"R_dc_Ohm", t.R_dc},
                  {"P_fw_rated_W", t.P_fw_rated},
                  {"core_loss_enabled", t.core_loss_enabled},
                  {"magnet_loss_enabled", t.magnet_loss_enabled}}},
                {"speed_rpm_axis", reals(t.speed_rpm_vec)},
                {"torque_Nm_axis", reals(t.torque_vec)},
                {"efficiency_pct", _grid_to_list(g.eff)},
                {"P_loss_W", _grid_to_list(g.loss)},
                {"P_out_W", _grid_to_list(g.out)},
                {"P_in_W", _grid_to_list(g.in)},
                {"P_cu_W", _grid_to_list(g.cu)},
                {"P_core_W", _grid_to_list(g.core)},
                {"P_mag_W", _grid_to_list(g.mag)},
                {"op_I_d_A", _grid_to_list(g.id)},
                {"op_I_q_A", _grid_to_list(g.iq)},
                {"op_gamma_deg", _grid_to_list(g.gamma)},
                {"lut", std::move(lut)},
                {"flux_lut",
                 {{"Id_axis", reals(t.Id_axis)},
                  {"Iq_axis", reals(t.Iq_axis)},
                  {"psi_d_map", _grid_to_list(t.psi_d_map)},
                  {"psi_q_map", _grid_to_list(t.psi_q_map)},
                  {"torque_map", _grid_to_list(t.torque_map)},
                  {"Ld_map", _grid_to_list(t.Ld_map)},
                  {"Lq_map", _grid_to_list(t.Lq_map)},
                  {"psi_pm_Wb", t.psi_pm},
                  {"inductance_type", t.ind_type},
                  {"rotor_steps", t.n_rotor}}}};
    if (not_resolved) {
        // The magnet figures are null; the others hold no rotor iron and magnet loss.
        const std::string note = not_resolved->get<std::string>();
        const std::string left_out = "rotor iron and magnet loss left out: " + note;
        // This assigns the whole not_resolved object, so it has to come before the slotting note
        // below, which adds its own key to it.
        record["not_resolved"] = Json{{"P_mag_W", note}, {"P_core_W", left_out}, {"P_loss_W", left_out},
                                      {"efficiency_pct", left_out}};
        print_line("  Rotor iron and magnet loss " + note + "; the map leaves them out.");
    }
    note_map_losses(record, t, fit_share);
    // Sweep steps that fold the slotting's harmonic onto their mean move every flux linkage,
    // torque and the top speed with them.
    if (const std::string note = slotting_note(t); !note.empty()) {
        // Adds beside the entries already there, or starts the object when every loss was
        // resolved.
        record["not_resolved"]["rotor_sweep_steps"] = "torque ripple " + note;
        print_line("  Torque ripple " + note + "; the flux linkages, torque and top speed read its slot harmonic.");
    }
    return record;
}

}  // namespace pmsm
