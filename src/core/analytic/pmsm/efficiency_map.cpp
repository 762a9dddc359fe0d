/*
 * Fills a speed by torque grid with the best efficiency found at each cell. The work that does not
 * depend on the cell is done first: resistance, a reference core loss, and a table of current
 * vectors with their torques. Each speed then scales the core loss once, and each cell scans the
 * table for points that give enough torque within the voltage limit, keeping the highest
 * efficiency. Progress and stop are handled per cell, so a long map can be interrupted.
 */
#include "core/analytic/pmsm/efficiency_map.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/resistance.hpp"
#include "core/analytic/pmsm/series.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "core/infra/rounding.hpp"

namespace analytic::mec {

// Averages a linear and a quadratic frequency law at fixed flux density. At f_ref it returns
// P_core_ref unchanged; at twice f_ref it gives (2 + 4) / 2 = 3 times as much.
double P_core_scaled(double f_t, double f_ref, double P_core_ref) {
    if (f_ref <= 0.0) return 0.0;
    const double ratio = f_t / f_ref;
    return P_core_ref * (ratio + ratio * ratio) / 2.0;
}

namespace {

// A d-q current pair with its torque, stored because the torque does not depend on speed.
struct CurrentPoint {
    double I_d, I_q, torque;
};

// The first of Max Current (A) and Current (A) that reads as a number, else 1.0.
double current_limit(const Json& all_data) {
    // NaN as the default marks an input without a usable number, so an explicit 0 is still taken
    // as a limit.
    const double nan = std::nan("");
    const double max_current = _fget(all_data, "Max Current (A)", nan);
    if (!std::isnan(max_current)) return max_current;
    const double current = _fget(all_data, "Current (A)", nan);
    return std::isnan(current) ? 1.0 : current;
}

}  // namespace

Json _calc_efficiency_map(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p,
                          const infra::ProgressCallback& progress_callback, const infra::StopCheck& stop_check_callback) {
    using std::numbers::pi;
    const double I_max = current_limit(all_data);
    const double V_DC = _fget(all_data, "DC Bus Voltage (V)", 300.0);
    const double NumPoles = static_cast<double>(_iget(all_data, "NumPoles", 4));
    const std::int64_t speed_steps = std::max<std::int64_t>(2, _iget(all_data, "Speed Step", 30));
    const std::int64_t I_step_cnt = std::max<std::int64_t>(2, _iget(all_data, "Current Step", 5));
    const double RPM_op = _fget(all_data, "Speed_RPM", 1000.0);

    const double R = _get_resistance_at_temp(all_data);
    const double n_ph = static_cast<double>(std::max<std::size_t>(_get_phases(all_data).size(), 3));
    const double B_g = _calc_peak_airgap_flux(all_data).B_g;
    const SteelProps s = _get_steel_props(all_data, "StatorSteel", "Stator");
    const SteelProps r = _get_steel_props(all_data, "RotorSteel", "Rotor");
    const IronDensities iron = _flux_densities(all_data, B_g);
    const double pd = static_cast<double>(p);

    // The largest peak phase voltage an inverter reaches with linear space-vector modulation: 300
    // V DC gives 173.2 V.
    const double V_max = V_DC / std::sqrt(3.0);
    const double psi_safe = std::max(std::fabs(psi_pm), 1e-09);
    // The speed where the magnet voltage alone uses up V_max, plus 10 %. With V_max 173.2 V,
    // psi_pm 0.1 Wb and 2 pole pairs that is 8270 RPM, so the axis ends near 9097 RPM.
    const double n_max_rpm = V_max / psi_safe * 60.0 / (2.0 * pi * nonzero(pd, "pole_pairs")) * 1.1;
    const std::vector<double> speeds = linspace(100.0, n_max_rpm, static_cast<std::size_t>(speed_steps));
    // Torque at full current on the q axis, which sets the scale of the torque axis; the floor
    // keeps the axis from collapsing to zero.
    const double T_max_est = std::max(std::fabs(_dq_torque(pd, psi_pm, Ld, Lq, 0.0, I_max)), 0.01);
    constexpr std::size_t n_trq_pts = 25;
    const std::vector<double> torques = linspace(0.01 * T_max_est, 1.05 * T_max_est, n_trq_pts);

    const IronMasses m = iron_masses(all_data, s.density, s.lam_fill_factor, r.density, r.lam_fill_factor);
    // The 1 Hz floor keeps the reference frequency positive, so the scaling below does not take
    // its zero-loss exit at standstill.
    const double f_ref = std::max(RPM_op * NumPoles / 120.0, 1.0);
    const double B_s_ref = (iron.Bs_tooth + iron.Bs_yoke) / 2.0;
    const double P_core_ref = specific_loss(s.kh, s.kc, s.n, f_ref, B_s_ref) * m.m_s +
                              specific_loss(r.kh, r.kc, r.n, f_ref, iron.Br_yoke) * m.m_r;

    std::vector<CurrentPoint> table;
    // Starts at one step and not at zero, as zero current gives no torque. A 10 A limit in 5 steps
    // gives 2, 4, 6, 8 and 10 A, each at 13 angles, so 65 points.
    for (double I : linspace(I_max / static_cast<double>(I_step_cnt), I_max, static_cast<std::size_t>(I_step_cnt))) {
        for (int gamma = 90; gamma <= 150; gamma += 5) {
            const double g = gamma * (pi / 180.0);
            const double Id = I * std::cos(g), Iq = I * std::sin(g);
            table.push_back({Id, Iq, _dq_torque(pd, psi_pm, Ld, Lq, Id, Iq)});
        }
    }

    const std::int64_t total_cells = static_cast<std::int64_t>(speeds.size() * n_trq_pts);
    std::int64_t cell = 0;
    Json grid = Json::array();
    for (double n_rpm : speeds) {
        const double omega_m = n_rpm * 2.0 * pi / 60.0;
        const double omega_e = pd * omega_m;
        const double f_elec = n_rpm * NumPoles / 120.0;
        const double P_cor = P_core_scaled(f_elec, f_ref, P_core_ref);
        Json row = Json::array();
        for (double T_req : torques) {
            ++cell;
            // 30 speeds by 25 torques make 750 cells and thus 25 reports.
            if (progress_callback && cell % 30 == 0)
                progress_callback(cell, total_cells,
                                  "Efficiency map: " + std::to_string(cell) + "/" + std::to_string(total_cells));
            if (stop_check_callback && stop_check_callback()) throw infra::SimulationAborted("Simulation aborted");
            const double P_out = T_req * omega_m;
            // Near-zero output is entered as 0.0 without a search, which sets it apart from the
            // null of an unreachable cell.
            if (P_out < 0.001) {
                row.push_back(0.0);
                continue;
            }
            std::optional<double> best_eff;
            for (const CurrentPoint& pt : table) {
                // A point qualifies from 75 % of the requested torque: for 10 Nm, 7.5 Nm passes
                // and 7.4 Nm does not. Testing this first spares the voltage calculation.
                if (pt.torque < 0.75 * T_req) continue;
                const DqVoltages v = _dq_voltages(R, omega_e, Ld, Lq, psi_pm, pt.I_d, pt.I_q);
                // Compares the length of the voltage vector with the limit; this removes more
                // points as omega_e rises.
                if (std::sqrt(v.Vd * v.Vd + v.Vq * v.Vq) > V_max) continue;
                // Currents are peak values, so 0.5 turns their square into RMS squared; three
                // phases give 1.5·R·I².
                const double P_cu = n_ph * 0.5 * R * (pt.I_d * pt.I_d + pt.I_q * pt.I_q);
                const double P_in = P_out + P_cu + P_cor;
                if (P_in <= 0.0) continue;
                const double eff = P_out / P_in * 100.0;
                if (!best_eff || eff > *best_eff) best_eff = eff;
            }
            // An empty best_eff means that no current vector met the limits, and the cell becomes
            // null.
            if (best_eff && *best_eff > 0.0)
                row.push_back(infra::round_half_even(*best_eff, 2));
            else
                row.push_back(nullptr);
        }
        grid.push_back(std::move(row));
    }

    Json out = Json::object();
    out["speed_rpm_axis"] = json_list(speeds);
    out["torque_Nm_axis"] = json_list(torques);
    out["efficiency_pct"] = grid;
    out["solver"] = "MEC";
    return out;
}

}  // namespace analytic::mec
