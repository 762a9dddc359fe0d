#include "app/plot/contours.hpp"

#include <QPainterPath>
#include <cmath>

#include "app/plot/figure.hpp"

namespace plot {

namespace {

QCPRange extent(const std::vector<double>& v) {
    double lo = INFINITY, hi = -INFINITY;
    for (double x : v)
        if (std::isfinite(x)) lo = std::min(lo, x), hi = std::max(hi, x);
    return lo <= hi ? QCPRange(lo, hi) : QCPRange(0, 1);
}

}  // namespace

FilledContour::FilledContour(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                             const Grid& z, const BandColors& bands)
    : QCPAbstractPlottable(x, y),
      bands_(isobands(xs, ys, z, bands.edges, bands.below.has_value(), bands.above.has_value())),
      edges_(bands.edges),
      colors_(bands.colors),
      below_(bands.below),
      above_(bands.above),
      xr_(extent(xs)),
      yr_(extent(ys)) {
    setAntialiasedFill(true);
}

FilledContour::FilledContour(QCPAxis* x, QCPAxis* y, Isobands geometry, const BandColors& bands, QCPRange xr,
                             QCPRange yr)
    : QCPAbstractPlottable(x, y),
      bands_(std::move(geometry)),
      edges_(bands.edges),
      colors_(bands.colors),
      below_(bands.below),
      above_(bands.above),
      xr_(xr),
      yr_(yr),
      outlined_(true) {
    setAntialiasedFill(true);
}

double FilledContour::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange FilledContour::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = true;
    return xr_;
}

QCPRange FilledContour::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = true;
    return yr_;
}

void FilledContour::fill(QCPPainter* painter, const std::vector<Polygon>& polys, const QColor& color) const {
    if (polys.empty()) return;
    // One path per band: neighbouring cells of a band share their edges without seams.
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const Polygon& p : polys) {
        QPolygonF q;
        q.reserve(int(p.size()));
        for (const Pt& v : p) q << QPointF(keyAxis()->coordToPixel(v.x), valueAxis()->coordToPixel(v.y));
        if (!outlined_ && signed_area(p) < 0) std::reverse(q.begin(), q.end());
        path.addPolygon(q);
        path.closeSubpath();
    }
    painter->fillPath(path, color);
}

void FilledContour::draw(QCPPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (below_) fill(painter, bands_.below, *below_);
    for (std::size_t k = 0; k < bands_.bands.size() && k < colors_.size(); ++k) fill(painter, bands_.bands[k], colors_[k]);
    if (above_) fill(painter, bands_.above, *above_);
}

void FilledContour::drawLegendIcon(QCPPainter*, const QRectF&) const {}

ContourLines::ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                           const Grid& z, const std::vector<double>& levels, const QPen& pen,
                           std::function<QString(double)> label, const QFont& font, double spacing_px)
    : QCPAbstractPlottable(x, y),
      levels_(levels),
      label_(std::move(label)),
      font_(font),
      spacing_px_(spacing_px),
      xr_(extent(xs)),
      yr_(extent(ys)) {
    setPen(pen);
    for (double level : levels_) lines_.push_back(isolines(xs, ys, z, level));
}

ContourLines::ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& levels,
                           std::vector<std::vector<Polyline>> lines, const QPen& pen,
                           std::function<QString(double)> label, const QFont& font, double spacing_px, QCPRange xr,
                           QCPRange yr)
    : QCPAbstractPlottable(x, y),
      levels_(levels),
      lines_(std::move(lines)),
      label_(std::move(label)),
      font_(font),
      spacing_px_(spacing_px),
      xr_(xr),
      yr_(yr) {
    setPen(pen);
}

double ContourLines::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QCPRange ContourLines::getKeyRange(bool& foundRange, QCP::SignDomain) const {
    foundRange = true;
    return xr_;
}

QCPRange ContourLines::getValueRange(bool& foundRange, QCP::SignDomain, const QCPRange&) const {
    foundRange = true;
    return yr_;
}

void ContourLines::draw(QCPPainter* painter) {
    labels_.clear();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QFontMetricsF fm(font_);
    QColor text_color = mPen.color();
    for (std::size_t l = 0; l < levels_.size(); ++l) {
        const QString text = label_ ? label_(levels_[l]) : QString();
        const double label_w = text.isEmpty() ? 0.0 : fm.horizontalAdvance(text);
        for (const Polyline& line : lines_[l]) {
            Polyline px;
            px.reserve(line.size());
            for (const Pt& p : line) px.push_back({keyAxis()->coordToPixel(p.x), valueAxis()->coordToPixel(p.y)});
            InlineLabel placed;
            if (!text.isEmpty()) {
                // Labelled when the line reaches across more than 1.2 label widths.
                double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
                for (const Pt& p : px) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
                const bool long_enough = std::max(x1 - x0, y1 - y0) > 1.2 * label_w;
                placed = place_inline_label(px, label_w + 2 * spacing_px_, long_enough ? 0.0 : INFINITY);
            } else {
                placed.pieces.push_back(px);
            }
            painter->setPen(mPen);
            painter->setBrush(Qt::NoBrush);
            for (const Polyline& piece : placed.pieces) {
                QPolygonF q;
                for (const Pt& p : piece) q << QPointF(p.x, p.y);
                painter->drawPolyline(q);
            }
            if (placed.centre) {
                const QPointF c(placed.centre->x, placed.centre->y);
                painter->save();
                painter->translate(c);
                painter->rotate(-placed.angle_deg);
                painter->setFont(font_);
                painter->setPen(QPen(text_color));
                const QRectF box(-label_w / 2, -fm.height() / 2, label_w, fm.height());
                painter->drawText(box, Qt::AlignCenter, text);
                painter->restore();
                labels_.push_back({levels_[l], text, c, placed.angle_deg, label_w + 2 * spacing_px_});
            }
        }
    }
}

void ContourLines::drawLegendIcon(QCPPainter*, const QRectF&) const {}

}  // namespace plot
