/*
 * Builds the efficiency map of a permanent-magnet machine from the run's inputs. EfficiencyMap
 * reads the settings, lays out a rectangular grid of I_d and I_q, and has the grid's points
 * solved, slice by slice when the magnets or slots are skewed. It then checks how many points were
 * lost, and effmap_tables turns the rest into flux, inductance and torque tables with their speed
 * and torque axes. efficiency_map_record makes the final record from these tables. The order
 * matters: the axes and the current limit must be set before the points are counted, and the loss
 * check must come before the tables are built.
 */
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/skew.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/effmap/lost_points.hpp"
#include "core/pmsm/effmap/operating_points.hpp"
#include "core/pmsm/effmap/point_map.hpp"
#include "core/pmsm/effmap/reference_solve.hpp"
#include "core/pmsm/effmap/top_speed.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/switches.hpp"
#include "core/pmsm/torque_speed/dq_voltage.hpp"

namespace pmsm {

namespace {

// Marks a table node without a value, so readers must test with isnan; a comparison with NaN is
// false.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Returns a copy of the stored value, or def when find_member finds none. The type is not checked,
// so callers that need text test for it themselves.
Json stored_or(const Json& all_data, const char* key, const Json& def) {
    const Json* v = modelprep::find_member(all_data, key);
    return v ? *v : def;
}

std::string flag(bool b) { return b ? "True" : "False"; }

// Rotor positions per point: cut toward zero, 5 when unreadable, clamped to 2 … 10.
std::int64_t rotor_steps(const Json& all_data) {
    const double v = modelprep::_fget(all_data, inputs::pm::rotor_sweep.key, kNaN);
    // The value is limited to ±1e6 before the cast because converting a double outside the
    // integer's range is undefined. Infinity counts as unreadable too and takes the blank value.
    // An entry of 7.9 gives 7, and 1.5 is cut to 1 and then raised to 2.
    const std::int64_t n = std::isfinite(v) ? static_cast<std::int64_t>(std::clamp(v, -1e6, 1e6))
                                            : std::int64_t(inputs::pm::rotor_sweep.blank.value);
    return std::clamp<std::int64_t>(n, 2, inputs::kMostRotorSweepSteps);
}

// The grids the run's entry check bounds, held to the same bounds for every other caller.
void check_grid(double I_max, double step_A, double ratio, std::int64_t speed_steps) {
    const std::int64_t most_current = inputs::kMostMapCurrentSteps, most_speed = inputs::kMostMapSpeedSteps;
    // The extra half allows for the rounding in current_axis_steps: with a limit of N, a ratio of
    // N + 0.4 still gives N steps. The test for a finite ratio comes first, since NaN would pass
    // the comparison.
    if (!std::isfinite(ratio) || ratio > static_cast<double>(most_current) + 0.5)
        throw std::invalid_argument("Current grid too fine: Max Current (A) " + infra::format_general(I_max, 12) +
                                    " / Current Step " + infra::format_general(step_A, 12) + " gives " +
                                    (std::isfinite(ratio) ? infra::format_general(std::round(ratio), 15) : "infinitely many") +
                                    " steps per axis (at most " + std::to_string(most_current) + ").");
    if (speed_steps > most_speed)
        throw std::invalid_argument("Speed grid too fine: Speed Step " + std::to_string(speed_steps) + " gives " +
                                    std::to_string(speed_steps) + " points per axis (at most " +
                                    std::to_string(most_speed) + ").");
}

}  // namespace

std::int64_t current_axis_steps(double I_max, double step_A) {
    const double r = infra::round_half_even(I_max / step_A, 0);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(r));
}

std::vector<double> linspace(double a, double b, std::size_t c) {
    std::vector<double> out(c);
    // A single point has no spacing, and c − 1 would be a division by zero below.
    if (c == 1) return {a};
    const double step = (b - a) / static_cast<double>(c - 1);
    for (std::size_t k = 0; k < c; ++k) out[k] = a + static_cast<double>(k) * step;
    // The last value is set exactly, free of the rounding in a + k · step. The I_d axis thus ends
    // at a true 0, which the zero-current node relies on. From −100 to 0 with 5 points this gives
    // −100, −75, −50, −25, 0.
    if (c) out.back() = b;
    return out;
}

