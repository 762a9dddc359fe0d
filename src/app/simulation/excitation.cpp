/*
 * Builds the excitation rows under the drive method on the permanent-magnet form, runs the
 * waveform wizard, and keeps the rotor angle field in step with the settings and the last run. A
 * change of drive method or of custom input mode ends in _on_drive_method_changed, which clears
 * the rows and calls build_excitation_rows. What must outlive the widgets sits in the page:
 * _custom_mode, _custom_waveform and _rotor_position_auto. The slots return early or skip form
 * access while pmsm is empty; build_excitation_rows relies on its caller for that.
 */
#include "app/simulation/excitation.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <boost/stacktrace.hpp>

#include "app/shell/uncaught.hpp"
#include "app/simulation/form_rows.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/simulation/waveform/wizard_registry.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/switches.hpp"

namespace simulation {

namespace {

const char* const kNoWaveform = "No waveform loaded. Click the button to enter or import one.";

const QString kCustomModeTip =
    lines({"Expression: type a math formula of 'time' per phase.",
           "Waveform table: enter or import a current-vs-time table per phase (one electrical cycle) via the wizard."});
const QString kWaveformButtonTip =
    lines({"Enter or import one electrical cycle of current vs time per",
           "phase. Tip: set 'Num Steps (Torque Sim)' high enough to",
           "resolve your waveform \u2014 at least as many steps as your number",
           "of waveform points (use more for fast PWM ripple)."});
const QString kDriveCurrentTip =
    lines({"The amplitude (peak value) of the sinusoidal phase current, in A:",
           "its RMS value is this over \u221a2."});
// In the first example 10*1.414 turns 10 A RMS into a peak of 14.14 A, and at 50 Hz the sine
// repeats after 0.02 s.
const QString kPhaseCurrentTip =
    lines({"Per-phase current (A). Enter a number or a math expression of 'time' (seconds), evaluated at every "
           "torque-ripple step.",
           "Functions: sin, cos, tan, exp, log, sqrt, abs, sign; constants: pi, e.", "Examples:",
           "    10*1.414*sin(2*pi*50*time)      (50 Hz sinusoid)",
           "    5*2                              (constant 10 A)",
           "    0                                (open / faulted phase)",
           "Time spans one electrical period and is derived from the Motor Speed (RPM)."});

}  // namespace

std::string _waveform_status_text(const Json& custom_waveform) {
    if (!custom_waveform.is_object()) return kNoWaveform;
    const auto phases_it = custom_waveform.find("phases");
    if (phases_it == custom_waveform.end()) return kNoWaveform;
    if (!phases_it->is_object()) return kNoWaveform;
    std::string items;
    for (auto it = phases_it->begin(); it != phases_it->end(); ++it) {
        // Malformed or empty phases are passed over without an error: A with three times and B
        // with an empty list gives "A: 3 pts" after the heading. Current values are not looked at.
        if (!it->is_object()) continue;
        const auto time = it->find("time");
        if (time == it->end() || !time->is_array() || time->empty()) continue;
        if (!items.empty()) items += ", ";
        items += it.key() + ": " + std::to_string(time->size()) + " pts";
    }
    return items.empty() ? std::string(kNoWaveform) : "Waveform loaded \u2014 " + items;
}

// The three default names apply to the wizard; build_excitation_rows reads phase_list directly, so
// an empty phase list gives no expression rows there.
std::vector<std::string> wizard_phases(const Json& all_data) {
    std::vector<std::string> phases = modelprep::phase_list(all_data);
    if (phases.empty()) phases = {"Phase A", "Phase B", "Phase C"};
    return phases;
}

}  // namespace simulation

std::string SimulationPage::_waveform_status_text() const { return simulation::_waveform_status_text(_custom_waveform); }

void SimulationPage::_on_drive_method_changed(const QString& method) {
    if (!pmsm) return;
    PmsmForm& f = *pmsm;
    // MTPA and the 0deg drive take the same current and bus: what was typed stays.
    std::vector<std::pair<std::string, QString>> typed;
    for (int row = 0; row < f.excitation_layout->rowCount(); ++row)
        if (const auto rf = simulation::row_field(f.excitation_layout, row))
            if (rf->key == "Current (A)" || rf->key == "DC Bus Voltage (V)") typed.emplace_back(rf->key, rf->edit->text());
    // These widgets are about to be deleted. The pointers are cleared first because
    // build_excitation_rows does not set them for each method, and _open_waveform_wizard tests the
    // label before writing to it.
    f.custom_mode_combo = nullptr;
    f.waveform_btn = nullptr;
    f.waveform_status_label = nullptr;
    simulation::clear_form_rows(f.excitation_layout);
    build_excitation_rows(method);
    // Texts go back by key, not by row number. With 10 typed as current under MTPA, a change to
    // the 0deg drive shows 10 again; going through custom loses it, since no row there has either
    // key and the next change finds nothing to save.
    for (int row = 0; row < f.excitation_layout->rowCount(); ++row)
        if (const auto rf = simulation::row_field(f.excitation_layout, row))
            for (const auto& [key, text] : typed)
                if (rf->key == key) rf->edit->setText(text);
}

