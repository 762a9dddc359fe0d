#include "app/plot/figure.hpp"

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/plot/bubbles.hpp"
#include "app/plot/scale.hpp"
#include "app/shell/theme.hpp"

namespace plot {

Axes::Axes(QCustomPlot* plot, QCPAxisRect* rect, double px_per_pt) : plot_(plot), rect_(rect), px_per_pt_(px_per_pt) {
    for (QCPAxis* axis : {rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atLeft)}) {
        axis->setTickLabelFont(font_pt(7.5, px_per_pt_));
        axis->setNumberFormat("gb");
    }
}

QCPGraph* Axes::plot(const std::vector<double>& x, const std::vector<double>& y, const LineStyle& style) {
    auto* g = plot_->addGraph(rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atLeft));
    const int n = int(std::min(x.size(), y.size()));
    QVector<double> xs(n), ys(n);
    std::copy_n(x.begin(), n, xs.begin());
    std::copy_n(y.begin(), n, ys.begin());
    g->setData(xs, ys, true);
    g->setPen(QPen(style.color, style.width_pt * px_per_pt_));
    g->setName(style.label);
    lines_.push_back(g);
    return g;
}

QCPItemStraightLine* Axes::axhline(double y, const QColor& color, double width_pt) {
    auto* line = new QCPItemStraightLine(plot_);
    line->setClipAxisRect(rect_);
    for (QCPItemPosition* p : {line->point1, line->point2}) {
        p->setAxes(rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atLeft));
        p->setAxisRect(rect_);
    }
    line->point1->setCoords(0.0, y);
    line->point2->setCoords(1.0, y);
    line->setPen(QPen(color, width_pt * px_per_pt_));
    hlines_.push_back(line);
    hline_ys_.push_back(y);
    return line;
}

QCPItemText* Axes::text_axes(double fx, double fy, const QString& text, const QColor& color, double size_pt) {
    auto* item = new QCPItemText(plot_);
    item->setClipAxisRect(rect_);
    item->position->setType(QCPItemPosition::ptAxisRectRatio);
    item->position->setAxisRect(rect_);
    // Axis-rect ratios count y from the top; axes fractions count it from the bottom.
    item->position->setCoords(fx, 1.0 - fy);
    item->setPositionAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    item->setText(text);
    item->setColor(color);
    item->setFont(font_pt(size_pt, px_per_pt_));
    return item;
}

void Axes::set_xlabel(const QString& text, double size_pt) {
    rect_->axis(QCPAxis::atBottom)->setLabel(text);
    rect_->axis(QCPAxis::atBottom)->setLabelFont(font_pt(size_pt, px_per_pt_));
}

void Axes::set_ylabel(const QString& text, double size_pt) {
    rect_->axis(QCPAxis::atLeft)->setLabel(text);
    rect_->axis(QCPAxis::atLeft)->setLabelFont(font_pt(size_pt, px_per_pt_));
}

QCPLegend* Axes::legend(double size_pt) {
    if (!legend_) {
        legend_ = new QCPLegend;
        rect_->insetLayout()->addElement(legend_, Qt::AlignRight | Qt::AlignTop);
        legend_->setLayer(QStringLiteral("legend"));
    }
    legend_->setFont(font_pt(size_pt, px_per_pt_));
    legend_->clearItems();
    for (QCPGraph* g : lines_)
        if (!g->name().isEmpty()) g->addToLegend(legend_);

    legend_->setVisible(true);
    return legend_;
}

