// The axes' bar charts, text ticks along x and texts aligned on a data point.
#include "app/plot/qcp.hpp"

#include <algorithm>

#include "app/plot/figure.hpp"
#include "app/plot/scale.hpp"

namespace plot {

// Charts value i at position at[i], taking pairs only up to the shorter of the two lists. A
// horizontal bar swaps the axes given to QCPBars, whose first axis carries the position and second
// the length. The plot owns the bars once they are constructed on its axes, so the returned
// pointers must not be deleted.
std::vector<QCPBars*> Axes::bar(const std::vector<double>& at, const std::vector<double>& values,
                                const std::vector<QColor>& colors, bool horizontal, double width,
                                const QColor& edge, double edge_pt) {
    std::vector<QCPBars*> made;
    const std::size_t n = std::min(at.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        // One QCPBars per bar, so that each has its own fill.
        auto* b = horizontal ? new QCPBars(y_, x_) : new QCPBars(x_, y_);
        b->setWidth(width);
        b->setWidthType(QCPBars::wtPlotCoords);
        b->setPen(QPen(edge, edge_pt * fig_.px_per_pt()));
        // With 2 colours for 5 bars, the last 3 each draw on next_color().
        b->setBrush(i < colors.size() ? colors[i] : next_color());
        b->addData(at[i], values[i]);
        b->setSelectable(QCP::stNone);
        // All four corners join extent_, baseline 0 included: at 2, width 0.8 and value 5 give
        // (1.6, 0), (2.4, 0), (1.6, 5) and (2.4, 5).
        for (double end : {0.0, values[i]})
            for (double side : {at[i] - width / 2, at[i] + width / 2})
                extent_.push_back(horizontal ? std::pair{end, side} : std::pair{side, end});
        made.push_back(b);
        bars_.push_back(b);
    }
    return made;
}

void Axes::set_xticks(const std::vector<double>& at, const std::vector<QString>& labels) {
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t i = 0; i < std::min(at.size(), labels.size()); ++i) ticker->addTick(at[i], labels[i]);
    ticker->setSubTickCount(0);
    x_->setTicker(ticker);
}

QCPItemText* Axes::text_at(double x, double y, const QString& text, const QColor& color, double size_pt,
                           Qt::Alignment align) {
    auto* item = new QCPItemText(fig_.canvas());
    item->setClipToAxisRect(false);
    item->position->setType(QCPItemPosition::ptPlotCoords);
    item->position->setAxes(x_, y_);
    // Coordinates come after type and axes, because setType converts whatever position is held to
    // keep its pixel place.
    item->position->setCoords(x, y);
    item->setFont(font_pt(size_pt, fig_.px_per_pt()));
    item->setText(text);
    item->setColor(color);
    item->setPositionAlignment(align);
    item->setPadding(QMargins(0, 0, 0, 0));
    texts_.push_back(item);
    return item;
}

}  // namespace plot
