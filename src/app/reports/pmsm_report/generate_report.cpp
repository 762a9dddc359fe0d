/*
 * Carries the graphs page's report action through to a saved PDF. install_pdf_reports registers
 * the action, and generate_pdf_report then reads the page's data, stops with a warning when there
 * is nothing to report, and asks for a path. Induction families leave through im_report_entry; the
 * others go to write_report, which captures pictures and builds the story inside run_report.
 */
#include "app/reports/pmsm_report/generate_report.hpp"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include "app/graphs/graphs_page.hpp"
#include "app/project/file_manager.hpp"
#include "app/reports/im_report/im_report.hpp"
#include "app/reports/pmsm_report/capture.hpp"
#include "app/reports/pmsm_report/sections.hpp"
#include "app/reports/report_kit.hpp"
#include "app/reports/report_run.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/log.hpp"

namespace reports {

// Hands out a mutable reference to one static function, so assigning to it changes which writer
// later induction reports use.
ImReportEntry& im_report_entry() {
    static ImReportEntry entry = [](GraphsPage& page, const std::string& save_path, bool is_1ph) {
        im::_generate_im_pdf(page, save_path, is_1ph);
    };
    return entry;
}

void install_pdf_reports() { GraphsPage::set_report_action([](GraphsPage& page) { pmsm::generate_pdf_report(page); }); }

namespace pmsm {

namespace {

// Null, arrays and plain values count as empty too, so callers need no type check first.
bool empty_map(const Json& v) { return !v.is_object() || v.empty(); }

QString proposed_name(GraphsPage& page) {
    // The order of the tests matters: each pointer is checked before it is followed.
    if (MainWindow* w = page.parent_window(); w && w->file_manager && !w->file_manager->current_project_name.isEmpty())
        return w->file_manager->current_project_name;
    return QStringLiteral("simulation_report");
}

}  // namespace

void generate_pdf_report(GraphsPage& page) {
    std::string why;
    const ReportImages images = load_report_images(&why);
    // Only logged: the report goes on without this support.
    if (!report_images_service().images) infra::print_line("[Report] report_images not available: " + why);

    // Read once and passed on to write_report, so the PDF is built from the same data the checks
    // below accept.
    const Json proj_data = page._get_project_data();
    const Json results = page._get_results_data();
    const std::string family = page._active_family();
    const bool is_im = family.find("Induction") != std::string::npos;
    const bool is_1ph = family.find("Single phase") != std::string::npos;

    // Stops only when both are empty; a project without results gets past this and is caught by
    // the next check.
    if (empty_map(proj_data) && empty_map(results)) {
        QMessageBox::warning(&page, QStringLiteral("No Data"),
                             QStringLiteral("No project or simulation data found.\nPlease load a project and run a "
                                            "simulation first."));
        return;
    }
    // A report of a design alone would be pages of empty tables.
    if (empty_map(is_im ? page._get_im() : results)) {
        QMessageBox::warning(&page, QStringLiteral("No Results"),
                             QStringLiteral("There are no simulation results to report.\nRun a simulation, or open a "
                                            "project that holds its results, then generate the report."));
        return;
    }
    // With no project name this proposes simulation_report.pdf in the working directory.
    const QString start = QDir(QDir::currentPath()).filePath(proposed_name(page) + QStringLiteral(".pdf"));
    const QString chosen =
        QFileDialog::getSaveFileName(&page, QStringLiteral("Save PDF Report"), start, QStringLiteral("PDF Files (*.pdf)"));
    // Empty means the dialog was cancelled; no picture has been captured yet.
    if (chosen.isEmpty()) return;
    const std::string save_path = chosen.toStdString();
    if (is_im) {
        im_report_entry()(page, save_path, is_1ph);
        return;
    }
    write_report(page, save_path, proj_data, results, images);
}

void write_report(GraphsPage& page, const std::string& save_path, const Json& proj_data, const Json& results,
                  const ReportImages& images) {
    // The lambda captures by reference, so it must run before write_report returns. Pictures come
    // first because build_story takes them, and their files in tmp_dir must last until the story
    // is painted.
    run_report(&page, save_path, report_title(proj_data), QStringLiteral("Failed to generate PDF report:"),
               [&](const std::string& tmp_dir) {
                   const Pictures pics = capture_pictures(page, proj_data, tmp_dir, images);
                   return build_story(proj_data, results, pics);
               });
}

}  // namespace pmsm
}  // namespace reports
