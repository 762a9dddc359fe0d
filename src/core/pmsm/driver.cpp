/*
 * Runs a complete PMSM simulation from the project data to the results file. SimulatePMSM checks
 * the input, computes the material weights, finds the rotor's d-axis where the rotor family needs
 * it, and then walks a table of four studies in fixed order. Each study works through a shared
 * StudyRun, which refers to the project data, the results, the tracker and the callbacks. A
 * failing study leaves an error entry in its section and the next one still runs. The results are
 * written before it is decided whether the run as a whole failed.
 */
#include "core/pmsm/driver.hpp"

#include <boost/core/demangle.hpp>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>
#include <typeinfo>

#include "core/infra/progress.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/skew.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/inductance_checks.hpp"
#include "core/pmsm/input_checks.hpp"
#include "core/pmsm/material_weights.hpp"
#include "core/pmsm/register.hpp"
#include "core/pmsm/results_file.hpp"
#include "core/pmsm/rotor_axis.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "core/pmsm/switches.hpp"
#include "core/pmsm/task_folder.hpp"

namespace pmsm {

namespace {

using modelprep::_fget;
using modelprep::_iget;

// One row of the study table: the switch that enables the study, its progress labels and log
// texts, and the functions that print its heading and run it. The body returns nothing, so a
// failure shows either as an exception or as an "error" entry in the study's section.
struct StudyStep {
    const char* switch_key;
    const char* start_label;
    const char* study_name;
    const char* done_label;
    const char* off_line;
    void (*header)();
    void (*body)(StudyRun&);
};

void bemf_header() { pmsm_engine().log.stage("Back-EMF (no-load)"); }
void ripple_header() {
    print_line("");
    print_line("--- Step 3: Torque-Ripple Simulation ---");
}
void speed_header() {
    print_line("");
    print_line("--- Step 4: Torque-Speed Curve ---");
}
void map_header() {
    print_line("");
    print_line("--- Step 5: Efficiency Map ---");
}

// The order is the running order, and it must match kSections in SimulatePMSM, which maps a row's
// index to its section of the results.
const StudyStep kSteps[] = {
    {"BackEMF_Enabled", "Running Back-EMF simulation...", "Back-EMF", "Back-EMF done",
     "Back-EMF simulation NOT enabled", bemf_header, run_back_emf_study},
    {"TorqueRipple_Enabled", "Running Torque-Ripple simulation...", "Torque-Ripple", "Torque-Ripple done",
     "Torque-Ripple simulation NOT enabled", ripple_header, run_torque_ripple_study},
    {"TorqueSpeedCurve_Enabled", "Running Torque-Speed Curve...", "Torque-Speed Curve", "Torque-Speed Curve done",
     "Torque-Speed Curve NOT enabled", speed_header, run_torque_speed_study},
    {"EfficiencyMap_Enabled", "Running Efficiency Map\u2026", "Efficiency Map", "Efficiency Map done",
     "Efficiency Map NOT enabled", map_header, run_efficiency_map_study},
};

// Switches echoed to the debug log at the start. The last two have no row in the study table.
const char* const kSwitchLines[][2] = {
    {"  BackEMF_Enabled:          ", "BackEMF_Enabled"},
    {"  TorqueRipple_Enabled:     ", "TorqueRipple_Enabled"},
    {"  TorqueSpeedCurve_Enabled: ", "TorqueSpeedCurve_Enabled"},
    {"  EfficiencyMap_Enabled:    ", "EfficiencyMap_Enabled"},
    {"  CoreLoss_Enabled:         ", "CoreLoss_Enabled"},
    {"  MagnetEddyLoss_Enabled:   ", "MagnetEddyLoss_Enabled"},
};

// The kind of a failure as thrown: a nested exception's wrapper shows as what it wraps.
std::string kind_of(const std::exception& e) {
    // typeid of the reference gives the type actually thrown. For an exception thrown with
    // std::throw_with_nested that is a library wrapper:
    // "std::_Nested_exception<std::runtime_error>" is cut down to "std::runtime_error".
    std::string kind = boost::core::demangle(typeid(e).name());
    const std::string wrapper = "std::_Nested_exception<";
    if (kind.rfind(wrapper, 0) == 0 && kind.back() == '>')
        kind = kind.substr(wrapper.size(), kind.size() - wrapper.size() - 1);
    return kind;
}

// The failure's chain, outermost first: one line of kind and message per level.
void append_trace(std::string& out, const std::exception& e, int depth) {
    out += "  " + std::string(static_cast<std::size_t>(depth) * 2, ' ') + kind_of(e) + ": " + e.what() + "\n";
    try {
        // Does nothing when the exception carries no other, which ends the recursion. Otherwise
        // the inner one is thrown again and caught just below, one level deeper. Something that is
        // not a std::exception ends the chain silently, having no message to show.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        append_trace(out, inner, depth + 1);
    } catch (...) {
    }
}

std::string trace_text(const std::exception& e) {
    std::string out = "Traceback (outermost failure first):\n";
    append_trace(out, e, 0);
    // Drops the newline after the last level.
    out.pop_back();
    return out;
}

Json weights_failure(const std::string& text) {
    // The weights are present as zeros beside the error, so a reader of the section finds the same
    // keys as after a success.
    return Json{{"error", text},          {"stator_weight", 0}, {"rotor_weight", 0},
                {"magnet_weight", 0},     {"winding_weight", 0}, {"total_weight", 0}};
}

void weight_lines(const Json& w) {
    const RunLog& log = pmsm_engine().log;
    const char* const lines[][2] = {{"  Stator  : ", "stator_weight"},
                                    {"  Rotor   : ", "rotor_weight"},
                                    {"  Magnets : ", "magnet_weight"},
                                    {"  Winding : ", "winding_weight"},
                                    {"  Total   : ", "total_weight"}};
    // Called inside the try block around the weights, so a missing or non-numeric weight also ends
    // as a weights failure.
    for (const auto& [label, key] : lines)
        log.info(std::string(label) + infra::format_fixed(w.at(key).get<double>(), 4) + " kg");
}

std::string keys_line(const Json& record) {
    std::string out = "  Keys returned: [";
    bool first = true;
    for (const auto& [key, value] : record.items()) {
        if (!first) out += ", ";
        out += "'" + key + "'";
        first = false;
    }
    return out + "]";
}

}  // namespace

Json SimulatePMSM(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                  const infra::StopCheck& stop_check_callback) {
    // Whoever calls the engine gets its studies and pool tasks, registered or not.
    register_pmsm();
    // Refused input throws before the project data is changed or any progress is reported.
    if (const std::optional<std::string> problems = pmsm_input_problems(all_data))
        throw std::invalid_argument(*problems);
    const std::int64_t paths = parallel_paths_of(all_data);
    // Stored under both spellings, so code reading either one gets the same number. The change is
    // made in the caller's project data and stays there after the run.
    all_data["Parallel_Paths"] = paths;
    all_data["parallel_paths"] = paths;

    infra::ProgressTracker tracker(infra::count_pmsm_femm_runs(all_data), progress_callback);
    const auto check_stop = [&] { infra::throw_if_stopped(stop_check_callback); };
    // Every report is also a stop check. The calls stand outside the try blocks, so a stop raised
    // here is not recorded as a study's error but leaves SimulatePMSM, and before the results are
    // saved that means no file is written.
    const auto report = [&](const std::string& label) {
        check_stop();
        tracker.set_label(label);
    };

    const RunLog& log = pmsm_engine().log;
    log.stage("PMSM simulation");
    print_line("[skew] Skew=" + std::to_string(_iget(all_data, "Skew", 0)) +
               "  NumSlices=" + std::to_string(_iget(all_data, "Number of Slices", 1)) +
               "  Angle=" + infra::format_real(_fget(all_data, "Skew Angle (degrees)", 0.0)) +
               "deg  active=" + (modelprep::_skew_active(all_data) ? "True" : "False"));
    for (const auto& [label, key] : kSwitchLines) {
        const Json* v = modelprep::find_member(all_data, key);
        log.debug(std::string(label) + (v ? infra::plain_form(*v) : "None"));
    }

    Json results = Json::object();
    // Each section exists from the start, so a study that is switched off leaves an empty object
    // rather than a missing key.
    for (const char* section :
         {"material_weights", "back_emf", "torque_ripple", "torque_speed_curve", "efficiency_map"})
        results[section] = Json::object();

    check_stop();
    report("Calculating material weights...");
    log.stage("Material weights");
    try {
        results["material_weights"] = materialweightPMSM(all_data);
        weight_lines(results["material_weights"]);
    } catch (const std::exception& e) {
        // Failed weights do not end the run. They decide its outcome only when no study is
        // enabled, as checked at the end.
        log.error(std::string("Material weights failed: ") + e.what());
        results["material_weights"] = weights_failure(e.what());
    }
    report("Material weights done");

    static const char* const kSections[] = {"back_emf", "torque_ripple", "torque_speed_curve", "efficiency_map"};
    StudyRun run{all_data, results, tracker, progress_callback, stop_check_callback};
    const bool srm = switched_reluctance_family(all_data);
    bool any_on = false;
    for (const StudyStep& step : kSteps) any_on = any_on || switch_on(all_data, step.switch_key);
    // A turn found for another family's rotor never reaches this run's models.
    all_data.erase(kRotorAxisTurnKey);
    // Has to come after the erase above and before the first study. It stands outside any try
    // block, so a failure here ends the run instead of counting against one study.
    if (any_on && reluctance_rotor_family(all_data)) {
        report("Finding the rotor's d-axis...");
        find_rotor_frame(run);
    }
    std::vector<std::string> failures;
    std::size_t enabled = 0;
    for (std::size_t k = 0; k < std::size(kSteps); ++k) {
        const StudyStep& step = kSteps[k];
        check_stop();
        // A study switched off is not counted as enabled, so it plays no part in the test for a
        // run that failed entirely.
        if (!switch_on(all_data, step.switch_key)) {
            print_line(step.off_line);
            continue;
        }
        report(step.start_label);
        step.header();
        try {
            // The study is recognised by its function pointer. Throwing inside the try block makes
            // the refusal an ordinary study error, with its entry in the results and its line
            // among the failures.
            if (srm && (step.body == run_torque_speed_study || step.body == run_efficiency_map_study))
                throw std::invalid_argument(srm_refusal(step.study_name));
            step.body(run);
        } catch (const std::exception& e) {
            print_line(std::string("  ERROR in ") + step.study_name + ": " + e.what());
            // Only a failed efficiency map prints the whole exception chain and closes the
            // connection.
            if (step.body == run_efficiency_map_study) {
                print_line(trace_text(e));
                close_connection_quietly();
            }
            // Replaces the whole section, so whatever the study had stored there before it failed
            // is dropped.
            results[kSections[k]] = Json{{"error", e.what()}};
        }
        report(step.done_label);
        // Catches both kinds of failure: the entry written by the handler above and one a study
        // left itself without throwing.
        if (const Json* e = modelprep::find_member(results[kSections[k]], "error"); e && truthy(*e))
            failures.push_back(std::string(step.study_name) + ": " + infra::plain_form(*e));
        ++enabled;
    }

    // Must run before the save, so that the marks it sets in the results reach the file.
    mark_inductance_doubts(results);
    print_line("");
    print_line("=== Writing pmsm_simulation_results.json ===");
    save_all_results(results, output_dir);
    // A run that produced nothing is a failure, its file kept for the error entries.
    if (enabled > 0 && failures.size() == enabled) {
        std::string text = "Every enabled study failed";
        for (const std::string& f : failures) text += "\n" + f;
        log.error(text);
        throw std::runtime_error(text);
    }
    // With no study enabled the weights are the only product, so their failure becomes the failure
    // of the run.
    if (enabled == 0 && modelprep::find_member(results["material_weights"], "error"))
        throw std::runtime_error("Material weights failed: " +
                                 infra::plain_form(results["material_weights"]["error"]));
    // Reached only by a run that did not fail as a whole, so completion is never reported before
    // one of the throws above.
    tracker.finalize("Simulation complete");
    print_line("");
    print_line("=== SimulatePMSM Complete ===");
    print_line(keys_line(results));
    return results;
}

}  // namespace pmsm
