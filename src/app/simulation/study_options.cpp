#include "app/simulation/study_options.hpp"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/simulation/form_rows.hpp"
#include "app/simulation/simulation_page.hpp"

namespace simulation {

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
        if (!label_item || !field_item) continue;
        QWidget* field = field_item->widget();
        if (auto* edit = qobject_cast<QLineEdit*>(field)) {
            auto* label = qobject_cast<QLabel*>(label_item->widget());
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
}
