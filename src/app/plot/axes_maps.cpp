// The axes' colour meshes, scatters, colour-table bars, texts at data points and fixed
// ticks.
#include <numbers>
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/plot/bubbles.hpp"
#include "app/plot/colormaps.hpp"
#include "app/plot/figure.hpp"
#include "app/plot/scale.hpp"

namespace plot {

namespace {

// The spacing of evenly spaced samples; std::invalid_argument otherwise.
double even_step(const std::vector<double>& v, const char* axis) {
    // The step divides by the number of gaps, so one sample cannot define it.
    if (v.size() < 2) throw std::invalid_argument(std::string("a colour mesh needs two samples along ") + axis);
    // Taken from the two ends: 0, 1, 2, 3 gives 3 / 3 = 1. It keeps its sign, so callers use the
    // magnitude where they need a width.
    const double step = (v.back() - v.front()) / static_cast<double>(v.size() - 1);
    if (!std::isfinite(step) || step == 0.0)
        throw std::invalid_argument(std::string("the ") + axis + " samples of a colour mesh do not advance");
    // Each sample is held against its ideal place, within a millionth of a step. In 0, 1, 2.1, 3
    // the third is off by 0.1 and is refused. The negated test also refuses NaN, which would pass
    // a plain "greater than".
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!(std::fabs(v[i] - (v.front() + static_cast<double>(i) * step)) <= 1e-6 * std::fabs(step)))
            throw std::invalid_argument(std::string("the ") + axis + " samples of a colour mesh are not evenly spaced");
    return step;
}

// A scale with room when every value is the same.
QCPRange data_range(double lo, double hi) {
    // Catches the untouched infinities of a search that met no finite value, as well as NaN
    // limits.
    if (!(lo <= hi)) return QCPRange(0.0, 1.0);
    return lo < hi ? QCPRange(lo, hi) : padded(lo, hi);
}

// Where `element` sits in the grid, or (-1, -1).
std::pair<int, int> cell_of(QCPLayoutGrid* grid, QCPLayoutElement* element) {
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->hasElement(r, c) && grid->element(r, c) == element) return {r, c};
    return {-1, -1};
}

}  // namespace

// Every check that throws here comes before the map is created, so refused input leaves no
// half-built mesh on the canvas. The canvas owns the map once it is constructed.
QCPColorMap* Axes::pcolormesh(const std::vector<double>& x, const std::vector<double>& y,
                              const std::vector<std::vector<double>>& c, const Colormap& cmap) {
    if (c.size() != y.size()) throw std::invalid_argument("a colour mesh needs one row per y sample");
    for (const auto& row : c)
        if (row.size() != x.size()) throw std::invalid_argument("a colour mesh needs one column per x sample");
    const double dx = even_step(x, "x"), dy = even_step(y, "y");
    auto* map = new QCPColorMap(x_, y_);
    const int nx = static_cast<int>(x.size()), ny = static_cast<int>(y.size());
    // The data range names the centres of the outermost cells.
    map->data()->setSize(nx, ny);
    map->data()->setRange(QCPRange(x.front(), x.back()), QCPRange(y.front(), y.back()));
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double v = c[std::size_t(j)][std::size_t(i)];
            map->data()->setCell(i, j, v);
            // Non-finite cells are still stored, but they must not stretch the colour range.
            if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
        }
    map->setGradient(cmap.gradient());
    // Each sample shows as one flat block instead of blending into its neighbours.
    map->setInterpolate(false);
    // Lets the outer cells extend half a cell past their centres. The limits set below allow for
    // this: x samples 0 to 3 give limits of -0.5 and 3.5, so the border cells show in full.
    map->setTightBoundary(false);
    map->setDataRange(data_range(lo, hi));
    // The length is passed along with the pointer, so the name need not end in a zero byte. The
    // colour bar carries the same property.
    map->setProperty(kColormapProperty, QString::fromUtf8(cmap.name().data(), int(cmap.name().size())));
    meshes_.push_back(map);
    set_xlim(std::min(x.front(), x.back()) - 0.5 * std::fabs(dx), std::max(x.front(), x.back()) + 0.5 * std::fabs(dx));
    set_ylim(std::min(y.front(), y.back()) - 0.5 * std::fabs(dy), std::max(y.front(), y.back()) + 0.5 * std::fabs(dy));
    return map;
}

Bubbles* Axes::scatter(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& area_pt2,
                       const std::vector<QColor>& fill, double alpha, const QColor& edge, double edge_width_pt) {
    // The shortest list decides the number of points; extra entries in the others are ignored.
    const std::size_t n = std::min({x.size(), y.size(), area_pt2.size(), fill.size()});
    std::vector<Bubbles::Point> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        QColor f = fill[i];
        // Replaces whatever opacity the fill colour came with; the edge gets the same alpha.
        f.setAlphaF(float(alpha));
        // Solves area = pi d^2 / 4 for d, so an area of 78.54 gives a diameter of 10 points.
        // Negative areas count as zero, which keeps the root real.
        const double diameter_pt = 2.0 * std::sqrt(std::max(0.0, area_pt2[i]) / std::numbers::pi);
        points.push_back({x[i], y[i], diameter_pt * fig_.px_per_pt(), f});
    }
    QColor e = edge;
    e.setAlphaF(float(alpha));
    auto* b = new Bubbles(x_, y_);
    b->set_points(std::move(points), QPen(e, edge_width_pt * fig_.px_per_pt()));
    scatters_.push_back(b);
    return b;
}

