#pragma once
// Filled contour bands and iso-lines as QCustomPlot plottables over a pair of axes. The
// geometry comes from contour_math; the iso-line labels are placed at every draw, in pixels,
// so they follow the view.
#include <QColor>
#include <QFont>
#include <QPen>
#include <functional>
#include <qcustomplot.h>
#include <vector>

#include "app/plot/contour_math.hpp"

namespace plot {

struct BandColors;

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
    const Isobands& geometry() const { return bands_; }

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;
    QCPRange getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth) const override;
    QCPRange getValueRange(bool& foundRange, QCP::SignDomain inSignDomain = QCP::sdBoth,
                           const QCPRange& inKeyRange = QCPRange()) const override;

protected:
    void draw(QCPPainter* painter) override;
    void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

private:
    void fill(QCPPainter* painter, const std::vector<Polygon>& polys, const QColor& color) const;

    Isobands bands_;
    std::vector<double> edges_;
    std::vector<QColor> colors_;
    std::optional<QColor> below_, above_;
    QCPRange xr_, yr_;
    bool outlined_ = false;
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
