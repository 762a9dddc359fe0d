/*
 * Decides whether a finished run succeeded and tells the user. The results are judged by one of
 * two rule sets, for induction motors or for the permanent-magnet family, which give a status of
 * "ok", "partial" or "failed" and a list of labelled errors. The slot for a finished run stores
 * the results, judges them, writes failures to the log, sets the bar and shows one message box,
 * then opens the NVH window if there are spectra. The slots for a stopped run and for a worker
 * error skip the judging. All three bring the buttons back through the same reset before their
 * message box appears.
 */
#include "app/simulation/run_outcome.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <exception>

#include "app/nvh/nvh_window_registry.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace simulation {

namespace {

using Errors = std::vector<std::pair<std::string, std::string>>;

// Used for an induction run that has no usable operating point and no section with an error of its
// own.
const char* const kNoOperatingPoint =
    "No operating point was produced \u2014 the solve did not converge or the FEMM model has an error "
    "(for example a region without an assigned material). See the console log for the FEMM messages.";

// Gives null both for a missing key and for a value that is not an object, so look-ups can be
// chained without a type check. The pointer leads into `map` and is good only while that lives
// unchanged.
const Json* member(const Json& map, const char* key) {
    if (!map.is_object()) return nullptr;
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &*it;
}

// Present and none of null, false, zero, "", [] or {}.
bool is_set(const Json& map, const char* key) {
    const Json* v = member(map, key);
    return v && pmsm::truthy(*v);
}

// Unlike is_set, this accepts zero: a torque of 0 is a computed result, while null means there is
// none.
bool present_not_null(const Json& map, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const Json* v = member(map, k); v && !v->is_null()) return true;
    return false;
}

// Text is shown as it stands; any other kind of value is written out in its plain form.
std::string error_text(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

// A family name decides alone when there is one. Only an empty name falls back to the keys, and
// there a permanent-magnet key outweighs the induction ones: "results" together with "back_emf" is
// not taken for an induction run.
bool is_induction_run(const std::string& family, const Json& results) {
    if (family.find("Induction") != std::string::npos) return true;
    if (!family.empty()) return false;
    const bool im_keys = member(results, "results") || member(results, "rated_torque") || member(results, "ts_curve");
    const bool pm_keys = member(results, "back_emf") || member(results, "torque_ripple");
    return im_keys && !pm_keys;
}

// Each section present is sorted into one of four cases: an error, an empty object for a study
// that was switched off, a filled object for a success, or something else, such as null. The last
// case counts only as present and so keeps the run from passing as switched off.
Outcome judge_pmsm(const Json& results) {
    static const char* const kSections[][2] = {{"back_emf", "Back-EMF / no-load"},
                                               {"torque_ripple", "Torque ripple / on-load"},
                                               {"torque_speed_curve", "Torque-speed curve"},
                                               {"efficiency_map", "Efficiency map"}};
    Errors errors;
    int present = 0, successes = 0, switched_off = 0;
    for (const auto& [key, label] : kSections) {
        const Json* section = member(results, key);
        if (!section) continue;
        ++present;
        // An "error" entry that is null or "" does not count as one, so such a section goes on to
        // be a success.
        if (section->is_object() && is_set(*section, "error"))
            errors.emplace_back(label, error_text(section->at("error")));
        else if (section->is_object() && section->empty())
            ++switched_off;
        else if (section->is_object())
            ++successes;
    }
    // Also true when no section is present, 0 against 0. Two empty sections give 2 against 2 and
    // "ok"; a single null section gives 1 against 0 and ends as "failed" with the general message.
    if (present == switched_off) return {"ok", {}};
    if (successes == 0) {
        if (errors.empty()) errors.emplace_back("Simulation", "No analysis produced valid results.");
        return {"failed", errors};
    }
    // One good section is enough to avoid "failed": a torque ripple with results beside an
    // efficiency map with an error gives "partial".
    return {errors.empty() ? "ok" : "partial", errors};
}

// Looks for one operating point, which alone decides between a usable run and a failed one; errors
// in other sections only lower "ok" to "partial". `results` must be an object, which the caller
// has checked.
Outcome judge_induction(const Json& results) {
    const Json* op = nullptr;
    if (const Json* res = member(results, "results"); res && res->is_object() && !is_set(*res, "error")) {
        const Json* status = member(*res, "status");
        const bool stopped = status && status->is_string() &&
                             (status->get_ref<const std::string&>() == "error" ||
                              status->get_ref<const std::string&>() == "aborted");
        if (!stopped) {
            // The record may hold the torque and current itself or carry them one level down in
            // "rated_torque". Its own values come first.
            if (present_not_null(*res, {"torque_Nm", "I_line_A", "I_main_A"}))
                op = res;
            else if (const Json* rated = member(*res, "rated_torque"); rated && rated->is_object())
                op = rated;
        }
    }
    // The top-level "rated_torque" is the fallback, also when "results" carries an error or a
    // stopped status.
    if (!op)
        if (const Json* rated = member(results, "rated_torque"); rated && rated->is_object()) op = rated;
    // I_phase_A matters only for a rated_torque record, because a "results" record was chosen
    // above by one of the other three keys.
    const bool valid = op && op->is_object() && !is_set(*op, "error") &&
                       present_not_null(*op, {"torque_Nm", "I_phase_A", "I_line_A", "I_main_A"});

    Errors errors;
    bool stopped_by_motor = false;
    // Only the top level is searched. An error inside results.rated_torque makes the point invalid
    // but is not listed, so without other errors the general text is used.
    for (auto it = results.begin(); it != results.end(); ++it)
        if (it->is_object() && is_set(*it, "error")) {
            errors.emplace_back(it.key(), error_text(it->at("error")));
            stopped_by_motor = stopped_by_motor || is_set(*it, "stopped_by");
        }
    if (!valid) {
        if (errors.empty()) errors.emplace_back("Simulation", kNoOperatingPoint);
        // The stopped-by-motor flag goes out only with a failure, where it selects the wording of
        // the message box.
        return {"failed", errors, stopped_by_motor};
    }
    return {errors.empty() ? "ok" : "partial", errors};
}

}  // namespace