// Works on a copy of setup, which must already hold the axes, current limit, resistance, voltage
// limit, pole pairs, speed steps and inductance type. Without any solved point it returns early
// with an empty lut, and the other derived fields stay as they were in setup, so the caller must
// test lut before using them. A missing required point raises invalid_argument.
EffMapTables effmap_tables(const EffMapTables& setup, const PointMap& pt_map) {
    EffMapTables t = setup;
    auto split = _lut_and_maps(pt_map);
    t.lut = std::move(split.lut);
    t.psi_d_map = std::move(split.psi_d_map);
    t.psi_q_map = std::move(split.psi_q_map);
    t.torque_map = std::move(split.torque_map);
    if (t.lut.empty()) return t;
    const std::size_t n_id = t.Id_axis.size(), n_iq = t.Iq_axis.size();

    // The points every map needs: the magnets' own flux linkage and the two the top speed
    // is read from.
    for (const auto& [i, j] : required_points(n_id, n_iq))
        if (std::isnan(t.psi_d_map[i][j]) || std::isnan(t.psi_q_map[i][j]))
            throw std::invalid_argument("the efficiency map's table lacks its point at Id=" +
                                        infra::format_fixed(t.Id_axis[i], 1) + ", Iq=" +
                                        infra::format_fixed(t.Iq_axis[j], 1));
    // The I_d axis ends at 0 and the I_q axis starts at 0, so this node is the one without
    // current.
    t.psi_pm = t.psi_d_map[n_id - 1][0];
    print_line("  psi_pm (psi_d at zero current) ≈ " + infra::format_fixed(t.psi_pm, 6) + " Wb");

    // Both maps start as NaN, and a node whose inductance cannot be formed keeps it.
    t.Ld_map.assign(n_id, std::vector<double>(n_iq, kNaN));
    t.Lq_map.assign(n_id, std::vector<double>(n_iq, kNaN));
    // Any other value of ind_type, including one that is not text, selects the apparent
    // inductance.
    const bool incremental = t.ind_type.is_string() && t.ind_type.get<std::string>() == "Incremental";
    for (std::size_t i = 0; i < n_id; ++i)
        for (std::size_t j = 0; j < n_iq; ++j) {
            const double pd = t.psi_d_map[i][j], pq = t.psi_q_map[i][j];
            if (incremental) {
                if (std::isnan(pd)) continue;
                // The slope is taken between the two neighbours, or between the node and its one
                // neighbour at the edge of the grid. With psi_d of 0.08, 0.09 and 0.10 Wb at −20,
                // −10 and 0 A, the middle node gets 0.02 / 20 = 1 mH. If a needed value is NaN the
                // node stays empty. The test for unequal currents guards against a grid whose axis
                // is all zeros.
                const std::size_t ip = std::min(i + 1, n_id - 1), im = i == 0 ? 0 : i - 1;
                if (!std::isnan(t.psi_d_map[ip][j]) && !std::isnan(t.psi_d_map[im][j]) && t.Id_axis[ip] != t.Id_axis[im])
                    t.Ld_map[i][j] = (t.psi_d_map[ip][j] - t.psi_d_map[im][j]) / (t.Id_axis[ip] - t.Id_axis[im]);
                // The q axis is handled in the same way along j, with neighbours at the same I_d.
                const std::size_t jp = std::min(j + 1, n_iq - 1), jm = j == 0 ? 0 : j - 1;
                if (!std::isnan(t.psi_q_map[i][jp]) && !std::isnan(t.psi_q_map[i][jm]) && t.Iq_axis[jp] != t.Iq_axis[jm])
                    t.Lq_map[i][j] = (t.psi_q_map[i][jp] - t.psi_q_map[i][jm]) / (t.Iq_axis[jp] - t.Iq_axis[jm]);
            } else {
                // The apparent inductance is flux over current after the magnets' share is
                // removed: 0.08 Wb at −20 A with a psi_pm of 0.10 Wb gives 1 mH. Nodes with I_d =
                // 0 have no Ld and nodes with I_q = 0 no Lq, since the division has no meaning
                // there.
                if (!std::isnan(pd) && std::fabs(t.Id_axis[i]) > 1e-09) t.Ld_map[i][j] = (pd - t.psi_pm) / t.Id_axis[i];
                if (!std::isnan(pq) && std::fabs(t.Iq_axis[j]) > 1e-09) t.Lq_map[i][j] = pq / t.Iq_axis[j];
            }
        }

    // The largest torque within the current limit, on the circle between the grid's nodes.
    const OperatingPoints points(t.Id_axis, t.Iq_axis, t.lut, t.I_max);
    t.T_max_lut = points.largest_torque();
    // If the search on the circle ends at minus infinity, the largest torque among the solved
    // points takes its place.
    if (!std::isfinite(t.T_max_lut))
        for (const Json& pt : t.lut) t.T_max_lut = std::max(t.T_max_lut, pt.at("torque").get<double>());
    const auto speeds = static_cast<std::size_t>(t.speed_steps);
    // The torque axis reaches 5 % above the largest torque, so 200 Nm gives an axis to 210 Nm. It
    // has as many points as the speed axis.
    t.torque_vec = linspace(0.0, 1.05 * t.T_max_lut, speeds);

    // The top speed from the two points at the current limit on the axes, which every
    // current grid solves alike (top_speed.hpp).
    const auto state_at = [&](std::size_t i, std::size_t j) {
        return DqState{t.Id_axis[i], t.Iq_axis[j], t.psi_d_map[i][j], t.psi_q_map[i][j]};
    };
    // The first state is I_d = −I_max with I_q = 0, the second I_d = 0 with I_q = I_max. Both were
    // checked for NaN above as required points.
    const TopSpeed top = map_top_speed(state_at(0, 0), state_at(n_id - 1, n_iq - 1), t.R_dc, t.cf, t.V_max, t.pole_pairs);
    t.n_max_rpm = t.speed_max = top.rpm;
    t.top_speed_rule = top.rule;
    print_line("  Derived n_max = " + infra::format_fixed(t.n_max_rpm, 1) + " RPM  (ω_max_elec = " +
               infra::format_fixed(top.omega_elec, 1) + " rad/s,  |ψ| = " + infra::format_fixed(top.psi, 5) +
               " Wb): " + top.rule);
    print_line("  Speed axis: 0 → " + infra::format_fixed(t.speed_max, 1) + " RPM  (" + std::to_string(t.speed_steps) +
               " steps)");
    // From standstill.
    t.speed_rpm_vec = linspace(0.0, t.speed_max, speeds);
    return t;
}

Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback,
                   const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress) {
    // Forwards with no pool task given.
    return EfficiencyMap(all_data, filename, progress_callback, stop_check_callback, progress, std::nullopt);
}

