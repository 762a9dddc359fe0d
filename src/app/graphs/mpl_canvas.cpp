/*
 * Hosts one figure in a widget and turns mouse events on it into tooltips, click read-outs and
 * zooming. Hover and click first ask whether the pointer is over the main axes, then search the
 * lines listed by build_lines, or the grid if a map graph left one. The zoom tool records a drag
 * in data coordinates and hands it to _on_zoom_select, which narrows the axis limits. A graph
 * calls clear() first, then plots, then enables the zoom if it wants it, and redraws last; clear()
 * drops the state that refers to the old axes.
 */
#include "app/graphs/mpl_canvas.hpp"

#include <QMouseEvent>
#include <QVBoxLayout>
#include "app/plot/qcp.hpp"

#include <cmath>
#include <limits>

#include "app/plot/annotation.hpp"
#include "app/plot/axes3d.hpp"
#include "core/infra/text_form.hpp"

namespace graphs {

namespace {

// Shortest drag, in pixels along both directions, that counts as a zoom rectangle.
constexpr int kMinSpanPx = 5;

QString qs(const std::string& s) { return QString::fromStdString(s); }
std::string g3(double v) { return infra::format_general(v, 3); }
std::string f(double v, int n) { return infra::format_fixed(v, n); }

// Linear scan, so the axis need not be sorted. The strict comparison keeps the first of two
// equally near values: in {0, 100, 200}, 150 gives index 1. NaN entries never win. An empty axis
// gives 0, so callers must check for emptiness before indexing.
std::size_t nearest(const std::vector<double>& axis, double v) {
    std::size_t best = 0;
    double d = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < axis.size(); ++i)
        if (std::abs(axis[i] - v) < d) d = std::abs(axis[i] - v), best = i;
    return best;
}

}  // namespace

// The rectangle drag of the zoom: QCustomPlot's selection rectangle, drawn on its buffered
// overlay layer so a drag repaints only the rectangle. It starts on the left button only,
// inside the canvas's main axes, and remembers its last press and release.
class ZoomTool : public QCPSelectionRect {
public:
    ZoomTool(QCustomPlot* plot, MplCanvas& canvas) : QCPSelectionRect(plot), canvas_(canvas) {
        QColor face("cyan");
        face.setAlphaF(0.3);
        QColor edge("blue");
        edge.setAlphaF(0.3);
        setBrush(face);
        setPen(QPen(edge));
    }
    bool active = false;
    std::optional<QPointF> press, release;

    void startSelection(QMouseEvent* event) override {
        // Returning before the base call leaves the selection rectangle inactive, so no drag
        // begins.
        if (!active || event->button() != Qt::LeftButton || !canvas_.axes) return;
        const auto [x, y] = canvas_.axes->to_data(event->position());
        press = QPointF(x, y);
        // The press is kept twice: in data coordinates for the new axis limits, and in pixels for
        // the size test at the end of the drag.
        press_px_ = event->position();
        QCPSelectionRect::startSelection(event);
    }
    void endSelection(QMouseEvent* event) override {
        QCPSelectionRect::endSelection(event);
        if (!canvas_.axes) return;
        const auto [x, y] = canvas_.axes->to_data(event->position());
        release = QPointF(x, y);
        // The span between press and release, not QRect's width, which counts both ends.
        const QPointF span = event->position() - press_px_;
        // Both directions must reach the minimum. A drag from (100, 100) to (140, 103) spans 40 by
        // 3 pixels and leaves the view alone, though its release has been recorded above.
        if (active && press && std::abs(span.x()) >= kMinSpanPx && std::abs(span.y()) >= kMinSpanPx)
            canvas_._on_zoom_select(*press, *release);
    }

private:
    MplCanvas& canvas_;
    QPointF press_px_;
};

