/*
 * Draws a list of circles as a QCustomPlot plottable, centred in data coordinates but sized in
 * pixels, so zooming moves them without resizing them. set_points replaces the list and the edge
 * pen that draw and drawLegendIcon read. The plot asks the two range getters for the data's extent
 * when it rescales axes, and both go through range.
 */
#include "app/plot/bubbles.hpp"

#include <algorithm>
#include <cmath>

namespace plot {

Bubbles::Bubbles(QCPAxis* key_axis, QCPAxis* value_axis) : QCPAbstractPlottable(key_axis, value_axis) {}

void Bubbles::set_points(std::vector<Point> points, const QPen& edge) {
    points_ = std::move(points);
    edge_ = edge;
}

// A negative distance tells QCustomPlot that nothing was hit.
double Bubbles::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange Bubbles::range(bool keys, bool& found) const {
    found = false;
    QCPRange r;
    for (const Point& p : points_) {
        const double v = keys ? p.x : p.y;
        if (!std::isfinite(v)) continue;
        // The first finite value seeds the range; expanding the default 0..0 would always pull in
        // zero.
        if (!found) {
            r = QCPRange(v, v);
            found = true;
        } else {
            r.expand(v);
        }
    }
    return r;
}

QCPRange Bubbles::getKeyRange(bool& found_range, QCP::SignDomain) const { return range(true, found_range); }

QCPRange Bubbles::getValueRange(bool& found_range, QCP::SignDomain, const QCPRange&) const {
    return range(false, found_range);
}

void Bubbles::draw(QCPPainter* painter) {
    painter->setPen(edge_);
    for (const Point& p : points_) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
        const QPointF c = coordsToPixels(p.x, p.y);
        const double r = 0.5 * p.diameter_px;
        painter->setBrush(p.fill);
        painter->drawEllipse(c, r, r);
    }
}

void Bubbles::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    if (points_.empty()) return;
    painter->setPen(edge_);
    painter->setBrush(points_.front().fill);
    const double r = 0.3 * std::min(rect.width(), rect.height());
    painter->drawEllipse(rect.center(), r, r);
}

}  // namespace plot
