/*
 * Draws a text box tied to a data point, with an arrow back to it. The setters only store values
 * in points or font-size units; draw() turns them into pixels on each paint, so the box follows
 * its anchor when the axes are scaled or resized. draw() also leaves the box in box_ for
 * box_rect().
 */
#include "app/plot/annotation.hpp"

#include <cmath>

namespace plot {

Annotation::Annotation(QCustomPlot* plot, QCPAxis* x, QCPAxis* y, double px_per_pt)
    : QCPAbstractItem(plot), anchor(createPosition(QStringLiteral("anchor"))), px_per_pt_(px_per_pt) {
    anchor->setAxes(x, y);
    anchor->setAxisRect(x->axisRect());
    // The box may reach past the plotting area instead of being cut at its edge.
    setClipToAxisRect(false);
    setLayer(QStringLiteral("annot"));
    set_font_pt(font_pt_);
}

void Annotation::set_font_pt(double size_pt) {
    font_pt_ = size_pt;
    font_ = QFont();
    font_.setPixelSize(std::max(1, int(std::lround(size_pt * px_per_pt_))));
}

void Annotation::set_box(const QColor& face, const QColor& edge, double edge_pt, double alpha, double pad) {
    face_ = face, edge_ = edge, edge_pt_ = edge_pt, alpha_ = alpha, pad_ = pad;
}

void Annotation::set_arrow(const QColor& color, double width_pt) { arrow_ = color, arrow_pt_ = width_pt; }

// QCustomPlot reads a negative distance as no hit, so the box never takes a click.
double Annotation::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void Annotation::draw(QCPPainter* painter) {
    const QPointF a = anchor->pixelPosition();
    const QFontMetricsF fm(font_);
    const QRectF text_size = fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text_);
    const double font_px = font_pt_ * px_per_pt_;
    const double pad = pad_ * font_px;
    // Widget y grows downwards, so an upward offset is subtracted: 10 points at 2 pixels per point
    // lift the corner by 20.
    const QPointF corner(a.x() + offset_pt_.x() * px_per_pt_, a.y() - offset_pt_.y() * px_per_pt_);
    const QRectF text_rect(corner.x(), corner.y() - text_size.height(), text_size.width(), text_size.height());
    const QRectF box = text_rect.adjusted(-pad, -pad, pad, pad);
    box_ = box;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // The arrow runs from where the line to the anchor leaves the box.
    if (!box.contains(a)) {
        const QPointF c = box.center();
        const QPointF d = a - c;
        // t is the share of the centre-to-anchor line inside the box. For a 100 x 20 box and d =
        // (200, -20) the sides give 0.25 and 0.5, so the arrow starts at a quarter, on the right
        // edge.
        double t = 1.0;
        if (d.x() != 0) t = std::min(t, std::abs(box.width() / 2 / d.x()));
        if (d.y() != 0) t = std::min(t, std::abs(box.height() / 2 / d.y()));
        const QPointF start = c + d * t;
        QColor ac = arrow_;
        QPen pen(ac, arrow_pt_ * px_per_pt_);
        pen.setCapStyle(Qt::RoundCap);
        painter->setPen(pen);
        painter->drawLine(start, a);
        const double len = std::hypot(d.x(), d.y());
        if (len > 0) {
            const QPointF u = d / len, n(-u.y(), u.x());
            const double hl = 0.4 * font_px, hw = 0.2 * font_px;
            painter->drawLine(a, a - u * hl + n * hw);
            painter->drawLine(a, a - u * hl - n * hw);
        }
    }
    QColor face = face_;
    face.setAlphaF(alpha_);
    QColor edge = edge_;
    edge.setAlphaF(alpha_);
    painter->setPen(QPen(edge, edge_pt_ * px_per_pt_));
    painter->setBrush(face);
    painter->drawRoundedRect(box, pad, pad);
    painter->setFont(font_);
    painter->setPen(QPen(Qt::black));
    painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignTop, text_);
    painter->restore();
}

}  // namespace plot