// plot_ is taken from fig, so fig must stay declared before it in the class. The tool must exist
// before clear() is called, because clear() switches it off. QCustomPlot takes ownership of the
// selection rectangle passed to it, so the canvas never deletes tool_.
MplCanvas::MplCanvas(QWidget* parent, double width, double height, double dpi)
    : QWidget(parent), fig(width, height, dpi), plot_(fig.canvas()) {
    fig.set_tick_label_pt(9.0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(plot_);
    // Without mouse tracking Qt sends move events only while a button is held, and the hover
    // tooltip would not follow a free pointer.
    plot_->setMouseTracking(true);
    setMouseTracking(true);
    tool_ = new ZoomTool(plot_, *this);
    plot_->setSelectionRect(tool_);
    plot_->setSelectionRectMode(QCP::srmNone);
    clear();
    connect(plot_, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) { _on_hover(e); });
    connect(plot_, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) { _on_click(e, false); });
    connect(plot_, &QCustomPlot::mouseDoubleClick, this, [this](QMouseEvent* e) { _on_click(e, true); });
}

MplCanvas::~MplCanvas() = default;

// With axes null, hover, click read-out and zoom selection return early, as they need 2-D
// coordinates. main_ still names the 3-D axes for main_axes().
plot::Axes3D& MplCanvas::use_axes3d() {
    plot::Axes3D& a = fig.add_axes3d();
    axes = nullptr;
    main_ = &a;
    return a;
}

// Only the two main-axes pointers change here. The tooltips, line list and zoom state belong to
// the previous axes and are dropped by clear(), so a graph calls that first.
std::vector<plot::Axes*> MplCanvas::use_panels(int rows) {
    std::vector<plot::Axes*> panels = fig.subplots(rows);
    axes = nullptr;
    main_ = nullptr;
    return panels;
}

// Resets what refers to the old figure contents. The annotation pointers and line indices would
// otherwise outlive the axes they came from, and a leftover map read-out would answer clicks on
// the next line graph. The zoom tool itself survives and is just switched off.
void MplCanvas::clear() {
    fig.clear();
    axes = &fig.add_axes();
    main_ = axes;
    _annot = nullptr;
    _lines.clear();
    _click_annot = nullptr;
    _eff_map_data.reset();
    _zoom_rect_selector = nullptr;
    tool_->active = false;
    plot_->setSelectionRectMode(QCP::srmNone);
    _orig_xlim.reset();
    _orig_ylim.reset();
    _zoom_enabled = false;
}

void MplCanvas::redraw() {
    // The styler runs before layout and rendering so that its changes are part of this draw.
    if (theme_styler) theme_styler(plot_);
    fig.tight_layout();
    fig.render();
}

// Takes the current limits as the view that reset_zoom() returns to, so call it once the graph is
// plotted and its limits are set. Calling it while zoomed in would make the zoomed view the new
// home.
void MplCanvas::enable_zoom() {
    _zoom_enabled = true;
    if (axes) {
        _orig_xlim = axes->xlim();
        _orig_ylim = axes->ylim();
    }
    // A new tool: nothing recorded yet.
    tool_->press.reset();
    tool_->release.reset();
    tool_->active = true;
    // srmCustom gives the rectangle no built-in action, so QCustomPlot neither zooms nor selects
    // by itself and endSelection decides what happens.
    plot_->setSelectionRectMode(QCP::srmCustom);
    _zoom_rect_selector = tool_;
}

// The recorded home limits are kept, so reset_zoom() still works after the zoom is switched off.
void MplCanvas::disable_zoom() {
    _zoom_enabled = false;
    if (_zoom_rect_selector) {
        tool_->active = false;
        plot_->setSelectionRectMode(QCP::srmNone);
        _zoom_rect_selector = nullptr;
    }
}

// Limits are restored where enable_zoom() has recorded them since the last clear(); otherwise the
// call just asks for a repaint.
void MplCanvas::reset_zoom() {
    if (axes && _orig_xlim) axes->set_xlim(_orig_xlim->first, _orig_xlim->second);
    if (axes && _orig_ylim) axes->set_ylim(_orig_ylim->first, _orig_ylim->second);
    fig.draw_idle();
}

