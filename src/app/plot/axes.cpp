/*
 * Draws lines, areas, contours, arrows and texts on one plotting area of a QCustomPlot figure and
 * scales its axes to them. Drawing calls create the QCustomPlot object and, where it counts for
 * scaling, also note its data in lists such as lines_, area_tops_ and extent_; labelled ones add
 * to entries_. autoscale() turns those lists into axis ranges, and legend() builds its rows from
 * entries_, so both come after the drawing. place_legend() works in pixels and needs the final
 * ranges and layout. Sizes come in points and are converted with the figure's px_per_pt().
 */
#include <numbers>
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "app/plot/annotation.hpp"
#include "app/plot/bubbles.hpp"
#include "app/plot/contours.hpp"
#include "app/plot/tri_bands.hpp"
#include "app/plot/figure.hpp"
#include "app/plot/shapes.hpp"
#include "app/shell/theme.hpp"

namespace plot {

namespace {

// The automatic colour sequence of lines drawn without a colour.
constexpr std::array<const char*, 10> kCycle = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// Sizes in pixels keep the text in step with the figure's scale, whatever the screen's own
// resolution: 9 points at 1.5 pixels per point give 13.5, rounded to 14. The lower bound of 1 is
// there because Qt rejects a pixel size of 0.
QFont font_pt(double size_pt, double px_per_pt, bool bold = false) {
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size_pt * px_per_pt))));
    f.setBold(bold);
    return f;
}

// The range of the values with 5 % of its span added at both ends; a single value gets a
// span of its own.
QCPRange padded(double lo, double hi) {
    // Written as a negation so that it also catches NaN and the inverted start values (+inf, -inf)
    // that autoscale() passes when nothing was drawn.
    if (!(lo <= hi)) return QCPRange(-0.055, 0.055);
    double span = hi - lo;
    // A lone 10 gets a span of 1 and so the range 9.95 to 10.05; a lone 0 gets -0.005 to 0.005.
    // Without this the range would have no width and nothing could be mapped to pixels.
    if (span == 0.0) span = lo == 0.0 ? 0.1 : std::abs(lo) * 0.1;
    return QCPRange(lo - 0.05 * span, hi + 0.05 * span);
}

// Dash lengths in line widths, as dashed, dotted and dash-dot lines usually have them.
// A filled marker of size `d` pixels centred on (0, 0): "o" circle, "*" five-point star,
// "s" square, "D" diamond.
QPainterPath marker_path(const QString& shape, double d) {
    QPainterPath p;
    const double r = d / 2;
    if (shape == QLatin1String("*")) {
        for (int k = 0; k < 10; ++k) {
            // Ten corners 36 degrees apart, alternating between the outer radius and 0.382 of it.
            // The start at -90 degrees is straight up, as y grows downwards.
            const double a = -std::numbers::pi / 2 + k * std::numbers::pi / 5, rr = k % 2 ? 0.382 * r : r;
            const QPointF q(rr * std::cos(a), rr * std::sin(a));
            k ? p.lineTo(q) : p.moveTo(q);
        }
        p.closeSubpath();
    } else if (shape == QLatin1String("s")) {
        p.addRect(QRectF(-r * 0.89, -r * 0.89, 1.78 * r, 1.78 * r));
    } else if (shape == QLatin1String("D")) {
        p.moveTo(0, -r);
        p.lineTo(r * 0.75, 0);
        p.lineTo(0, r);
        p.lineTo(-r * 0.75, 0);
        p.closeSubpath();
    } else {
        // A shape name that is not listed above also ends up as a circle.
        p.addEllipse(QPointF(0, 0), r, r);
    }
    return p;
}

QPen styled_pen(QColor color, double width_px, const QString& style) {
    QPen pen(color, width_px);
    pen.setCapStyle(Qt::FlatCap);
    if (style == QLatin1String("--"))
        pen.setDashPattern({3.7, 1.6});
    else if (style == QLatin1String(":"))
        pen.setDashPattern({1.0, 1.65});
    else if (style == QLatin1String("-."))
        pen.setDashPattern({6.4, 1.6, 1.0, 1.6});
    else
        pen.setCapStyle(Qt::SquareCap);
    return pen;
}

// A legend entry drawn the way its line or area looks: a short stroke (with its marker) or
// a filled patch, then the label.
class EntryItem : public QCPAbstractLegendItem {
public:
    EntryItem(QCPLegend* legend, const Axes::LegendEntry& entry, double px_per_pt, QCPAxisRect* area)
        : QCPAbstractLegendItem(legend), entry_(entry), px_per_pt_(px_per_pt), area_(area) {}

    QString text() const { return entry_.label; }

protected:
    // QCustomPlot clips each layerable to its clip rect moved up a row, and the label fills its
    // box to the descent (an underscore's lowest row lies on it; at an export scale glyphs
    // round past the scaled metrics), so the entry's own box cut off "_" and descenders.
    // The legend's box, margins included, holds every label whole; the layout is unchanged.
    QRect clipRect() const override { return mParentLegend ? mParentLegend->outerRect() : mOuterRect; }