// pmsm must hold a form whose excitation layout and two check boxes exist, and the layout should
// be empty, as rows are appended. A method text other than the two sinusoidal drives gets the
// custom rows.
void SimulationPage::build_excitation_rows(const QString& method) {
    PmsmForm& f = *pmsm;
    QFormLayout* rows = f.excitation_layout;
    if (method == QStringLiteral("MTPA") || method == QStringLiteral("0deg advanced angle")) {
        auto* current = new QLineEdit;
        simulation::name_blank_default(
            current, inputs::pm::drive_current(Json{{"Drive_Method", method.toStdString()}}));
        current->setToolTip(simulation::kDriveCurrentTip);
        rows->addRow(QStringLiteral("Current (A):"), current);
        auto* bus = new QLineEdit;
        simulation::name_blank_default(bus, inputs::pm::dc_bus);
        rows->addRow(QStringLiteral("DC Bus Voltage (V):"), bus);
        // The boxes become available again but stay unticked if a custom drive cleared them.
        f.ts_curve_cb->setEnabled(true);
        f.eff_map_cb->setEnabled(true);
        return;
    }
    const std::vector<std::string> phases = modelprep::phase_list(all_data);
    // The mode is read from the page, not from the combo, which is new after a rebuild.
    const bool waveform_input = _custom_mode == "waveform";

    f.custom_mode_combo = new QComboBox;
    f.custom_mode_combo->addItems({QStringLiteral("Expression"), QStringLiteral("Waveform table")});
    // Chosen before the signal is connected: otherwise selecting the waveform entry would call
    // _on_custom_mode_changed and start a rebuild in the middle of this one.
    f.custom_mode_combo->setCurrentIndex(waveform_input ? 1 : 0);
    f.custom_mode_combo->setToolTip(simulation::kCustomModeTip);
    connect(f.custom_mode_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { _on_custom_mode_changed(text); });
    rows->addRow(QStringLiteral("Excitation Input:"), f.custom_mode_combo);

    if (waveform_input) {
        f.waveform_btn = new QPushButton(QString::fromUtf8("Import / Edit Current Waveform\u2026"));
        f.waveform_btn->setToolTip(simulation::kWaveformButtonTip);
        connect(f.waveform_btn, &QPushButton::clicked, this, [this] { _open_waveform_wizard(); });
        rows->addRow(new QLabel(QString()), f.waveform_btn);
        f.waveform_status_label = new QLabel(QString::fromStdString(_waveform_status_text()));
        f.waveform_status_label->setWordWrap(true);
        f.waveform_status_label->setStyleSheet(
            QString::fromStdString("color:" + simulation::muted_text_colour("#555") + "; font-size:11px;"));
        rows->addRow(new QLabel(QString()), f.waveform_status_label);
    } else {
        for (const std::string& phase : phases) {
            auto* edit = new QLineEdit;
            edit->setPlaceholderText(QStringLiteral("e.g. 10*1.414*sin(2*pi*50*time)  or  5*2"));
            edit->setToolTip(simulation::kPhaseCurrentTip);
            rows->addRow(QString::fromStdString("Current Phase " + phase + " (A):"), edit);
        }
    }
    // Unticked before it is disabled, so the user is not left with a choice that cannot be
    // cleared.
    f.ts_curve_cb->setChecked(false);
    f.ts_curve_cb->setEnabled(false);
    f.eff_map_cb->setChecked(false);
    f.eff_map_cb->setEnabled(false);
}

// The rebuild discards the very combo that sent this signal. That works because clear_form_rows
// defers the deletion until control is back in the event loop.
void SimulationPage::_on_custom_mode_changed(const QString& text) {
    _custom_mode = text.contains(QStringLiteral("Waveform")) ? "waveform" : "expression";
    if (pmsm) _on_drive_method_changed(pmsm->drive_method_combo->currentText());
}