Outcome _evaluate_results(const std::string& family, const Json& results) {
    if (!results.is_object()) return {"failed", {{"Simulation", "No results were returned."}}};
    return is_induction_run(family, results) ? judge_induction(results) : judge_pmsm(results);
}

// One bullet line per error, joined by line breaks with none at the end.
std::string _fmt(const Errors& errors) {
    if (errors.empty()) return "Unknown error.";
    std::string out;
    for (const auto& [label, message] : errors) {
        if (!out.empty()) out += '\n';
        out += "  \u2022  " + label + ": " + message;
    }
    return out;
}

// Collects notes from the four studies whether or not the study also reported an error. Entries
// that are not text are skipped, and each note is led by its study's label, as in "Efficiency map:
// ...".
std::vector<std::string> study_warnings(const Json& results) {
    static const char* const kStudies[][2] = {{"back_emf", "Back-EMF / no-load"},
                                              {"torque_ripple", "Torque ripple / on-load"},
                                              {"torque_speed_curve", "Torque-speed curve"},
                                              {"efficiency_map", "Efficiency map"}};
    std::vector<std::string> out;
    for (const auto& [key, label] : kStudies) {
        const Json* section = member(results, key);
        const Json* warnings = section ? member(*section, "warnings") : nullptr;
        if (!warnings || !warnings->is_array()) continue;
        for (const Json& w : *warnings)
            if (w.is_string()) out.push_back(std::string(label) + ": " + w.get<std::string>());
    }
    return out;
}

Json nvh_datasets(const Json& results) {
    Json datasets = Json::object();
    // A spectrum counts only when its "magnitude_Pa" is filled; an empty list is treated like a
    // missing one. The pointer leads into `results`, and the assignments below copy what it points
    // to.
    const auto spectrum = [&](const char* section, const char* entry) -> const Json* {
        const Json* s = member(results, section);
        if (!s || !pmsm::truthy(*s)) return nullptr;
        const Json* e = member(*s, entry);
        return e && e->is_object() && is_set(*e, "magnitude_Pa") ? e : nullptr;
    };
    if (const Json* nl = spectrum("back_emf", "nvh_NL")) datasets["No-load (Back EMF)"] = *nl;
    if (const Json* l = spectrum("torque_ripple", "nvh_L")) datasets["On-load (Torque Ripple)"] = *l;
    return datasets;
}

}  // namespace simulation

// A missing family becomes an empty string, which makes the judging go by the keys of the results.
simulation::Outcome SimulationPage::_evaluate_results(const Json& results) const {
    const auto it = all_data.find("Mot_Family");
    const std::string family = it != all_data.end() && it->is_string() ? it->get<std::string>() : std::string();
    return simulation::_evaluate_results(family, results);
}

// Undoes what on_simulate_clicked and on_stop_clicked did to the buttons. The bar and the progress
// label are left to the caller, as each ending shows something different there.
void SimulationPage::_reset_ui_after_simulation() {
    simulate_btn->setText(QStringLiteral("Simulate"));
    simulate_btn->setEnabled(true);
    stop_btn->hide();
    stop_btn->setText(QStringLiteral("Stop Simulation"));
    stop_btn->setEnabled(true);
    simulation_detail_label->hide();
    running_ = false;
}