    // Must agree with draw(): a symbol 2 em wide, a gap of 0.8 em, then the label. With a font
    // height of 12 the symbol and gap take 33 pixels. If one of the two changes alone, labels get
    // cut off or the legend grows too wide.
    QSize minimumOuterSizeHint() const override {
        const QFontMetrics fm(mFont);
        const QSize text = fm.size(Qt::TextSingleLine, entry_.label);
        const int em = fm.height();
        return QSize(int(2.0 * em + 0.8 * em) + text.width() + mMargins.left() + mMargins.right(),
                     std::max(text.height(), em) + mMargins.top() + mMargins.bottom());
    }
    void draw(QCPPainter* painter) override {
        const QFontMetrics fm(mFont);
        const int em = fm.height();
        const QRect r = mRect;
        const double mid = r.top() + r.height() / 2.0;
        const QRectF icon(r.left(), mid - em / 2.0, 2.0 * em, em);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        if (entry_.patch) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(entry_.color);
            painter->drawRect(icon.adjusted(0, em * 0.15, 0, -em * 0.15));
        } else {
            if (entry_.style != QLatin1String("none")) {
                // An arrow's stroke follows the plotting area as its shaft does, no taller than the entry.
                const double px = entry_.area_fraction > 0 && area_
                                      ? std::min(entry_.area_fraction * area_->width(), double(em))
                                      : entry_.width_pt * px_per_pt_;
                // A stroke thinner than half a pixel would hardly show, so it is widened to that.
                painter->setPen(styled_pen(entry_.color, std::max(0.5, px), entry_.style));
                painter->drawLine(QPointF(icon.left(), mid), QPointF(icon.right(), mid));
            }
            if (entry_.marker_pt > 0) {
                // A legend marker is never taller than the entry's line.
                const double d = std::min(entry_.marker_pt * px_per_pt_, double(em));
                painter->setPen(Qt::NoPen);
                painter->setBrush(entry_.color);
                painter->drawPath(marker_path(entry_.marker, d).translated(icon.center().x(), mid));
            }
        }
        painter->restore();
        painter->setFont(mFont);
        painter->setPen(QPen(mTextColor));
        // The text box starts to the right of the symbol yet keeps the full row width, so it is
        // wider than needed and does not cut the label itself.
        painter->drawText(QRectF(icon.right() + 0.8 * em, r.top(), r.width(), r.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, entry_.label);
    }

private:
    Axes::LegendEntry entry_;
    double px_per_pt_;
    // Becomes null by itself if the plotting area is deleted first; draw() then falls back to the
    // width in points.
    QPointer<QCPAxisRect> area_;
};

// An arrow whose shaft is a fraction of its plotting area's width, taken when it is drawn:
// after every layout, so resizes and image exports keep it in proportion. Shaft and head are
// one filled outline, so the tip ends exactly on the end point (a stroked head overshoots it).
class AreaArrow : public QCPItemLine {
public:
    AreaArrow(QCustomPlot* plot, const QColor& color, double fraction)
        : QCPItemLine(plot), color_(color), fraction_(fraction) {}

protected:
    void draw(QCPPainter* painter) override {
        const QCPAxisRect* area = clipAxisRect();
        const double w = area ? fraction_ * area->width() : 1.0;
        QPen pen(color_, w);
        pen.setCapStyle(Qt::FlatCap);
        setPen(pen);  // what the hit test and readers see
        const QCPVector2D s(start->pixelPosition()), e(end->pixelPosition());
        const double span = (e - s).length();
        // The tests are negated so that NaN coordinates also leave here, before the division by
        // span.
        if (!(span > 0) || !(w > 0)) return;
        const QCPVector2D u = (e - s) / span, n = u.perpendicular();
        // A spike head 3 shafts wide and 3.5 long, its back swept in to 0.8 of that; shorter
        // arrows get a smaller head.
        const double len = std::min(3.5 * w, span), half = len * 1.5 / 3.5;
        // Where the swept back of the head meets the edge of the shaft, measured from the tip. For
        // a shaft of 10 and a span of 100, len is 35 and half is 15: the back runs from 28 on the
        // centre line to 35 at the barbs, and a third of the way out, at the shaft's edge, it is
        // 30.33. The clamp covers a head narrower than its shaft, where the back is taken at full
        // length.
        const double at_shaft = len * (1.0 - 0.2 * std::clamp(1.0 - 0.5 * w / half, 0.0, 1.0));
        const QCPVector2D base = e - u * len, join = e - u * at_shaft;
        // The corners go once round the shape: up one side of the shaft, over the barb to the tip,
        // and back down the other side.
        const QPointF outline[7] = {(s + n * (w / 2)).toPointF(),    (join + n * (w / 2)).toPointF(),
                                    (base + n * half).toPointF(),    e.toPointF(),
                                    (base - n * half).toPointF(),    (join - n * (w / 2)).toPointF(),
                                    (s - n * (w / 2)).toPointF()};
        painter->setPen(Qt::NoPen);
        painter->setBrush(color_);
        painter->drawPolygon(outline, 7);
    }

private:
    QColor color_;
    double fraction_;
};

struct Loc {
    const char* name;
    Qt::Alignment align;
};
// The order in which "best" tries the places; the first with the least data wins.
constexpr std::array<Loc, 10> kLocs = {{{"upper right", Qt::AlignRight | Qt::AlignTop},
                                        {"upper left", Qt::AlignLeft | Qt::AlignTop},
                                        {"lower left", Qt::AlignLeft | Qt::AlignBottom},
                                        {"lower right", Qt::AlignRight | Qt::AlignBottom},
                                        {"right", Qt::AlignRight | Qt::AlignVCenter},
                                        {"center left", Qt::AlignLeft | Qt::AlignVCenter},
                                        {"center right", Qt::AlignRight | Qt::AlignVCenter},
                                        {"lower center", Qt::AlignHCenter | Qt::AlignBottom},
                                        {"upper center", Qt::AlignHCenter | Qt::AlignTop},
                                        {"center", Qt::AlignHCenter | Qt::AlignVCenter}}};

