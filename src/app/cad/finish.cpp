// The wizard's exit: the payload rebuilt from the regions, the magnet table and the pole
// pairs; the Verify form read and checked; the confirmed values written back; and the
// read-outs the geometry page takes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/hand_back.hpp"
#include "app/cad/verify_fields.hpp"

namespace cad {

void CadImportWizard::_rebuild_payload() {
    // Moving the current cell away commits an editor still open: what is typed counts.
    mag_table->setCurrentIndex(QModelIndex());

    const std::vector<dxf::Region*> mags = magnets();
    for (int row = 0; row < mag_table->rowCount(); ++row) {
        const QTableWidgetItem* item = mag_table->item(row, 2);
        if (!item) continue;
        // Each row applies to its own region, and only while that region is still a magnet.
        auto* region = static_cast<dxf::Region*>(item->data(Qt::UserRole).value<void*>());
        if (!region || std::find(mags.begin(), mags.end(), region) == mags.end()) continue;
        if (auto angle = read_decimal(item->text().toStdString())) region->magnetization_angle = *angle;
    }
    _pole_pairs = mags.empty() ? std::nullopt : std::optional<int>(pp_spin->value());
    payload = backend_.build_payload(regions, motor_family, motor_type, _pole_pairs);
}

Collected CadImportWizard::_collect_required() const {
    std::vector<FieldEntry> fields;
    for (const auto& [key, w] : req_widgets) {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            fields.push_back({key, true, combo->currentText().toStdString()});
        else if (auto* edit = qobject_cast<QLineEdit*>(w))
            fields.push_back({key, false, edit->text().toStdString()});
    }
    const std::string topology = payload && payload->topology.is_string() ? payload->topology.get<std::string>() : "";
    return collect_required(fields, _required_specs(), topology, motor_family);
}

void CadImportWizard::_write_back(const Json& values) {
    write_back_values(*payload, values, _form_materials);
    _verified = values;
}

void CadImportWizard::_finish() {
    _rebuild_payload();
    if (std::none_of(regions.begin(), regions.end(), [](const auto& r) { return r->tag == dxf::TAG_STATOR; })) {
        dialogs_->warning(this, "No stator tagged", "Tag a Stator Core region before finishing.");
        return;
    }
    if (req_widgets.empty()) _build_verify_form();
    const Collected got = _collect_required();
    if (!got.errors.empty()) {
        _goto(5);
        QStringList errors;
        for (const auto& e : got.errors) errors << QString::fromStdString(e);
        verify_note->setStyleSheet("color:#a33; font-weight:bold;");
        verify_note->setText(QString::fromUtf8("Cannot finish — fix: ") + errors.join("; "));
        dialogs_->warning(this, "Missing / invalid parameters",
                          "The geometry wizard needs every parameter below before it can hand off to the rest of "
                          "the app:\n\n  - " +
                              errors.join("\n  - "));
        return;
    }
    // The magnets' pole arc is measured for the pole count: a confirmed count that differs
    // from the box's gets a payload built for it.
    if (_pole_pairs && got.values.contains("NumPoles")) {
        const int poles = static_cast<int>(got.values["NumPoles"].get<std::int64_t>());
        if (poles != 2 * *_pole_pairs) {
            _pole_pairs = std::max(1, poles / 2);
            payload = backend_.build_payload(regions, motor_family, motor_type, _pole_pairs);
        }
    }
    _write_back(got.values);
    accept();
}

dxf::CadPayload CadImportWizard::get_payload() {
    if (!payload) _rebuild_payload();
    return *payload;
}

Json CadImportWizard::get_payload_dict() { return get_payload().to_dict(); }

Json CadImportWizard::get_values() { return compose_values(get_payload(), _coil_template_data, _verified); }

}  // namespace cad
