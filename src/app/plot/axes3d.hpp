#pragma once
// 3-D axes with a fixed orthographic view (elevation 30 degrees, azimuth -60): a surface of
// quads drawn far to near with their face colours and edge pens, the three back panes with
// grid lines, ticks and labels on three axes. The title is the figure's, above the axes.
#include <QColor>
#include <QFont>
#include <QPen>
#include <array>
#include "app/plot/qcp.hpp"
#include <vector>

#include "app/plot/color_scale.hpp"
#include "app/plot/contour_math.hpp"
#include "app/plot/figure.hpp"
#include "app/shell/theme.hpp"

namespace plot {

class Axes3D : public QCPAxisRect, public AxesLike, public theme::ZAxisStyling {
    Q_OBJECT
public:
    explicit Axes3D(Figure& fig);

    QRect area() const override { return rect(); }

    // z[j][i] over (x[i], y[j]); quads with a NaN corner are left out. Each quad takes the
    // scale's colour of its corners' mean, the range spanning the finite means.
    void plot_surface(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                      const ColorScale& scale, const QColor& edge, double edge_pt);
    void set_labels(const QString& x, const QString& y, const QString& z, double size_pt);
    void set_title(const QString& text, double size_pt, bool bold = true);
    QString title() const;
    std::array<QString, 3> labels() const { return {xlabel_, ylabel_, zlabel_}; }

    // Range of the face colours (the finite quad means); (0, 1) without quads.
    std::pair<double, double> color_range() const { return {cmin_, cmax_}; }
    struct Quad {
        std::array<Pt, 4> xy;
        std::array<double, 4> z;
        double mean = 0.0;
        QColor face;
    };
    const std::vector<Quad>& quads() const { return quads_; }
    // Where a data point lands in widget pixels at the current size.
    QPointF project(double x, double y, double z) const;

    void set_z_label_color(const QColor& color) override { zlabel_color_ = color; }
    void set_z_tick_color(const QColor& color) override { ztick_color_ = color; }
    QColor z_label_color() const { return zlabel_color_; }

protected:
    void draw(QCPPainter* painter) override;

private:
    struct Frame {
        double scale = 1.0;
        QPointF centre;
    };
    Frame frame() const;
    std::array<double, 3> box_point(double x, double y, double z) const;

    Figure& fig_;
    double px_per_pt_;
    std::vector<Quad> quads_;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1, z0_ = 0, z1_ = 1;
    double cmin_ = 0, cmax_ = 1;
    QColor edge_ = Qt::black;
    double edge_pt_ = 0.3;
    QString xlabel_, ylabel_, zlabel_;
    double label_pt_ = 9.0;
    QColor zlabel_color_ = Qt::black, ztick_color_ = Qt::black;
    QCPTextElement* title_ = nullptr;
};


}  // namespace plot