void style_axis(QCPAxis* axis, double px_per_pt, double tick_pt, bool labelled) {
    axis->setVisible(true);
    axis->setTickLabelFont(font_pt(tick_pt, px_per_pt));
    axis->setNumberFormat(QStringLiteral("gb"));
    // Only a target: the ticker chooses round steps and may end up with a few more or fewer ticks.
    axis->ticker()->setTickCount(axis->orientation() == Qt::Horizontal ? 8 : 7);
    axis->setSubTicks(false);
    axis->setTicks(labelled);
    axis->setTickLabels(labelled);
    // Zero length inwards, so the ticks point out of the plotting area.
    axis->setTickLength(0, int(std::lround(3.5 * px_per_pt)));
    axis->setTickLabelPadding(int(std::lround(3.5 * px_per_pt)));
    axis->setLabelPadding(int(std::lround(4.0 * px_per_pt)));
    axis->setBasePen(QPen(Qt::black, 0.8 * px_per_pt));
    axis->setTickPen(QPen(Qt::black, 0.8 * px_per_pt));
    axis->grid()->setVisible(false);
    // QCustomPlot draws the grid line at zero with a pen of its own, which would otherwise stand
    // out from the rest of the grid.
    axis->grid()->setZeroLinePen(Qt::NoPen);
}

}  // namespace

Axes::Axes(Figure& fig, QCPAxisRect* rect, QCPAxis* x, QCPAxis* y) : fig_(fig), rect_(rect), x_(x), y_(y) {
    const double ppp = fig_.px_per_pt(), tick = fig_.tick_label_pt();
    // A right-hand y axis means this object is a twin made by twinx(). The first axes have already
    // styled the x axis and the frame, so only the right axis is set up, now with ticks and
    // labels.
    if (y_->axisType() == QCPAxis::atRight) {
        style_axis(y_, ppp, tick, true);
        return;
    }
    style_axis(x_, ppp, tick, true);
    style_axis(y_, ppp, tick, true);
    // The frame round the plotting area: top and right edges without ticks.
    style_axis(rect_->axis(QCPAxis::atTop), ppp, tick, false);
    style_axis(rect_->axis(QCPAxis::atRight), ppp, tick, false);
    rect_->axis(QCPAxis::atTop)->setLayer(QStringLiteral("axes"));
    // The top and right edges are real axes, so they are made to follow the ranges of the bottom
    // and left ones. twinx() cuts the second link again when the right axis gets a scale of its
    // own.
    QObject::connect(x_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), rect_->axis(QCPAxis::atTop),
                     qOverload<const QCPRange&>(&QCPAxis::setRange));
    QObject::connect(y_, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), rect_->axis(QCPAxis::atRight),
                     qOverload<const QCPRange&>(&QCPAxis::setRange));
}

QRect Axes::area() const { return rect_->rect(); }

// Moves on only when a colour is actually taken, so lines with a colour of their own do not use up
// a place in the sequence. The eleventh call starts again with the first colour.
QColor Axes::next_color() { return QColor(kCycle[std::size_t(color_cycle_++) % kCycle.size()]); }

QPen Axes::pen_of(const LineStyle& style, const QColor& color) const {
    QColor c = color;
    // The style's alpha multiplies the colour's own: 0.5 on a half-transparent colour leaves a
    // quarter.
    c.setAlphaF(std::clamp(style.alpha, 0.0, 1.0) * c.alphaF());
    return styled_pen(c, style.width_pt * fig_.px_per_pt(), style.style);
}

// Adds one line and keeps a copy of its points in lines_, from which autoscale() and
// place_legend() work and against which hit() tests a click. Without a valid colour it takes the
// next one of the sequence.
QCPGraph* Axes::plot(const std::vector<double>& x, const std::vector<double>& y, const LineStyle& style) {
    auto* g = fig_.canvas()->addGraph(x_, y_);
    // Lists of unequal length are cut to the shorter one, here and in the copy kept in lines_, so
    // that later loops can index x and y together.
    const int n = int(std::min(x.size(), y.size()));
    QVector<double> xs(n), ys(n);
    std::copy_n(x.begin(), n, xs.begin());
    std::copy_n(y.begin(), n, ys.begin());
    // The last argument tells QCustomPlot that the x values already ascend, so it does not sort
    // them; the caller has to pass them in that order.
    g->setData(xs, ys, true);
    const QColor color = style.color.isValid() ? style.color : next_color();
    g->setPen(pen_of(style, color));
    // No connecting line is drawn, which leaves the markers alone if there are any.
    if (style.style == QLatin1String("none")) g->setLineStyle(QCPGraph::lsNone);
    if (style.marker_pt > 0) {
        QColor mc = color;
        mc.setAlphaF(std::clamp(style.alpha, 0.0, 1.0));
        const double d = style.marker_pt * fig_.px_per_pt();
        if (style.marker == QLatin1String("o"))
            g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, mc, mc, d));
        else
            // QCustomPlot scales a custom shape by its size over 6.
            g->setScatterStyle(QCPScatterStyle(marker_path(style.marker, 6.0), QPen(Qt::NoPen), QBrush(mc), d));
    }
    g->setName(style.label);
    // Adaptive sampling would merge dense points while drawing; switched off, the curve is drawn
    // from the points as given.
    g->setAdaptiveSampling(false);
    graphs_.push_back(g);
    lines_.push_back({g, std::vector<double>(x.begin(), x.begin() + n), std::vector<double>(y.begin(), y.begin() + n),
                      style.style, style.label, style.pick_pt});
    // An empty label, or one that begins with an underscore, keeps the line out of the legend. The
    // line is still drawn and still counts for the scaling.
    if (!style.label.isEmpty() && !style.label.startsWith('_')) {
        QColor c = color;
        c.setAlphaF(std::clamp(style.alpha, 0.0, 1.0));
        entries_.push_back({style.label, c, style.width_pt, style.style, style.marker_pt, false, style.marker});
    }
    return g;
}

