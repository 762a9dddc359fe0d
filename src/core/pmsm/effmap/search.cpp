#include "core/pmsm/effmap/search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <numbers>
#include <stdexcept>

#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

namespace pmsm {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A LUT point as the search reads it.
struct Candidate {
    double torque, I_d, I_q, gamma, I_mag, psi_d, psi_q;
    BaseLossParts base;
    const Json* not_resolved = nullptr;  // its rotor side's note: the base losses leave it out
};

std::vector<Candidate> candidates_of(const EffMapTables& t) {
    std::vector<Candidate> out;
    out.reserve(t.lut.size());
    for (const Json& pt : t.lut) {
        Candidate c{};
        c.torque = pt.at("torque").get<double>();
        c.I_d = pt.at("I_d").get<double>();
        c.I_q = pt.at("I_q").get<double>();
        c.gamma = pt.at("gamma_deg").get<double>();
        c.psi_d = pt.at("psi_d").get<double>();
        c.psi_q = pt.at("psi_q").get<double>();
        c.I_mag = std::sqrt(c.I_d * c.I_d + c.I_q * c.I_q);
        c.base = base_loss_parts(pt.at("base_losses"));
        if (const auto it = pt.find(kRotorSideNotResolved); it != pt.end() && it->is_string()) c.not_resolved = &*it;
        out.push_back(c);
    }
    return out;
}

// Two LUT points next to each other on the current grid (one axis step apart).
struct Segment {
    std::size_t a, b;
};

// The index of v on the axis, or none when it is not one of its values.
std::optional<std::size_t> axis_index(const std::vector<double>& axis, double v) {
    for (std::size_t k = 0; k < axis.size(); ++k)
        if (std::fabs(axis[k] - v) <= 1e-9 * (1.0 + std::fabs(v))) return k;
    return std::nullopt;
}

std::vector<Segment> grid_segments(const EffMapTables& t, const std::vector<Candidate>& c) {
    std::map<std::pair<std::size_t, std::size_t>, std::size_t> at;
    for (std::size_t k = 0; k < c.size(); ++k) {
        const auto i = axis_index(t.Id_axis, c[k].I_d), j = axis_index(t.Iq_axis, c[k].I_q);
        if (i && j) at.emplace(std::pair{*i, *j}, k);
    }
    std::vector<Segment> out;
    for (const auto& [ij, k] : at)
        for (const auto& next : {std::pair{ij.first + 1, ij.second}, std::pair{ij.first, ij.second + 1}})
            if (const auto it = at.find(next); it != at.end()) out.push_back({k, it->second});
    return out;
}

// The point a fraction u of the way from a to b: currents, flux linkages, torque and base
// losses alike (the table between its solved points).
Candidate between(const Candidate& a, const Candidate& b, double u) {
    auto mix = [u](double x, double y) { return x + u * (y - x); };
    Candidate c{};
    c.torque = mix(a.torque, b.torque);
    c.I_d = mix(a.I_d, b.I_d);
    c.I_q = mix(a.I_q, b.I_q);
    c.psi_d = mix(a.psi_d, b.psi_d);
    c.psi_q = mix(a.psi_q, b.psi_q);
    c.I_mag = std::hypot(c.I_d, c.I_q);
    c.gamma = c.I_mag > 1e-09 ? std::atan2(c.I_q, c.I_d) * 180.0 / std::numbers::pi : 90.0;
    c.base = {mix(a.base.hysteresis, b.base.hysteresis), mix(a.base.eddy, b.base.eddy), mix(a.base.magnet, b.base.magnet)};
    c.not_resolved = a.not_resolved ? a.not_resolved : b.not_resolved;
    return c;
}

// A way to a commanded torque: a LUT point within 1 % of it, or the point between two
// neighbours that makes it exactly; usable at a speed where its LUT points all are.
struct Reach {
    Candidate point;
    std::size_t a, b;
};

std::vector<Reach> reaches_of(double T_cmd, const std::vector<Candidate>& c, const std::vector<Segment>& segments) {
    std::vector<Reach> out;
    for (std::size_t k = 0; k < c.size(); ++k)
        if (std::fabs(c[k].torque - T_cmd) <= kTorqueTolerance * T_cmd) out.push_back({c[k], k, k});
    for (const Segment& s : segments) {
        const double ta = c[s.a].torque, tb = c[s.b].torque;
        if (ta == tb || T_cmd < std::min(ta, tb) || T_cmd > std::max(ta, tb)) continue;
        out.push_back({between(c[s.a], c[s.b], (T_cmd - ta) / (tb - ta)), s.a, s.b});
    }
    return out;
}

struct Grids {
    Grid eff, loss, out, in, cu, core, mag, id, iq, gamma;
};

Json reals(const std::vector<double>& v) {
    Json out = Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

// A LUT point without its base losses, NaN written as null.
Json lut_entry(const Json& pt) {
    Json out = Json::object();
    for (const auto& [k, v] : pt.items()) {
        if (k == "base_losses") continue;
        out[k] = (v.is_number_float() && std::isnan(v.get<double>())) ? Json() : v;
    }
    return out;
}

}  // namespace

Json efficiency_map_record(const EffMapTables& t) {
    const std::size_t ns = t.speed_rpm_vec.size(), nt = t.torque_vec.size();
    print_line("\n  Building efficiency map (" + std::to_string(t.speed_steps) + "×" + std::to_string(t.speed_steps) +
               ") …");
    Grids g;
    for (Grid* grid : {&g.eff, &g.loss, &g.out, &g.in, &g.cu, &g.core, &g.mag, &g.id, &g.iq, &g.gamma})
        grid->assign(ns, std::vector<double>(nt, kNaN));

    const auto cands = candidates_of(t);
    const auto segments = grid_segments(t, cands);
    std::vector<std::vector<Reach>> reaches(nt);
    for (std::size_t it = 0; it < nt; ++it)
        if (t.torque_vec[it] > 0.0) reaches[it] = reaches_of(t.torque_vec[it], cands, segments);
    const double phases_count = static_cast<double>(t.phases.size());
    const double rated_rpm = modelprep::_fget(
        t.all_data, "Rated_Speed", modelprep::_fget(t.all_data, inputs::pm::speed.key, inputs::pm::speed.blank.value));
    std::vector<char> feasible(cands.size());
    const Json* not_resolved = nullptr;
    for (std::size_t is = 0; is < ns; ++is) {
        const double n_rpm = t.speed_rpm_vec[is];
        const double omega_mech = n_rpm * 2.0 * std::numbers::pi / 60.0;
        const double omega_elec = omega_mech * static_cast<double>(t.pole_pairs);
        const double freq_target = n_rpm * static_cast<double>(t.NumPoles) / 120.0;
        const double R_ac = Resistance_at_freq(t.all_data, n_rpm, t.R_dc).first;
        const double P_fw = t.P_fw_rated > 0 ? t.P_fw_rated * n_rpm / std::max(rated_rpm, 1.0) : 0.0;

        // Within the inverter's voltage and current limits at this speed: a point between
        // two feasible LUT points is too (its voltage and current are a mix of theirs).
        for (std::size_t k = 0; k < cands.size(); ++k) {
            const Candidate& c = cands[k];
            const double V_d = t.R_dc * (c.I_d / t.cf) - omega_elec * c.psi_q;
            const double V_q = t.R_dc * (c.I_q / t.cf) + omega_elec * c.psi_d;
            feasible[k] = std::sqrt(V_d * V_d + V_q * V_q) <= t.V_max && c.I_mag <= t.I_max * (1 + 1e-12);
        }
        for (std::size_t it = 0; it < nt; ++it) {
            const double T_cmd = t.torque_vec[it];
            if (T_cmd <= 0.0) {
                g.eff[is][it] = 0.0;
                g.loss[is][it] = P_fw;
                g.out[is][it] = 0.0;
                g.in[is][it] = P_fw;
                g.cu[is][it] = g.core[is][it] = g.mag[is][it] = 0.0;
                continue;
            }
            const Reach* best = nullptr;
            ScaledLosses best_scaled{};
            for (const Reach& r : reaches[it]) {
                if (!feasible[r.a] || !feasible[r.b]) continue;
                const ScaledLosses sl = scale_losses(r.point.base, t.freq_base, freq_target, R_ac, r.point.I_d,
                                                     r.point.I_q, phases_count, P_fw, t.cf);
                if (std::isnan(sl.P_total_W)) continue;
                if (!best || sl.P_total_W < best_scaled.P_total_W) best = &r, best_scaled = sl;
            }
            if (!best) continue;
            // The power of the torque the chosen point makes.
            const double P_out = best->point.torque * omega_mech;
            const double P_in = P_out + best_scaled.P_total_W;
            const double eff = P_in > 0 ? P_out / P_in : 0.0;
            g.eff[is][it] = 100.0 * eff;
            g.loss[is][it] = best_scaled.P_total_W;
            g.out[is][it] = P_out;
            g.in[is][it] = P_in;
            g.cu[is][it] = best_scaled.P_cu_W;
            g.core[is][it] = best_scaled.P_hyst_W + best_scaled.P_eddy_W;
            g.mag[is][it] = best_scaled.P_mag_W;
            if (best->point.not_resolved) {
                g.mag[is][it] = kNaN;
                not_resolved = best->point.not_resolved;
            }
            g.id[is][it] = best->point.I_d;
            g.iq[is][it] = best->point.I_q;
            g.gamma[is][it] = best->point.gamma;
        }
    }

    double max_eff = -std::numeric_limits<double>::infinity(), min_eff = std::numeric_limits<double>::infinity();
    bool any_max = false, any_min = false;
    for (const auto& row : g.eff)
        for (double e : row) {
            if (std::isnan(e)) continue;
            max_eff = std::max(max_eff, e), any_max = true;
            if (e > 0) min_eff = std::min(min_eff, e), any_min = true;
        }
    if (!any_min || !any_max)
        throw std::runtime_error("No cell of the efficiency map has an efficiency above 0 (largest table torque " +
                                 infra::format_real(t.T_max_lut) + " N·m).");
    print_line("\n  Efficiency map complete. Max η = " + infra::format_fixed(max_eff, 2) +
               "%  Min η (non-NaN) = " + infra::format_fixed(min_eff, 2) + "%");

    Json lut = Json::array();
    for (const Json& pt : t.lut) lut.push_back(lut_entry(pt));
    Json record{{"simulation_parameters",
                 {{"I_max", t.I_max},
                  {"current_step_A", t.step_A},
                  {"grid_n_id", t.Id_axis.size()},
                  {"grid_n_iq", t.Iq_axis.size()},
                  {"rotor_sweep_steps", t.n_rotor},
                  {"inductance_type", t.ind_type},
                  {"speed_max_rpm", t.speed_max},
                  {"n_max_rpm", t.n_max_rpm},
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
        record["not_resolved"] = Json{{"P_mag_W", note}, {"P_core_W", left_out}, {"P_loss_W", left_out},
                                      {"efficiency_pct", left_out}};
        print_line("  Rotor iron and magnet loss " + note + "; the map leaves them out.");
    }
    return record;
}

}  // namespace pmsm
