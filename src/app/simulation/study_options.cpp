/*
 * Builds the option blocks under the study boxes, reads them back as record keys, and carries the
 * options of unticked studies across rebuilds of the form. A toggle shows or hides the block, then
 * moves its values into or out of _unticked_options. After a rebuild, _restore_unticked_options
 * writes those values into the new widgets where the project data has nothing. Both directions
 * depend on the same keys, taken from the row labels or written out by name.
 */
#include "app/simulation/study_options.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/settings_record.hpp"
#include "app/simulation/simulation_page.hpp"

namespace simulation {

// The container has no parent yet, so the caller must place it in a layout or own it.
QWidget* _create_sub_container(const std::vector<QString>& labels) {
    auto* container = new QWidget;
    auto* form = new QFormLayout(container);
    form->setContentsMargins(20, 0, 0, 10);
    form->setLabelAlignment(Qt::AlignRight);
    for (const QString& label : labels) {
        if (label.startsWith(QStringLiteral("Save FEMM")))
            form->addRow(new QCheckBox(QStringLiteral("Save FEMM Steps")));
        else
            form->addRow(label, new QLineEdit);
    }
    container->hide();
    return container;
}

QCheckBox* _find_save_femm_checkbox(QWidget* container) {
    QLayout* layout = container ? container->layout() : nullptr;
    if (!layout) return nullptr;
    // An item that holds no widget gives null, which qobject_cast passes on as null, so such items
    // are skipped.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* box = qobject_cast<QCheckBox*>(layout->itemAt(i)->widget())) return box;
    return nullptr;
}

Json _extract_sub_container_values(QWidget* container) {
    Json values = Json::object();
    auto* form = container ? qobject_cast<QFormLayout*>(container->layout()) : nullptr;
    if (!form) return values;
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label_item = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field_item = form->itemAt(row, QFormLayout::FieldRole);
        // A row added as a single widget has no label item. The "Save FEMM Steps" box made above
        // is such a row, so it never enters the values.
        if (!label_item || !field_item) continue;
        QWidget* field = field_item->widget();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            auto* label = qobject_cast<QLabel*>(label_item->widget());
            // Rows whose label is not a QLabel share the key "Unknown", and the last of them
            // stays.
            values[label ? label_key(label->text()) : std::string("Unknown")] = edit->text().toStdString();
        } else if (auto* box = qobject_cast<QCheckBox*>(field)) {
            values[box->text().toStdString()] = box->isChecked();
        }
    }
    return values;
}

}  // namespace simulation

void SimulationPage::_toggle_sub_options(const std::string& section) {
    if (!pmsm) return;
    PmsmForm& f = *pmsm;
    // The block follows the study box, while the step-saving box is unticked and disabled
    // whichever way the study was switched. The efficiency study passes null for it.
    const auto follow = [](QCheckBox* study, QWidget* sub, QCheckBox* save_steps) {
        sub->setVisible(study->isChecked());
        if (!save_steps) return;
        save_steps->setChecked(false);
        save_steps->setEnabled(false);
        save_steps->setText(QString::fromUtf8(simulation::kSaveStepsUnavailable));
    };
    if (section == "back_emf") follow(f.back_emf_cb, f.back_emf_sub, f.back_emf_save_femm_cb);
    if (section == "ripple") follow(f.ripple_cb, f.ripple_sub, f.ripple_save_femm_cb);
    if (section == "efficiency") follow(f.eff_map_cb, f.eff_sub, nullptr);
    // The record leaves out an unticked study's options, so the next rebuild of the form
    // would lose them: the page keeps them until the study is ticked again.
    // Ticked again, the study's fields are in the record once more, a field emptied since too.
    const auto keep = [this](QCheckBox* study, Json options) {
        // Works key by key: unticking a study whose field holds "10" stores "10" under that
        // field's key, and ticking it again erases the key. The widgets still hold their texts at
        // this point, because hiding a block does not clear it.
        for (auto it = options.begin(); it != options.end(); ++it)
            if (study->isChecked())
                _unticked_options.erase(it.key());
            else
                _unticked_options[it.key()] = it.value();
    };
    if (section == "back_emf") keep(f.back_emf_cb, simulation::_extract_sub_container_values(f.back_emf_sub));
    if (section == "ripple") keep(f.ripple_cb, simulation::_extract_sub_container_values(f.ripple_sub));
    if (section == "efficiency") {
        Json options = simulation::_extract_sub_container_values(f.eff_sub);
        // These two settings are read from their own widgets under fixed keys.
        // _restore_unticked_options uses the same two keys, so a renamed key must change in both
        // places.
        options["Eff_Rotor_Steps"] = f.eff_rotor_steps_le->text().toStdString();
        options["Eff_Inductance_Type"] = f.eff_inductance_combo->currentText().toStdString();
        keep(f.eff_map_cb, std::move(options));
    }
}

void SimulationPage::_restore_unticked_options(const Json& data) {
    if (!pmsm || _unticked_options.empty()) return;
    // Only what the project data does not give: a value saved or ticked since wins.
    Json kept = Json::object();
    for (auto it = _unticked_options.begin(); it != _unticked_options.end(); ++it) {
        const auto given = data.find(it.key());
        // Missing, null and "" count as not given. With "5" kept, a saved "" lets the 5 return,
        // while a saved "8" stays; a saved 0 or false also counts as given.
        const bool blank = given == data.end() || given->is_null() ||
                           (given->is_string() && given->get_ref<const std::string&>().empty());
        if (blank) kept[it.key()] = it.value();
    }
    PmsmForm& f = *pmsm;
    for (QWidget* sub : {f.back_emf_sub, f.ripple_sub, f.eff_sub})
        simulation::restore_rows(qobject_cast<QFormLayout*>(sub->layout()), kept);
    simulation::restore_text(f.eff_rotor_steps_le, kept, "Eff_Rotor_Steps");
    // Without a kept choice the combo stays as the form has it.
    if (kept.contains("Eff_Inductance_Type"))
        simulation::restore_choice(f.eff_inductance_combo, kept, "Eff_Inductance_Type", "Apparent");
}
