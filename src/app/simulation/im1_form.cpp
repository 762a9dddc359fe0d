/*
 * Builds the single-phase motor form and decides which drive-circuit inputs a drive type needs.
 * drive_rows is the one table behind both uses: _update_1ph_cap_visibility shows or hides rows by
 * it, and _validate_1ph_inputs checks the capacitances it marks. Once the form stands, the drive
 * type combo controls visibility through its signal. Both callers trim the text before it reaches
 * drive_rows, which compares exactly.
 */
#include "app/simulation/im1_form.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/im3_form.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/num.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/infra/text_form.hpp"

namespace simulation {

// The flags are returned in the member order of DriveRows. "Capacitor Start" gives start_cap,
// cap_esr and switch_speed; "Split Phase" gives split_res and switch_speed. An unknown or empty
// text sets no flag, so its rows stay hidden and its capacitances unchecked.
DriveRows drive_rows(std::string_view t) {
    const bool psc = t == "PSC", cs = t == "Capacitor Start", cscr = t == "Capacitor Start Capacitor Run",
               split = t == "Split Phase";
    return {psc || cscr, cs || cscr, psc || cs || cscr, split, cs || cscr || split};
}

std::pair<bool, std::string> _pos_float(const Json& data, const char* key, const std::string& label) {
    const inputs::Field field{key, label.c_str(), inputs::Kind::Real, inputs::Limit{0.0, true}};
    const inputs::Reading r = inputs::read(data, field);
    return r.refusal ? std::pair{false, *r.refusal} : std::pair{true, std::string()};
}

std::pair<bool, std::string> _validate_1ph_inputs(const Json& data) {
    // A missing Drive_Type, or data that is no object, leaves this empty; no capacitance is then
    // needed and the check passes.
    std::string dt;
    if (const auto it = data.is_object() ? data.find("Drive_Type") : data.end(); it != data.end())
        dt = QString::fromStdString(it->is_string() ? it->get<std::string>() : infra::plain_form(*it))
                 .trimmed()
                 .toStdString();
    const DriveRows needs = drive_rows(dt);
    // The list order sets which message comes first: with both capacitances bad, "Capacitor Start
    // Capacitor Run" reports the run capacitance. A value the drive type does not need is not
    // read, so "PSC" passes with a bad start capacitance.
    for (const auto& [needed, field] : {std::pair{needs.run_cap, &inputs::im::run_capacitance},
                                        std::pair{needs.start_cap, &inputs::im::start_capacitance}})
        if (needed)
            if (auto r = _pos_float(data, field->key, field->label); !r.first) return r;
    return {true, ""};
}

}  // namespace simulation

