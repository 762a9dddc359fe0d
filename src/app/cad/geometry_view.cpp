/*
 * Turns the wheel into zooming or scrolling and frames the scene's items; the plain scale call in
 * the wheel handler relies on the anchor set in the constructor to zoom about the mouse.
 */
#include "app/cad/geometry_view.hpp"

#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

namespace cad {

GeometryView::GeometryView(QGraphicsScene* scene, QWidget* parent) : QGraphicsView(scene, parent) {
    setRenderHint(QPainter::Antialiasing, true);
    setDragMode(QGraphicsView::NoDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    // Moves must reach the scene between clicks, for the rubber-band line of a drawing.
    viewport()->setMouseTracking(true);
    setMinimumSize(420, 420);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void GeometryView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // angleDelta counts eighths of a degree, so a usual notch of 120 gives 15 scroll-bar units;
    // subtracting them makes a positive delta scroll up or left.
    const int steps = static_cast<int>(std::floor(delta / 8.0));
    if (event->modifiers() & Qt::ControlModifier) {
        const double factor = delta > 0 ? 1.15 : 1.0 / 1.15;
        scale(factor, factor);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - steps);
    } else {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - steps);
    }
    event->accept();
}

void GeometryView::fit() {
    if (!scene()) return;
    const QRectF r = scene()->itemsBoundingRect();
    // Negated comparisons, so a NaN size returns here too, along with a flat drawing.
    if (!(r.width() > 0.0) || !(r.height() > 0.0)) return;
    fitInView(r.adjusted(-10.0, -10.0, 10.0, 10.0), Qt::KeepAspectRatio);
}

}  // namespace cad