QCPAxisRect* Axes::colorbar(const Colormap& cmap, double lo, double hi, const QString& label, double size_pt) {
    // An axes of its own holding a one-column colour map, so the theme's axes background
    // lies under the colours as it does under any plot.
    QCPLayoutGrid* grid = fig_.canvas()->plotLayout();
    // If the plot's rectangle is not a direct element of the grid, both indices are -1 and the
    // clamping below aims for row 0, column 1. Otherwise the bar goes into the column just right
    // of the plot.
    const auto [row, col] = cell_of(grid, rect_);
    // Created without default axes, so the bar has just the two added below.
    auto* bar = new QCPAxisRect(fig_.canvas(), false);
    grid->addElement(std::max(row, 0), std::max(col, 0) + 1, bar);
    const int width = int(std::lround(10 * fig_.px_per_pt()));
    bar->setMinimumSize(width, 0);
    // Equal minimum and maximum widths fix the bar at 10 points while its height stays free to
    // follow the layout.
    bar->setMaximumSize(width, QWIDGETSIZE_MAX);
    QCPAxis* key = bar->addAxis(QCPAxis::atBottom);
    QCPAxis* value = bar->addAxis(QCPAxis::atRight);
    key->setVisible(false);
    key->setRange(0.0, 1.0);
    // Equal or unusable limits are widened first, so the axis and the strip never have zero
    // height. The axis, the cells and the colour scale all use this one range and must stay in
    // agreement.
    const QCPRange range = data_range(lo, hi);
    value->setRange(range);
    value->setLabel(label);
    value->setLabelFont(font_pt(size_pt, fig_.px_per_pt()));
    value->setTickLabelFont(font_pt(7.5, fig_.px_per_pt()));
    value->setNumberFormat("gb");
    auto* strip = new QCPColorMap(key, value);
    // Two equal columns over the bar's width; tight, so the colours end at the scale's ends.
    strip->data()->setSize(2, 256);
    strip->data()->setRange(QCPRange(0.0, 1.0), QCPRange(range.lower, range.upper));
    // Row 0 holds the lower limit and row 255 the upper, hence the division by 255. Over 0 to 10,
    // row 51 holds 2.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 2; ++j) strip->data()->setCell(j, i, range.lower + range.size() * i / 255.0);
    strip->setGradient(cmap.gradient());
    strip->setDataRange(range);
    strip->setInterpolate(false);
    strip->setTightBoundary(true);
    bar->setProperty(kColormapProperty, QString::fromUtf8(cmap.name().data(), int(cmap.name().size())));
    // Made with the first bar and reused by later ones. Sharing the top and bottom margins keeps
    // the bar level with the plot even when their labels need different room.
    if (!margins_) {
        margins_ = new QCPMarginGroup(fig_.canvas());
        rect_->setMarginGroup(QCP::msTop | QCP::msBottom, margins_);
    }
    bar->setMarginGroup(QCP::msTop | QCP::msBottom, margins_);
    colorbars_.push_back(bar);
    return bar;
}

QCPItemText* Axes::text(double x, double y, const QString& text, const QColor& color, double size_pt, bool bold) {
    auto* item = new QCPItemText(fig_.canvas());
    // Text near the border may run past the axes instead of being cut off.
    item->setClipToAxisRect(false);
    // The type and axes come before the coordinates because setCoords reads its numbers in the
    // current type. In plot coordinates the text follows its point when the limits change.
    item->position->setType(QCPItemPosition::ptPlotCoords);
    item->position->setAxes(x_, y_);
    item->position->setCoords(x, y);
    QFont f = font_pt(size_pt, fig_.px_per_pt());
    // Weight is set before the metrics are taken below, so the descent belongs to the font really
    // drawn.
    f.setBold(bold);
    item->setFont(f);
    item->setText(text);
    item->setColor(color);
    // The box's bottom sits on the point; lifting it by the descent puts the baseline there.
    item->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    item->setPadding(QMargins(0, 0, 0, -QFontMetrics(f).descent()));
    texts_.push_back(item);
    return item;
}

// Replaces the y axis's ticker, so only the given positions are marked. Positions and labels pair
// up to the shorter list, and empty lists leave the axis without ticks.
void Axes::set_yticks(const std::vector<double>& at, const std::vector<QString>& labels) {
    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    for (std::size_t i = 0; i < std::min(at.size(), labels.size()); ++i) ticker->addTick(at[i], labels[i]);
    ticker->setSubTickCount(0);
    // The axis keeps a shared pointer, so the ticker outlives this function.
    y_->setTicker(ticker);
}

}  // namespace plot