// Shared by axhline() and axvline(). Horizontal and vertical lines go into separate lists because
// each has a say in one axis range only: a horizontal line must not stretch x.
QCPItemStraightLine* Axes::full_span(double at, bool horizontal, const LineStyle& style) {
    auto* line = new QCPItemStraightLine(fig_.canvas());
    line->setClipAxisRect(rect_);
    for (QCPItemPosition* p : {line->point1, line->point2}) {
        p->setAxes(x_, y_);
        p->setAxisRect(rect_);
    }
    if (horizontal) {
        // The straight-line item runs on past both points, so 0 and 1 only fix the direction and
        // need not lie in the visible range.
        line->point1->setCoords(0.0, at);
        line->point2->setCoords(1.0, at);
    } else {
        line->point1->setCoords(at, 0.0);
        line->point2->setCoords(at, 1.0);
    }
    const QColor color = style.color.isValid() ? style.color : next_color();
    line->setPen(pen_of(style, color));
    if (!style.label.isEmpty() && !style.label.startsWith('_')) {
        QColor c = color;
        c.setAlphaF(std::clamp(style.alpha, 0.0, 1.0));
        entries_.push_back({style.label, c, style.width_pt, style.style, 0.0, false});
    }
    (horizontal ? hlines_ : vlines_).push_back(line);
    (horizontal ? hline_at_ : vline_at_).push_back(at);
    return line;
}

QCPItemStraightLine* Axes::axhline(double y, const LineStyle& style) { return full_span(y, true, style); }

QCPItemStraightLine* Axes::axhline(double y, const QColor& color, double width_pt) {
    LineStyle s;
    s.color = color;
    s.width_pt = width_pt;
    return full_span(y, true, s);
}

QCPItemStraightLine* Axes::axvline(double x, const LineStyle& style) { return full_span(x, false, style); }

// Draws each series on top of the sum of those before it. Series 1, 2 and then 3, 4 give the tops
// 1, 2 and 4, 6. base carries the running sum from one pass to the next.
void Axes::stackplot(const std::vector<double>& x, const std::vector<std::vector<double>>& ys,
                     const std::vector<QColor>& colors, const std::vector<QString>& labels, double alpha) {
    std::vector<double> base(x.size(), 0.0);
    QCPGraph* below = nullptr;
    for (std::size_t k = 0; k < ys.size(); ++k) {
        QVector<double> xs(int(x.size())), tops(int(x.size()));
        for (std::size_t i = 0; i < x.size(); ++i) {
            // A series shorter than x adds nothing beyond its end, so the top there stays level
            // with the one below.
            base[i] += i < ys[k].size() ? ys[k][i] : 0.0;
            xs[int(i)] = x[i];
            tops[int(i)] = base[i];
        }
        auto* g = fig_.canvas()->addGraph(x_, y_);
        g->setData(xs, tops, true);
        QColor c = k < colors.size() ? colors[k] : next_color();
        c.setAlphaF(alpha);
        g->setPen(QPen(c, 0.5 * fig_.px_per_pt()));
        g->setBrush(c);
        // Fills only the strip between this top and the one below. The first series has nothing
        // beneath it and fills down to zero.
        if (below) g->setChannelFillGraph(below);
        g->setAdaptiveSampling(false);
        below = g;
        if (k < labels.size() && !labels[k].isEmpty()) entries_.push_back({labels[k], c, 0.0, {}, 0.0, true});
        area_tops_.push_back(std::vector<double>(base));
    }
    // autoscale() and place_legend() pair every list in area_tops_ with this single x list, so all
    // of them must have its length.
    area_x_ = x;
}

// Makes a second Axes on the same plotting area, sharing x but with y on the right. A repeated
// call returns the same twin. The figure owns it and twin_ only points to it.
Axes& Axes::twinx() {
    if (twin_) return *twin_;
    auto owned = std::make_unique<Axes>(fig_, rect_, x_, rect_->axis(QCPAxis::atRight));
    // The right edge mirrored the left axis until now. If the link stayed, each change of the left
    // range would overwrite the twin's own.
    QObject::disconnect(y_, nullptr, rect_->axis(QCPAxis::atRight), nullptr);
    twin_ = owned.get();
    twin_->twinned_ = this;
    fig_.axes_.push_back(std::move(owned));
    fig_.stack_.push_back(twin_);
    return *twin_;
}

QCPItemText* Axes::text_axes(double fx, double fy, const QString& text, const QColor& color, double size_pt) {
    auto* item = new QCPItemText(fig_.canvas());
    item->setClipAxisRect(rect_);
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setAxisRect(rect_);
    // Axis-rect ratios count y from the top; axes fractions count it from the bottom.
    item->position->setCoords(fx, 1.0 - fy);
    item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    item->setText(text);
    item->setColor(color);
    item->setFont(font_pt(size_pt, fig_.px_per_pt()));
    // Remembered so that place_legend() can keep the legend off this text.
    panel_texts_.push_back(item);
    return item;
}

