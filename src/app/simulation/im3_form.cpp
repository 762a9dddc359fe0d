/*
 * Builds the three-phase motor form and computes the rated speed first offered on both induction
 * forms. rated_speed_preset reads frequency and pole count from the settings through given, which
 * filters out entries that count as absent, and falls back to 50 Hz and 4 poles. The form side
 * creates the widgets with their presets and keeps borrowed pointers in Im3Form.
 */
#include "app/simulation/im3_form.hpp"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/simulation_page.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"

namespace simulation {

namespace {

// Missing, null, "" and a numeric zero are absent; so is anything that is not a number.
const Json* given(const Json& data, const char* key) {
    // The result points into data, so it is valid only while that record lives and is unchanged.
    // The type tests come before the typed reads they guard.
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return nullptr;
    if (it->is_string() && it->get_ref<const std::string&>().empty()) return nullptr;
    if (it->is_number() && it->get<double>() == 0.0) return nullptr;
    return &*it;
}

std::optional<double> frequency(const Json& data) {
    const Json* v = given(data, "Supply_Frequency_Hz");
    std::optional<double> f;
    // Text is parsed and a number is taken as it is; other types leave f empty. Infinity and NaN
    // are dropped below, so the caller's default applies to them too.
    if (v && v->is_string()) f = num::parse_real(v->get_ref<const std::string&>());
    if (v && v->is_number()) f = v->get<double>();
    if (f && !std::isfinite(*f)) f.reset();
    return f;
}

std::optional<std::int64_t> poles(const Json& data) {
    const Json* v = given(data, "NumPoles");
    if (!v) return std::nullopt;
    if (v->is_string()) return num::parse_int_text(v->get_ref<const std::string&>());
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // Casting a double outside the int64 range is undefined in C++, so a float count goes through
    // saturating_trunc instead of a plain cast.
    if (v->is_number_float() && std::isfinite(v->get<double>())) return num::saturating_trunc(v->get<double>());
    return std::nullopt;
}

}  // namespace

std::string rated_speed_preset(const Json& all_data) {
    // Three per cent below synchronous speed, in whole RPM: 50 Hz and 4 poles give 2 pole pairs,
    // 60 * 50 / 2 = 1500, times 0.97 = 1455. With 60 Hz and 6 poles it is 1164.
    const double f = frequency(all_data).value_or(50.0);
    const std::int64_t n = poles(all_data).value_or(4);
    // The division is on integers, so 5 poles count as 2 pairs. Counts below 2, negative ones
    // included, become one pair, which keeps the divisor above zero.
    const double p = static_cast<double>(n >= 2 ? n / 2 : 1);
    return infra::format_fixed(60.0 * f / p * 0.97, 0);
}

}  // namespace simulation

namespace {

QComboBox* items(std::initializer_list<const char*> texts, const char* selected = nullptr) {
    auto* c = new QComboBox;
    for (const char* t : texts) c->addItem(QString::fromUtf8(t));
    // Without a selection the first entry added stays current; a text that matches no entry
    // changes nothing in a combo that is not editable.
    if (selected) c->setCurrentText(QString::fromUtf8(selected));
    return c;
}

QFormLayout* right_aligned(QGroupBox* box) {
    auto* form = new QFormLayout(box);
    form->setLabelAlignment(Qt::AlignRight);
    return form;
}

}  // namespace

void SimulationPage::_setup_im_3ph_ui() {
    Im3Form& f = im3.emplace();
    form_layout->addRow(simulation::heading_label(QString::fromUtf8("3-Phase Induction Motor \u2014 FEA Simulation"), 12));
    form_layout->addRow(new QLabel(QString()));

    auto* inputs = new QGroupBox(QStringLiteral("Inputs"));
    QFormLayout* rows = right_aligned(inputs);
    f.im3_temp_le = new QLineEdit(QStringLiteral("75"));
    simulation::name_blank_default(f.im3_temp_le, inputs::im::temperature);
    rows->addRow(QString::fromUtf8("Operating Temperature (\u00b0C):"), f.im3_temp_le);
    f.im3_voltage_le = new QLineEdit(QStringLiteral("400"));
    rows->addRow(QStringLiteral("Line Voltage, line-to-line RMS (V):"), f.im3_voltage_le);
    f.im3_connection_combo = items({"Y", "Delta"});
    rows->addRow(QStringLiteral("Connection:"), f.im3_connection_combo);
    f.im3_freq_le = new QLineEdit(QStringLiteral("50"));
    simulation::name_blank_default(f.im3_freq_le, inputs::im::frequency);
    rows->addRow(QStringLiteral("Supply Frequency (Hz):"), f.im3_freq_le);
    f.im3_rated_speed_le = new QLineEdit(QString::fromStdString(simulation::rated_speed_preset(all_data)));
    _follow_rated_speed_on_page_one(f.im3_rated_speed_le);
    rows->addRow(QStringLiteral("Rated Speed (RPM):"), f.im3_rated_speed_le);
    f.im3_ts_pts_le = new QLineEdit(QStringLiteral("30"));
    simulation::name_blank_default(f.im3_ts_pts_le, inputs::im::curve_points);
    rows->addRow(QStringLiteral("Number of T-S Curve Points:"), f.im3_ts_pts_le);
    f.im3_mesh_combo = items({"Coarse", "Medium", "Fine"}, "Medium");
    rows->addRow(QStringLiteral("Mesh Density:"), f.im3_mesh_combo);
    form_layout->addRow(inputs);

    auto* drive = new QGroupBox(QStringLiteral("Drive Type"));
    f.im3_drive_combo = items({"DOL"});
    right_aligned(drive)->addRow(QStringLiteral("Drive Type:"), f.im3_drive_combo);
    form_layout->addRow(drive);

    auto* sim_type = new QGroupBox(QStringLiteral("Simulation Type"));
    auto* radios = new QVBoxLayout(sim_type);
    f._im3_sim_btn_group = new QButtonGroup(this);
    const QString not_yet = QString::fromUtf8("Time-domain simulation \u2014 not yet implemented.");
    f.im3_sim_radio_ts = new QRadioButton(QStringLiteral("Torque-Speed Curve"));
    f.im3_sim_radio_sl = new QRadioButton(QStringLiteral("Single Load Point"));
    f.im3_sim_radio_lr = new QRadioButton(QStringLiteral("Locked Rotor"));
    // Button ids follow the list order: 0 torque-speed, 1 single load point, 2 locked rotor.
    // Reordering the list renumbers them.
    int id = 0;
    for (QRadioButton* b : {f.im3_sim_radio_ts, f.im3_sim_radio_sl, f.im3_sim_radio_lr}) {
        f._im3_sim_btn_group->addButton(b, id++);
        radios->addWidget(b);
    }
    // The group is exclusive by default, and with the other two disabled this one stays checked.
    f.im3_sim_radio_ts->setChecked(true);
    for (QRadioButton* b : {f.im3_sim_radio_sl, f.im3_sim_radio_lr}) {
        b->setEnabled(false);
        b->setToolTip(not_yet);
    }
    form_layout->addRow(sim_type);
}