void Axes::place_legend() {
    if (!legend_) return;
    // The corner where the legend's own box covers the fewest drawn points; the figure is
    // laid out already, so pixel positions are those of the final drawing.
    const QRect area = rect_->rect();
    const QSize size = legend_->minimumOuterSizeHint();
    QCPAxis* x = rect_->axis(QCPAxis::atBottom);
    QCPAxis* y = rect_->axis(QCPAxis::atLeft);
    std::vector<QPointF> points;
    for (QCPGraph* g : lines_)
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            points.emplace_back(x->coordToPixel(it->key), y->coordToPixel(it->value));
    for (double v : hline_ys_)
        for (int i = 0; i <= 50; ++i) points.emplace_back(area.left() + area.width() * i / 50.0, y->coordToPixel(v));
    const std::array<Qt::Alignment, 4> corners = {Qt::AlignRight | Qt::AlignTop, Qt::AlignLeft | Qt::AlignTop,
                                                  Qt::AlignLeft | Qt::AlignBottom, Qt::AlignRight | Qt::AlignBottom};
    std::size_t best = 0, fewest = std::numeric_limits<std::size_t>::max();
    for (std::size_t c = 0; c < corners.size(); ++c) {
        const bool right = corners[c] & Qt::AlignRight, top = corners[c] & Qt::AlignTop;
        const QRectF box(right ? area.right() - size.width() : area.left(), top ? area.top() : area.bottom() - size.height(),
                         size.width(), size.height());
        const auto n = std::size_t(std::count_if(points.begin(), points.end(), [&](const QPointF& p) { return box.contains(p); }));
        if (n < fewest) fewest = n, best = c;
    }
    rect_->insetLayout()->setInsetAlignment(0, corners[best]);
}

void Axes::grid(double alpha) {
    for (QCPAxis* axis : {rect_->axis(QCPAxis::atBottom), rect_->axis(QCPAxis::atLeft)}) {
        QColor c("#b0b0b0");
        c.setAlphaF(alpha);
        axis->grid()->setPen(QPen(c, 0.8 * px_per_pt_));
        axis->grid()->setZeroLinePen(Qt::NoPen);
        axis->grid()->setVisible(true);
    }
}

Axes::~Axes() { delete margins_; }

void Axes::autoscale() {
    double x0 = std::numeric_limits<double>::infinity(), x1 = -x0, y0 = x0, y1 = -x0;
    for (Bubbles* b : scatters_)
        for (const auto& p : b->points()) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
    for (QCPGraph* g : lines_)
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
            if (!std::isfinite(it->key) || !std::isfinite(it->value)) continue;
            x0 = std::min(x0, it->key);
            x1 = std::max(x1, it->key);
            y0 = std::min(y0, it->value);
            y1 = std::max(y1, it->value);
        }
    for (double y : hline_ys_) {
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    rect_->axis(QCPAxis::atBottom)->setRange(xlim_ ? QCPRange(xlim_->first, xlim_->second)
                                             : x0 <= x1 ? padded(x0, x1)
                                                        : QCPRange(0.0, 1.0));
    rect_->axis(QCPAxis::atLeft)->setRange(ylim_ ? QCPRange(ylim_->first, ylim_->second) : padded(y0, y1));
}

Figure::Figure(double width_in, double height_in, double dpi) : plot_(new QCustomPlot), px_per_pt_(dpi / 72.0) {
    plot_->setLocale(QLocale::c());
    plot_->setAutoAddPlottableToLegend(false);
    plot_->resize(int(std::lround(width_in * dpi)), int(std::lround(height_in * dpi)));
    plot_->setMinimumSize(int(std::lround(width_in * dpi * 0.5)), int(std::lround(height_in * dpi * 0.5)));
    clear();
}

Figure::~Figure() {
    if (!plot_->parent()) delete plot_;
}

void Figure::clear() {
    axes_.clear();
    plot_->clearPlottables();
    plot_->clearItems();
    plot_->plotLayout()->clear();
    plot_->plotLayout()->simplify();
}

Axes& Figure::add_axes() {
    auto* rect = new QCPAxisRect(plot_);
    plot_->plotLayout()->addElement(0, 0, rect);
    axes_.push_back(std::make_unique<Axes>(plot_, rect, px_per_pt_));
    return *axes_.back();
}

void Figure::tight_layout() {
    for (const auto& a : axes_) a->rect()->setAutoMargins(QCP::msAll);
}

void Figure::draw() {
    for (const auto& a : axes_) a->autoscale();
    theme::style_mpl_figure(plot_);
    bool legends = false;
    for (const auto& a : axes_) legends = legends || a->legend_box();
    if (legends) {
        // Lay the figure out to know where the data fall, then place the legends.
        for (auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
            plot_->plotLayout()->update(phase);
        for (const auto& a : axes_) a->place_legend();
    }
    plot_->replot(QCustomPlot::rpImmediateRefresh);
}

}  // namespace plot
