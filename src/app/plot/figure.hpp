#pragma once
// A figure of a given size in inches over one QCustomPlot, with axes that draw labelled
// lines, full-width horizontal lines, texts placed in axes fractions, a legend where the
// data leave room, and a grid. Sizes of lines and fonts are in points, drawn at dpi/72
// pixels per point (100 dpi on screen); tick labels use the C locale whatever the user's.
#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPColorMap;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;
class QCPMarginGroup;
class QCPTextElement;

namespace plot {

class Bubbles;
class Colormap;

struct LineStyle {
    QColor color;
    double width_pt = 1.5;
    QString label;  // empty: no legend entry
};

class Axes {
public:
    Axes(QCustomPlot* plot, QCPAxisRect* rect, double px_per_pt);
    ~Axes();
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    QCPGraph* plot(const std::vector<double>& x, const std::vector<double>& y, const LineStyle& style);
    // A line at y across the whole width, whatever the x range.
    QCPItemStraightLine* axhline(double y, const QColor& color, double width_pt);
    // A text centred on (fx, fy) in fractions of the axes (0.5, 0.5 the middle).
    QCPItemText* text_axes(double fx, double fy, const QString& text, const QColor& color, double size_pt);
    void set_xlabel(const QString& text, double size_pt);
    void set_ylabel(const QString& text, double size_pt);
    // The labelled lines' legend, in drawing order; drawing puts it in the corner where it
    // covers the fewest points.
    QCPLegend* legend(double size_pt);
    void place_legend();
    void grid(double alpha);
    // Both axes to the data, with 5 % margins; horizontal lines count on the y axis; an
    // axis given limits keeps them.
    void autoscale();

    // A colour mesh of c (rows along y, columns along x), each cell centred on its sample
    // and reaching halfway to the next: x and y evenly spaced and as long as c's sides.
    // The axes then span exactly the cells. The scale runs from the smallest to the largest
    // finite value. std::invalid_argument for sizes that disagree, fewer than two samples
    // along a side or uneven samples.
    QCPColorMap* pcolormesh(const std::vector<double>& x, const std::vector<double>& y,
                            const std::vector<std::vector<double>>& c, const Colormap& cmap);
    // Circles centred on (x, y), drawn in order: areas in square points (diameter
    // 2·sqrt(area/π) points), one fill per point, an opacity for fills and edges.
    Bubbles* scatter(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& area_pt2,
                     const std::vector<QColor>& fill, double alpha, const QColor& edge, double edge_width_pt);
    // A vertical colour bar right of the axes for the scale lo..hi, with a label: an axes
    // rect of its own, its right axis carrying the scale.
    QCPAxisRect* colorbar(const Colormap& cmap, double lo, double hi, const QString& label, double size_pt);
    // A text whose baseline starts at the data point (x, y).
    QCPItemText* text(double x, double y, const QString& text, const QColor& color, double size_pt, bool bold = false);
    // The axes' title, centred above it.
    QCPTextElement* set_title(const QString& text, double size_pt);
    void set_xlim(double lo, double hi);
    void set_ylim(double lo, double hi);
    // Ticks at the given values only, with these labels.
    void set_yticks(const std::vector<double>& at, const std::vector<QString>& labels);

    QCPAxisRect* rect() const { return rect_; }
    const std::vector<QCPGraph*>& lines() const { return lines_; }
    const std::vector<QCPItemStraightLine*>& hlines() const { return hlines_; }
    QCPLegend* legend_box() const { return legend_; }
    const std::vector<QCPColorMap*>& meshes() const { return meshes_; }
    const std::vector<Bubbles*>& scatters() const { return scatters_; }
    const std::vector<QCPAxisRect*>& colorbars() const { return colorbars_; }
    const std::vector<QCPItemText*>& texts() const { return texts_; }
    QCPTextElement* title() const { return title_; }

private:
    QCustomPlot* plot_;
    QCPAxisRect* rect_;
    double px_per_pt_;
    std::vector<QCPGraph*> lines_;
    std::vector<QCPItemStraightLine*> hlines_;
    std::vector<double> hline_ys_;
    QCPLegend* legend_ = nullptr;
    std::vector<QCPColorMap*> meshes_;
    std::vector<Bubbles*> scatters_;
    std::vector<QCPAxisRect*> colorbars_;
    std::vector<QCPItemText*> texts_;
    QCPTextElement* title_ = nullptr;
    QCPMarginGroup* margins_ = nullptr;  // keeps colour bars as tall as the axes
    std::optional<std::pair<double, double>> xlim_, ylim_;
};

class Figure {
public:
    Figure(double width_in, double height_in, double dpi = 100.0);
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    // The widget that shows the figure; it belongs to the layout it is put in.
    QCustomPlot* canvas() const { return plot_; }
    // Removes every axes, line and text.
    void clear();
    // One axes filling the figure.
    Axes& add_axes();
    const std::vector<std::unique_ptr<Axes>>& axes() const { return axes_; }
    // Labels and ticks inside the figure: the axes' margins follow their contents.
    void tight_layout();
    // Repaints now, in the theme's colours.
    void draw();
    double px_per_pt() const { return px_per_pt_; }

private:
    QCustomPlot* plot_;
    double px_per_pt_;
    std::vector<std::unique_ptr<Axes>> axes_;
};

}  // namespace plot