void MplCanvas::_on_zoom_select(QPointF press, QPointF release) {
    if (!axes) return;
    // Sorting the corners lets a drag run in any direction: a press at (3000, 1) and release at
    // (1000, 5) gives x 1000 to 3000 and y 1 to 5. A rectangle with almost no extent is refused,
    // as it would collapse an axis.
    const double x1 = std::min(press.x(), release.x()), x2 = std::max(press.x(), release.x());
    const double y1 = std::min(press.y(), release.y()), y2 = std::max(press.y(), release.y());
    if (x2 - x1 < 1e-9 || y2 - y1 < 1e-9) return;
    axes->set_xlim(x1, x2);
    axes->set_ylim(y1, y2);
    fig.draw_idle();
}

std::optional<QPointF> MplCanvas::recorded_press() const { return tool_->press; }
std::optional<QPointF> MplCanvas::recorded_release() const { return tool_->release; }

// Creates the tooltip hidden, with empty text at the origin; _on_hover moves, fills and shows it.
// Without main axes _annot stays null, so the caller must check axes first.
void MplCanvas::_setup_annot() {
    if (!axes) return;
    _annot = axes->annotate(QString(), 0, 0, QPointF(15, 15));
    _annot->set_box(QColor("#ffffcc"), QColor("#999900"), 1.0, 0.92, 0.4);
    _annot->set_arrow(QColor("gray"), 1.0);
    _annot->set_font_pt(8.5);
    _annot->setLayer(QStringLiteral("annot"));
    _annot->setVisible(false);
}

void MplCanvas::_setup_click_annot() {
    if (!axes) return;
    _click_annot = axes->annotate(QString(), 0, 0, QPointF(15, -30));
    _click_annot->set_box(QColor("#ccffee"), QColor("#009900"), 1.5, 0.95, 0.5);
    _click_annot->set_arrow(QColor("green"), 1.5);
    _click_annot->set_font_pt(9.0);
    _click_annot->setLayer(QStringLiteral("annot_top"));
    _click_annot->setVisible(false);
}

// Lists the lines that answer to the pointer, leaving out empty, dashed and dotted ones. It stores
// indices because pointers could dangle if the axes' line list grew. The callers build the list
// when they find it empty and keep it until clear(), so curves should be plotted before the first
// mouse event.
void MplCanvas::build_lines() {
    _lines.clear();
    if (!axes) return;
    const auto& lines = axes->all_lines();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].x.empty() && lines[i].style != QLatin1String("--") && lines[i].style != QLatin1String(":"))
            _lines.push_back(i);
}

// The null test comes first so that, with panels in place, a null main_ can never compare equal to
// a null result of axes_at.
bool MplCanvas::over_main(QPointF pixel) const { return main_ && fig.axes_at(pixel) == main_; }

void MplCanvas::_on_hover(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (!over_main(pos) || !axes) {
        // Repaints on leaving only if the tooltip was showing, so moves outside the axes cost
        // nothing.
        if (_annot && _annot->visible()) {
            _annot->setVisible(false);
            fig.draw_idle();
        }
        return;
    }
    if (_lines.empty()) build_lines();
    if (!_annot) _setup_annot();
    bool shown = false;
    // The first line hit in plotting order wins, even if a later one also passes under the
    // pointer.
    for (std::size_t index : _lines) {
        const plot::Line& line = axes->all_lines()[index];
        const auto i = axes->hit(line, pos);
        if (!i) continue;
        const double x = line.x[*i], y = line.y[*i];
        _annot->anchor->setCoords(x, y);
        std::string text = "x: " + g3(x) + "\ny: " + g3(y);
        // A label that is empty or starts with an underscore is left out, the Matplotlib
        // convention for unnamed lines.
        if (!line.label.isEmpty() && !line.label.startsWith('_')) text = line.label.toStdString() + "\n" + text;
        _annot->set_text(qs(text));
        _annot->setVisible(true);
        shown = true;
        break;
    }
    if (!shown && _annot->visible()) _annot->setVisible(false);
    fig.draw_idle();
}

