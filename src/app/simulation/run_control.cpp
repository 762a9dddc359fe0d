/*
 * Starts a run from the Simulation page and follows its progress. A click gathers the values of
 * the pages into one record, lets the start checks and the model rebuild refuse it, gathers the
 * record again and gives it to a worker thread. The worker answers through signals: progress moves
 * the bar and label here, while the slots for its end restore the buttons. Stopping is a request
 * to the worker, so the page stays in its running state until one of those slots is called.
 */
#include "app/simulation/run_control.hpp"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>
#include <optional>

#include "app/geometry/custom_leftovers.hpp"
#include "app/shell/main_window.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/simulation/start_checks.hpp"
#include "core/infra/log.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/infra/text_form.hpp"

namespace simulation {

std::optional<std::string> rated_speed_refusal(const QString& rated_text, const QString& frequency_text,
                                               const Json& run_data) {
    return inputs::rated_speed_refusal(rated_text.toStdString(), frequency_text.toStdString(), run_data);
}

std::optional<int> progress_percent(int current, int total) {
    if (total <= 0) return std::nullopt;
    // The division is done in double, as whole numbers would give 0 until the end. 1 of 3 gives
    // 33.3 and so 33; 5 of 4 gives 125 and so nothing.
    const double v = std::trunc(static_cast<double>(current) / static_cast<double>(total) * 100.0);
    if (!(v >= 0 && v <= 100)) return std::nullopt;
    return static_cast<int>(v);
}

QString progress_text(int current, int total, const QString& label) {
    const QString counts = QString::number(current) + QLatin1Char('/') + QString::number(total);
    if (!label.isEmpty()) return label + QStringLiteral("   [") + counts + QStringLiteral(" FEMM runs]");
    return QStringLiteral("FEMM run ") + counts;
}

}  // namespace simulation

namespace {

// `from`'s entries written over `into`'s; a key keeps its first place.
void merge(Json& into, const Json& from) {
    // A source that is not an object, such as null, is skipped and leaves the target as it was.
    if (from.is_object()) into.update(from);
}

}  // namespace

// Later layers win: the data handed to the page, then the winding page, the geometry page, the
// motor identity and last this form's own values. If reading a page throws, the layers read so far
// are kept and the run data is still built.
Json SimulationPage::_run_data() {
    Json live = Json::object();
    std::optional<Json> geometry;
    try {
        if (MainWindow* w = parent_window()) {
            if (w->winding_page) merge(live, w->winding_page->get_values());
            // The assignment keeps a copy of the geometry record while merging it. The copy is
            // needed below to drop leftovers, a step that is skipped when the geometry page gave
            // no answer.
            if (w->geometry_page) merge(live, *(geometry = w->geometry_page->get_values()));
        }
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page4] Could not refresh live geometry before simulate: ") + e.what());
    } catch (...) {
        infra::print_line("[Page4] Could not refresh live geometry before simulate: unknown error");
    }
    Json run_data = all_data;
    merge(run_data, live);
    if (geometry) geom::drop_custom_leftovers(run_data, *geometry);
    // The geometry page answers with the identity it last cached, empty before its first
    // visit and stale after page 1 changed; the identity the page was handed is page 1's.
    MainWindow::_apply_motor_identity(run_data, all_data);
    merge(run_data, get_values());
    return run_data;
}

void SimulationPage::on_simulate_clicked() {
    Json run_data = _run_data();
    const auto refuse = [this](const std::string& text) {
        QMessageBox::warning(this, QStringLiteral("Input Error"), QString::fromStdString(text));
    };

    if (pmsm || im3 || im1) {
        const simulation::FormKind form = pmsm  ? simulation::FormKind::PermanentMagnet
                                          : im3 ? simulation::FormKind::ThreePhase
                                                : simulation::FormKind::SinglePhase;
        // The form's own check comes before the model is touched, so a bad entry is reported
        // without waiting for a rebuild.
        if (const auto refusal = simulation::start_refusal(form, run_data)) return refuse(*refusal);
        std::optional<std::string> model_refusal;
        // An exception from the rebuild becomes a refusal text, so it ends in the same message box
        // as an ordinary refusal and no run starts.
        try {
            model_refusal = _bring_model_in_line();
        } catch (const std::exception& e) {
            model_refusal = std::string("The model could not be built: ") + e.what();
        }
        if (model_refusal) return refuse(*model_refusal);
        // Pages 2 and 3 as the build left them (fill factor, phase resistance).
        run_data = _run_data();
    }

    infra::print_line("Starting simulation with data:");
    infra::print_line(infra::quoted_form(run_data));

    simulate_btn->setText(QStringLiteral("Simulating..."));
    simulate_btn->setEnabled(false);
    stop_btn->show();
    stop_btn->setEnabled(true);
    progress_bar->setValue(0);
    progress_bar->show();
    simulation_detail_label->show();
    progress_label->setText(QStringLiteral("Initializing simulations..."));
    const auto family = run_data.find("Mot_Family");
    // A missing family, or one that is not text, is kept as an empty string.
    _status_family = family != run_data.end() && family->is_string() ? family->get<std::string>() : std::string();
    simulation_detail_label->setText(QString());
    running_ = true;

    const QString solver = solver_combo ? solver_combo->currentText() : QStringLiteral("FEMM (FEA)");
    // The record is moved into the worker and must not be read after this line; the console print
    // above comes first for that reason.
    auto* run = new SimulationWorker(std::move(run_data), solver);
    worker = run;
    // The connections are made before start(), so no signal of a quick run is lost. The last one
    // lets the worker delete itself once its thread has ended.
    connect(run, &SimulationWorker::simulation_finished, this, &SimulationPage::on_simulation_finished);
    connect(run, &SimulationWorker::error, this, &SimulationPage::on_simulation_error);
    connect(run, &SimulationWorker::progress, this, &SimulationPage::on_simulation_progress);
    connect(run, &SimulationWorker::aborted, this, &SimulationPage::on_simulation_aborted);
    connect(run, &QThread::finished, run, &QObject::deleteLater);
    run->start();
}

void SimulationPage::on_stop_clicked() {
    if (!worker) return;
    // Disabled at once so that a second click cannot repeat the request;
    // _reset_ui_after_simulation enables it again and restores its text.
    stop_btn->setEnabled(false);
    stop_btn->setText(QStringLiteral("Stopping..."));
    progress_label->setText(QStringLiteral("Stopping simulation..."));
    worker->request_stop();
}

void SimulationPage::on_simulation_progress(int current, int total, const QString& label) {
    // Without a positive total the report is ignored. With one, a percentage out of range leaves
    // the bar where it is, but the label still shows the counts, as in "FEMM run 5/4".
    if (total <= 0) return;
    if (const std::optional<int> percent = simulation::progress_percent(current, total))
        progress_bar->setValue(*percent);
    progress_label->setText(simulation::progress_text(current, total, label));
}
