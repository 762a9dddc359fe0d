// The payload the wizard hands back: rebuilt from the regions, the directions in the magnet
// table and the pole pairs.
#include <algorithm>
#include <QSpinBox>
#include <QTableWidget>

#include "app/cad/cad_import_wizard.hpp"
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

dxf::CadPayload CadImportWizard::get_payload() {
    if (!payload) _rebuild_payload();
    return *payload;
}

Json CadImportWizard::get_values() { return _verified; }

}  // namespace cad