void Axes::set_xlabel(const QString& text, double size_pt) {
    x_->setLabel(text);
    x_->setLabelFont(font_pt(size_pt, fig_.px_per_pt()));
}

void Axes::set_ylabel(const QString& text, double size_pt) {
    y_->setLabel(text);
    y_->setLabelFont(font_pt(size_pt, fig_.px_per_pt()));
}

// The element is created on the first call; later calls only change its text and font, so the
// layout gets no second title row.
QCPTextElement* Axes::set_title(const QString& text, double size_pt, bool bold) {
    const QFont f = font_pt(size_pt, fig_.px_per_pt(), bold);
    if (!title_) {
        title_ = new QCPTextElement(fig_.canvas(), text, f);
        theme::mark_axes_title(title_, rect_);
        fig_.add_title(rect_, title_);
        // The title went in between the caption and the plotting area: the caption goes back
        // beneath it.
        if (caption_) {
            // take() removes the element from the grid without deleting it but leaves its cell
            // empty; simplify() drops that empty row before the caption is put in again.
            fig_.plot_->plotLayout()->take(caption_);
            fig_.plot_->plotLayout()->simplify();
            fig_.add_caption(rect_, caption_);
        }
    }
    title_->setText(text);
    title_->setFont(f);
    return title_;
}

QCPTextElement* Axes::set_caption(const QString& text, double size_pt, const QColor& color) {
    const QFont f = font_pt(size_pt, fig_.px_per_pt());
    if (!caption_) {
        // Not marked as the title: the theme would give it the title's colour.
        caption_ = new QCPTextElement(fig_.canvas(), text, f);
        fig_.add_caption(rect_, caption_);
    }
    caption_->setText(text);
    caption_->setFont(f);
    caption_->setTextColor(color);
    return caption_;
}

// margins_ belongs to this object; deleting it is harmless when it was never set.
Axes::~Axes() { delete margins_; }

QString Axes::xlabel() const { return x_->label(); }
QString Axes::ylabel() const { return y_->label(); }
QString Axes::title_text() const { return title_ ? title_->text() : QString(); }
QString Axes::caption_text() const { return caption_ ? caption_->text() : QString(); }

void Axes::set_ylabel_color(const QColor& color) { y_->setLabelColor(color); }
void Axes::set_tick_label_color(const QColor& color) { y_->setTickLabelColor(color); }

// Rebuilds the rows from entries_, so a line added afterwards appears only after another call.
// With no entries it returns whatever legend exists, which may be null. It only notes the wanted
// place; place_legend() applies it later, when the sizes are known.
QCPLegend* Axes::legend(double size_pt, const LegendLoc& loc) {
    if (entries_.empty()) return legend_;
    if (!legend_) {
        legend_ = new QCPLegend;
        rect_->insetLayout()->addElement(legend_, Qt::AlignRight | Qt::AlignTop);
        legend_->setLayer(QStringLiteral("legend"));
    }
    legend_loc_ = loc;
    const double ppp = fig_.px_per_pt();
    legend_->setFont(font_pt(size_pt, ppp));
    // The legend element itself is reused, and without clearing, a second call would list each
    // entry twice.
    legend_->clearItems();
    const int pad = int(std::lround(0.4 * size_pt * ppp));
    legend_->setMargins(QMargins(pad, pad, pad, pad));
    legend_->setRowSpacing(int(std::lround(0.3 * size_pt * ppp)));
    legend_->setBorderPen(QPen(QColor(204, 204, 204), 0.8 * ppp));
    legend_->setBrush(QColor(255, 255, 255, 204));
    for (const LegendEntry& e : entries_) {
        auto* item = new EntryItem(legend_, e, ppp, rect_);
        item->setFont(legend_->font());
        item->setTextColor(legend_->textColor());
        legend_->addItem(item);
    }
    const int inset = int(std::lround(0.5 * size_pt * ppp));
    // Margins of the inset layout keep the legend half a font size away from the frame;
    // place_legend() takes them off the area it searches.
    rect_->insetLayout()->setMargins(QMargins(inset, inset, inset, inset));
    legend_->setVisible(true);
    return legend_;
}

// Lends legend() the given entries in place of those gathered while drawing, then puts the
// gathered ones back, so a later legend() call still shows the real lines. Empty proxies leave an
// existing legend as it was.
QCPLegend* Axes::legend_from(const std::vector<LegendEntry>& proxies, double size_pt, const LegendLoc& loc) {
    std::vector<LegendEntry> drawn = std::exchange(entries_, proxies);
    QCPLegend* l = legend(size_pt, loc);
    entries_ = std::move(drawn);
    return l;
}

std::vector<QString> Axes::legend_labels() const {
    std::vector<QString> out;
    if (!legend_) return out;
    for (int i = 0; i < legend_->itemCount(); ++i)
        if (auto* item = dynamic_cast<EntryItem*>(legend_->item(i))) out.push_back(item->text());
    return out;
}

