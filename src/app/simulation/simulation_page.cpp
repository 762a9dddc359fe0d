/*
 * Builds the simulation page and replaces its family-specific form whenever new project data
 * arrives. update_fields drives this: it notes the supply voltage on show, removes the old rows
 * and references, builds the form for Mot_Family and restores the saved values into it. The
 * optional forms pmsm, im3 and im1 are the shared state, and an empty one means that family's form
 * is not there. A run lives in worker, which is told to stop and waited for, within a time limit,
 * before the page goes.
 */
#include "app/simulation/simulation_page.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/simulation/form_rows.hpp"

namespace {

const char* const kPermanentMagnetFamilies[] = {"PMSM", "SynRM", "PMaSynRM", "SRM"};
const char* const kSinglePhaseFamilies[] = {"Single phase Induction motor", "Ceiling fan stator Induction motor (PSC)"};

// Compares contents, case included, and takes the length from the array type, so extending a list
// needs no change here.
template <std::size_t N>
bool listed(const std::string& family, const char* const (&texts)[N]) {
    for (const char* t : texts)
        if (family == t) return true;
    return false;
}

QPushButton* run_button(const char* text, int min_width, const char* style) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setMinimumHeight(50);
    b->setMinimumWidth(min_width);
    b->setStyleSheet(QString::fromUtf8(style));
    return b;
}

}  // namespace

SimulationPage::SimulationPage(MainWindow* parent_window) : SimulationPageInterface(parent_window) {
    main_layout = new QVBoxLayout(this);
    main_layout->setContentsMargins(20, 20, 20, 20);
    main_layout->addWidget(simulation::heading_label(QStringLiteral("Simulation Preparation"), 18));

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll_content = new QWidget;
    form_layout = new QFormLayout(scroll_content);
    form_layout->setLabelAlignment(Qt::AlignRight);
    scroll->setWidget(scroll_content);
    main_layout->addWidget(scroll, 1);

    progress_label = new QLabel;
    progress_label->setAlignment(Qt::AlignCenter);
    main_layout->addWidget(progress_label);

    progress_bar = new QProgressBar;
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    progress_bar->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 2px solid #ccc; border-radius: 5px; text-align: center; height: 25px; }\n"
        "QProgressBar::chunk { background-color: #4CAF50; border-radius: 3px; }"));
    progress_bar->hide();
    main_layout->addWidget(progress_bar);

    simulation_detail_label = new QLabel;
    simulation_detail_label->setAlignment(Qt::AlignCenter);
    simulation_detail_label->hide();
    // Touches both status labels, so it cannot move above the creation of the second one.
    style_status_texts();
    main_layout->addWidget(simulation_detail_label);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    stop_btn = run_button("Stop Simulation", 150, "background-color: #f44336; color: white; font-weight: bold;");
    stop_btn->hide();
    buttons->addWidget(stop_btn);
    buttons->addWidget(new QLabel(QStringLiteral("Solver:")));
    solver_combo = new QComboBox;
    solver_combo->addItem(QStringLiteral("FEMM (FEA)"));
    solver_combo->setMinimumHeight(50);
    solver_combo->setMinimumWidth(130);
    buttons->addWidget(solver_combo);
    simulate_btn = run_button("Simulate", 150, "background-color: #4CAF50; color: white; font-weight: bold;");
    buttons->addWidget(simulate_btn);
    buttons->addStretch();
    main_layout->addLayout(buttons);

    connect(stop_btn, &QPushButton::clicked, this, [this] { on_stop_clicked(); });
    connect(simulate_btn, &QPushButton::clicked, this, [this] { on_simulate_clicked(); });
}

SimulationPage::~SimulationPage() {
    // A run outliving its page would report to nothing; end it first (bounded).
    stop_running_simulation(std::chrono::seconds(10));
}

// Blocks the calling thread for up to `bound`; true means no run exists or its thread has ended.
// The worker's signals to the page are cut first, so running_ is cleared here by hand, and only
// once the thread has ended. On false the thread is still running and running_ keeps its value.
bool SimulationPage::stop_running_simulation(std::chrono::milliseconds bound) {
    if (!worker) return true;
    disconnect(worker, nullptr, this, nullptr);
    worker->request_stop();
    const bool ended = worker->wait(QDeadlineTimer(bound.count()));
    if (ended) running_ = false;
    return ended;
}

// Forgetting the family and the voltages makes the next update_fields see no change of family, so
// it shows the Line_Voltage_V of the data it is given.
void SimulationPage::forget_last_run() {
    simulation_results = nullptr;
    _unticked_options = Json::object();
    _supply_voltages.clear();
    _form_family.clear();
    _model_built_from.reset();
    _model_file.reset();
    clear_status_lines();
}

