/*
 * Turns the simulation form into one flat JSON record and fills a freshly built form from such a
 * record. get_values writes its keys in layers, so a later block replaces what an earlier one put
 * under the same key. _restore_saved_values goes the other way through the restore_* helpers and
 * settles the drive method before the excitation rows, because that choice can rebuild them.
 * Option rows are keyed by their labels in both directions, so changing a label changes the key.
 */
#include "app/simulation/settings_record.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/simulation/study_options.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace simulation {

namespace {

const Json* entry(const Json& data, const char* key) {
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &*it;
}

// Just the zero-length text counts as empty: a saved 0, false or single blank is a value and is
// written to the field.
bool empty_text_or_null(const Json* v) {
    return !v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty());
}

}  // namespace

void restore_text(QLineEdit* edit, const Json& value) {
    if (!edit || empty_text_or_null(&value)) return;
    edit->setText(QString::fromStdString(value.is_string() ? value.get<std::string>() : infra::plain_form(value)));
}

void restore_text(QLineEdit* edit, const Json& data, const char* key) {
    if (const Json* v = entry(data, key)) restore_text(edit, *v);
}

// Unlike the text rule, a missing key does change the widget, so a tick set while the form was
// built does not survive a record that lacks the key.
void restore_check(QCheckBox* box, const Json& data, const char* key) {
    if (!box) return;
    const Json* v = entry(data, key);
    box->setChecked(v && pmsm::truthy(*v));
}

// The fallback applies to a missing key alone: a key saved as null fails the text test, and a
// saved "" is searched for as it stands. findText is case-sensitive here and gives -1 for no
// match, so "y" does not select "Y".
void restore_choice(QComboBox* combo, const Json& data, const char* key, const char* fallback) {
    if (!combo) return;
    const Json* v = entry(data, key);
    const Json chosen = v ? *v : Json(fallback);
    if (!chosen.is_string()) return;
    const int at = combo->findText(QString::fromStdString(chosen.get<std::string>()));
    if (at >= 0) combo->setCurrentIndex(at);
}

void restore_rows(QFormLayout* rows, const Json& data) {
    if (!rows) return;
    for (int r = 0; r < rows->rowCount(); ++r)
        if (const std::optional<RowField> row = row_field(rows, r)) restore_text(row->edit, data, row->key.c_str());
}

}  // namespace simulation

namespace {

std::string text_of(const QLineEdit* e) { return e->text().toStdString(); }
std::string text_of(const QComboBox* c) { return c->currentText().toStdString(); }

QFormLayout* rows_of(QWidget* container) {
    return container ? qobject_cast<QFormLayout*>(container->layout()) : nullptr;
}

// A study's options in the record: everything in its block while it is ticked; unticked,
// what is typed in its fields, so that a project saved with the study off opens with them
// (its check boxes only count with the study on, and the other block's rows of the same
// names are not overwritten).
void put_study_options(Json& r, QWidget* block, bool ticked) {
    // update replaces keys that are already there, whereas the unticked path below skips them, so
    // a ticked study wins in either order. If an unticked block wrote 10 under a shared label, a
    // later ticked block turns it into 20; if the ticked one came first, its 20 stays.
    if (ticked) {
        r.update(simulation::_extract_sub_container_values(block));
        return;
    }
    QFormLayout* rows = rows_of(block);
    if (!rows) return;
    for (int row = 0; row < rows->rowCount(); ++row)
        if (const auto field = simulation::row_field(rows, row); field && !r.contains(field->key))
            r[field->key] = text_of(field->edit);
}

}  // namespace

