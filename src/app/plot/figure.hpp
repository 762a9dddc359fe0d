#pragma once
// A figure of a given size in inches over one QCustomPlot, with axes that draw labelled
// lines, full-width horizontal lines, texts placed in axes fractions, a legend where the
// data leave room, and a grid. Sizes of lines and fonts are in points, drawn at dpi/72
// pixels per point (100 dpi on screen); tick labels use the C locale whatever the user's.
#include <QColor>
#include <QString>
#include <memory>
#include <vector>

class QCustomPlot;
class QCPAxisRect;
class QCPGraph;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;

namespace plot {

struct LineStyle {
    QColor color;
    double width_pt = 1.5;
    QString label;  // empty: no legend entry
};

class Axes {
public:
    Axes(QCustomPlot* plot, QCPAxisRect* rect, double px_per_pt);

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
    // Both axes to the data, with 5 % margins; horizontal lines count on the y axis.
    void autoscale();

    QCPAxisRect* rect() const { return rect_; }
    const std::vector<QCPGraph*>& lines() const { return lines_; }
    const std::vector<QCPItemStraightLine*>& hlines() const { return hlines_; }
    QCPLegend* legend_box() const { return legend_; }

private:
    QCustomPlot* plot_;
    QCPAxisRect* rect_;
    double px_per_pt_;
    std::vector<QCPGraph*> lines_;
    std::vector<QCPItemStraightLine*> hlines_;
    std::vector<double> hline_ys_;
    QCPLegend* legend_ = nullptr;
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
