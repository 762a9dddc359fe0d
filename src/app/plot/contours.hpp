#pragma once
// Filled contour bands and iso-lines as QCustomPlot plottables over a pair of axes. The
// geometry comes from contour_math; the iso-line labels are placed at every draw, in pixels,
// so they follow the view.
#include <QColor>
#include <QFont>
#include <QFutureWatcher>
#include <QImage>
#include <QPen>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include "app/plot/qcp.hpp"
#include <vector>

#include "app/plot/contour_math.hpp"

namespace plot {

struct BandColors;

// On screen the bands are painted from an image of the view, made once for each view (plot
// area, ranges, pixel ratio) and blitted on every repaint after. The image of a large map is
// made by a worker: until it arrives the view shows the previous image moved to the new
// view, or a placeholder, and the window keeps answering. Exports (images, PDF pages) paint
// the bands themselves, whole.
class FilledContour : public QCPAbstractPlottable {
    Q_OBJECT
public:
    FilledContour(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                  const Grid& z, const BandColors& bands);
    // Bands already cut (over scattered points) within the data ranges xr, yr, as outlines:
    // outer rings counter-clockwise, holes clockwise.
    FilledContour(QCPAxis* x, QCPAxis* y, Isobands geometry, const BandColors& bands, QCPRange xr, QCPRange yr);

    const std::vector<double>& edges() const { return edges_; }
    const std::vector<QColor>& band_colors() const { return colors_; }
    const std::optional<QColor>& below_color() const { return below_; }
    const std::optional<QColor>& above_color() const { return above_; }
    const Isobands& geometry() const { return *bands_; }

    // Bands of at most this many vertices are imaged on the interface thread, at the paint
    // that needs them (a few milliseconds); larger ones by a worker.
    static constexpr std::size_t kInlineVertices = 30000;
    // Where the worker's jobs run: by default Qt's global thread pool. A test may keep them
    // and run them when it chooses; an empty function restores the default.
    using Runner = std::function<void(std::function<void()>)>;
    static void set_runner(Runner runner);
    // Whether the last screen paint showed the image of its own view.
    bool image_shown() const { return image_shown_; }
    static const QString kPlaceholderText;

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    // What an image is made for: the plot area in pixels, the ranges shown and the pixel ratio.
    struct View {
        QRect area;
        QCPRange x, y;
        qreal ratio = 1.0;
        bool operator==(const View& o) const {
            return area == o.area && x == o.x && y == o.y && ratio == o.ratio;
        }
    };
    std::optional<View> view_of(const QCPPainter* painter) const;
    void paint_image(QCPPainter* painter, const View& view);
    void start_image(const View& view);

    std::shared_ptr<const Isobands> bands_;
    std::vector<double> edges_;
    std::vector<QColor> colors_;
    std::optional<QColor> below_, above_;
    QCPRange xr_, yr_;
    bool outlined_ = false;
    std::size_t vertices_ = 0;
    // The last image made and its view; the view a worker is imaging now.
    QImage image_;
    std::optional<View> image_view_, pending_view_;
    QFutureWatcher<QImage>* watcher_ = nullptr;
    // The number of the newest job; an older one finds itself superseded and makes nothing.
    std::shared_ptr<std::atomic<std::uint64_t>> latest_ = std::make_shared<std::atomic<std::uint64_t>>(0);
    bool image_shown_ = false;
};

class ContourLines : public QCPAbstractPlottable {
    Q_OBJECT
public:
    struct DrawnLabel {
        double level = 0.0;
        QString text;
        QPointF centre;  // widget pixels
        double angle_deg = 0.0;
        double gap_px = 0.0;
    };

    ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& xs, const std::vector<double>& ys,
                 const Grid& z, const std::vector<double>& levels, const QPen& pen,
                 std::function<QString(double)> label, const QFont& font, double spacing_px);
    // Lines already traced, one list per level.
    ContourLines(QCPAxis* x, QCPAxis* y, const std::vector<double>& levels, std::vector<std::vector<Polyline>> lines,
                 const QPen& pen, std::function<QString(double)> label, const QFont& font, double spacing_px,
                 QCPRange xr, QCPRange yr);

    const std::vector<double>& levels() const { return levels_; }
    const std::vector<std::vector<Polyline>>& lines() const { return lines_; }
    // The labels of the last draw.
    const std::vector<DrawnLabel>& drawn_labels() const { return labels_; }

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    std::vector<double> levels_;
    std::vector<std::vector<Polyline>> lines_;
    std::function<QString(double)> label_;
    QFont font_;
    double spacing_px_;
    QCPRange xr_, yr_;
    mutable std::vector<DrawnLabel> labels_;
};

}  // namespace plot
