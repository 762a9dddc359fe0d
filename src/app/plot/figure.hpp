#pragma once
// The plotting facade over QCustomPlot: a Figure of a given size in inches and dpi owns one
// QCustomPlot for life and lays out axes, colour bars and 3-D axes on it. Sizes of lines,
// markers and fonts are in points, drawn at dpi/72 pixels per point (100 dpi on screen);
// tick labels use the C locale whatever the user's. See README.md for what each part draws.
#include <QColor>
#include <QObject>
#include <QPen>
#include <QPointF>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/plot/color_scale.hpp"
#include "app/plot/contour_math.hpp"

class QCustomPlot;
class QCPAxis;
class QCPAxisRect;
class QCPBars;
class QCPColorMap;
class QCPGraph;
class QCPItemLine;
class QCPMarginGroup;
class QCPItemStraightLine;
class QCPItemText;
class QCPLegend;
class QCPTextElement;

namespace plot {

class Figure;
class Annotation;
class FilledContour;
class ContourLines;
class ColorBar;
class Axes3D;
class Bubbles;
class Colormap;
class RoundBox;

// Something that takes a rectangle of the figure and may lie under the pointer.
class AxesLike {
public:
    virtual ~AxesLike() = default;
    // The plotting area in widget pixels.
    virtual QRect area() const = 0;
};

// A line's look. An invalid colour takes the next colour of the axes' automatic sequence
// (which advances only then). Styles: "-" solid, "--" dashed, ":" dotted, "-." dash-dot,
// "none" markers alone; dash lengths scale with the width. Markers, filled, of `marker_pt`
// points across: "o" circle, "*" five-point star, "s" square, "D" diamond.
struct LineStyle {
    QColor color;
    double width_pt = 1.5;
    QString label;  // empty: no legend entry
    QString style = QStringLiteral("-");
    double alpha = 1.0;
    double marker_pt = 0.0;  // > 0: a marker of that size at every point
    double pick_pt = 5.0;    // hit-test tolerance
    QString marker = QStringLiteral("o");
};

struct Line {
    QCPGraph* graph = nullptr;
    std::vector<double> x, y;
    QString style;
    QString label;
    double pick_pt = 5.0;
};

// Where a legend goes: "best" (where it covers the least data), "upper right",
// "upper left", "lower left", "lower right", "right", "center left", "center right",
// "lower center", "upper center" or "center".
using LegendLoc = QString;

// Filled bands between ascending edges; `below` and `above` (when set) fill the open bands
// under the first and from the last edge on.
struct TriMesh;

struct BandColors {
    std::vector<double> edges;
    std::vector<QColor> colors;  // one per band: edges.size() - 1
    std::optional<QColor> below, above;
};

// Iso-lines' look; `label` (when set) writes a level's inline label.
struct ContourStyle {
    QColor color = Qt::black;
    double width_pt = 1.0;
    QString style = QStringLiteral("-");
    double alpha = 1.0;
};

class Axes : public AxesLike {
public:
    Axes(Figure& fig, QCPAxisRect* rect, QCPAxis* x, QCPAxis* y);
    ~Axes() override;
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    QRect area() const override;

    QCPGraph* plot(const std::vector<double>& x, const std::vector<double>& y, const LineStyle& style);
    // Lines across the whole width (axhline) or height (axvline), with a legend entry when
    // labelled.
    QCPItemStraightLine* axhline(double y, const LineStyle& style);
    QCPItemStraightLine* axhline(double y, const QColor& color, double width_pt);
    QCPItemStraightLine* axvline(double x, const LineStyle& style);
    // Areas stacked from 0 upwards in the order given, each with its colour and label.
    void stackplot(const std::vector<double>& x, const std::vector<std::vector<double>>& ys,
                   const std::vector<QColor>& colors, const std::vector<QString>& labels, double alpha);
    // The stacked areas' tops over their x, the lowest area first.
    const std::vector<std::vector<double>>& area_tops() const { return area_tops_; }
    // A second y axis on the right sharing this x axis: axes of its own, above this one.
    Axes& twinx();

