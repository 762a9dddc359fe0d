/*
 * Gathers the project data and both kinds of results from the graphs page, asks for a file name,
 * fills a workbook with the writer for the motor family and saves it. Nothing is built before the
 * user has named a file, and building and saving fail separately, each with an error box.
 */
#include "app/reports/data_export.hpp"

#include <QFileDialog>
#include <QMessageBox>
#include <QString>

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/graphs/graphs_page.hpp"
#include "app/project/file_manager.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/uncaught.hpp"
#include "core/export/excel_styler.hpp"
#include "core/export/json_truth.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"

namespace reports {

namespace {

void show_error(GraphsPage& page, const std::string& why) {
    QMessageBox::critical(&page, QStringLiteral("Export Error"),
                          QStringLiteral("Failed to save Excel file:\n") + QString::fromStdString(why));
}

}  // namespace

void export_data_to_excel(GraphsPage& page) {
    // libxlsxwriter is linked into every build, so there is no missing library to report.
    const Json proj_data = page._get_project_data();
    const Json im_raw = page._get_im();
    const Json results = page._get_results_data();
    // One non-empty source is enough to go on: a project without any simulation can still be
    // exported. The warning appears only when all three are empty.
    if (!export_util::truthy(proj_data) && !export_util::truthy(im_raw) && !export_util::truthy(results)) {
        QMessageBox::warning(&page, QStringLiteral("No Data"),
                             QStringLiteral("No project or simulation data found.\n"
                                            "Please load a project and run a simulation first."));
        return;
    }

    QString default_name = QStringLiteral("simulation_data");
    std::error_code ec;
    const QString base_dir = QString::fromStdString(std::filesystem::current_path(ec).string());
    if (MainWindow* w = page.parent_window(); w && w->file_manager && !w->file_manager->current_project_name.isEmpty())
        default_name = w->file_manager->current_project_name;

    const std::string fam = page._active_family();
    // The two tests are independent and a family name may satisfy both, so the single-phase one is
    // asked first here and again when the writer is chosen. "Single phase Induction" would give
    // "_im1ph", a name with "Induction" alone "_im3ph", and one with neither "_pmsm".
    const bool is_im = fam.find("Induction") != std::string::npos;
    const bool is_1ph = fam.find("Single phase") != std::string::npos;
    const QString suffix = is_1ph ? QStringLiteral("_im1ph") : is_im ? QStringLiteral("_im3ph") : QStringLiteral("_pmsm");

    const QString path =
        QFileDialog::getSaveFileName(&page, QStringLiteral("Export Data to Excel"),
                                     base_dir + QLatin1Char('/') + default_name + suffix + QStringLiteral(".xlsx"),
                                     QStringLiteral("Excel Files (*.xlsx)"));
    if (path.isEmpty()) return;

    const ExcelStyler st;
    xlsx::Workbook wb;
    // A writer's error ends the export like an uncaught error would, but the user is told:
    // a silent failure would look like a workbook that was never asked for.
    try {
        if (is_1ph)
            _export_data_im1ph(wb, proj_data, im_raw, st);
        else if (is_im)
            _export_data_im3ph(wb, proj_data, im_raw, st);
        else
            _export_data_pmsm(wb, proj_data, results, st);
    } catch (const std::exception& e) {
        log_current_exception();
        show_error(page, e.what());
        return;
    }

    // The success message sits inside the try block after the save, so it is reached only if the
    // save did not throw.
    try {
        wb.save(path.toStdString());
        QMessageBox::information(&page, QStringLiteral("Export Complete"),
                                 QStringLiteral("Simulation data exported to:\n") + path);
    } catch (const std::exception& e) {
        show_error(page, e.what());
    }
}

// Must run before the page's export command can reach this code; the page itself knows only the
// action registered here.
void install_data_export() { GraphsPage::set_export_data_action([](GraphsPage& page) { export_data_to_excel(page); }); }

}  // namespace reports
