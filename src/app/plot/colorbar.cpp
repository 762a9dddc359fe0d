/*
 * Lays out and paints a colour bar as an axis rect whose right axis carries the ticks. Each
 * constructor stores its data, has set_up choose the axis range, then installs a text ticker. The
 * range is wider than the data when the bar is shrunk or has pointed ends, and bar_rect converts
 * the data's ends back to pixels. draw builds on that rectangle, so the layout in set_up and the
 * painting have to agree on the limits and on kEndFraction.
 */
#include "app/plot/colorbar.hpp"

#include <cmath>

#include "app/plot/contour_math.hpp"
#include "core/infra/text_form.hpp"

namespace plot {

namespace {

constexpr double kEndFraction = 0.05;  // a pointed end is this long, of the bar's length

QColor qcolor(const Rgb& c) {
    const Rgb8 q = to_rgb8(c);
    return QColor(q.r, q.g, q.b);
}

}  // namespace

ColorBar::ColorBar(QCustomPlot* plot, const BandColors& bands, double shrink)
    : QCPAxisRect(plot), banded_(true), bands_(bands), shrink_(shrink) {
    // Without edges the bar spans 0..1; bar_rect repeats this fallback and must match it.
    const double lo = bands_.edges.empty() ? 0.0 : bands_.edges.front();
    const double hi = bands_.edges.empty() ? 1.0 : bands_.edges.back();
    set_up(lo, hi);
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (double e : bands_.edges) ticker->addTick(e, QString::fromStdString(infra::format_general(e, 6)));
    value_axis()->setTicker(ticker);
}

ColorBar::ColorBar(QCustomPlot* plot, double vmin, double vmax, const ColorScale& scale, double shrink)
    : QCPAxisRect(plot), banded_(false), vmin_(vmin), vmax_(vmax), scale_(scale), shrink_(shrink) {
    set_up(vmin, vmax);
    // Ticks only along the bar, not in the room round it.
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (double t : nice_ticks(vmin, vmax, 6)) ticker->addTick(t, QString::fromStdString(infra::format_general(t, 6)));
    value_axis()->setTicker(ticker);
}

// Reads banded_, bands_ and shrink_, so these must be initialised before the call.
void ColorBar::set_up(double lo, double hi) {
    for (auto type : {QCPAxis::atBottom, QCPAxis::atLeft, QCPAxis::atTop}) {
        axis(type)->setVisible(false);
        axis(type)->grid()->setVisible(false);
    }
    QCPAxis* v = value_axis();
    v->setVisible(true);
    v->grid()->setVisible(false);
    v->setSubTicks(false);
    v->setNumberFormat(QStringLiteral("gb"));
    // No axis line, since draw strokes an outline round the bar itself.
    v->setBasePen(Qt::NoPen);
    const double span = hi > lo ? hi - lo : 1.0;
    const double e_lo = banded_ && bands_.below ? kEndFraction * span : 0.0;
    const double e_hi = banded_ && bands_.above ? kEndFraction * span : 0.0;
    // For 0..10 with both ends and shrink 0.5, each end takes 0.5, total is 11 / 0.5 = 22 and
    // spare is 11. The axis runs from -6 to 16, leaving the bar and its ends centred in half the
    // height. The floor of 0.05 keeps a zero shrink from dividing by zero.
    const double total = (span + e_lo + e_hi) / std::max(0.05, shrink_);
    const double spare = total - span - e_lo - e_hi;
    v->setRange(lo - e_lo - spare / 2, lo - e_lo - spare / 2 + total);
    // An empty or reversed range is replaced by one unit centred on lo: 3..3 shows 2.5..3.5.
    if (hi <= lo) v->setRange(lo - 0.5, lo + 0.5);
    // The left side is not automatic, so it keeps the zero margin set next.
    setAutoMargins(QCP::msRight | QCP::msTop | QCP::msBottom);
    setMargins(QMargins(0, 0, 0, 0));
}

QRectF ColorBar::bar_rect() const {
    const double lo = banded_ ? (bands_.edges.empty() ? 0.0 : bands_.edges.front()) : vmin_;
    const double hi = banded_ ? (bands_.edges.empty() ? 1.0 : bands_.edges.back()) : vmax_;
    const double top = value_axis()->coordToPixel(hi), bottom = value_axis()->coordToPixel(lo);
    // QRect::right() is the last pixel inside the rect, hence the + 1 to reach its true edge.
    return QRectF(QPointF(rect().left(), top), QPointF(rect().right() + 1, bottom));
}

double ColorBar::end_length() const {
    const QRectF bar = bar_rect();
    return kEndFraction * bar.height();
}

void ColorBar::draw(QCPPainter* painter) {
    QCPAxisRect::draw(painter);
    const QRectF bar = bar_rect();
    QCPAxis* v = value_axis();
    painter->save();
    // Smoothed edges would let the background show as thin seams between neighbouring fills.
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (banded_) {
        for (std::size_t k = 0; k + 1 < bands_.edges.size() && k < bands_.colors.size(); ++k) {
            const double y0 = v->coordToPixel(bands_.edges[k + 1]), y1 = v->coordToPixel(bands_.edges[k]);
            painter->fillRect(QRectF(QPointF(bar.left(), y0), QPointF(bar.right(), y1)), bands_.colors[k]);
        }
    } else {
        const double span = vmax_ - vmin_;
        for (int k = 0; k < 256; ++k) {
            const double a = vmin_ + span * k / 256.0, b = vmin_ + span * (k + 1) / 256.0;
            const double y0 = v->coordToPixel(b), y1 = v->coordToPixel(a);
            // Rounding outwards to whole pixels makes neighbouring strips overlap rather than
            // leave gaps.
            painter->fillRect(QRectF(QPointF(bar.left(), std::floor(y0)), QPointF(bar.right(), std::ceil(y1))),
                              qcolor(scale_[std::size_t(k)]));
        }
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double ext = end_length();
    QPolygonF outline;
    // The outline collects its points in order round the bar, taking in a tip wherever an end is
    // open, and drawPolygon closes it.
    outline << bar.bottomLeft();
    if (banded_ && bands_.below) {
        const QPolygonF tri({bar.bottomLeft(), QPointF(bar.center().x(), bar.bottom() + ext), bar.bottomRight()});
        painter->setPen(Qt::NoPen);
        painter->setBrush(*bands_.below);
        painter->drawPolygon(tri);
        outline << QPointF(bar.center().x(), bar.bottom() + ext);
    }
    outline << bar.bottomRight() << bar.topRight();
    if (banded_ && bands_.above) {
        const QPolygonF tri({bar.topLeft(), QPointF(bar.center().x(), bar.top() - ext), bar.topRight()});
        painter->setPen(Qt::NoPen);
        painter->setBrush(*bands_.above);
        painter->drawPolygon(tri);
        outline << QPointF(bar.center().x(), bar.top() - ext);
    }
    outline << bar.topLeft();
    QPen pen(v->tickPen().color(), std::max(0.8, v->tickPen().widthF()));
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPolygon(outline);
    painter->restore();
}

}  // namespace plot