    QCPItemText* text_axes(double fx, double fy, const QString& text, const QColor& color, double size_pt);
    // A text whose baseline starts at the data point (x, y).
    QCPItemText* text(double x, double y, const QString& text, const QColor& color, double size_pt, bool bold = false);
    void set_xlabel(const QString& text, double size_pt);
    void set_ylabel(const QString& text, double size_pt);
    // The axes' title, centred above its plotting area.
    QCPTextElement* set_title(const QString& text, double size_pt, bool bold = false);
    QString xlabel() const;
    QString ylabel() const;
    QCPTextElement* title() const { return title_; }
    QString title_text() const;
    // A line of plain text between the title and the plotting area, centred like the title
    // (what the graph leaves out, say) in `color`, which the theme leaves alone; set before
    // or after the title.
    QCPTextElement* set_caption(const QString& text, double size_pt, const QColor& color);
    QString caption_text() const;
    void set_ylabel_color(const QColor& color);
    void set_tick_label_color(const QColor& color);

    QCPLegend* legend(double size_pt, const LegendLoc& loc = QStringLiteral("best"));
    void place_legend();
    // Grid lines on both axes, or on one ('x' or 'y').
    void grid(double alpha, char which = 'b');
    // An arrow from (x0, y0) to (x1, y1) in data units, its tip on the end point and its shaft
    // `width_frac` of the plotting area's width, as laid out when drawn; a legend entry of the
    // same width when labelled.
    QCPItemLine* arrow(double x0, double y0, double x1, double y1, const QColor& color, double width_frac,
                       const QString& label);
    // The area between y1 and y2 over x, filled in `color` at `alpha`; a legend patch when
    // labelled.
    void fill_between(const std::vector<double>& x, const std::vector<double>& y1, const std::vector<double>& y2,
                      const QColor& color, double alpha, const QString& label);
    // No frame, ticks, tick labels or grid: a drawing space with fixed data limits.
    void axis_off();
    // A box with rounded corners round the rectangle (x, y, w, h), `pad` outside it, in data
    // units; its edge in points.
    RoundBox* box(double x, double y, double w, double h, double pad, const QColor& face, const QColor& edge,
                  double edge_pt);

    // View limits; an end left out keeps following the data.
    void set_xlim(std::optional<double> lo, std::optional<double> hi);
    void set_ylim(std::optional<double> lo, std::optional<double> hi);
    // Fixed limits and a plotting area of equal pixels per unit on both axes: at every layout
    // (resizes and image exports too) the area is narrowed or shortened about its centre.
    void set_equal_aspect(std::pair<double, double> x, std::pair<double, double> y);
    bool equal_aspect() const { return equal_aspect_; }
    std::pair<double, double> xlim() const;
    std::pair<double, double> ylim() const;
    // Both axes to the data where no limit was set, with 5 % margins; full-span lines count.
    void autoscale();

    QPointF to_pixel(double x, double y) const;
    std::pair<double, double> to_data(QPointF pixel) const;
    // First index of `line` whose point lies within its pick tolerance of `pixel`.
    std::optional<std::size_t> hit(const Line& line, QPointF pixel) const;

    // A rounded text box `offset_pt` (right, up) from its anchor (data coordinates) with an
    // arrow to it; hidden until shown.
    Annotation* annotate(const QString& text, double x, double y, QPointF offset_pt);

    // Banded filled contours of z[j][i] over (x[i], y[j]); cells with a NaN corner stay empty.
    FilledContour* contourf(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                            const BandColors& bands);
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
    // A vertical colour bar of a continuous table right of the axes for the scale lo..hi,
    // with a label: an axes rect of its own, its right axis carrying the scale.
    QCPAxisRect* colorbar(const Colormap& cmap, double lo, double hi, const QString& label, double size_pt);
    // Ticks at the given values only, with these labels.
    void set_yticks(const std::vector<double>& at, const std::vector<QString>& labels);
    void set_xticks(const std::vector<double>& at, const std::vector<QString>& labels);
    // Bars centred on `at`, one colour each, `width` in data units, edged: vertical bars rise
    // from 0 to their value, horizontal ones (`horizontal`) run from 0 along x.
    std::vector<QCPBars*> bar(const std::vector<double>& at, const std::vector<double>& values,
                              const std::vector<QColor>& colors, bool horizontal = false, double width = 0.8,
                              const QColor& edge = Qt::white, double edge_pt = 0.8);
    // A text aligned on the data point (x, y) by `align`.
    QCPItemText* text_at(double x, double y, const QString& text, const QColor& color, double size_pt,
                         Qt::Alignment align);