Json EfficiencyMap(Json& all_data, const std::string& filename, const infra::ProgressCallback& progress_callback,
                   const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress,
                   const std::optional<pool::TaskRef>& task) {
    const auto& engine = pmsm_engine();
    EffMapTables t;
    t.all_data = all_data;
    t.I_max = modelprep::_fget(all_data, inputs::pm::max_current.key, inputs::pm::max_current.blank.value);
    // At least two steps are kept so that the speed and torque axes have both a start and an end.
    t.speed_steps = std::max<std::int64_t>(
        2, modelprep::_iget(all_data, inputs::pm::speed_steps.key, std::int64_t(inputs::pm::speed_steps.blank.value)));
    t.V_DC = modelprep::_fget(all_data, "DC Bus Voltage (V)", 300.0);
    t.cf = modelprep::_conn_factor(all_data);
    t.V_max = phase_voltage_limit(all_data);
    t.NumPoles = modelprep::_iget(all_data, "NumPoles", 4);
    // Held at 1 or more so that a pole count below 2 does not leave zero pole pairs.
    t.pole_pairs = std::max<std::int64_t>(1, t.NumPoles / 2);
    t.RPM_base = modelprep::_fget(all_data, inputs::pm::speed.key, inputs::pm::speed.blank.value);
    // A speed of 0 or less would make the base frequency useless for scaling, as scale_losses then
    // returns no iron or magnet loss.
    if (t.RPM_base <= 0) t.RPM_base = inputs::pm::speed.blank.value;
    t.freq_base = t.RPM_base * static_cast<double>(t.NumPoles) / 120.0;
    const Json inner_outer = stored_or(all_data, "Inner_Outer", "Inner Rotor");
    // The capitalised key wins over the lower-case one, and 1 applies when neither is readable.
    t.parallel_paths = modelprep::_iget(all_data, "Parallel_Paths", modelprep::_iget(all_data, "parallel_paths", 1));
    t.P_fw_rated = modelprep::_fget(all_data, "Pfw", 0.0);
    t.R_dc = Resistance_at_temp(all_data);
    t.phases = modelprep::phase_list(all_data);
    if (t.phases.empty()) return Json{{"error", "No phases found in WindingTable"}};
    t.core_loss_enabled = switch_on(all_data, "CoreLoss_Enabled");
    t.magnet_loss_enabled = switch_on(all_data, "MagnetEddyLoss_Enabled");

    engine.log.debug("\n=== EfficiencyMap ===");
    engine.log.debug("  I_max=" + infra::format_real(t.I_max) + " A  (rectangular Id-Iq grid, step from 'Current Step')");
    engine.log.debug("  V_DC=" + infra::format_real(t.V_DC) + " V,  V_max=" + infra::format_fixed(t.V_max, 2) +
                     " V,  NumPoles=" + std::to_string(t.NumPoles));
    engine.log.debug("  speed_steps=" + std::to_string(t.speed_steps) + "  [max speed derived from V_DC & flux]");
    engine.log.debug("  RPM_base=" + infra::format_real(t.RPM_base) + ",  freq_base=" + infra::format_fixed(t.freq_base, 2) +
                     " Hz");
    engine.log.debug("  CoreLoss=" + flag(t.core_loss_enabled) + ", MagnetLoss=" + flag(t.magnet_loss_enabled));

    t.step_A = modelprep::_fget(all_data, "Current Step", 0.0);
    // A missing or non-positive step becomes a tenth of the current limit, 25 A for 250 A. The 10
    // A for a limit of 0 or less keeps the ratio below from dividing by zero.
    if (t.step_A <= 0) t.step_A = t.I_max > 0 ? t.I_max / 10.0 : 10.0;
    // The check must precede current_axis_steps and the axes, whose cast and memory use depend on
    // a bounded ratio.
    check_grid(t.I_max, t.step_A, t.I_max / t.step_A, t.speed_steps);
    const std::int64_t n_axis = current_axis_steps(t.I_max, t.step_A);
    // One more node than steps: 10 steps give 11 nodes per axis and a grid of 121.
    t.Id_axis = linspace(-t.I_max, 0.0, static_cast<std::size_t>(n_axis + 1));
    t.Iq_axis = linspace(0.0, t.I_max, static_cast<std::size_t>(n_axis + 1));
    t.n_rotor = rotor_steps(all_data);
    t.ind_type = stored_or(all_data, "Eff_Inductance_Type", "Apparent");

    EffMapContext ctx;
    ctx.all_data = all_data;
    ctx.I_max = t.I_max;
    ctx.step_A = t.step_A;
    ctx.Id_axis = t.Id_axis;
    ctx.Iq_axis = t.Iq_axis;
    ctx.n_id = t.Id_axis.size();
    ctx.n_iq = t.Iq_axis.size();
    ctx.n_rotor = t.n_rotor;
    ctx.Inner_Outer = inner_outer.is_string() ? inner_outer.get<std::string>() : infra::plain_form(inner_outer);
    // The comparison is exact, so any other text selects 11.
    ctx.band_index = ctx.Inner_Outer == "Inner Rotor" ? 10 : 11;
    ctx.phases = t.phases;
    ctx.NumPoles = t.NumPoles;
    ctx.parallel_paths = t.parallel_paths;
    ctx.RPM_base = t.RPM_base;
    ctx.R_dc = t.R_dc;
    ctx.core_loss_enabled = t.core_loss_enabled;
    ctx.magnet_loss_enabled = t.magnet_loss_enabled;
    ctx.progress = progress;
    ctx.stop_check_callback = stop_check_callback;
    ctx.progress_callback = progress_callback;
    // Counting needs the axes and I_max in ctx. With 100 A and 10 A steps, node (−80, 70) counts
    // although it lies at 106 A, because its cell reaches in to (−70, 60) at 92 A; node (−100,
    // 100) does not, as its nearest corner is at 127 A.
    for (std::size_t i = 0; i < ctx.n_id; ++i)
        for (std::size_t j = 0; j < ctx.n_iq; ++j) ctx.total_lut_points += ctx.valid(i, j) ? 1 : 0;
    engine.log.debug("\n  Building rectangular LUT: " + std::to_string(ctx.n_id) + "×" + std::to_string(ctx.n_iq) +
                     " grid, " + std::to_string(ctx.total_lut_points) + " valid points × " + std::to_string(ctx.n_rotor) +
                     " rotor steps (" + infra::plain_form(t.ind_type) + " inductance) …");

    PointMap pt_map;
    std::vector<LostPoint> lost;
    try {
        if (modelprep::_skew_active(all_data)) {
            // SetSkew and the loop below share this slice count, so it is settled once, with at
            // least two slices. Slices are numbered from 1, each gets its own point map, and
            // _combine_pt_maps makes one map of them. Points lost in any slice go into the same
            // list.
            const std::int64_t n_sl = std::max<std::int64_t>(2, modelprep::_iget(all_data, "Number of Slices", 2));
            modelprep::SetSkew(modelprep::_fget(all_data, "Corelength", 100.0), stored_or(all_data, "Skew Type", nullptr),
                               stored_or(all_data, "Stator/Rotor", nullptr),
                               modelprep::_fget(all_data, "Skew Angle (degrees)", 0.0), n_sl,
                               stored_or(all_data, "Mesh_Density", "Medium"), filename);
            std::vector<PointMap> slices;
            for (std::int64_t k = 1; k <= n_sl; ++k)
                slices.push_back(_build_pt_map_auto(ctx, modelprep::slice_file_name(filename, static_cast<int>(k)),
                                                    " (slice " + std::to_string(k) + "/" + std::to_string(n_sl) + ")",
                                                    task, &lost));
            pt_map = _combine_pt_maps(slices);
        } else {
            pt_map = _build_pt_map_auto(ctx, filename, "", task, &lost);
        }
    } catch (const ElementCollectionError& e) {
        return Json{{"error", e.what()}};
    }
    // No map on what is left when too much is lost, or what it reads its fixed figures from.
    if (const auto failure = lost_points_failure(lost, ctx.total_lut_points, ctx.n_id, ctx.n_iq)) {
        print_line("  Efficiency map failed: " + *failure);
        return Json{{"error", *failure}};
    }
    const EffMapTables tables = effmap_tables(t, pt_map);
    // effmap_tables returned early in this case, so its axes and maps must not reach
    // efficiency_map_record.
    if (tables.lut.empty()) return Json{{"error", "LUT is empty — all FEA points failed"}};
    Json record = efficiency_map_record(tables);
    // A null record means there is no loss to name. Otherwise the map is still returned, with the
    // lost points listed beside it.
    if (Json named = lost_points_record(lost, ctx.total_lut_points); !named.is_null()) {
        print_line("  Warning: " + named["note"].get<std::string>());
        record["lost_points"] = std::move(named);
    }
    return record;
}

}  // namespace pmsm
