#include "app/cad/register_wizard.hpp"
#include "app/shell/startup.hpp"

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "app/femview/fem_viewer.hpp"
#include "app/nvh/nvh_results_window.hpp"
#include "app/reports/data_export.hpp"
#include "app/reports/pmsm_report/generate_report.hpp"
#include "app/results/im/im_sections.hpp"
#include "app/shell/application.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/uncaught.hpp"
#include "app/shell/wheel_guard.hpp"
#include "app/simulation/waveform/current_waveform_wizard.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/infra/app_paths.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/log.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/worker_mode.hpp"
#include "core/nvh/nvh_component.hpp"

#ifndef QVL_BUILD_TAG
#define QVL_BUILD_TAG "dev"
#endif

namespace {
const std::string kRule(62, '=');
const std::string kTagLine = std::string("  Quorvel  \u2014  BUILD TAG: ") + QVL_BUILD_TAG;
const char* const kBanner[] = {
    kRule.c_str(),
    kTagLine.c_str(),
    "  If you do NOT see this line when launching, you are running",
    "  an OLD build (e.g. the packaged .exe) and edits will not apply.",
    kRule.c_str(),
    nullptr,
};
}  // namespace

const char* const* startup_banner() { return kBanner; }

int run_application(int argc, char** argv, const StartupHooks& hooks) {
    // Components both roles need are ready before anything else: the console gets whole
    // lines, and the solver connection reaches our engine (a worker opens one too).
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    femm::install_engine_factory();
    nvh::install_nvh_component();  // skew slices in workers sample and transform too

    infra::exit_if_pool_worker(argc, argv);
    femview::install_viewer_factory();  // shown sessions of the application get a window
    waveform::install_current_waveform_wizard();
    results::im::install_im_tables();
    nvh::install_nvh_window();
    reports::install_pdf_reports();
    pool::register_pool_tasks();
    export_util::register_workbook_writers();
    reports::install_data_export();
    dxf::register_dxf_writer();
    cad::register_cad_wizard();
    infra::register_engines();

    app_paths::configure_logging();
    app_paths::enter_working_folder();
    for (const char* const* line = kBanner; *line; ++line) infra::print_line(*line);
    install_terminate_handler();

    std::unique_ptr<Application> app;
    std::unique_ptr<_WheelGuard> _wheel_guard;
    std::unique_ptr<MainWindow> window;
    try {
        app = std::make_unique<Application>(argc, argv);
        // The application object has taken the user's locale. Numbers written to files,
        // workbooks and solver commands keep the C form; messages and QLocale stay the user's.
        std::setlocale(LC_NUMERIC, "C");
        // Before any window exists, so the first one is already built in the saved theme
        // and guarded.
        theme::apply_theme(app.get(), theme::get_theme());
        _wheel_guard = std::make_unique<_WheelGuard>();
        app->installEventFilter(_wheel_guard.get());
        window = std::make_unique<MainWindow>(hooks.pages);
        window->show();
        if (hooks.after_show) hooks.after_show(*window);
    } catch (...) {
        log_current_exception();
        window.reset();
        return 1;
    }
    const int status = QApplication::exec();
    window.reset();
    return status;
}