// Turns the wanted place into an alignment within the plotting area. Run it after autoscale() and
// the layout, because "best" compares pixel positions.
void Axes::place_legend() {
    if (!legend_) return;
    QCPLayoutInset* inset = rect_->insetLayout();
    int index = -1;
    for (int i = 0; i < inset->elementCount(); ++i)
        if (inset->elementAt(i) == legend_) index = i;
    // The alignment is set by position in the inset layout, so a legend that is no longer in it
    // cannot be placed.
    if (index < 0) return;
    if (legend_loc_ != QLatin1String("best")) {
        // "right" and "center right" mean the same alignment. A name not in the table leaves the
        // legend where it is.
        for (const Loc& l : kLocs)
            if (legend_loc_ == QLatin1String(l.name)) inset->setInsetAlignment(index, l.align);
        return;
    }
    // The place where the legend's box covers the fewest points of the data, sampled along
    // every line and area edge a few pixels apart; the figure is laid out already.
    const QRect area = rect_->rect().marginsRemoved(inset->margins());
    const QSize size = legend_->minimumOuterSizeHint();
    std::vector<QPointF> points;
    const auto add_polyline = [&](const std::vector<double>& xs, const std::vector<double>& ys) {
        QPointF prev;
        bool have = false;
        for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i) {
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) {
                // A gap in the data ends the stroke, so no sample points are laid across it.
                have = false;
                continue;
            }
            const QPointF p = to_pixel(xs[i], ys[i]);
            if (have) {
                const double len = std::hypot(p.x() - prev.x(), p.y() - prev.y());
                // A segment of 40 pixels gives 10 steps and so 9 points between its ends. Without
                // them a long straight line could cross the legend with no point counted inside
                // it. The cap of 200 bounds the work when a segment reaches far outside the view.
                const int steps = std::min(200, int(len / 4.0));
                for (int s = 1; s < steps; ++s) points.push_back(prev + (p - prev) * (double(s) / steps));
            }
            points.push_back(p);
            prev = p;
            have = true;
        }
    };
    for (const Line& l : lines_) add_polyline(l.x, l.y);
    for (const auto& tops : area_tops_) add_polyline(area_x_, tops);
    for (double v : hline_at_)
        for (int i = 0; i <= 50; ++i) points.emplace_back(area.left() + area.width() * i / 50.0, y_->coordToPixel(v));
    for (double v : vline_at_)
        for (int i = 0; i <= 50; ++i) points.emplace_back(x_->coordToPixel(v), area.top() + area.height() * i / 50.0);
    // A text box in the panel (a parameter box) is never covered: a place over one counts
    // as worse than any amount of data.
    std::vector<QRectF> keep_clear;
    for (QCPItemText* t : panel_texts_)
        if (t->visible()) keep_clear.emplace_back(t->topLeft->pixelPosition(), t->bottomRight->pixelPosition());
    std::size_t best = 0, fewest = std::numeric_limits<std::size_t>::max();
    for (std::size_t c = 0; c < kLocs.size(); ++c) {
        const Qt::Alignment a = kLocs[c].align;
        // Must work out the box just as the inset layout will for the same alignment, or the count
        // is made for a spot where the legend does not end up.
        const double left = a & Qt::AlignLeft    ? area.left()
                            : a & Qt::AlignRight ? area.right() - size.width()
                                                 : area.center().x() - size.width() / 2.0;
        const double top = a & Qt::AlignTop      ? area.top()
                           : a & Qt::AlignBottom ? area.bottom() - size.height()
                                                 : area.center().y() - size.height() / 2.0;
        const QRectF box(left, top, size.width(), size.height());
        auto n = std::size_t(
            std::count_if(points.begin(), points.end(), [&](const QPointF& p) { return box.contains(p); }));
        for (const QRectF& r : keep_clear)
            if (box.intersects(r.normalized())) n += points.size() + 1;
        // The strict comparison lets the earlier place win a tie, which makes the order of kLocs
        // the order of preference.
        if (n < fewest) fewest = n, best = c;
    }
    inset->setInsetAlignment(index, kLocs[best].align);
}

// 'x' or 'y' shows the grid of that axis and hides the other's; any other character shows both.
void Axes::grid(double alpha, char which) {
    for (QCPAxis* axis : {x_, y_}) {
        if ((which == 'x' && axis != x_) || (which == 'y' && axis != y_)) {
            axis->grid()->setVisible(false);
            continue;
        }
        QColor c("#b0b0b0");
        c.setAlphaF(alpha);
        QPen pen(c, 0.8 * fig_.px_per_pt());
        pen.setCapStyle(Qt::FlatCap);
        axis->grid()->setPen(pen);
        axis->grid()->setZeroLinePen(Qt::NoPen);
        axis->grid()->setVisible(true);
    }
}

// width_frac is a fraction of the plotting area's width, not a length in points; the legend entry
// carries it too, so that its stroke can follow the arrow.
QCPItemLine* Axes::arrow(double x0, double y0, double x1, double y1, const QColor& color, double width_frac,
                         const QString& label) {
    auto* a = new AreaArrow(fig_.canvas(), color, width_frac);
    a->setClipAxisRect(rect_);
    for (QCPItemPosition* p : {a->start, a->end}) {
        p->setAxes(x_, y_);
        p->setAxisRect(rect_);
    }
    a->start->setCoords(x0, y0);
    a->end->setCoords(x1, y1);
    // Arrows are not in lines_, so their ends are noted here for autoscale() to keep them in view.
    // place_legend() does not look at them.
    extent_.push_back({x0, y0});
    extent_.push_back({x1, y1});
    if (!label.isEmpty()) {
        LegendEntry e{label, color, 0.0, QStringLiteral("-"), 0.0, false};
        e.area_fraction = width_frac;
        entries_.push_back(e);
    }
    return a;
}