// Without a permanent-magnet form the first keys are still written, as null. The induction blocks
// must come last, as they replace shared keys such as Motor_Temperature and Connection.
Json SimulationPage::get_values() {
    Json r = Json::object();
    const PmsmForm* f = pmsm ? &*pmsm : nullptr;
    r["Speed_RPM"] = f ? Json(text_of(f->speed_le)) : Json(nullptr);
    r["Drive_Method"] = f ? Json(text_of(f->drive_method_combo)) : Json(nullptr);
    r["Rotor_Position"] = f ? Json(text_of(f->rotor_pos_le)) : Json(nullptr);
    if (f) r["Rotor_Position_Auto"] = _rotor_position_auto;
    if (f) {
        r["Connection"] = text_of(f->pmsm_connection_combo);
        for (int row = 0; row < f->excitation_layout->rowCount(); ++row)
            if (const auto rf = simulation::row_field(f->excitation_layout, row)) r[rf->key] = text_of(rf->edit);
        if (f->drive_method_combo->currentText() == QStringLiteral("custom")) {
            r["Excitation_Mode"] = _custom_mode;
            if (pmsm::truthy(_custom_waveform)) r["CustomWaveform"] = _custom_waveform;
        }

        const bool back_emf = f->back_emf_cb->isChecked();
        r["BackEMF_Enabled"] = back_emf;
        put_study_options(r, f->back_emf_sub, back_emf);
        // Assigned after the block's own options, so this value stands even if the block holds the
        // same key. An inner box counts only with its study on: ticked inside an unticked back-EMF
        // study, it is recorded as false.
        r["Inductance_NoLoad_Enabled"] = back_emf && f->bemf_inductance_cb->isChecked();
        r["Inductance_Perturbation_A"] = text_of(f->bemf_perturbation_le);

        const bool ripple = f->ripple_cb->isChecked();
        r["TorqueRipple_Enabled"] = ripple;
        put_study_options(r, f->ripple_sub, ripple);
        r["Inductance_Enabled"] = ripple && f->inductance_cb->isChecked();
        r["Inductance_Type"] = text_of(f->inductance_type_combo);

        r["NVH_Enabled_BEMF"] = back_emf && f->back_emf_nvh_cb->isChecked();
        r["NVH_Enabled_TorqueSim"] = ripple && f->ripple_nvh_cb->isChecked();
        r["TorqueSpeedCurve_Enabled"] = f->ts_curve_cb->isChecked();

        const bool map = f->eff_map_cb->isChecked();
        r["EfficiencyMap_Enabled"] = map;
        put_study_options(r, f->eff_sub, map);
        // The step goes under both keys with the same text. It is taken from the record, not from
        // a widget, so it works for both paths of put_study_options.
        if (r.contains("Step Current (A)")) r["Current Step"] = r["Step Current (A)"];
        r["Eff_Rotor_Steps"] = text_of(f->eff_rotor_steps_le);
        r["Eff_Inductance_Type"] = text_of(f->eff_inductance_combo);
    }
    // Has to be written before the induction blocks: with no permanent-magnet form this puts ""
    // under Motor_Temperature, which the im3 or im1 block then replaces with its own field.
    r["Motor_Temperature"] = f ? text_of(f->motor_temp_le) : std::string();
    r["Magnet_Axial_Segments"] = f ? text_of(f->magnet_axial_le) : std::string();
    r["Magnet_Radial_Segments"] = f ? text_of(f->magnet_radial_le) : std::string();
    r["CopperLoss_Enabled"] = true;
    // Both loss flags below are false without a permanent-magnet form. The magnet one asks
    // isHidden, which concerns the box itself; isVisible would also be false whenever the page is
    // not on screen.
    r["CoreLoss_Enabled"] = f && f->core_loss_cb->isChecked();
    // A box the family does not offer (no magnets) asks for nothing, whatever a project saved.
    r["MagnetEddyLoss_Enabled"] = f && f->magnet_loss_cb->isChecked() && !f->magnet_loss_cb->isHidden();

    if (im3) {
        const Im3Form& g = *im3;
        r["Motor_Temperature"] = text_of(g.im3_temp_le);
        r["Line_Voltage_V"] = text_of(g.im3_voltage_le);
        r["Connection"] = text_of(g.im3_connection_combo);
        r["Supply_Frequency_Hz"] = text_of(g.im3_freq_le);
        r["Rated_Speed_RPM"] = text_of(g.im3_rated_speed_le);
        r["Num_TS_Points"] = text_of(g.im3_ts_pts_le);
        r["Mesh_Density"] = text_of(g.im3_mesh_combo);
        r["IM_Drive_Type"] = text_of(g.im3_drive_combo);
        r["IM_Sim_Type"] = g.im3_sim_radio_ts->isChecked()   ? "torque_speed"
                           : g.im3_sim_radio_sl->isChecked() ? "single_load"
                           : g.im3_sim_radio_lr->isChecked() ? "locked_rotor"
                                                             : "torque_speed";
    }
    if (im1) {
        const Im1Form& g = *im1;
        r["Motor_Temperature"] = text_of(g.im1_temp_le);
        r["Line_Voltage_V"] = text_of(g.im1_voltage_le);
        r["Supply_Frequency_Hz"] = text_of(g.im1_freq_le);
        r["Num_TS_Points"] = text_of(g.im1_ts_pts_le);
        r["Mesh_Density"] = text_of(g.im1_mesh_combo);
        r["Drive_Type"] = text_of(g.im1_drive_type_combo);
        r["Run_Capacitance_uF"] = text_of(g.im1_run_cap_le);
        r["Start_Capacitance_uF"] = text_of(g.im1_start_cap_le);
        r["Capacitor_ESR_ohm"] = text_of(g.im1_cap_esr_le);
        r["Split_Resistance_ohm"] = text_of(g.im1_split_res_le);
        r["Switch_Speed_Pct"] = text_of(g.im1_switch_speed_le);
        r["Rated_Speed_RPM"] = text_of(g.im1_rated_speed_le);
    }
    return r;
}

