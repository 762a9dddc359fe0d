#pragma once
// Helpers of the tests of the wizard's Coil Regions, Adjust Magnets, Verify and Finish steps.
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTableWidget>

#include "wizard_fixture.hpp"

namespace wizard_test {

inline std::shared_ptr<dxf::Region> region_of(dxf::PointList ring, const char* tag, const char* component = "stator") {
    return std::make_shared<dxf::Region>(dxf::Geometry::polygon(ring), tag, "", std::nullopt, component);
}

// A small square magnet centred at (x, y).
inline std::shared_ptr<dxf::Region> magnet_at(double x, double y, const char* material = "N42") {
    auto r = region_of({{x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}, {x - 1, y + 1}}, dxf::TAG_MAGNET, "magnet");
    r->material = material;
    return r;
}

// Regions handed straight to the wizard, as an import would leave them.
inline void give(cad::CadImportWizard& w, std::vector<std::shared_ptr<dxf::Region>> rs) {
    w.regions = std::move(rs);
    w.scene->load_regions(w.regions);
}

// The stator of 24 slots, a rotor core and eight arc magnets, imported from files.
inline void import_pm_machine(Fixture& f, const Drawings& d) {
    f.import(0, d.write("stator.dxf", stator_24()));
    f.import(1, d.write("rotor.dxf", dxf_fixture::rotor_drawing(24, 6)));
    f.import(2, d.write("magnets.dxf", dxf_fixture::arc_magnets_drawing(8, 20, 23, 30)));
}

// A click on `view` at the drawing point (x, y), y up.
inline void click_at(cad::GeometryView* v, QPointF p, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->mapFromScene(p.x(), -p.y()));
}

// A double-click as the X window system delivers it to the canvas: a click, then the second
// press as the double-click event alone, then its release.
inline void double_click_at(cad::GeometryView* v, QPointF p) {
    const QPoint at = v->mapFromScene(p.x(), -p.y());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(at), v->viewport()->mapToGlobal(QPointF(at)),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &second);
    QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
}

inline std::string text_of(const QWidget* w) {
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText().toStdString();
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text().toStdString();
    return "?";
}

inline QWidget* field(const cad::CadImportWizard& w, const std::string& key) {
    for (const auto& [k, widget] : w.req_widgets)
        if (k == key) return widget;
    ADD_FAILURE() << "no field " << key;
    return nullptr;
}

inline void set_field(const cad::CadImportWizard& w, const std::string& key, const QString& text) {
    QWidget* f = field(w, key);
    if (auto* c = qobject_cast<QComboBox*>(f)) c->setCurrentText(text);
    if (auto* e = qobject_cast<QLineEdit*>(f)) e->setText(text);
}

inline std::string cell(const cad::CadImportWizard& w, int row, int col) {
    const QTableWidgetItem* it = w.mag_table->item(row, col);
    return it ? it->text().toStdString() : "<none>";
}

}  // namespace wizard_test
