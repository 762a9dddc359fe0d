/*
 * Runs the whole analysis as a fixed sequence: check and normalise the inputs, derive the machine
 * model once, compute weights, run the enabled studies, then write the file. Each study receives
 * the same model and fills its own section of the master record. Errors before the weights step
 * end the call, since everything later depends on the model; a std::exception inside the weights
 * step or a study is turned into an error entry and the run goes on. Reports sit outside those
 * handlers, so a stop raised there ends the run.
 */
#include "core/analytic/pmsm/driver.hpp"

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "core/analytic/pmsm/back_emf.hpp"
#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/efficiency_map.hpp"
#include "core/analytic/pmsm/input_checks.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/results_file.hpp"
#include "core/analytic/pmsm/torque_ripple.hpp"
#include "core/analytic/pmsm/torque_speed.hpp"
#include "core/analytic/pmsm/weights.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "core/infra/json/finite.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec {

namespace {

using infra::format_fixed;
using infra::print_line;

// The constants shared by the torque ripple, torque-speed and map studies; p is the number of pole
// pairs.
struct Model {
    double Ld, Lq, psi_pm;
    std::int64_t p;
};

// One optional study as data: the input that enables it, the section it fills and the texts shown
// around it.
struct Step {
    const char* switch_key;
    const char* section;
    const char* start_label;
    const char* banner;
    const char* done_label;
    const char* off_line;
};

// The position in this table is the k that run_study switches on, so reordering or inserting a row
// means changing the cases there too.
const Step kSteps[] = {
    {"BackEMF_Enabled", "back_emf", "Running Back-EMF (MEC)\u2026", "--- Step 2: Back-EMF (MEC) ---", "Back-EMF done",
     "Back-EMF NOT enabled"},
    {"TorqueRipple_Enabled", "torque_ripple", "Running Torque-Ripple (MEC)\u2026", "--- Step 3: Torque-Ripple (MEC) ---",
     "Torque-Ripple done", "Torque-Ripple NOT enabled"},
    {"TorqueSpeedCurve_Enabled", "torque_speed_curve", "Running Torque-Speed Curve (MEC)\u2026",
     "--- Step 4: Torque-Speed Curve (MEC) ---", "Torque-Speed Curve done", "Torque-Speed Curve NOT enabled"},
    {"EfficiencyMap_Enabled", "efficiency_map", "Running Efficiency Map (MEC)\u2026", "--- Step 5: Efficiency Map (MEC) ---",
     "Efficiency Map done", "Efficiency Map NOT enabled"},
};

// The failure on the error stream: its kind as thrown and its message.
void print_trace(const std::exception& e) {
    // typeid on a reference to a polymorphic class names the type actually thrown, not
    // std::exception.
    infra::print_error_line("Traceback (most recent failure):\n  " + boost::core::demangle(typeid(e).name()) + ": " +
                            e.what());
}

// at() throws for a missing key, so a record lacking an expected figure ends up as a failed step.
double number(const Json& section, const char* key) { return section.at(key).get<double>(); }

// A result is a finite number or it is no result: a study whose record holds NaN or an
// infinity failed, and says where.
Json finite(Json section) {
    // Checked before the record is stored or summarised, so the message can name the offending
    // place.
    if (const std::optional<std::string> where = infra::first_non_finite(section))
        throw std::domain_error("the study gave a number that is not finite: " + *where);
    return section;
}

// The study of step k and its summary lines; throws what the study throws.
Json run_study(std::size_t k, const Json& all_data, const Model& m, const infra::ProgressCallback& progress,
               const infra::StopCheck& stop) {
    // Each case passes its record through finite() before reading figures from it. A throw while
    // printing the summary also counts as a failed study, because the record has not been returned
    // yet.
    switch (k) {
        case 0: {
            Json s = finite(_calc_back_emf(all_data));
            print_line("  Back-EMF (MEC) complete.");
            return s;
        }
        case 1: {
            Json s = finite(_calc_torque_ripple(all_data, m.psi_pm, m.Ld, m.Lq, m.p));
            const Json& stats = s.at("torque_statistics");
            print_line("  Avg Torque: " + format_fixed(number(stats, "average_Nm"), 4) + " Nm  Ripple: " +
                       format_fixed(number(stats, "ripple_percent"), 2) + "%");
            return s;
        }
        case 2: {
            Json s = finite(_calc_torque_speed_curve(all_data, m.psi_pm, m.Ld, m.Lq, m.p));
            print_line("  Max speed: " + format_fixed(number(s, "max_speed_rpm"), 2) + " RPM");
            const Json& torque = s.at("torque_Nm");
            // front() on an empty list is undefined, and starting from the first element keeps the
            // maximum right even if all torques are negative.
            if (!torque.empty()) {
                double peak = torque.front().get<double>();
                for (const Json& t : torque) peak = std::max(peak, t.get<double>());
                print_line("  Max torque: " + format_fixed(peak, 4) + " Nm");
            }
            return s;
        }
        default: {
            // The map is the one study that gets progress and stop, as it loops over a grid. It
            // reports cell counts straight to the callback, so those numbers are on another scale
            // than the phase counts used here.
            Json s = finite(_calc_efficiency_map(all_data, m.psi_pm, m.Ld, m.Lq, m.p, progress, stop));
            print_line("  Efficiency Map (MEC) complete.");
            return s;
        }
    }
}

}  // namespace