void MplCanvas::_on_click(QMouseEvent* event, bool double_click) {
    // Tested before the position, so a double or right click anywhere on the plot restores the
    // view and hides the read-out.
    if (double_click || event->button() == Qt::RightButton) {
        reset_zoom();
        if (_click_annot) {
            _click_annot->setVisible(false);
            fig.draw_idle();
        }
        return;
    }
    const QPointF pos = event->position();
    if (!over_main(pos)) return;
    if (event->button() != Qt::LeftButton) return;
    if (!axes) return;
    const auto [cx, cy] = axes->to_data(pos);
    if (!std::isfinite(cx) || !std::isfinite(cy)) return;
    if (_zoom_enabled && _zoom_rect_selector && tool_->press && tool_->release) {
        const QPointF d = *tool_->release - *tool_->press;
        if (!(std::abs(d.x()) < 1 && std::abs(d.y()) < 1)) return;
    }
    if (_eff_map_data) {
        const MapReadout& m = *_eff_map_data;
        // nearest() returns 0 for an empty axis, so emptiness is ruled out first. The index checks
        // below also cover a grid with fewer rows or columns than its axes. A NaN cell returns
        // without touching a read-out already on show.
        if (m.speed.empty() || m.torque.empty()) return;
        const std::size_t si = nearest(m.speed, cx), ti = nearest(m.torque, cy);
        if (si >= m.eff_grid.size() || ti >= m.eff_grid[si].size()) return;
        const double v = m.eff_grid[si][ti];
        if (std::isnan(v)) return;
        if (!_click_annot) _setup_click_annot();
        // The read-out names the grid node, not the clicked spot: with speeds 1000 and 2000, a
        // click at 1400 reports 1000 RPM and the arrow points there.
        const double s = m.speed[si], t = m.torque[ti];
        std::string text = "Speed: " + f(s, 0) + " RPM\nTorque: " + f(t, 2) + " Nm\n";
        if (m.label == "Efficiency Map")
            text += "Efficiency: " + f(v, 1) + "%";
        else
            text += m.label + ": " + f(v, 2) + (m.units.empty() ? "" : " " + m.units);
        _click_annot->anchor->setCoords(s, t);
        _click_annot->set_text(qs(text));
        _click_annot->setVisible(true);
        fig.draw_idle();
        return;
    }
    if (_lines.empty()) build_lines();
    // The old read-out is hidden before the search, so a click far from the curves leaves none on
    // show.
    if (_click_annot) _click_annot->setVisible(false);
    double best = std::numeric_limits<double>::infinity();
    std::optional<std::pair<double, double>> point;
    QString best_label;
    for (std::size_t index : _lines) {
        const plot::Line& line = axes->all_lines()[index];
        for (std::size_t i = 0; i < line.x.size() && i < line.y.size(); ++i) {
            const double d = std::hypot(line.x[i] - cx, line.y[i] - cy);
            // A point with a NaN coordinate gives a NaN distance, which fails the comparison, so
            // gaps in a curve are skipped.
            if (d < best) best = d, point = {line.x[i], line.y[i]}, best_label = line.label;
        }
    }
    const auto [x0, x1] = axes->xlim();
    const auto [y0, y1] = axes->ylim();
    // The limit is the diagonal of a box 5 % as wide and high as the view, in data units like the
    // distance. A view of 0-100 by 0-100 gives hypot(5, 5), about 7.07. It shrinks as the user
    // zooms in.
    const double threshold = std::hypot(0.05 * (x1 - x0), 0.05 * (y1 - y0));
    if (point && best < threshold) {
        if (!_click_annot) _setup_click_annot();
        const auto [x, y] = *point;
        const QString xl = axes->xlabel(), yl = axes->ylabel();
        std::string text;
        if (xl.contains("Speed") || xl.contains("RPM"))
            text = "Speed: " + f(x, 0) + " RPM\nTorque: " + f(y, 2) + " Nm";
        else if (yl.contains("Speed") || yl.contains("RPM"))
            text = "Speed: " + f(y, 0) + " RPM\nTorque: " + f(x, 2) + " Nm";
        else if (yl.contains("Efficiency"))
            text = "Value: " + g3(x) + "\nEfficiency: " + f(y, 1) + "%";
        else
            text = "X: " + g3(x) + "  Y: " + g3(y);
        if (!best_label.isEmpty() && !best_label.startsWith('_')) text = best_label.toStdString() + "\n" + text;
        _click_annot->anchor->setCoords(x, y);
        _click_annot->set_text(qs(text));
        _click_annot->setVisible(true);
    }
    fig.draw_idle();
}

}  // namespace graphs
