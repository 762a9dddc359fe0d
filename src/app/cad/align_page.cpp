// The Align step: turn the whole drawing about the origin until the first pole or slot sits
// on +x, and show whether the rotor is inside or outside the stator.
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "app/cad/magnet_arrow_item.hpp"
#include "core/dxf/core_region.hpp"

namespace cad {

// The shared drawing canvas created in _build_ui is placed on this page, so it must exist before
// the page is built. The three buttons go through _rotate with a turn relative to the present
// position. The spin box keeps its value after Apply, so pressing it twice at 5° turns the drawing
// by 10°.
QWidget* CadImportWizard::_page_align() {
    auto* page = new QWidget;
    auto* lay = new QHBoxLayout(page);
    lay->addWidget(view, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(new QLabel(QString::fromUtf8("<b>Step 2 of 6 — Orient.</b>")));
    auto* hint = new QLabel(QString::fromUtf8("Rotate so the first North pole / first slot centre sits on the green +x axis (0°)."));
    hint->setWordWrap(true);
    col->addWidget(hint);
    auto* plus = wizard_button(QString::fromUtf8("Rotate +90°"));
    auto* minus = wizard_button(QString::fromUtf8("Rotate −90°"));
    connect(plus, &QPushButton::clicked, this, [this] { _rotate(90.0); });
    connect(minus, &QPushButton::clicked, this, [this] { _rotate(-90.0); });
    col->addWidget(plus);
    col->addWidget(minus);
    auto* fine = new QGroupBox("Fine-tune angle");
    auto* form = new QFormLayout(fine);
    fine_spin = new QDoubleSpinBox;
    fine_spin->setRange(-180.0, 180.0);
    fine_spin->setDecimals(2);
    fine_spin->setSuffix(QString::fromUtf8(" °"));
    fine_spin->setValue(0.0);
    form->addRow(QString::fromUtf8("Δ angle:"), fine_spin);
    auto* apply = wizard_button("Apply rotation");
    connect(apply, &QPushButton::clicked, this, [this] { _rotate(fine_spin->value()); });
    form->addRow(apply);
    col->addWidget(fine);
    topo_label = new QLabel(QString::fromUtf8("Topology: —"));
    col->addWidget(topo_label);
    col->addStretch(1);
    lay->addLayout(col);
    return page;
}

// Copies the outlines, has the back end turn them about the origin in one call, and puts the
// results back by index. The Region objects themselves stay, so pointers to them remain valid.
// With no regions nothing changes, not even the summed angle.
void CadImportWizard::_rotate(double deg) {
    if (regions.empty()) return;
    std::vector<dxf::Geometry> polys;
    polys.reserve(regions.size());
    for (const auto& r : regions) polys.push_back(r->poly);
    auto turned = backend_.rotate_polys(polys, deg, {0.0, 0.0});
    for (std::size_t i = 0; i < regions.size() && i < turned.size(); ++i) {
        regions[i]->poly = std::move(turned[i]);
        // A set direction turns with its magnet.
        if (auto& a = regions[i]->magnetization_angle) {
            // A magnet at 350° turned by +90° ends at 80°. A result of 360 or more is stored as 0,
            // and a magnet without a direction stays without one.
            a = mod360(*a + deg);
            if (*a >= 360.0) a = 0.0;
        }
    }
    _turned_deg += deg;
    // The scene is given the regions again because their outlines have changed, then the view of
    // the open step is fitted to them. Index 4 is the magnet step, the one that shows arrows.
    scene->load_regions(regions);
    const int step = stack->currentIndex();
    step_view(step)->fit();
    if (step == 4) scene->show_arrows(true);
    _update_topology();
}

// The stator is the first region tagged as one, while core_region picks the rotor from all the
// regions. Either may be missing and is then passed on as null.
std::string CadImportWizard::_topology() const {
    const dxf::Geometry* stator = nullptr;
    std::vector<const dxf::Region*> all;
    for (const auto& r : regions) {
        if (!stator && r->tag == dxf::TAG_STATOR) stator = &r->poly;
        all.push_back(r.get());
    }
    const dxf::Region* rotor = dxf::core_region(all, dxf::TAG_ROTOR);
    return backend_.detect_topology(stator, rotor ? &rotor->poly : nullptr);
}

// Without both a stator and a rotor region the label keeps its last text.
void CadImportWizard::_update_topology() {
    const auto core = [this](const char* tag) {
        return std::any_of(regions.begin(), regions.end(), [tag](const auto& r) { return r->tag == tag; });
    };
    if (!core(dxf::TAG_STATOR) || !core(dxf::TAG_ROTOR)) return;
    topo_label->setText("Topology: <b>" + QString::fromStdString(_topology()) + "</b> (auto from bounding radii)");
}

}  // namespace cad
