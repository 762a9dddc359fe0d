#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/torque_ripple_study.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/drive_voltage.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/switches.hpp"
#include "core/waveform/period_samples.hpp"
#include "core/winding/table_cells.h"

namespace pmsm {

namespace {

using modelprep::_iget;

// The imported waveform resampled onto the steps, or none (expressions drive the study).
std::optional<WaveformSteps> waveform_steps_of(const Json& all_data, const RippleRun& run) {
    if (stored_or(all_data, "Drive_Method", nullptr) != "custom" ||
        stored_or(all_data, "Excitation_Mode", nullptr) != "waveform")
        return std::nullopt;
    try {
        const Json norm = studies::normalize_payload(stored_or(all_data, "CustomWaveform", Json::object()));
        const Json steps = studies::resample_to_steps(norm, run.NumSteps, run.NumPoles, run.Step_Angle);
        WaveformSteps out;
        std::string names;
        for (const auto& [phase, currents] : steps.items()) {
            out[phase] = reals_of(currents);
            names += (names.empty() ? "" : ", ") + infra::quote_excerpt(phase);
        }
        print_line("[Waveform] imported waveform resampled to " + std::to_string(run.NumSteps) +
                   " steps for phases: [" + names + "]");
        return out;
    } catch (const std::exception& e) {
        print_line(std::string("[Waveform] resample failed: ") + e.what() + "; falling back to expression/zero");
        return std::nullopt;
    }
}

// The study model's name with `tail` in place of its final ".FEM" (any case).
std::string beside_model(const std::string& model, const std::string& tail) {
    const std::size_t dot = model.size() >= 4 ? model.size() - 4 : std::string::npos;
    std::string ext = dot == std::string::npos ? std::string() : model.substr(dot);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return (ext == ".FEM" ? model.substr(0, dot) : model) + tail;
}

// The magnets' own flux linkage at the step just solved, on the d and q axes of its
// electrical angle: the model solved again on that solution's permeabilities (frozen)
// without current. It is solved under a name of its own, so that the step's solution stays
// the study's (the flux-density samplings and the graphs read it), and the study goes on
// under its own name with no previous solution.
std::pair<double, double> frozen_magnet_flux(const RippleRun& run, double theta_e) {
    // The step's solution by the study model's own name: the solver takes it beside the
    // model, in whatever folder the study runs.
    const std::string loaded = beside_model(run.filename, ".ans");
    femm::mi_saveas(beside_model(run.filename, "_magnets.FEM"));
    femm::mi_setprevious(loaded, 2);
    for (const auto& p : run.phases) femm::mi_setcurrent(p, 0.0);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    const double fa = phase_flux_linkage(run.phases[0], run.parallel_paths);
    const double fb = phase_flux_linkage(run.phases[1], run.parallel_paths);
    const double fc = phase_flux_linkage(run.phases[2], run.parallel_paths);
    femm::mi_setprevious("", 0);
    femm::mi_saveas(run.filename);
    return modelprep::dq::ClarkePark(fa, fb, fc, theta_e);
}

Json inductance_section(RippleRun& run) {
    if (!run.inductance_enabled) return Json::object();
    if (run.frozen_magnets && !run.magnet_flux.d.empty()) {
        const Json mean = modelprep::dq::period_average(run.magnet_flux.d);
        if (mean.is_number()) run.psi_m_d = mean.get<double>();
        print_line("[Inductance] PM flux psi_m (d-axis) = " + infra::format_fixed(run.psi_m_d, 6) +
                   " Wb at load (the steps' mean)");
    }
    try {
        Json r;
        if (run.inductance_type == "Incremental")
            r = run.incremental_inductance(run.filename, static_cast<double>(run.NumPoles), text_of(run.Inner_Outer),
                                           run.angles, run.phase_currents, run.phases, run.parallel_paths, 0.1,
                                           run.stop_check_callback);
        else
            r = modelprep::dq::_compute_dq_inductance(run.angles, run.phase_currents, run.flux_linkages, run.phases,
                                                      static_cast<double>(run.NumPoles), "Apparent", run.psi_m_d,
                                                      run.frozen_magnets ? &run.magnet_flux : nullptr);
        const Json error = stored_or(r, "error", nullptr);
        if (truthy(error))
            print_line("[Inductance] " + infra::plain_form(error));
        else
            print_line("[Inductance] type=" + infra::plain_form(run.inductance_type) +
                       "  Ld_avg=" + infra::plain_form(stored_or(r, "Ld_avg_H", nullptr)) +
                       "  Lq_avg=" + infra::plain_form(stored_or(r, "Lq_avg_H", nullptr)));
        return r;
    } catch (const std::exception& e) {
        print_line(std::string("[Inductance] computation failed: ") + e.what());
        return Json{{"error", e.what()}, {"type", run.inductance_type}};
    }
}

// The mean torque of the d-q flux linkages and currents over the distinct steps,
// 1.5·p·(ψd·iq − ψq·id) with the line-scale currents over the connection factor (the
// circuits carry them over it and the paths, the flux linkages are per path): its ripple
// is a small part of the band torque's, so few places read its mean well. Three phases only.
std::optional<double> dq_mean_torque(const Json& all_data, const RippleRun& run) {
    if (run.phases.size() != 3 || run.angles.empty()) return std::nullopt;
    const double pole_pairs = static_cast<double>(run.NumPoles) / 2.0;
    const double cf = modelprep::_conn_factor(all_data);
    std::vector<double> t;
    for (std::size_t k = 0; k < run.angles.size(); ++k) {
        double psi[3], cur[3];
        for (std::size_t j = 0; j < 3; ++j) {
            const std::vector<double>& f = run.flux_linkages.at(run.phases[j]);
            const std::vector<double>& c = run.phase_currents.at(run.phases[j]);
            if (k >= f.size() || k >= c.size()) return std::nullopt;
            psi[j] = f[k];
            cur[j] = c[k];
        }
        const double theta_e = run.angles[k] * pole_pairs;
        const auto [pd, pq] = modelprep::dq::ClarkePark(psi[0], psi[1], psi[2], theta_e);
        const auto [id, iq] = modelprep::dq::ClarkePark(cur[0], cur[1], cur[2], theta_e);
        t.push_back(1.5 * pole_pairs * (pd * iq - pq * id) / cf);
    }
    return waveform::period_mean(t, "the d-q torque");
}

// Over the period's distinct steps: the last repeats the first.
double mean_or_zero(const std::vector<double>& v) { return v.empty() ? 0.0 : waveform::period_mean(v, "copper loss"); }

}  // namespace

Json CurrentStepping(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                     infra::ProgressTracker* progress, const std::string& progress_prefix) {
    print_line("\n=== CurrentStepping Started ===");
    RippleRun run;
    run.filename = filename;
    run.stop_check_callback = stop_check_callback;
    run.NumSteps = _iget(all_data, inputs::pm::ripple_steps.key, std::int64_t(inputs::pm::ripple_steps.blank.value));
    run.NumPoles = _iget(all_data, "NumPoles", 4);
    const Json empty = Json::array();
    const Json& winding_table = winding::cells::table_rows(all_data, empty);
    run.Inner_Outer = stored_or(all_data, "InnerOuter", "Inner Rotor");
    const bool save_steps = truthy(stored_or(all_data, "Save Steps_TorqueSim", false));
    run.parallel_paths = _iget(all_data, "Parallel_Paths", _iget(all_data, "parallel_paths", 1));
    if (run.NumPoles == 0) throw std::invalid_argument("NumPoles is 0: the electrical period 720/NumPoles is undefined");
    if (run.NumSteps < 2)
        throw std::invalid_argument("Num Steps_TorqueSim must be at least 2 (both ends of the period), not " +
                                    std::to_string(run.NumSteps));
    if (!std::isfinite(study_speed_of(all_data)))
        throw std::invalid_argument("the speed " + infra::format_real(study_speed_of(all_data)) + " rpm is not a number");

    run.Total_Angle = 720.0 / static_cast<double>(run.NumPoles);
    run.Step_Angle = run.Total_Angle / static_cast<double>(run.NumSteps - 1);
    run.phases = table_phases(winding_table);
    for (const auto& p : run.phases) {
        run.phase_currents[p];
        run.flux_linkages[p];
        run.per_phase_copper_loss[p];
    }
    // MTPA and the q-axis drive send balanced sine-wave currents; imported waveforms and
    // formulas need not be.
    const Json drive = stored_or(all_data, "Drive_Method", "MTPA");
    const bool sine = drive == "MTPA" || drive == "0deg advanced angle";
    run.sine_currents = sine;
    const std::optional<WaveformSteps> waveform = waveform_steps_of(all_data, run);
    // An imported waveform is known at the steps only; the other drives give the currents
    // at any rotor angle, so the rotor side can take positions between the steps.
    run.samples = study_samples(all_data, "NVH_Enabled_TorqueSim", static_cast<int>(run.NumSteps - 1),
                                static_cast<int>(run.NumSteps), true, sine, !waveform, 1);
    run.R_dc = Resistance_at_temp(all_data);
    run.RPM_for_Rac = study_speed_of(all_data);
    std::tie(run.R_ac, run.k_ac) = Resistance_at_freq(all_data, run.RPM_for_Rac, run.R_dc);
    run.parallel_paths_R = parallel_paths_of(all_data);
    run.R_eff = run.R_ac;
    const double deg_per_s = 6.0 * study_speed_of(all_data);
    run.inductance_enabled = switch_on(all_data, "Inductance_Enabled");
    run.inductance_type = stored_or(all_data, "Inductance_Type", "Apparent");
    // The apparent inductance of a rotor with magnets takes the magnets' flux out at each
    // step's own operating point: the load's saturation changes what they give (a
    // PM-assisted rotor's bridges most), and their flux without current would leave that
    // change in the quotient.
    run.frozen_magnets = run.inductance_enabled && run.inductance_type == "Apparent" && run.phases.size() == 3 &&
                         !magnet_free_family(all_data);

    const int band = run.Inner_Outer == "Inner Rotor" ? 10 : 11;
    for (std::int64_t i = 0; i < run.NumSteps; ++i) {
        infra::throw_if_stopped(stop_check_callback);
        const double angle = static_cast<double>(i) * run.Step_Angle;
        const double step_time = deg_per_s > 0 ? angle / deg_per_s : 0.0;
        femm::mi_modifyboundprop("SlidingBand", band, angle);
        const std::vector<double> currents = SetCurrent(all_data, angle, i, step_time, waveform);
        if (currents.size() < run.phases.size())
            throw std::invalid_argument("the drive gave " + std::to_string(currents.size()) + " currents for " +
                                        std::to_string(run.phases.size()) + " phases");
        for (std::size_t j = 0; j < run.phases.size(); ++j) run.phase_currents[run.phases[j]].push_back(currents[j]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (progress)
            progress->tick(progress_prefix + "Torque-ripple \u2014 step " + std::to_string(i + 1) + "/" +
                           std::to_string(run.NumSteps));
        run.angles.push_back(angle);
        double step_copper_total = 0.0;
        const double cf = modelprep::_conn_factor(all_data);
        for (std::size_t j = 0; j < run.phases.size(); ++j) {
            const std::string& phase = run.phases[j];
            run.flux_linkages[phase].push_back(phase_flux_linkage(phase, run.parallel_paths));
            const double current = currents[j] / cf;
            const double loss = current * current * run.R_eff;
            run.per_phase_copper_loss[phase].push_back(loss);
            step_copper_total += loss;
        }
        run.torques.push_back(femm::mo_gapintegral("SlidingBand", 0));
        run.per_step_copper_loss.push_back(step_copper_total);
        run.samples.sample_step(all_data, i, "L");
        if (save_steps) {
            femm::mi_saveas(step_copy_name(filename, "_TorqueRipple_step", i));
            // Saving renames the document; the study goes on under its own name.
            femm::mi_saveas(filename);
        }
        if (run.frozen_magnets) {
            const auto [m_d, m_q] = frozen_magnet_flux(run, angle * static_cast<double>(run.NumPoles) / 2.0);
            run.magnet_flux.d.push_back(m_d);
            run.magnet_flux.q.push_back(m_q);
        }
        // Before the last step, whose solution the flux-density samplings read. Any index
        // past 0 keeps the MTPA point found at step 0.
        if (i + 1 < run.NumSteps && run.samples.extras_due())
            solve_extra_positions(
                run.samples, i, band,
                [&](double a) { SetCurrent(all_data, a, 1, deg_per_s > 0 ? a / deg_per_s : 0.0, waveform); }, "L",
                stop_check_callback, progress, progress_prefix + "Torque-ripple");
    }
    return torque_ripple_record(all_data, run);
}

Json torque_ripple_record(const Json& all_data, RippleRun& run) {
    const Json statistics = torque_statistics(run.torques, "the torque");

    const double avg_copper = mean_or_zero(run.per_step_copper_loss);
    Json per_phase_avg = Json::object();
    for (const auto& p : run.phases) per_phase_avg[p] = mean_or_zero(run.per_phase_copper_loss.at(p));
    const Json copper{{"R_dc_per_phase_Ohm", run.R_dc},
                      {"R_ac_per_phase_Ohm", run.R_ac},
                      {"k_ac", run.k_ac},
                      {"R_eff_per_phase_Ohm", run.R_eff},
                      {"parallel_paths", run.parallel_paths_R},
                      {"avg_total_copper_loss_W", avg_copper},
                      {"per_step_total_copper_loss_W", json_of(run.per_step_copper_loss)},
                      {"per_phase_avg_copper_loss_W", per_phase_avg},
                      {"per_phase_per_step_copper_loss_W", phase_series_json(run.phases, run.per_phase_copper_loss)}};
    print_line("[CopperLoss] R_dc=" + infra::format_fixed(run.R_dc, 6) + " \u03a9  R_ac=" +
               infra::format_fixed(run.R_ac, 6) + " \u03a9  k_ac=" + infra::format_fixed(run.k_ac, 4) +
               "  R_eff=" + infra::format_fixed(run.R_eff, 6) + " \u03a9  Avg P_cu=" +
               infra::format_fixed(avg_copper, 3) + " W");

    const double rpm = study_speed_of(all_data);
    const double poles = static_cast<double>(run.NumPoles);
    Json core = core_loss_section(all_data, run.samples, rpm, poles, run.angles, "L");
    Json magnet = magnet_loss_section(all_data, run.samples, rpm, poles, "L");
    Json nvh = nvh_section(run.samples, rpm, poles, "L");
    const StudyFlux f = run.sample_flux(all_data, run.filename);
    Json inductance = inductance_section(run);
    print_line("=== CurrentStepping Complete ===\n");

    Json r = Json::object();
    r["simulation_parameters"] = Json{{"filename", run.filename},
                                      {"NumPoles", run.NumPoles},
                                      {"NumSteps", run.NumSteps},
                                      {"RPM", rpm},
                                      {"Total_Angle", run.Total_Angle},
                                      {"Step_Angle", run.Step_Angle},
                                      {"Inner_Outer", run.Inner_Outer},
                                      {"Drive_Method", stored_or(all_data, "Drive_Method", "MTPA")},
                                      {"parallel_paths", run.parallel_paths},
                                      {"CoreLoss_Enabled", run.samples.core_loss_enabled},
                                      {"MagnetEddyLoss_Enabled", run.samples.magnet_loss_enabled},
                                      {"Pfw_W", friction_windage_entry(all_data, rpm)}};
    r["angles_degrees"] = json_of(run.angles);
    r["phase_currents_A"] = phase_series_json(run.phases, run.phase_currents);
    r["flux_linkages_Wb"] = phase_series_json(run.phases, run.flux_linkages);
    r["torque_Nm"] = json_of(run.torques);
    r["torque_statistics"] = statistics;
    r["copper_loss"] = copper;
    r["core_loss_L"] = std::move(core);
    r["magnet_loss_L"] = std::move(magnet);
    r["nvh_L"] = std::move(nvh);
    put_flux_densities(r, f, "L");
    r["inductance"] = std::move(inductance);
    r["drive_voltage"] = drive_voltage_record(r, rpm, drive_limits(all_data, run.R_dc));
    warn_if_beyond_bus(r["drive_voltage"]);
    StudyGrid grid;
    grid.on_load = true;
    grid.most_steps = inputs::most_study_steps(all_data, inputs::pm::ripple_steps);
    grid.stator_fold = run.samples.stator_fold;
    const StudyOrders orders = study_orders(all_data, run.NumPoles, run.sine_currents);
    Json warnings = Json::array();
    for (const std::string& line : mark_ripple_record(r, orders, grid, run.NumSteps, dq_mean_torque(all_data, run))) {
        print_line("[TorqueRipple] Warning: " + line);
        warnings.push_back(line);
    }
    if (!warnings.empty()) r["warnings"] = std::move(warnings);
    return r;
}

}  // namespace pmsm