Json SimulateMEC(Json& all_data_in, const infra::ProgressCallback& progress, const std::string& output_dir,
                 const infra::StopCheck& stop) {
    if (const std::optional<std::string> problems = mec_input_problems(all_data_in))
        throw std::invalid_argument(*problems);
    // From here on the studies read this adjusted record and not the caller's.
    const Json all_data = mec_run_data(all_data_in);
    const auto check_stop = [&] { infra::throw_if_stopped(stop); };
    // Polls for a stop before calling out, so a stopped run sends no further progress; an empty
    // callback is skipped.
    const auto report = [&](std::int64_t cur, std::int64_t tot, const std::string& label) {
        check_stop();
        if (progress) progress(cur, tot, label);
    };

    print_line("=== SimulateMEC Started ===");
    const char* const switch_lines[][2] = {{"  BackEMF_Enabled:          ", "BackEMF_Enabled"},
                                           {"  TorqueRipple_Enabled:     ", "TorqueRipple_Enabled"},
                                           {"  TorqueSpeedCurve_Enabled: ", "TorqueSpeedCurve_Enabled"},
                                           {"  EfficiencyMap_Enabled:    ", "EfficiencyMap_Enabled"}};
    for (const auto& [label, key] : switch_lines) {
        const Json* v = member(all_data, key);
        print_line(std::string(label) + (v ? infra::plain_form(*v) : "None"));
    }

    // Starts at 1 for the weights, which have no switch. Two enabled studies give a total of 3.
    std::int64_t total_phases = 1;
    for (const Step& step : kSteps) total_phases += truthy(all_data, step.switch_key) ? 1 : 0;
    std::int64_t current_phase = 0;
    Json master = Json::object();
    // Each section exists from the start, so a study that is switched off leaves an empty object
    // and not a missing key.
    for (const char* section : {"material_weights", "back_emf", "torque_ripple", "torque_speed_curve", "efficiency_map"})
        master[section] = Json::object();

    const std::vector<std::string> phases = _get_phases(all_data);
    const double kw = _calc_winding_factor(all_data);
    const TurnsMap turns_map = _get_turns_per_phase(all_data);
    const double N_ref = reference_turns(phases, turns_map);
    const DqParams dq = _calc_inductances(all_data, kw, N_ref);
    // Built from the reference turns; phases with other turn counts do not get a model of their
    // own.
    const Model model{dq.Ld, dq.Lq, dq.psi_pm, pole_pairs(_iget(all_data, "NumPoles", 4))};
    // A NaN or infinity here would spread into the later studies, so it stops the run instead of
    // producing several failed sections.
    for (const auto& [name, x] :
         {std::pair{"Ld", model.Ld}, std::pair{"Lq", model.Lq}, std::pair{"psi_pm", model.psi_pm}})
        if (!std::isfinite(x))
            throw std::domain_error(std::string("the machine model gave a number that is not finite: ") + name + " is " +
                                    infra::format_real(x));

    check_stop();
    ++current_phase;
    report(current_phase, total_phases, "Calculating material weights (MEC)\u2026");
    print_line("");
    print_line("--- Step 1: Material Weights (MEC) ---");
    try {
        // Stored before its lines are printed; if a figure then turns out to be missing, the
        // handler replaces the whole section.
        master["material_weights"] = finite(_calc_material_weights(all_data));
        const Json& w = master["material_weights"];
        const char* const lines[][2] = {{"  Stator : ", "stator_weight"},
                                        {"  Rotor  : ", "rotor_weight"},
                                        {"  Magnets: ", "magnet_weight"},
                                        {"  Winding: ", "winding_weight"},
                                        {"  Total  : ", "total_weight"}};
        for (const auto& [label, key] : lines) print_line(std::string(label) + format_fixed(number(w, key), 4) + " kg");
    } catch (const std::exception& e) {
        print_trace(e);
        // The weight keys stay present as zeros beside the error text, so a reader of the section
        // still finds numbers.
        master["material_weights"] = Json{{"error", e.what()},     {"stator_weight", 0}, {"rotor_weight", 0},
                                          {"magnet_weight", 0},    {"winding_weight", 0}, {"total_weight", 0}};
    }
    report(current_phase, total_phases, "Material weights done");

    for (std::size_t k = 0; k < std::size(kSteps); ++k) {
        const Step& step = kSteps[k];
        // Polled even for a study that is off, so a stop is noticed between skipped steps as well.
        check_stop();
        if (!truthy(all_data, step.switch_key)) {
            print_line(step.off_line);
            continue;
        }
        // Counted after the switch test, so current_phase reaches total_phases exactly when the
        // last enabled study runs.
        ++current_phase;
        report(current_phase, total_phases, step.start_label);
        print_line("");
        print_line(step.banner);
        try {
            // The section is assigned when the study returns; after a throw it still holds the
            // empty object, which the handler overwrites.
            master[step.section] = run_study(k, all_data, model, progress, stop);
        } catch (const std::exception& e) {
            print_trace(e);
            master[step.section] = Json{{"error", e.what()}};
        }
        report(current_phase, total_phases, step.done_label);
    }

    print_line("");
    print_line("=== Writing pmsm_simulation_results.json (MEC) ===");
    // Failed studies are written too, as their error entries. An exception from the write is not
    // caught here and ends the call.
    save_all_results(master, output_dir);
    report(total_phases, total_phases, "Simulation complete");
    print_line("");
    print_line("=== SimulateMEC Complete ===");
    return master;
}

}  // namespace analytic::mec
