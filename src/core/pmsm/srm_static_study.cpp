/*
 * Solves a switched-reluctance machine at evenly spaced rotor positions over one rotor-pole pitch
 * and records flux linkages and torque at each. Inputs are read and checked before the first
 * solver call; then each step turns the sliding band, sets the currents, solves, loads the
 * solution and reads it. Either the first phase alone carries a constant current, or SetCurrent
 * supplies the currents of the phases. The series share one step index, and the summary is drawn
 * from them after the loop. The model must already be open in the solver, since the sweep opens
 * none.
 */
#include "core/pmsm/srm_static_study.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/electrical_frequency.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/excitation.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/switches.hpp"

namespace pmsm {

namespace {

using modelprep::_iget;

// True selects the one-phase sweep. A study without a Drive_Method reads as MTPA and so takes that
// branch too.
bool sine_drive(const Json& all_data) {
    const Json drive = stored_or(all_data, "Drive_Method", "MTPA");
    return drive == "MTPA" || drive == "0deg advanced angle";
}

// The imported waveform over one rotor-pole pitch, or none (formulas drive the phases).
std::optional<WaveformSteps> waveform_of(const Json& all_data, std::int64_t steps, std::int64_t rotor_poles,
                                         double step_deg) {
    if (stored_or(all_data, "Excitation_Mode", nullptr) != "waveform") return std::nullopt;
    // The resampler's period is 720°/poles: twice Nr gives one rotor-pole pitch.
    const Json norm = studies::normalize_payload(stored_or(all_data, "CustomWaveform", Json::object()));
    // With 4 rotor poles the count passed is 8, and 720°/8 = 90° is the pitch 360°/4.
    const Json per_step = studies::resample_to_steps(norm, steps, 2 * rotor_poles, step_deg);
    WaveformSteps out;
    for (const auto& [phase, currents] : per_step.items()) out[phase] = reals_of(currents);
    return out;
}

}  // namespace

// NumTeeth_r wins when it is at least 1, otherwise NumPoles is used: 0 and 4 give 4. The throw
// keeps a zero count out of the pitch division in the sweep.
std::int64_t srm_rotor_poles(const Json& all_data) {
    const std::int64_t given = _iget(all_data, "NumTeeth_r", 0);
    const std::int64_t nr = given >= 1 ? given : _iget(all_data, "NumPoles", 0);
    if (nr < 1)
        throw std::invalid_argument("the rotor-pole count (NumPoles) is " + std::to_string(nr) +
                                    ": a switched-reluctance rotor needs at least one pole");
    return nr;
}

Json SrmStaticSweep(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                    infra::ProgressTracker* progress) {
    const std::int64_t steps =
        _iget(all_data, inputs::pm::ripple_steps.key, std::int64_t(inputs::pm::ripple_steps.blank.value));
    // With one step the division by steps - 1 below would be by zero.
    if (steps < 2)
        throw std::invalid_argument("Num Steps_TorqueSim must be at least 2 (both ends of the sweep), not " +
                                    std::to_string(steps));
    const std::vector<std::string> phases = modelprep::phase_list(all_data);
    if (phases.empty()) throw std::invalid_argument("the winding table names no phase");
    const std::int64_t rotor_poles = srm_rotor_poles(all_data);
    const double rpm = study_speed_of(all_data);
    if (!std::isfinite(rpm)) throw std::invalid_argument("the speed " + infra::format_real(rpm) + " rpm is not a number");
    const std::int64_t paths = parallel_paths_of(all_data);
    // Turns a line current into the current set in the model: with 2 parallel paths and a
    // connection factor of 1, 10 A becomes 5 A.
    const double divisor = static_cast<double>(paths) * modelprep::_conn_factor(all_data);
    const bool one_phase = sine_drive(all_data);
    // The drive current is demanded only where it is used; a study driven through SetCurrent may
    // leave it out.
    const double I = one_phase ? inputs::required(all_data, inputs::pm::drive_current(all_data)) : 0.0;

    const double pitch = 360.0 / static_cast<double>(rotor_poles);
    // Both ends of the pitch are solved: 4 rotor poles and 91 steps give 90°/90 = 1°, with the
    // last step at 90°, where the rotor geometry repeats that of step 0.
    const double step_deg = pitch / static_cast<double>(steps - 1);
    // An imported waveform has no effect in the one-phase sweep, as it is not even read there.
    const std::optional<WaveformSteps> waveform = one_phase ? std::nullopt : waveform_of(all_data, steps, rotor_poles, step_deg);
    // Degrees per second, from 360° a turn over 60 s a minute: 1000 rpm gives 6000.
    const double deg_per_s = 6.0 * rpm;
    const double stroke_hz = electrical_frequency_Hz(all_data, rpm);
    const Json* io = modelprep::find_member(all_data, "Inner_Outer");
    const bool inner = !io || *io == "Inner Rotor";
    // The property number decides which side of the sliding band turns, so it has to follow the
    // rotor's side. A missing Inner_Outer counts as an inner rotor.
    const int band = inner ? 10 : 11;

    print_line("\n=== Switched-reluctance static sweep ===");
    print_line("  " + std::to_string(phases.size()) + " phases, " + std::to_string(rotor_poles) +
               " rotor poles: stroke frequency " + infra::format_fixed(stroke_hz, 2) +
               " Hz a phase at " + infra::format_real(rpm) + " rpm");
    std::vector<double> angles, torques;
    modelprep::dq::PhaseSeries currents, fluxes;
    for (std::int64_t i = 0; i < steps; ++i) {
        infra::throw_if_stopped(stop_check_callback);
        const double angle = static_cast<double>(i) * step_deg;
        femm::mi_modifyboundprop("SlidingBand", band, angle);
        std::vector<double> step_currents;
        if (one_phase) {
            step_currents.assign(phases.size(), 0.0);
            step_currents.front() = I;
            // The zeros are written as well, so that no current already stored in the model for
            // another phase adds to the field.
            for (std::size_t k = 0; k < phases.size(); ++k) femm::mi_setcurrent(phases[k], step_currents[k] / divisor);
        } else {
            // The time of the step follows from its angle: 90° at 6000°/s is 15 ms. At standstill
            // or negative speed the time stays 0, which avoids dividing by zero.
            step_currents = SetCurrent(all_data, angle, i, deg_per_s > 0 ? angle / deg_per_s : 0.0, waveform);
        }
        femm::mi_analyze(1);
        // The flux linkages and torque below are read from the loaded solution, so this must
        // follow the solve and precede them.
        femm::mi_loadsolution();
        angles.push_back(angle);
        for (std::size_t k = 0; k < phases.size(); ++k) {
            // Matched to the phases by position, with at() throwing if SetCurrent returned too
            // few. In the one-phase sweep the record holds the undivided line current, not the
            // value set in the model.
            currents[phases[k]].push_back(step_currents.at(k));
            fluxes[phases[k]].push_back(phase_flux_linkage(phases[k], paths));
        }
        torques.push_back(femm::mo_gapintegral("SlidingBand", 0));
        if (progress) progress->tick("Switched-reluctance sweep \u2014 step " + std::to_string(i + 1) + "/" + std::to_string(steps));
    }
    // Leaves the open model at its zero position for whatever uses it next.
    femm::mi_modifyboundprop("SlidingBand", band, 0.0);

    // The extremes can be dereferenced because at least two steps were solved. For strokes, 3
    // phases and 4 rotor poles give 12 per revolution.
    Json summary{{"analysis", "static: flux linkage and torque at the given currents and rotor positions"},
                 {"phases", phases.size()},
                 {"rotor_poles", rotor_poles},
                 {"stator_teeth", _iget(all_data, "NumSlots", _iget(all_data, "NumTeeth", 0))},
                 {"rotor_pole_pitch_deg", pitch},
                 {"stroke_frequency_Hz", stroke_hz},
                 {"strokes_per_revolution", static_cast<std::int64_t>(phases.size()) * rotor_poles},
                 {"torque_max_Nm", *std::max_element(torques.begin(), torques.end())},
                 {"torque_min_Nm", *std::min_element(torques.begin(), torques.end())}};
    if (one_phase) {
        const std::vector<double>& psi = fluxes[phases.front()];
        // Aligned and unaligned are found from the computed flux linkage, not from the geometry,
        // so their positions are only as fine as step_deg. Among equal values the first angle is
        // reported.
        const auto hi = std::max_element(psi.begin(), psi.end()), lo = std::min_element(psi.begin(), psi.end());
        summary["excited_phase"] = phases.front();
        summary["current_A"] = I;
        summary["psi_aligned_Wb"] = *hi;
        summary["psi_unaligned_Wb"] = *lo;
        summary["aligned_position_deg"] = angles[static_cast<std::size_t>(hi - psi.begin())];
        summary["unaligned_position_deg"] = angles[static_cast<std::size_t>(lo - psi.begin())];
        // The phase's flux linkage over the phase's own current (the line current's share).
        const double winding_current = I / modelprep::_conn_factor(all_data);
        // Zero current gives null instead of a division by zero. As an example, 0.5 Wb at 10 A
        // with a connection factor of 1 is 0.05 H.
        summary["L_aligned_H"] = I != 0 ? Json(*hi / winding_current) : Json(nullptr);
        summary["L_unaligned_H"] = I != 0 ? Json(*lo / winding_current) : Json(nullptr);
        print_line("  " + phases.front() + " at " + infra::format_real(I) + " A: flux linkage aligned " +
                   infra::format_fixed(*hi, 4) + " Wb, unaligned " + infra::format_fixed(*lo, 4) + " Wb");
    } else {
        // The current, aligned and inductance members are absent in this mode, so a reader should
        // test excited_phase before using them.
        summary["excited_phase"] = nullptr;
    }
    print_line("  torque from " + infra::format_fixed(summary["torque_min_Nm"].get<double>(), 4) + " to " +
               infra::format_fixed(summary["torque_max_Nm"].get<double>(), 4) + " N\u00b7m over the sweep");
    print_line("=== Switched-reluctance static sweep complete ===\n");

    Json r = Json::object();
    // NumPoles holds the resolved rotor-pole count, which may have come from NumTeeth_r and so
    // differ from the input of that name.
    r["simulation_parameters"] = Json{{"filename", filename},
                                      {"NumPoles", rotor_poles},
                                      {"NumSteps", steps},
                                      {"RPM", rpm},
                                      {"Total_Angle", pitch},
                                      {"Step_Angle", step_deg},
                                      {"Inner_Outer", inner ? "Inner Rotor" : "Outer Rotor"},
                                      {"Drive_Method", stored_or(all_data, "Drive_Method", "MTPA")},
                                      {"parallel_paths", paths}};
    r["angles_degrees"] = json_of(angles);
    r["phase_currents_A"] = phase_series_json(phases, currents);
    r["flux_linkages_Wb"] = phase_series_json(phases, fluxes);
    r["torque_Nm"] = json_of(torques);
    // Reads from summary, so it must stay ahead of the move on the next statement.
    r["torque_statistics"] = Json{{"maximum_Nm", summary["torque_max_Nm"]}, {"minimum_Nm", summary["torque_min_Nm"]}};
    r["srm_static"] = std::move(summary);
    return r;
}

}  // namespace pmsm