// `data` is changed as well as read: the step current may be copied to a second key, which then
// stays in the caller's object. Forms that are absent are skipped.
void SimulationPage::_restore_saved_values(Json& data) {
    using namespace simulation;
    if (!data.is_object()) return;
    if (pmsm) {
        restore_text(pmsm->speed_le, data, "Speed_RPM");
        restore_text(pmsm->rotor_pos_le, data, "Rotor_Position");
        restore_choice(pmsm->pmsm_connection_combo, data, "Connection", "Y");
    }
    const auto mode = data.find("Excitation_Mode");
    // The mode is settled before _on_drive_method_changed runs further down, so the member already
    // holds the saved one by then. A missing mode gives "expression".
    _custom_mode = mode != data.end() && pmsm::truthy(*mode)
                       ? (mode->is_string() ? mode->get<std::string>() : infra::plain_form(*mode))
                       : std::string("expression");
    if (const auto wf = data.find("CustomWaveform"); wf != data.end() && pmsm::truthy(*wf)) _custom_waveform = *wf;

    if (pmsm) {
        if (const auto dm = data.find("Drive_Method");
            dm != data.end() && dm->is_string() && !dm->get_ref<const std::string&>().empty()) {
            const QString method = QString::fromStdString(dm->get<std::string>());
            const int at = pmsm->drive_method_combo->findText(method);
            if (at >= 0) {
                pmsm->drive_method_combo->setCurrentIndex(at);
                // setCurrentIndex emits no change when the item is already selected, so the direct
                // call makes sure the method is handled in that case too.
                _on_drive_method_changed(method);
            }
        }
    }
    // The rebuild above may have replaced the excitation rows; read the form afresh.
    if (pmsm) {
        PmsmForm& f = *pmsm;
        restore_rows(f.excitation_layout, data);
        restore_check(f.back_emf_cb, data, "BackEMF_Enabled");
        restore_check(f.bemf_inductance_cb, data, "Inductance_NoLoad_Enabled");
        restore_text(f.bemf_perturbation_le, data, "Inductance_Perturbation_A");
        restore_check(f.ripple_cb, data, "TorqueRipple_Enabled");
        restore_check(f.ts_curve_cb, data, "TorqueSpeedCurve_Enabled");
        restore_check(f.inductance_cb, data, "Inductance_Enabled");
        restore_choice(f.inductance_type_combo, data, "Inductance_Type", "Apparent");
        // The record is flat, so a label present in both blocks receives the same saved text in
        // both.
        restore_rows(rows_of(f.back_emf_sub), data);
        restore_rows(rows_of(f.ripple_sub), data);
        restore_check(f.back_emf_nvh_cb, data, "NVH_Enabled_BEMF");
        restore_check(f.ripple_nvh_cb, data, "NVH_Enabled_TorqueSim");
        restore_check(f.eff_map_cb, data, "EfficiencyMap_Enabled");
        const auto unset = [&](const char* key) {
            const auto it = data.find(key);
            return it == data.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
        };
        // Must run before the efficiency rows are filled. With "Current Step" saved as "5" and
        // "Step Current (A)" missing, the row labelled "Step Current (A)" shows 5; if both hold
        // text, "Step Current (A)" is kept.
        if (!unset("Current Step") && unset("Step Current (A)")) data["Step Current (A)"] = data["Current Step"];
        restore_rows(rows_of(f.eff_sub), data);
        restore_text(f.eff_rotor_steps_le, data, "Eff_Rotor_Steps");
        restore_choice(f.eff_inductance_combo, data, "Eff_Inductance_Type", "Apparent");
        restore_check(f.core_loss_cb, data, "CoreLoss_Enabled");
        restore_check(f.magnet_loss_cb, data, "MagnetEddyLoss_Enabled");
        restore_text(f.motor_temp_le, data, "Motor_Temperature");
        restore_text(f.magnet_axial_le, data, "Magnet_Axial_Segments");
        restore_text(f.magnet_radial_le, data, "Magnet_Radial_Segments");
    }
    if (im3) {
        Im3Form& g = *im3;
        restore_text(g.im3_temp_le, data, "Motor_Temperature");
        restore_text(g.im3_voltage_le, data, "Line_Voltage_V");
        restore_text(g.im3_freq_le, data, "Supply_Frequency_Hz");
        restore_text(g.im3_ts_pts_le, data, "Num_TS_Points");
        const auto rated = data.find("Rated_Speed_RPM");
        // Operating_Speed_RPM is only the substitute: with no Rated_Speed_RPM and an operating
        // speed of 1450, the field shows 1450. With neither, it stays as built.
        if (rated != data.end() && pmsm::truthy(*rated))
            restore_text(g.im3_rated_speed_le, *rated);
        else if (const auto op = data.find("Operating_Speed_RPM"); op != data.end())
            restore_text(g.im3_rated_speed_le, *op);
        restore_choice(g.im3_connection_combo, data, "Connection", "Y");
        restore_choice(g.im3_mesh_combo, data, "Mesh_Density", "Medium");
        restore_choice(g.im3_drive_combo, data, "IM_Drive_Type", "DOL");
        const auto sim_type = data.find("IM_Sim_Type");
        if (sim_type == data.end() || *sim_type == Json("torque_speed")) g.im3_sim_radio_ts->setChecked(true);
    }
    if (im1) {
        Im1Form& g = *im1;
        restore_text(g.im1_temp_le, data, "Motor_Temperature");
        restore_text(g.im1_voltage_le, data, "Line_Voltage_V");
        restore_text(g.im1_freq_le, data, "Supply_Frequency_Hz");
        restore_text(g.im1_ts_pts_le, data, "Num_TS_Points");
        restore_text(g.im1_rated_speed_le, data, "Rated_Speed_RPM");
        restore_choice(g.im1_mesh_combo, data, "Mesh_Density", "Medium");
        const auto dt = data.find("Drive_Type");
        // Only a missing key means PSC; a saved value that is not text leaves the drive type and
        // the visibility of the capacitor fields as built.
        const Json drive = dt == data.end() ? Json("PSC") : *dt;
        if (drive.is_string()) {
            const QString text = QString::fromStdString(drive.get<std::string>());
            const int at = g.im1_drive_type_combo->findText(text);
            if (at >= 0) {
                g.im1_drive_type_combo->setCurrentIndex(at);
                _update_1ph_cap_visibility(text);
            }
        }
        restore_text(g.im1_run_cap_le, data, "Run_Capacitance_uF");
        restore_text(g.im1_start_cap_le, data, "Start_Capacitance_uF");
        restore_text(g.im1_cap_esr_le, data, "Capacitor_ESR_ohm");
        restore_text(g.im1_split_res_le, data, "Split_Resistance_ohm");
        restore_text(g.im1_switch_speed_le, data, "Switch_Speed_Pct");
    }
}

void SimulationPage::start_new_project() {
    forget_last_run();
    simulation::clear_form_rows(form_layout);
    // Has to follow the clearing of the rows, since the forms still hold pointers to the widgets
    // that went with them.
    _purge_family_widgets();
    all_data = Json::object();
    _custom_mode = "expression";
    _rotor_position_auto = false;
    _custom_waveform = nullptr;
}
