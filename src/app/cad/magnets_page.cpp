// The Adjust Magnets step: an arrow and a table row per magnet for its magnetisation
// direction, and the pole-pair box.
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

// + 0.0 shows an exact -0.0 (a centroid on the axis) as 0.0; -0.04 still reads -0.0.
QString one_decimal(double v) { return QString::fromStdString(infra::format_fixed(v + 0.0, 1)); }

// The radial-outward direction; + 0.0 turns the -0.0 of a centroid just below the axis into 0.
double radial_deg(const WizardBackend& backend, const dxf::Point& c) { return backend.cart2polar(c.x, c.y).second + 0.0; }

// The magnet a row was made for, kept in the row's angle cell.
constexpr int kRegionRole = Qt::UserRole + 1;

}  // namespace

QWidget* CadImportWizard::_page_magnets() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    mag_view = new GeometryView(scene.get());
    lay->addWidget(mag_view, 1);

    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Phase 2/3 — Magnetisation.</b>")));
    auto* hint = new QLabel(QString::fromUtf8("Drag each red arrow to set magnetisation direction (0–360°, +x = 0°)."));
    // Wrapped, so the canvas keeps the width in a dialog of the standard size.
    hint->setWordWrap(true);
    col->addWidget(hint);
    mag_table = new QTableWidget(0, 3);
    mag_table->setHorizontalHeaderLabels({"Magnet", "Centroid", QString::fromUtf8("Angle °")});
    mag_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    col->addWidget(mag_table);
    auto* radial = wizard_button("Auto: radial outward");
    connect(radial, &QPushButton::clicked, this, &CadImportWizard::_auto_radial);
    col->addWidget(radial);
    auto* form = new QFormLayout;
    pp_spin = new QSpinBox;
    pp_spin->setRange(1, 64);
    form->addRow("Pole pairs:", pp_spin);
    col->addLayout(form);
    col->addStretch(1);
    lay->addLayout(col);
    return page;
}

std::vector<dxf::Region*> CadImportWizard::_magnets() const {
    std::vector<dxf::Region*> mags;
    for (const auto& r : regions)
        if (r->tag == dxf::TAG_MAGNET) mags.push_back(r.get());
    return mags;
}

void CadImportWizard::_refresh_mag_table() {
    const std::vector<dxf::Region*> mags = _magnets();
    const int n = static_cast<int>(mags.size());
    // The user's pole pairs stand until the magnets themselves change.
    if (!_pp_magnet_count || *_pp_magnet_count != n) pp_spin->setValue(std::max(1, n / 2));
    _pp_magnet_count = n;
    mag_table->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        dxf::Region* m = mags[std::size_t(i)];
        const dxf::Point c = m->centroid();
        if (!m->magnetization_angle) m->magnetization_angle = radial_deg(backend_, c);
        mag_table->setItem(i, 0, new QTableWidgetItem("M" + QString::number(i + 1)));
        mag_table->setItem(i, 1, new QTableWidgetItem("(" + one_decimal(c.x) + ", " + one_decimal(c.y) + ")"));
        auto* angle = new QTableWidgetItem(one_decimal(*m->magnetization_angle));
        angle->setData(kRegionRole, QVariant::fromValue(reinterpret_cast<quintptr>(m)));
        mag_table->setItem(i, 2, angle);
    }
}

dxf::Region* CadImportWizard::_row_region(int row) const {
    const QTableWidgetItem* item = mag_table->item(row, 2);
    if (!item) return nullptr;
    const auto* tagged = reinterpret_cast<dxf::Region*>(item->data(kRegionRole).value<quintptr>());
    // Only a region that is still one of the wizard's magnets.
    for (const auto& r : regions)
        if (r.get() == tagged && r->tag == dxf::TAG_MAGNET) return r.get();
    return nullptr;
}

void CadImportWizard::on_arrow_angle_changed(dxf::Region* region, double angle) {
    const std::vector<dxf::Region*> mags = _magnets();
    if (std::find(mags.begin(), mags.end(), region) == mags.end()) return;
    for (int row = 0; row < mag_table->rowCount(); ++row) {
        if (_row_region(row) != region) continue;
        auto* item = new QTableWidgetItem(one_decimal(angle));
        item->setData(kRegionRole, QVariant::fromValue(reinterpret_cast<quintptr>(region)));
        mag_table->setItem(row, 2, item);
        return;
    }
}

void CadImportWizard::_auto_radial() {
    for (const auto& r : regions) {
        if (r->tag != dxf::TAG_MAGNET) continue;
        const dxf::Point c = r->centroid();
        r->magnetization_angle = radial_deg(backend_, c);
    }
    scene->show_arrows(true);
    _refresh_mag_table();
}

}  // namespace cad
