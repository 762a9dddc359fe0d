// The title bar's actions: refresh, the image export, the workbook and report guards, the
// solver's flux-density views and the NVH window.
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <exception>

#include "app/graphs/graph_registry.hpp"
#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/nvh/nvh_window_registry.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/log.hpp"

namespace {

// Carries out the title-bar buttons on the results the page holds. Refresh reloads them and
// redraws the current graph, while the image export draws each of the family's graphs on the
// page's own canvas, saves it and then restores the earlier view. The workbook and report buttons
// share one guard and pass on to whatever action is installed. The flux-density buttons choose a
// solution file by motor family and open it in FEMM, and the NVH button opens its window on the
// datasets found.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void GraphsPage::refresh_graphs() {
    Json latest;
    // Without a main window or a simulation page, latest stays empty and the refresh goes on to
    // update_fields(null) below, which shows no message.
    if (MainWindow* w = parent_window(); w && w->simulation_page) latest = w->simulation_page->get_simulation_results();
    if (latest.is_object() && !latest.empty()) {
        update_fields(latest);
        // The graph is drawn again explicitly, because the figure on the canvas was made from the
        // earlier results.
        if (_current_graph && !_current_graph->empty()) show_graph(*_current_graph);
        QMessageBox::information(this, QStringLiteral("Refreshed"), QStringLiteral("Graphs refreshed with latest data."));
        return;
    }
    update_fields(Json(nullptr));
    if (_current_graph && !_current_graph->empty()) show_graph(*_current_graph);
}

void GraphsPage::export_all_graphs() {
    if (simulation_results.is_null() || simulation_results.empty()) {
        QMessageBox::warning(this, QStringLiteral("No Data"), QStringLiteral("No simulation results available to export."));
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select Export Directory"), QString(),
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled dialog returns an empty string.
    if (folder.isEmpty()) return;
    // A copy, taken before the loop, because each show_graph below overwrites _current_graph.
    const std::optional<std::string> before = _current_graph;
    int saved = 0;
    for (const graphs::ExportItem& item : graphs::exports_for(_active_family())) {
        const std::string stem = item.stem;
        // A key nobody registered draws nothing and would save the figure left on show.
        if (!graphs::find_graph(item.key)) continue;
        // One graph that fails to draw is reported and passed over; the rest still go out.
        try {
            show_graph(item.key);
        } catch (const std::exception& e) {
            infra::print_line("Failed to draw " + stem + ": " + e.what());
            continue;
        }
        // A graph without data leaves the placeholder up and the canvas hidden, so there is
        // nothing to save. isHidden looks at the canvas's own state; isVisible would also be false
        // whenever the page itself is not on screen.
        if (canvas->isHidden()) continue;
        try {
            canvas->fig.save_png(QDir(folder).filePath(qs(stem) + QStringLiteral(".png")), 150.0, true);
            ++saved;
        } catch (const std::exception& e) {
            infra::print_line("Failed to save " + stem + ": " + e.what());
        }
    }
    _show_again(before);
    // Counts files written, not graphs tried: of 12 graphs, one failing to draw and two without
    // data give 9. The folder is added after arg(), so a "%1" in its name is not replaced.
    QMessageBox::information(this, QStringLiteral("Export Complete"),
                             QStringLiteral("Saved %1 graph(s) to:\n").arg(saved) + folder);
}

namespace {

// True only when both the project and the results are missing; either one alone lets the action go
// ahead. The stored results are read only if none are loaded in the page.
bool nothing_to_report(const GraphsPage& page) {
    const Json project = page._get_project_data();
    const bool results = !(page.simulation_results.is_null() || page.simulation_results.empty()) ||
                         !page._get_results_data().empty();
    return (!project.is_object() || project.empty()) && !results;
}

void no_data_box(GraphsPage* page) {
    QMessageBox::warning(page, QStringLiteral("No Data"),
                         QStringLiteral("No project or simulation data found.\nPlease load a project and run a "
                                        "simulation first."));
}

}  // namespace

void GraphsPage::export_data_to_excel() {
    if (nothing_to_report(*this)) return no_data_box(this);
    // With no action installed the button does nothing further.
    if (const PageAction& body = export_data_action()) body(*this);
}

void GraphsPage::generate_pdf_report() {
    if (nothing_to_report(*this)) return no_data_box(this);
    if (const PageAction& body = report_action()) body(*this);
}

void GraphsPage::show_flux_density_no_load() {
    const std::string family = _active_family();
    // Single-phase is tested first, because a family text holding both "Single phase" and
    // "Induction" passes both tests and would otherwise get the other induction file.
    if (graphs::is_single_phase(family))
        _open_femm_density("temp_IM1ph_rated.ans");
    else if (graphs::is_induction(family))
        _open_femm_density("temp_IM_rated.ans");
    else
        _open_femm_density("temp_Bemf.ans");
}

void GraphsPage::show_flux_density_on_load() {
    if (graphs::is_induction(_active_family())) {
        QMessageBox::information(
            this, QStringLiteral("Not Available"),
            QString::fromUtf8("A separate 'at load' flux density snapshot is not produced for induction motors.\n\n"
                              "Use 'Flux Density \u2013 No Load' to open the rated-point FEMM solution."));
        return;
    }
    _open_femm_density("temp_TorqueRipple.ans");
}

void GraphsPage::_open_femm_density(const std::string& filename) {
    // The working folder first, where the last run wrote its files; a copy beside the
    // program only when the run left none.
    const QString name = qs(filename);
    QString found;
    for (const QString& dir : {QDir::currentPath(), program_dir}) {
        // An empty name would make QDir mean the current folder, which has already been searched.
        if (dir.isEmpty()) continue;
        const QString path = QDir(dir).filePath(name);
        if (QFileInfo::exists(path)) {
            // An absolute path, so that it doesn't depend on the folder the solver resolves names
            // against. The first match ends the search.
            found = QDir(dir).absoluteFilePath(name);
            break;
        }
    }
    if (found.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("No Simulation Results"),
                             QStringLiteral("File '") + name + QStringLiteral("' not found.\n\nPlease run a simulation first."));
        return;
    }
    // Failures of the solver reach the application's handler of uncaught errors.
    femm::openfemm();
    femm::opendocument(found.toStdString());
    // Acts on the solution just opened, so it must come after opendocument. The arguments ask for
    // a legend, colour instead of greyscale, a range from 0 to 2 tesla and the magnitude of the
    // flux density.
    femm::mo_showdensityplot(1, 0, 2, 0, "mag");
}

void GraphsPage::show_nvh_window() {
    Json datasets = _nvh_datasets;
    // Falls back to the stored results when the page holds no datasets. The result goes into the
    // local copy, so _nvh_datasets is unchanged.
    if (!datasets.is_object() || datasets.empty()) datasets = _extract_nvh_datasets(_get_results_data());
    if (datasets.empty()) {
        QMessageBox::information(this, QStringLiteral("NVH"),
                                 QStringLiteral("No NVH data found in the loaded results.\n\nRun a Back-EMF or "
                                                "Torque-Ripple simulation with the 'NVH Analysis' option ticked on the "
                                                "Simulation page."));
        return;
    }
    try {
        // nvh_window is a QPointer and becomes null by itself when the window is destroyed, so it
        // never dangles.
        nvh_window = nvh::show_nvh_window(datasets);
    } catch (const std::exception& e) {
        QMessageBox::critical(this, QStringLiteral("NVH"), QStringLiteral("Could not open NVH window:\n") + e.what());
    }
}