// Fills between two invisible graphs: the upper one carries the brush and names the lower one as
// the other border. Lists of unequal length are cut to the shortest.
void Axes::fill_between(const std::vector<double>& x, const std::vector<double>& y1, const std::vector<double>& y2,
                        const QColor& color, double alpha, const QString& label) {
    const int n = int(std::min({x.size(), y1.size(), y2.size()}));
    QVector<double> xs(n), a(n), b(n);
    for (int i = 0; i < n; ++i) xs[i] = x[std::size_t(i)], a[i] = y1[std::size_t(i)], b[i] = y2[std::size_t(i)];
    auto* lower = fig_.canvas()->addGraph(x_, y_);
    auto* upper = fig_.canvas()->addGraph(x_, y_);
    lower->setData(xs, a, true);
    upper->setData(xs, b, true);
    lower->setPen(Qt::NoPen);
    upper->setPen(Qt::NoPen);
    QColor c = color;
    c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
    upper->setBrush(c);
    upper->setChannelFillGraph(lower);
    // Both borders count for the scaling, though neither is in lines_; clicks and the "best"
    // legend place therefore ignore the band.
    for (int i = 0; i < n; ++i) extent_.push_back({xs[i], a[i]}), extent_.push_back({xs[i], b[i]});
    if (!label.isEmpty()) entries_.push_back({label, c, 1.0, QStringLiteral("-"), 0.0, true});
}

// Covers the frame edges as well as the labelled axes. The hidden axes keep their ranges, so
// whatever is placed in data coordinates still lands where it should.
void Axes::axis_off() {
    for (QCPAxis* axis : rect_->axes()) {
        axis->setVisible(false);
        axis->grid()->setVisible(false);
    }
}

RoundBox* Axes::box(double x, double y, double w, double h, double pad, const QColor& face, const QColor& edge,
                    double edge_pt) {
    auto* b = new RoundBox(fig_.canvas(), x_, y_, x, y, w, h, pad);
    b->set_colors(face, edge, edge_pt * fig_.px_per_pt());
    b->setClipAxisRect(rect_);
    // Beneath the wires and texts drawn on the main layer.
    b->setLayer(QStringLiteral("grid"));
    return b;
}

// A limit given alone is only stored, and the next autoscale() combines it with the data. With
// both limits the range changes at once. An empty value hands that end back to the data, again at
// the next autoscale().
void Axes::set_xlim(std::optional<double> lo, std::optional<double> hi) {
    xlo_ = lo;
    xhi_ = hi;
    if (lo && hi) x_->setRange(*lo, *hi);
}

void Axes::set_ylim(std::optional<double> lo, std::optional<double> hi) {
    ylo_ = lo;
    yhi_ = hi;
    if (lo && hi) y_->setRange(*lo, *hi);
}

// Fixes all four limits, so autoscale() applies them as they are, without a margin. The flag
// records that both axes are to have the same scale; the ranges themselves are not adjusted here.
void Axes::set_equal_aspect(std::pair<double, double> x, std::pair<double, double> y) {
    set_xlim(x.first, x.second);
    set_ylim(y.first, y.second);
    equal_aspect_ = true;
}

std::pair<double, double> Axes::xlim() const { return {x_->range().lower, x_->range().upper}; }
std::pair<double, double> Axes::ylim() const { return {y_->range().lower, y_->range().upper}; }

