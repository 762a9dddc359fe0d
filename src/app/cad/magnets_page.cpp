// The Adjust Magnets step: an arrow on every magnet, the table of centroids and directions,
// the radial default with the poles alternating, and the pole pairs.
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/infra/text_form.hpp"

namespace cad {

namespace {

// A rounded centroid of -0.0 reads 0.0; a small negative value keeps its sign (-0.0).
QString one_place(double x) { return QString::fromStdString(infra::format_fixed(x + 0.0, 1)); }

double angle_of(const dxf::Point& c) {
    const double a = std::atan2(c.y, c.x) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

// Whether each magnet, in the order given, points inward: a motor's poles alternate, so of
// the 2p poles every second one's magnets point to the centre. The magnets go round by
// angle, the magnet nearest +x outward; several magnets a pole are grouped from the widest
// gap between neighbours. When the magnets do not share out evenly over the poles, none is
// turned (the user sets them).
std::vector<bool> inward_by_pole(const std::vector<dxf::Point>& centres, int pole_pairs) {
    const std::size_t n = centres.size();
    const std::size_t poles = 2 * static_cast<std::size_t>(std::max(pole_pairs, 1));
    std::vector<bool> inward(n, false);
    if (n < 2 || n % poles != 0) return inward;
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return angle_of(centres[a]) < angle_of(centres[b]); });
    const std::size_t per = n / poles;
    std::size_t start = 0;
    if (per > 1) {
        double widest = -1;
        for (std::size_t k = 0; k < n; ++k) {
            const double here = angle_of(centres[order[k]]);
            const double before = angle_of(centres[order[(k + n - 1) % n]]);
            const double gap = k == 0 ? here + 360.0 - before : here - before;
            if (gap > widest + 1e-9) {
                widest = gap;
                start = k;
            }
        }
    }
    for (std::size_t k = 0; k < n; ++k) inward[order[(start + k) % n]] = (k / per) % 2 == 1;
    return inward;
}

}  // namespace

QWidget* CadImportWizard::_page_magnets() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    mag_view = new GeometryView(scene.get());
    lay->addWidget(mag_view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Step 5 of 6 — Magnetisation.</b>")));
    auto* hint = new QLabel(QString::fromUtf8("Drag each red arrow to set magnetisation direction (0–360°, +x = 0°)."));
    hint->setWordWrap(true);
    col->addWidget(hint);
    mag_table = new QTableWidget(0, 3);
    mag_table->setHorizontalHeaderLabels({"Magnet", "Centroid", QString::fromUtf8("Angle °")});
    mag_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    col->addWidget(mag_table);
    auto* radial = wizard_button("Auto: radial, poles alternating");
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
    const std::vector<bool> inward = _inward_by_pole();
    for (std::size_t i = 0; i < n; ++i) {
        dxf::Region* m = mags[i];
        const dxf::Point c = m->centroid();
        if (!m->magnetization_angle) m->magnetization_angle = _radial_angle(c, inward[i]);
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

std::vector<bool> CadImportWizard::_inward_by_pole() const {
    std::vector<dxf::Point> centres;
    for (const dxf::Region* m : magnets()) centres.push_back(m->centroid());
    return inward_by_pole(centres, pp_spin->value());
}

double CadImportWizard::_radial_angle(const dxf::Point& centroid, bool inward) const {
    const double outward = backend_.cart2polar(centroid.x, centroid.y).second;
    return inward ? std::fmod(outward + 180.0, 360.0) : outward;
}

void CadImportWizard::_auto_radial() {
    const std::vector<dxf::Region*> mags = magnets();
    const std::vector<bool> inward = _inward_by_pole();
    for (std::size_t i = 0; i < mags.size(); ++i) mags[i]->magnetization_angle = _radial_angle(mags[i]->centroid(), inward[i]);
    scene->show_arrows(true);
    _refresh_mag_table();
}

}  // namespace cad
