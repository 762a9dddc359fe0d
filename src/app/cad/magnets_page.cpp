// The Adjust Magnets step: an arrow on every magnet, the table of centroids and directions,
// the radial default for all, and the pole pairs.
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

// A rounded centroid of -0.0 reads 0.0; a small negative value keeps its sign (-0.0).
QString one_place(double x) { return QString::fromStdString(infra::format_fixed(x + 0.0, 1)); }

}  // namespace

QWidget* CadImportWizard::_page_magnets() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    mag_view = new GeometryView(scene.get());
    lay->addWidget(mag_view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Phase 2/3 — Magnetisation.</b>")));
    auto* hint = new QLabel(QString::fromUtf8("Drag each red arrow to set magnetisation direction (0–360°, +x = 0°)."));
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

std::vector<dxf::Region*> CadImportWizard::magnets() const {
    std::vector<dxf::Region*> out;
    for (const auto& r : regions)
        if (r->tag == dxf::TAG_MAGNET) out.push_back(r.get());
    return out;
}

void CadImportWizard::_refresh_mag_table() {
    const std::vector<dxf::Region*> mags = magnets();
    const std::size_t n = mags.size();
    // A pole-pair count the user chose stays until the magnets themselves change.
    if (_mag_count_seen != n) pp_spin->setValue(n ? std::max<int>(1, int(n / 2)) : 1);
    _mag_count_seen = n;
    mag_table->setRowCount(int(n));
    for (std::size_t i = 0; i < n; ++i) {
        dxf::Region* m = mags[i];
        const dxf::Point c = m->centroid();
        if (!m->magnetization_angle) m->magnetization_angle = backend_.cart2polar(c.x, c.y).second;
        const int row = int(i);
        mag_table->setItem(row, 0, new QTableWidgetItem("M" + QString::fromStdString(infra::format_fixed(double(i + 1), 0))));
        mag_table->setItem(row, 1, new QTableWidgetItem("(" + one_place(c.x) + ", " + one_place(c.y) + ")"));
        auto* angle = new QTableWidgetItem(one_place(*m->magnetization_angle));
        // The row's own region, so a typed angle reaches that very magnet.
        angle->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(m)));
        mag_table->setItem(row, 2, angle);
    }
}

void CadImportWizard::on_arrow_angle_changed(dxf::Region* region, double angle) {
    const std::vector<dxf::Region*> mags = magnets();
    const auto it = std::find(mags.begin(), mags.end(), region);
    if (it == mags.end()) return;
    const int row = int(it - mags.begin());
    if (row >= mag_table->rowCount()) return;
    auto* item = new QTableWidgetItem(one_place(angle));
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(region)));
    mag_table->setItem(row, 2, item);
}

void CadImportWizard::_auto_radial() {
    for (dxf::Region* m : magnets()) {
        const dxf::Point c = m->centroid();
        m->magnetization_angle = backend_.cart2polar(c.x, c.y).second;
    }
    scene->show_arrows(true);
    _refresh_mag_table();
}

}  // namespace cad