// Gathers the extent of what was drawn, adds the margin and then lets the fixed limits override
// single ends. Call it after the drawing calls, as it sees only what they have noted.
void Axes::autoscale() {
    if (xlo_ && xhi_ && ylo_ && yhi_) {
        if (!twinned_) x_->setRange(*xlo_, *xhi_);
        y_->setRange(*ylo_, *yhi_);
        return;
    }
    // Inverted start values: the first finite point replaces both, and if none comes, x0 > x1
    // shows that there was no data.
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, x1 = -inf, y0 = inf, y1 = -inf;
    const auto take = [&](double x, double y) {
        // A point with one unusable coordinate is skipped whole, since it is not drawn and should
        // not stretch the other axis.
        if (!std::isfinite(x) || !std::isfinite(y)) return;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (const Line& l : lines_)
        for (std::size_t i = 0; i < l.x.size(); ++i) take(l.x[i], l.y[i]);
    for (const auto& tops : area_tops_)
        for (std::size_t i = 0; i < area_x_.size(); ++i) take(area_x_[i], tops[i]);
    // Stacked areas are filled down to zero, so zero has to be in view even if all tops lie well
    // above it.
    if (!area_tops_.empty()) y0 = std::min(y0, 0.0);
    for (double y : hline_at_) y0 = std::min(y0, y), y1 = std::max(y1, y);
    for (double x : vline_at_) x0 = std::min(x0, x), x1 = std::max(x1, x);
    for (const Bubbles* b : scatters_)
        for (const auto& p : b->points()) take(p.x, p.y);
    for (const auto& [px, py] : extent_) take(px, py);
    // With nothing to go by, x becomes 0 to 1, while padded() gives y its own small range around
    // 0.
    QCPRange xr = x0 <= x1 ? padded(x0, x1) : QCPRange(0.0, 1.0);
    QCPRange yr = padded(y0, y1);
    // Filled maps fill their axes edge to edge; areas stand on 0.
    bool found = false;
    for (FilledContour* f : filled_) {
        const QCPRange kr = f->getKeyRange(found), vr = f->getValueRange(found);
        if (!found) continue;
        // Without lines the map's range replaces the padded one, so no empty border shows. With
        // lines the two are joined: a contourf() map over 0 to 10 and a line over 2 to 12, padded
        // to 1.5 to 12.5, give 0 to 12.5.
        xr = lines_.empty() ? kr : QCPRange(std::min(xr.lower, kr.lower), std::max(xr.upper, kr.upper));
        yr = lines_.empty() ? vr : QCPRange(std::min(yr.lower, vr.lower), std::max(yr.upper, vr.upper));
    }
    // Takes away the lower margin only: tops up to 10 give -0.5 to 10.5 after padding and 0 to
    // 10.5 here. If anything lies below zero, the margin stays.
    if (!area_tops_.empty() && y0 >= 0.0) yr.lower = 0.0;
    // Fixed limits come last so that neither the margin nor a map can move them.
    if (xlo_) xr.lower = *xlo_;
    if (xhi_) xr.upper = *xhi_;
    if (ylo_) yr.lower = *ylo_;
    if (yhi_) yr.upper = *yhi_;
    // A twin's x axis is its first axes', scaled by them.
    if (!twinned_) x_->setRange(xr);
    y_->setRange(yr);
}

// Depends on the current ranges and layout, so a result goes stale once either changes. to_data()
// is the inverse.
QPointF Axes::to_pixel(double x, double y) const { return {x_->coordToPixel(x), y_->coordToPixel(y)}; }

std::pair<double, double> Axes::to_data(QPointF pixel) const {
    return {x_->pixelToCoord(pixel.x()), y_->pixelToCoord(pixel.y())};
}

// Returns the first point in reach, not the nearest, so with dense data the lower index wins. Only
// the points themselves count, not the strokes between them. The tolerance is in points: 5 at 2
// pixels per point reach 10 pixels.
std::optional<std::size_t> Axes::hit(const Line& line, QPointF pixel) const {
    const double tol = line.pick_pt * fig_.px_per_pt();
    for (std::size_t i = 0; i < std::min(line.x.size(), line.y.size()); ++i) {
        if (!std::isfinite(line.x[i]) || !std::isfinite(line.y[i])) continue;
        const QPointF p = to_pixel(line.x[i], line.y[i]);
        if (std::hypot(p.x() - pixel.x(), p.y() - pixel.y()) <= tol) return i;
    }
    return std::nullopt;
}

Annotation* Axes::annotate(const QString& text, double x, double y, QPointF offset_pt) {
    auto* a = new Annotation(fig_.canvas(), x_, y_, fig_.px_per_pt());
    a->anchor->setCoords(x, y);
    a->set_text(text);
    a->set_offset_pt(offset_pt);
    // Starts hidden; the caller shows it when it is wanted.
    a->setVisible(false);
    return a;
}

FilledContour* Axes::contourf(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                              const BandColors& bands) {
    auto* f = new FilledContour(x_, y_, x, y, z, bands);
    // Noted so that autoscale() can fit the axes to the map's edges.
    filled_.push_back(f);
    return f;
}

ContourLines* Axes::contour(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                            const std::vector<double>& levels, const ContourStyle& style,
                            std::function<QString(double)> label, double label_pt) {
    QColor c = style.color;
    c.setAlphaF(std::clamp(style.alpha, 0.0, 1.0));
    const QPen pen = styled_pen(c, style.width_pt * fig_.px_per_pt(), style.style);
    auto* lines = new ContourLines(x_, y_, x, y, z, levels, pen, std::move(label), font_pt(label_pt, fig_.px_per_pt()),
                                   3.0);
    contour_lines_.push_back(lines);
    return lines;
}

namespace {


QCPRange mesh_range(const TriMesh& mesh, bool along_x) {
    // Without points the loop would leave an infinite, inverted range, which no axis could use.
    if (mesh.points.empty()) return QCPRange(0, 1);
    double lo = INFINITY, hi = -INFINITY;
    for (const Pt& p : mesh.points) lo = std::min(lo, along_x ? p.x : p.y), hi = std::max(hi, along_x ? p.x : p.y);
    return QCPRange(lo, hi);
}

}  // namespace

FilledContour* Axes::tricontourf(const TriMesh& mesh, const BandColors& bands) {
    // Each band filled as its outline, not triangle by triangle: the rasteriser's cost grows
    // with the edges crossing a scan line.
    Isobands cut = tri_bands(mesh, bands.edges, bands.below.has_value(), bands.above.has_value());
    cut.below = outline(cut.below);
    for (auto& band : cut.bands) band = outline(band);
    cut.above = outline(cut.above);
    auto* f = new FilledContour(x_, y_, std::move(cut), bands, mesh_range(mesh, true), mesh_range(mesh, false));
    filled_.push_back(f);
    // The mesh points also count as drawn data, so they are part of the range when lines share the
    // axes with the map.
    for (const Pt& p : mesh.points) extent_.push_back({p.x, p.y});
    return f;
}

ContourLines* Axes::tricontour(const TriMesh& mesh, const std::vector<double>& levels, const ContourStyle& style,
                               std::function<QString(double)> label, double label_pt) {
    QColor c = style.color;
    c.setAlphaF(std::clamp(style.alpha, 0.0, 1.0));
    std::vector<std::vector<Polyline>> lines;
    // One list of lines per level, in the same order as levels, since the two are handed on side
    // by side. A level that the mesh does not reach must keep its place in the list.
    for (double level : levels) lines.push_back(tri_isolines(mesh, level));
    auto* set = new ContourLines(x_, y_, levels, std::move(lines), styled_pen(c, style.width_pt * fig_.px_per_pt(), style.style),
                                 std::move(label), font_pt(label_pt, fig_.px_per_pt()), 3.0, mesh_range(mesh, true),
                                 mesh_range(mesh, false));
    contour_lines_.push_back(set);
    return set;
}

}  // namespace plot
