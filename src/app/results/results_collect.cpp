// Collecting the rows of the family's layout for export, and the Export Results command.
#include <QFileDialog>
#include <QMessageBox>

#include "app/project/file_manager.hpp"
#include "app/project/start_folder.hpp"
#include "app/results/results_files.hpp"
#include "app/results/results_page.hpp"
#include "app/shell/main_window.hpp"

namespace {

using Layout = std::initializer_list<std::pair<const char*, ResultsPage::Section*>>;

// The order of the layout becomes the order of the exported sections, with each key as the
// section's name. Every section pointer must be non-null, since each is dereferenced.
exports::ResultsMap collect(Layout layout) {
    exports::ResultsMap out;
    for (const auto& [key, section] : layout) out.emplace_back(key, section->get_all_values());
    return out;
}

// Text made only of whitespace counts as empty, so a layout whose fields are all blank has no
// data, while a single "0" is enough to allow an export.
bool has_data(const exports::ResultsMap& results) {
    for (const auto& [section, values] : results)
        for (const auto& [key, text] : values)
            if (!QString::fromStdString(text).trimmed().isEmpty()) return true;
    return false;
}

}  // namespace

// The torque-speed summary comes from im_ts_section, which the im_mec layout reads too; the im_3ph
// layout has its own im_3ph_ts_section.
exports::ResultsMap ResultsPage::_get_all_im_1ph_results() const {
    return collect({{"supply", im_1ph_supply_section},
                    {"material", im_1ph_material_section},
                    {"equivalent_circuit", im_1ph_ec_section},
                    {"magnetising_inductance", im_1ph_sat_section},
                    {"drive_capacitor", im_1ph_drive_section},
                    {"rated_operating_point", im_1ph_rated_section},
                    {"ts_curve_summary", im_ts_section},
                    {"loss_breakdown", im_1ph_loss_section}});
}

exports::ResultsMap ResultsPage::_get_all_im_3ph_results() const {
    return collect({{"supply", im_3ph_supply_section},
                    {"material", im_3ph_material_section},
                    {"equivalent_circuit", im_3ph_ec_section},
                    {"magnetising_inductance", im_3ph_mag_section},
                    {"rated_operating_point", im_3ph_rated_section},
                    {"ts_curve_summary", im_3ph_ts_section},
                    {"loss_breakdown", im_3ph_loss_section}});
}

// Besides serving its own solver, this layout is what get_all_results() falls back on when the
// results file cannot be read or is not an object.
exports::ResultsMap ResultsPage::_get_all_im_fea_results() const {
    return collect({{"supply", im_fea_supply_section},
                    {"material", im_fea_material_section},
                    {"cage_end_ring", im_fea_cage_section},
                    {"equivalent_circuit", im_fea_ec_section},
                    {"no_load_test", im_fea_nl_section},
                    {"locked_rotor_test", im_fea_lr_section},
                    {"rated_operating_point", im_fea_rated_section},
                    {"performance_highlights", im_fea_highlights_section}});
}

// This layout has no solver name of its own in get_all_results(): it takes whatever the named
// solvers there do not match.
exports::ResultsMap ResultsPage::_get_all_im_mec_results() const {
    return collect({{"rated_torque", im_rt_section},
                    {"ts_curve_summary", im_ts_section},
                    {"efficiency_map_summary", im_eff_section},
                    {"mec_diagnostics", im_mec_section}});
}

// Two different rules pick the rows. Outside the induction families, whichever sections are
// currently not hidden are exported, so the page's layout decides. For induction, the solver name
// in the results file selects one fixed list, whether or not its sections are shown.
exports::ResultsMap ResultsPage::get_all_results() {
    if (_active_family().find("Induction") == std::string::npos) {
        exports::ResultsMap out;
        // isHidden() reports only a section's own hidden state, so sections still count when the
        // page itself is not on screen; isVisible() would drop them all in that case.
        for (const auto& [key, section] : sections)
            if (!section->isHidden()) out.emplace_back(key, section->get_all_values());
        // Only a switched-reluctance run's layout has its static figures.
        if (!srm_static_section->isHidden()) out.emplace_back("srm_static", srm_static_section->get_all_values());
        return out;
    }
    // The file on disk now decides, not the layout of the last load.
    Json solver;
    // The file is read anew on each call, and any failure ends in the FEA layout instead of
    // reaching the caller.
    try {
        const Json data = results::read_results_json(results::join_path(results_dir, results::kImResultsFile));
        if (!data.is_object()) return _get_all_im_fea_results();
        // The value stays a Json so that a solver entry of another type, such as a number, merely
        // compares unequal below rather than throwing on conversion to a string.
        solver = data.value("solver", Json(""));
    } catch (...) {
        return _get_all_im_fea_results();
    }
    // These are exact, case-sensitive matches, so a solver name written differently by the results
    // writer would drop through to the im_mec layout.
    if (solver == "equivalent-circuit-1ph") return _get_all_im_1ph_results();
    if (solver == "equivalent-circuit-magnetostatic") return _get_all_im_3ph_results();
    if (solver == "FEMM (FEA)") return _get_all_im_fea_results();
    return _get_all_im_mec_results();
}

// The rows are gathered once, before the file dialog opens, and that same snapshot is both checked
// for content and written out.
void ResultsPage::export_results() {
    const exports::ResultsMap results = get_all_results();
    if (!has_data(results)) {
        QMessageBox::warning(this, QStringLiteral("No Data"), QStringLiteral("No results available to export."));
        return;
    }
    const MainWindow* w = parent_window();
    // Without a window or file manager, an empty project path is handed to start_folder.
    const QString start = start_folder::for_dialog(w && w->file_manager ? w->file_manager->current_project_path
                                                                        : QString());
    const QString chosen = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export Results"), start,
        QStringLiteral("CSV Files (*.csv);;Excel Files (*.xlsx);;All Files (*)"));
    // Cancelling gives an empty name; leaving here keeps the remembered folder unchanged.
    if (chosen.isEmpty()) return;
    start_folder::remember(chosen);
    std::string path = chosen.toStdString();
    try {
        // The ending of the file name alone picks the writer; the filter selected in the dialog is
        // not consulted. Any other name gets .csv appended, so "run" becomes "run.csv" and
        // "run.txt" becomes "run.txt.csv".
        if (path.ends_with(".csv")) {
            exports::_export_to_csv(path, results);
        } else if (path.ends_with(".xlsx")) {
            exports::_export_to_excel(path, results);
        } else {
            path += ".csv";
            exports::_export_to_csv(path, results);
        }
        // Reached only once a writer has returned without throwing, and it shows the path with any
        // added ending, which may differ from the name the user typed.
        QMessageBox::information(this, QStringLiteral("Success"),
                                 QStringLiteral("Results exported to:\n") + QString::fromStdString(path));
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("Error"),
                              QStringLiteral("Failed to export results:\n") + QString::fromUtf8(e.what()));
    }
}