void SimulationPage::on_simulation_finished(const ResultsPtr& results) {
    // Comes first because the message boxes below block this slot until they are closed; the page
    // must not look busy behind them.
    _reset_ui_after_simulation();
    // A null pointer becomes a JSON null, which is then judged as "failed" with "No results were
    // returned." The new value replaces the earlier results even when the run failed.
    simulation_results = results ? *results : Json(nullptr);
    _show_rotor_position_used(simulation_results);
    const simulation::Outcome outcome = _evaluate_results(simulation_results);
    // For an "ok" outcome the list is empty and this reads "Unknown error.", but only the failed
    // and partial branches show it.
    const QString errors = QString::fromStdString(simulation::_fmt(outcome.errors));
    // The studies' own messages went to the console only; the log file keeps what failed.
    if (outcome.status == "failed")
        infra::get_logger("simulation").error("Simulation failed:\n" + simulation::_fmt(outcome.errors));
    else if (outcome.status == "partial")
        infra::get_logger("simulation").warning("Simulation completed with errors:\n" +
                                                simulation::_fmt(outcome.errors));
    if (outcome.status == "failed") {
        progress_bar->setValue(0);
        progress_bar->hide();
        progress_label->setText(QStringLiteral("Simulation failed."));
        // The stage's own words say what about the motor stopped it and what to change; a
        // hint at model errors would send the user looking for a fault that is not there.
        if (outcome.stopped_by_motor) {
            QMessageBox::critical(this, QStringLiteral("Simulation failed"),
                                  QString::fromUtf8("The simulation stopped before any result was computed:\n\n") +
                                      errors);
            // The return skips the general advice below, and the NVH window with it.
            return;
        }
        QMessageBox::critical(
            this, QStringLiteral("Simulation failed"),
            QString::fromUtf8("The simulation did not complete successfully \u2014 no valid results were "
                              "produced.\n\nReported errors:\n\n") +
                errors +
                QStringLiteral("\n\nA common cause is a FEMM model error, such as a material not assigned to every "
                               "region, or an invalid geometry/mesh. Please fix the model and run the simulation "
                               "again."));
        return;
    }
    progress_bar->setValue(100);
    progress_bar->show();
    QString notes;
    for (const std::string& w : simulation::study_warnings(simulation_results))
        notes += QStringLiteral("\n  \u2022  ") + QString::fromStdString(w);
    // The heading is put in front only when there is a note, so a run without warnings adds
    // nothing to the message.
    if (!notes.isEmpty()) notes = QStringLiteral("\n\nNotes on the results:") + notes;
    if (outcome.status == "partial") {
        progress_label->setText(QStringLiteral("Completed with errors."));
        QMessageBox::warning(this, QStringLiteral("Completed with errors"),
                             QStringLiteral("The simulation finished, but some analyses failed and were skipped:\n\n") +
                                 errors +
                                 QStringLiteral("\n\nThe analyses that did succeed are available in the 'Results' tab.") +
                                 notes);
    } else {
        progress_label->setText(QStringLiteral("Simulation complete!"));
        QMessageBox::information(this, QStringLiteral("Success"),
                                 QStringLiteral("Simulation Complete!\n\nNavigate to 'Results' tab to view detailed results.") +
                                     notes);
    }
    // The window opens after the message box has been closed. The results are already stored and
    // reported, so a failure here goes to the console and does not change the outcome.
    try {
        _maybe_show_nvh_window(simulation_results);
    } catch (const std::exception& e) {
        infra::print_line(std::string("[NVH] Could not open NVH results window: ") + e.what());
    } catch (...) {
        infra::print_line("[NVH] Could not open NVH results window: unknown error");
    }
}

void SimulationPage::_maybe_show_nvh_window(const Json& results) {
    const Json datasets = simulation::nvh_datasets(results);
    // Without a spectrum no window is opened, and nvh_window keeps its earlier value.
    if (datasets.empty()) return;
    nvh_window = nvh::show_nvh_window(datasets);
}

// Does not touch simulation_results, so the page still holds whatever an earlier run left there.
void SimulationPage::on_simulation_aborted() {
    _reset_ui_after_simulation();
    progress_bar->setValue(0);
    progress_bar->hide();
    progress_label->setText(QStringLiteral("Simulation stopped by user."));
    QMessageBox::information(this, QStringLiteral("Stopped"),
                             QStringLiteral("Simulation was stopped by user.\n\nNo results will be saved."));
}

void SimulationPage::on_simulation_error(const QString& err_msg) {
    // Logged before the message box, so the entry is written without waiting for the user to close
    // it. The text is the worker's own and is not judged.
    infra::get_logger("simulation").error("Simulation failed: " + err_msg.toStdString());
    _reset_ui_after_simulation();
    progress_bar->setValue(0);
    progress_bar->hide();
    progress_label->setText(QStringLiteral("Simulation failed."));
    QMessageBox::critical(this, QStringLiteral("Error"), QStringLiteral("Simulation failed:\n") + err_msg);
}
