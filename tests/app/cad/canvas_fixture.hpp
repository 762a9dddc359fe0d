/*
 * Gives canvas tests ready-made regions and two ways to deliver mouse input. send_mouse hands an
 * event straight to the scene in scene coordinates, while Harness::click maps the point through
 * the first view and clicks its viewport, so the view's own handling takes part. Harness shows
 * itself on construction, so a QApplication must exist before one is made, and it records arrow
 * angle reports in the order they arrive.
 */
#pragma once
// Regions built in code and a harness window: four views on one scene inside one widget
// that hears arrow turns, as the wizard holds them.
#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QGridLayout>
#include <QTest>
#include <QWidget>
#include <memory>
#include <tuple>
#include <vector>

#include "app/cad/arrow_angle_listener.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "core/dxf/records.hpp"

namespace canvas_test {

using RegionList = std::vector<std::shared_ptr<dxf::Region>>;

inline std::shared_ptr<dxf::Region> region(const dxf::PointList& ring, const char* tag = dxf::TAG_UNASSIGNED,
                                           const std::vector<dxf::PointList>& holes = {}) {
    return std::make_shared<dxf::Region>(dxf::Geometry::polygon(ring, holes), tag);
}

// The first corner is repeated at the end to close the ring.
inline dxf::PointList box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

inline std::shared_ptr<dxf::Region> box_region(double x0, double y0, double x1, double y1,
                                               const char* tag = dxf::TAG_UNASSIGNED) {
    return region(box(x0, y0, x1, y1), tag);
}

// A scene mouse event sent straight to the scene, where no view matters.
inline void send_mouse(cad::GeometryScene& scene, QEvent::Type type, QPointF scene_pos,
                       Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QGraphicsSceneMouseEvent e(type);
    e.setScenePos(scene_pos);
    // A move carries no button, whatever the caller passes, so it looks like hovering rather than
    // dragging.
    e.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : button);
    e.setButtons(type == QEvent::GraphicsSceneMouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button));
    e.setModifiers(mods);
    // sendEvent delivers at once and takes no ownership, so an event on the stack is enough.
    QApplication::sendEvent(&scene, &e);
}

class Harness : public QWidget, public cad::ArrowAngleListener {
public:
    Harness() {
        auto* grid = new QGridLayout(this);
        for (int i = 0; i < 4; ++i) {
            views[i] = new cad::GeometryView(&scene);
            grid->addWidget(views[i], i / 2, i % 2);
        }
        // Size and exposure come before any mapping from scene to view, because that mapping
        // depends on the laid-out viewport.
        resize(1000, 1000);
        show();
        (void)QTest::qWaitForWindowExposed(this);
    }
    void on_arrow_angle_changed(dxf::Region* r, double angle) override { heard.emplace_back(r, angle); }

    cad::GeometryView* view() const { return views[0]; }
    QPoint at(QPointF scene_pos, int v = 0) const { return views[v]->mapFromScene(scene_pos); }
    void click(QPointF scene_pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        QTest::mouseClick(view()->viewport(), b, m, at(scene_pos));
    }

    cad::GeometryScene scene;
    cad::GeometryView* views[4] = {};
    // Borrowed pointers: they do not keep the regions alive.
    std::vector<std::tuple<dxf::Region*, double>> heard;
};

}  // namespace canvas_test