    // Filled bands and labelled iso-lines over a triangulation of scattered points.
    FilledContour* tricontourf(const TriMesh& mesh, const BandColors& bands);
    ContourLines* tricontour(const TriMesh& mesh, const std::vector<double>& levels, const ContourStyle& style,
                             std::function<QString(double)> label = {}, double label_pt = 7.0);
    // Iso-lines at `levels`, with inline labels written by `label` (none when empty).
    ContourLines* contour(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                          const std::vector<double>& levels, const ContourStyle& style,
                          std::function<QString(double)> label = {}, double label_pt = 7.0);

    QCPAxisRect* rect() const { return rect_; }
    QCPAxis* x_axis() const { return x_; }
    QCPAxis* y_axis() const { return y_; }
    Figure& figure() const { return fig_; }
    // The graphs in drawing order (compatibility with the first users) and every line with
    // what the read-outs need.
    const std::vector<QCPGraph*>& lines() const { return graphs_; }
    const std::vector<Line>& all_lines() const { return lines_; }
    const std::vector<QCPItemStraightLine*>& hlines() const { return hlines_; }
    const std::vector<QCPItemStraightLine*>& vlines() const { return vlines_; }
    QCPLegend* legend_box() const { return legend_; }
    // The legend's texts in order.
    std::vector<QString> legend_labels() const;
    const std::vector<QCPColorMap*>& meshes() const { return meshes_; }
    const std::vector<Bubbles*>& scatters() const { return scatters_; }
    const std::vector<QCPAxisRect*>& colorbars() const { return colorbars_; }
    const std::vector<QCPItemText*>& texts() const { return texts_; }
    const std::vector<QCPBars*>& bars() const { return bars_; }
    const std::vector<FilledContour*>& filled_contours() const { return filled_; }
    const std::vector<ContourLines*>& contour_sets() const { return contour_lines_; }
    Axes* twin() const { return twin_; }

    struct LegendEntry {
        QString label;
        QColor color;
        double width_pt = 1.0;
        QString style;
        double marker_pt = 0.0;
        bool patch = false;
        QString marker = QStringLiteral("o");
        double area_fraction = 0.0;  // > 0: the stroke is this fraction of the area's width
    };
    const std::vector<LegendEntry>& legend_entries() const { return entries_; }
    // A legend of stand-alone proxy entries only, whatever was drawn.
    QCPLegend* legend_from(const std::vector<LegendEntry>& proxies, double size_pt,
                           const LegendLoc& loc = QStringLiteral("best"));

private:
    friend class Figure;
    QColor next_color();
    QPen pen_of(const LineStyle& style, const QColor& color) const;
    QCPItemStraightLine* full_span(double at, bool horizontal, const LineStyle& style);

