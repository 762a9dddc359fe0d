/*
 * Keeps a box in data units and works out its pixels afresh at each paint, so it follows axis
 * limits and resizes.
 */
#include "app/plot/shapes.hpp"

#include <algorithm>
#include <cmath>

namespace plot {

RoundBox::RoundBox(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis, double x, double y, double w, double h,
                   double pad)
    : QCPAbstractItem(plot), xa_(x_axis), ya_(y_axis), x_(x), y_(y), w_(w), h_(h), pad_(pad) {
    setClipToAxisRect(false);
}

void RoundBox::set_colors(const QColor& face, const QColor& edge, double edge_px) {
    face_ = face;
    edge_ = edge;
    edge_px_ = edge_px;
}

QRectF RoundBox::pixel_rect() const {
    const QPointF a(xa_->coordToPixel(x_ - pad_), ya_->coordToPixel(y_ - pad_));
    const QPointF b(xa_->coordToPixel(x_ + w_ + pad_), ya_->coordToPixel(y_ + h_ + pad_));
    // Pixel y grows downwards, so on an upright y axis the height is negative until normalized.
    return QRectF(a, b).normalized();
}

// A negative distance means a miss to QCustomPlot, so clicks pass the box by.
double RoundBox::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void RoundBox::draw(QCPPainter* painter) {
    const QRectF r = pixel_rect();
    // Pad 0.1 at 100 pixels per x unit and 50 per y unit gives min(10, 5) = 5.
    const double radius = std::min(std::abs(xa_->coordToPixel(pad_) - xa_->coordToPixel(0.0)),
                                   std::abs(ya_->coordToPixel(pad_) - ya_->coordToPixel(0.0)));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(edge_, edge_px_));
    painter->setBrush(face_);
    painter->drawRoundedRect(r, radius, radius);
}

}  // namespace plot