void SimulationPage::_setup_im_1ph_ui() {
    // emplace discards any earlier Im1Form and starts with null pointers. The struct borrows the
    // widgets; Qt's parent chain owns them once the group boxes are in the layout.
    Im1Form& f = im1.emplace();
    form_layout->addRow(
        simulation::heading_label(QString::fromUtf8("Single-Phase Induction Motor \u2014 Simulation Setup"), 12));
    form_layout->addRow(new QLabel(QString()));

    auto* inputs = new QGroupBox(QStringLiteral("Inputs"));
    auto* rows = new QFormLayout(inputs);
    rows->setLabelAlignment(Qt::AlignRight);
    f.im1_temp_le = new QLineEdit(QStringLiteral("75"));
    simulation::name_blank_default(f.im1_temp_le, inputs::im::temperature);
    rows->addRow(QString::fromUtf8("Operating Temperature (\u00b0C):"), f.im1_temp_le);
    f.im1_voltage_le = new QLineEdit(QStringLiteral("230"));
    rows->addRow(QStringLiteral("Supply Voltage, phase RMS (V):"), f.im1_voltage_le);
    f.im1_freq_le = new QLineEdit(QStringLiteral("50"));
    simulation::name_blank_default(f.im1_freq_le, inputs::im::frequency);
    rows->addRow(QStringLiteral("Supply Frequency (Hz):"), f.im1_freq_le);
    f.im1_rated_speed_le = new QLineEdit(QString::fromStdString(simulation::rated_speed_preset(all_data)));
    _follow_rated_speed_on_page_one(f.im1_rated_speed_le);
    rows->addRow(QStringLiteral("Rated Speed (RPM):"), f.im1_rated_speed_le);
    f.im1_ts_pts_le = new QLineEdit(QStringLiteral("30"));
    simulation::name_blank_default(f.im1_ts_pts_le, inputs::im::curve_points);
    rows->addRow(QStringLiteral("Number of T-S Curve Points:"), f.im1_ts_pts_le);
    f.im1_mesh_combo = new QComboBox;
    f.im1_mesh_combo->addItems({QStringLiteral("Coarse"), QStringLiteral("Medium"), QStringLiteral("Fine")});
    f.im1_mesh_combo->setCurrentText(QStringLiteral("Medium"));
    rows->addRow(QStringLiteral("Mesh Density:"), f.im1_mesh_combo);
    form_layout->addRow(inputs);

    auto* drive = new QGroupBox(QStringLiteral("Drive Type"));
    auto* drive_rows = new QFormLayout(drive);
    drive_rows->setLabelAlignment(Qt::AlignRight);
    f.im1_drive_type_combo = new QComboBox;
    f.im1_drive_type_combo->addItems({QStringLiteral("PSC"), QStringLiteral("Capacitor Start"),
                                      QStringLiteral("Capacitor Start Capacitor Run"), QStringLiteral("Split Phase")});
    drive_rows->addRow(QStringLiteral("Drive Type:"), f.im1_drive_type_combo);
    // Hands back the label as well as the edit, because hiding a row later means hiding both
    // widgets. The pointers are taken by reference so that the call fills the form's fields.
    const auto circuit_row = [drive_rows](const char* label, const char* text, QLabel*& label_out, QLineEdit*& edit_out) {
        label_out = new QLabel(QString::fromUtf8(label));
        edit_out = new QLineEdit(QString::fromUtf8(text));
        drive_rows->addRow(label_out, edit_out);
    };
    circuit_row("Run Capacitance (\u00b5F):", "15", f._im1_run_cap_lbl, f.im1_run_cap_le);
    circuit_row("Start Capacitance (\u00b5F):", "30", f._im1_start_cap_lbl, f.im1_start_cap_le);
    circuit_row("Capacitor ESR (\u03a9):", "0.0025", f._im1_cap_esr_lbl, f.im1_cap_esr_le);
    circuit_row("Split Resistance (\u03a9):", "5", f._im1_split_res_lbl, f.im1_split_res_le);
    circuit_row("Switch Speed (% of sync. speed):", "75", f._im1_switch_speed_lbl, f.im1_switch_speed_le);
    simulation::name_blank_default(f.im1_cap_esr_le, inputs::im::capacitor_esr);
    simulation::name_blank_default(f.im1_split_res_le, inputs::im::split_resistance);
    simulation::name_blank_default(f.im1_switch_speed_le, inputs::im::switch_speed);
    form_layout->addRow(drive);

    // Connected after the items were added, so filling the combo triggers nothing; the direct call
    // below sets the first state. That is "PSC", the first entry, which leaves the run capacitance
    // and ESR rows showing.
    connect(f.im1_drive_type_combo, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { _update_1ph_cap_visibility(text); });
    _update_1ph_cap_visibility(f.im1_drive_type_combo->currentText());
}

void SimulationPage::_update_1ph_cap_visibility(std::optional<QString> drive_type) {
    if (!im1) return;
    Im1Form& f = *im1;
    // Without an argument the combo's present text decides. Hidden edits keep their text, so
    // switching away and back loses nothing.
    const QString text = drive_type.value_or(f.im1_drive_type_combo->currentText()).trimmed();
    const simulation::DriveRows show = simulation::drive_rows(text.toStdString());
    const std::pair<QWidget*, QWidget*> rows[] = {{f._im1_run_cap_lbl, f.im1_run_cap_le},
                                                  {f._im1_start_cap_lbl, f.im1_start_cap_le},
                                                  {f._im1_cap_esr_lbl, f.im1_cap_esr_le},
                                                  {f._im1_split_res_lbl, f.im1_split_res_le},
                                                  {f._im1_switch_speed_lbl, f.im1_switch_speed_le}};
    // Paired with rows by index: an added row needs an entry in both arrays, in the same place,
    // and a higher loop bound.
    const bool flags[] = {show.run_cap, show.start_cap, show.cap_esr, show.split_res, show.switch_speed};
    for (int i = 0; i < 5; ++i) {
        rows[i].first->setVisible(flags[i]);
        rows[i].second->setVisible(flags[i]);
    }
}