    Figure& fig_;
    QCPAxisRect* rect_;
    QCPAxis* x_;
    QCPAxis* y_;
    int color_cycle_ = 0;
    std::vector<QCPGraph*> graphs_;
    std::vector<Line> lines_;
    std::vector<QCPItemStraightLine*> hlines_, vlines_;
    std::vector<double> hline_at_, vline_at_;
    std::vector<LegendEntry> entries_;
    std::vector<FilledContour*> filled_;
    std::vector<ContourLines*> contour_lines_;
    std::vector<QCPColorMap*> meshes_;
    std::vector<Bubbles*> scatters_;
    std::vector<QCPAxisRect*> colorbars_;
    std::vector<QCPItemText*> texts_;
    std::vector<QCPItemText*> panel_texts_;  // placed in axes fractions: a "best" legend keeps off them
    std::vector<QCPBars*> bars_;
    QCPMarginGroup* margins_ = nullptr;  // keeps the colour-table bars as tall as the axes
    std::vector<std::vector<double>> area_tops_;
    std::vector<std::pair<double, double>> extent_;  // arrow ends and filled bounds, for the autoscale
    std::vector<double> area_x_;
    QCPLegend* legend_ = nullptr;
    LegendLoc legend_loc_ = QStringLiteral("best");
    QCPTextElement* title_ = nullptr;
    QCPTextElement* caption_ = nullptr;
    Axes* twin_ = nullptr;
    // Set on a twin: the axes whose x axis it shares, and whose limits the x axis keeps.
    const Axes* twinned_ = nullptr;
    std::optional<double> xlo_, xhi_, ylo_, yhi_;
    bool equal_aspect_ = false;
};

class Figure {
public:
    Figure(double width_in, double height_in, double dpi = 100.0);
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    // The widget that shows the figure; it belongs to the layout it is put in.
    QCustomPlot* canvas() const { return plot_; }
    // Removes every axes, colour bar, line, text and annotation.
    void clear();
    // One axes filling the figure (beside its colour bar, when one is added).
    Axes& add_axes();
    // Empties the figure and stacks `rows` axes in one column, top first, their plotting
    // areas aligned.
    std::vector<Axes*> subplots(int rows);
    // A 3-D axes filling the figure in place of everything on it.
    Axes3D& add_axes3d();
    // A colour bar beside `parent`: `pad` is the gap and `shrink` the bar's length, as
    // fractions of the parent's width and height.
    ColorBar& colorbar(AxesLike& parent, const BandColors& bands, const QString& label, double label_pt,
                       double pad = 0.05, double shrink = 1.0);
    ColorBar& colorbar(AxesLike& parent, double vmin, double vmax, const ColorScale& scale, const QString& label,
                       double label_pt, double pad = 0.05, double shrink = 1.0);

    const std::vector<std::unique_ptr<Axes>>& axes() const { return axes_; }
    // Every axes, twin, colour bar and 3-D axes in the order added (later ones on top).
    const std::vector<AxesLike*>& stack() const { return stack_; }
    // The topmost of them whose area holds `pixel`, or null.
    AxesLike* axes_at(QPointF pixel) const;

    // Labels and ticks inside the figure: margins follow their contents.
    void tight_layout();
    // Repaints now, in the theme's colours.
    void draw();
    // Repaints now without touching the colours.
    void render();
    // Asks for a repaint once the event loop is idle; requests in a row give one repaint.
    void draw_idle();
    // The figure at its current size scaled by dpi over the figure's dpi; `tight` trims the
    // border of `background` (when invalid, the colour of the image's corner, which is the
    // figure's background) down to a 0.1-inch margin.
    // Throws std::runtime_error with the reason when the file cannot be written.
    void save_png(const QString& path, double dpi, bool tight = true, QColor background = QColor()) const;

    double dpi() const { return dpi_; }
    double px_per_pt() const { return px_per_pt_; }
    double tick_label_pt() const { return tick_pt_; }
    void set_tick_label_pt(double pt) { tick_pt_ = pt; }

    // Puts `title` above `rect`, centred over its plotting area.
    void add_title(QCPAxisRect* rect, QCPTextElement* title);

private:
    // Puts `caption` directly above `rect` (below its title), sharing the rect's side margins.
    void add_caption(QCPAxisRect* rect, QCPTextElement* caption);
    // A new row above `rect` holding `text`, its side margins those of `group` (none: a new
    // group of the two).
    void put_above(QCPAxisRect* rect, QCPTextElement* text, QCPMarginGroup* group);
    friend class Axes;
    ColorBar& place_colorbar(QCPAxisRect& host, ColorBar* bar, const QString& label, double label_pt, double pad);
    void layout_now();
    void keep_aspect();
    int main_row() const;

    QCustomPlot* plot_;
    double dpi_;
    double px_per_pt_;
    double tick_pt_ = 7.5;
    std::vector<std::unique_ptr<Axes>> axes_;
    std::vector<AxesLike*> stack_;
    std::vector<ColorBar*> colorbars_;
    Axes3D* axes3d_ = nullptr;
    QMetaObject::Connection aspect_hook_;
};

}  // namespace plot