void SimulationPage::clear_status_lines() {
    progress_bar->setValue(0);
    progress_bar->hide();
    progress_label->clear();
    simulation_detail_label->clear();
    simulation_detail_label->hide();
}

void SimulationPage::style_status_texts() {
    progress_label->setStyleSheet(QString::fromStdString("color: " + simulation::muted_text_colour("#555") +
                                                         "; font-size: 12px; font-weight: bold;"));
    simulation_detail_label->setStyleSheet(
        QString::fromStdString("color: " + simulation::muted_text_colour("#666") + "; font-size: 11px;"));
}

void SimulationPage::update_fields(const Json& data) {
    style_status_texts();
    all_data = data.is_object() ? data : Json::object();
    const auto it = all_data.find("Mot_Family");
    const std::string family = it != all_data.end() && it->is_string() ? it->get<std::string>() : std::string();
    // The two induction-motor forms read Line_Voltage_V differently (line-to-line against
    // phase RMS): a form built for another family than the last one takes the voltage it
    // showed itself before, or its own default, never the other form's.
    if (im3) _supply_voltages["Three phase Induction motor"] = im3->im3_voltage_le->text().toStdString();
    // Has to be read before clear_form_rows below removes the edit.
    if (im1) _supply_voltages["Single phase Induction motor"] = im1->im1_voltage_le->text().toStdString();
    // Both single-phase names share one form and one remembered voltage, so switching between them
    // is no change of family.
    const std::string form_family = listed(family, kSinglePhaseFamilies) ? "Single phase Induction motor" : family;
    // An empty _form_family counts as no change, so the saved voltage is used. Otherwise, say a
    // three-phase form shows 415: a first move to single phase drops Line_Voltage_V and leaves
    // that form's default, and coming back restores 415.
    const bool family_changed = !_form_family.empty() && _form_family != form_family;
    _form_family = form_family;
    simulation::clear_form_rows(form_layout);
    _purge_family_widgets();
    // During a run the status lines and _status_family stay as they are, so the first call after
    // the run still notices a different family and clears them.
    if (!running_ && family != _status_family) {
        clear_status_lines();
        _status_family = family;
    }
    if (listed(family, kPermanentMagnetFamilies)) {
        _setup_pmsm_ui();
        _set_solver_options_for_family("PMSM");
        _restore_saved_values(all_data);
        _restore_unticked_options(all_data);
        _align_rotor_if_never_set();
    } else if (family == "Three phase Induction motor" || listed(family, kSinglePhaseFamilies)) {
        if (family == "Three phase Induction motor")
            _setup_im_3ph_ui();
        else
            _setup_im_1ph_ui();
        _set_solver_options_for_family("IM");
        // A copy, so the voltage swap reaches the form but not all_data.
        Json restored = all_data;
        if (family_changed) {
            restored.erase("Line_Voltage_V");
            if (const auto kept = _supply_voltages.find(form_family); kept != _supply_voltages.end())
                restored["Line_Voltage_V"] = kept->second;
        }
        _restore_saved_values(restored);
    } else {
        // No form is built here, so get_values then writes null for speed, drive method and rotor
        // position.
        auto* note = new QLabel(QStringLiteral("Program not yet written for this motor family."));
        note->setStyleSheet(QStringLiteral("color: red; font-style: italic;"));
        form_layout->addRow(note);
        _set_solver_options_for_family("PMSM");
    }
}

void SimulationPage::_follow_rated_speed_on_page_one(QLineEdit* rated_speed) {
    // textEdited fires for typing but not for setText, so restoring a saved rated speed does not
    // overwrite the speed on the selection page.
    connect(rated_speed, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (MainWindow* w = parent_window(); w && w->motor_selection_page) w->motor_selection_page->speed_input->setText(text);
    });
}

// Call it after clear_form_rows: resetting the forms makes get_values and update_fields treat them
// as absent. The button group is a QObject and no row widget, so it gets its own deleteLater,
// which takes effect back in the event loop.
void SimulationPage::_purge_family_widgets() {
    // The widgets themselves went with the form's rows; only the references are left.
    if (im3 && im3->_im3_sim_btn_group) im3->_im3_sim_btn_group->deleteLater();
    pmsm.reset();
    im3.reset();
    im1.reset();
    nvh_window = nullptr;
}

void SimulationPage::_set_solver_options_for_family(const std::string& group) {
    if (!solver_combo) return;
    // clear and addItem would otherwise emit index changes to whatever is connected to the combo;
    // the blocker lifts when the function returns.
    const QSignalBlocker quiet(solver_combo);
    solver_combo->clear();
    solver_combo->addItem(QStringLiteral("FEMM (FEA)"));
    solver_combo->setEnabled(false);
    solver_combo->setToolTip(group == "IM" ? QStringLiteral("Magnetostatic FEA with prescribed bar currents.")
                                           : QStringLiteral("Finite-element (FEMM) solver."));
}
