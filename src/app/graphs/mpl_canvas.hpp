#pragma once
// The Graphs page's one drawing surface: a figure in a widget, with a rectangle-drag zoom
// for map graphs, a hover tooltip on the curves and a click read-out of the nearest point
// or, on a map, of the nearest grid node.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/plot/figure.hpp"

class QMouseEvent;
class QCustomPlot;

namespace plot {
class Annotation;
}

namespace graphs {

class ZoomTool;

// What a map graph leaves for the click read-out: its axes, its grid indexed
// [speed][torque] with NaN where there is no value, and how to name the value.
struct MapReadout {
    std::vector<double> speed;
    std::vector<double> torque;
    std::vector<std::vector<double>> eff_grid;
    std::string label = "Map";
    std::string units;
};

class MplCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MplCanvas(QWidget* parent = nullptr, double width = 9, double height = 6, double dpi = 100);
    ~MplCanvas() override;

    plot::Figure fig;
    // The main axes: a fresh 2-D axes after every clear; null while a 3-D axes is the main one.
    plot::Axes* axes = nullptr;
    plot::AxesLike* main_axes() const { return main_; }
    // Empties the figure, puts a 3-D axes in its place and makes it the main axes.
    plot::Axes3D& use_axes3d();
    // Empties the figure and stacks `rows` panels in place of the main axes; the read-outs
    // and the zoom then have no main axes to work on.
    std::vector<plot::Axes*> use_panels(int rows);

    // How the figure takes the theme's colours; unset leaves it in the plot layer's own.
    std::function<void(QCustomPlot*)> theme_styler;

    void clear();
    void redraw();
    void enable_zoom();
    void disable_zoom();
    void reset_zoom();
    void _on_zoom_select(QPointF press, QPointF release);

    void _on_hover(QMouseEvent* event);
    void _on_click(QMouseEvent* event, bool double_click);

    plot::Annotation* _annot = nullptr;
    plot::Annotation* _click_annot = nullptr;
    std::vector<std::size_t> _lines;  // eligible lines: indices into the main axes' lines
    std::optional<MapReadout> _eff_map_data;
    ZoomTool* _zoom_rect_selector = nullptr;  // set while the zoom is on
    std::optional<std::pair<double, double>> _orig_xlim, _orig_ylim;
    bool _zoom_enabled = false;

    // The zoom tool's last recorded press and release in data coordinates.
    std::optional<QPointF> recorded_press() const;
    std::optional<QPointF> recorded_release() const;

private:
    void _setup_annot();
    void _setup_click_annot();
    void build_lines();
    bool over_main(QPointF pixel) const;

    QCustomPlot* plot_;
    ZoomTool* tool_;
    plot::AxesLike* main_ = nullptr;
};

}  // namespace graphs