// Runs in three stages: get the factory, let it build the dialog, show it modally. A throw in
// either of the first two ends in a message box with the stored waveform unchanged.
void SimulationPage::_open_waveform_wizard() {
    const std::vector<std::string> phases = simulation::wizard_phases(all_data);
    waveform::WaveformWizardFactory factory;
    try {
        factory = waveform::waveform_wizard_factory();
    } catch (...) {
        const auto [kind, what] = describe_current();
        QMessageBox::critical(this, QStringLiteral("Wizard unavailable"),
                              QString::fromStdString("Could not load the Current Waveform wizard.\n\n" + kind + ": " + what));
        return;
    }
    std::unique_ptr<waveform::CurrentWaveformWizardBase> wizard;
    try {
        wizard = factory({this, phases, _custom_waveform});
        // An empty pointer is turned into an exception so that it takes the same error path as a
        // factory that throws.
        if (!wizard) throw std::runtime_error("the wizard factory made no wizard");
    } catch (...) {
        const auto [kind, what] = describe_current();
        std::string trace = format_trace(kind, what, boost::stacktrace::stacktrace());
        if (!trace.empty() && trace.back() == '\n') trace.pop_back();
        infra::print_error_line(trace);
        QMessageBox::critical(this, QStringLiteral("Waveform Wizard Error"),
                              QString::fromStdString("Could not open the Current Waveform wizard:\n\n" + kind + ": " + what));
        return;
    }
    waveform::CurrentWaveformWizardBase* dialog = wizard.get();
    // exec blocks, so the raise is queued and runs once the dialog's own event loop turns. With
    // the dialog as context, the call is dropped if the dialog is gone by then.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->raise();
        dialog->activateWindow();
    });
    // Cancelling keeps the earlier waveform; accepting without a CustomWaveform entry clears it to
    // null.
    if (dialog->exec() != QDialog::Accepted) return;
    const Json values = dialog->get_values();
    const auto it = values.is_object() ? values.find("CustomWaveform") : values.end();
    _custom_waveform = values.is_object() && it != values.end() ? *it : Json(nullptr);
    if (pmsm && pmsm->waveform_status_label)
        pmsm->waveform_status_label->setText(QString::fromStdString(_waveform_status_text()));
}

void SimulationPage::_align_rotor_to_iq() {
    if (!pmsm) return;
    try {
        // The angle is computed before anything is changed, so a throw here leaves both the field
        // and _rotor_position_auto as they were.
        const std::string angle = infra::format_real(modelprep::SetRotortoIq(all_data));
        pmsm->rotor_pos_le->setText(QString::fromStdString(angle));
        _rotor_position_auto = true;
        infra::print_line("Rotor aligned to Iq position: " + angle + "\u00b0");
    } catch (...) {
        const std::string what = describe_current().second;
        QMessageBox::warning(this, QStringLiteral("Error"),
                             QString::fromStdString("Failed to align rotor to Iq:\n" + what));
        infra::print_line("Error in Iq alignment: " + what);
    }
}

// Results without a numeric rotor_position_deg under rotor_axes leave the field, the flag and the
// note untouched.
void SimulationPage::_show_rotor_position_used(const Json& results) {
    if (!pmsm || !pmsm->rotor_pos_le || !pmsm->rotor_pos_note || !results.is_object()) return;
    const auto axes = results.find("rotor_axes");
    if (axes == results.end() || !axes->is_object()) return;
    const auto used = axes->find("rotor_position_deg");
    if (used == axes->end() || !used->is_number()) return;
    const std::string angle = infra::format_real(used->get<double>());
    pmsm->rotor_pos_le->setText(QString::fromStdString(angle));
    // The field holds the run's own angle now: a page shown again keeps it.
    _rotor_position_auto = false;
    std::string note = "The last run turned the rotor to " + angle + "\u00b0, its d-axis on phase A's axis.";
    // Optional: a used angle of 15 with a replaced angle of 0 adds a sentence naming the 0.
    if (const auto was = axes->find("rotor_position_replaced_deg"); was != axes->end() && was->is_number())
        note += " The " + infra::format_real(was->get<double>()) + "\u00b0 the form held was not used.";
    pmsm->rotor_pos_note->setText(QString::fromStdString(note));
}

void SimulationPage::_align_rotor_if_never_set() {
    if (!pmsm) return;
    // A switched-reluctance rotor has no d-axis to align; its sweep starts where it is drawn.
    if (const auto family = all_data.find("Mot_Family"); family != all_data.end() && *family == "SRM") return;
    const auto position = all_data.find("Rotor_Position");
    const auto flag = all_data.find("Rotor_Position_Auto");
    const std::string text = position == all_data.end() || !position->is_string() ? std::string()
                                                                                    : position->get<std::string>();
    // A project from before the flag holds the form's preset "0" whether or not anyone
    // typed it, and a rotor at 0 gives a surface-magnet motor no torque.
    const bool never_set = position == all_data.end() || position->is_null() || text.empty() || text == "0";
    // An explicit flag wins over the text. Without one, a position of "12.5" is kept, while "0",
    // an empty text or a missing entry leads to alignment.
    _rotor_position_auto = flag != all_data.end() ? ::pmsm::truthy(*flag) : never_set;
    if (!_rotor_position_auto) return;
    // The flag is already true here and stays so on failure. Unlike _align_rotor_to_iq, this path
    // prints the error without opening a message box.
    try {
        const std::string angle = infra::format_real(modelprep::SetRotortoIq(all_data));
        pmsm->rotor_pos_le->setText(QString::fromStdString(angle));
        infra::print_line("Rotor aligned to Iq position: " + angle + "\u00b0");
    } catch (const std::exception& e) {
        // No winding yet: the field keeps its text until the page is shown with one.
        infra::print_line(std::string("[Page4] Rotor not aligned to Iq yet: ") + e.what());
    }
}
