#pragma once
// A colour bar: axes of its own beside its parent, showing filled bands (with ticks at the
// band edges and pointed ends for the open bands) or a continuous scale, with a label.
#include <QColor>
#include <optional>
#include "app/plot/qcp.hpp"
#include <vector>

#include "app/plot/color_scale.hpp"
#include "app/plot/figure.hpp"

namespace plot {

class ColorBar : public QCPAxisRect, public AxesLike {
    Q_OBJECT
public:
    ColorBar(QCustomPlot* plot, const BandColors& bands, double shrink);
    ColorBar(QCustomPlot* plot, double vmin, double vmax, const ColorScale& scale, double shrink);

    QRect area() const override { return rect(); }
    QCPAxis* value_axis() const { return axis(QCPAxis::atRight); }
    bool banded() const { return banded_; }
    const BandColors& bands() const { return bands_; }
    // The bar itself (without its pointed ends), widget pixels.
    QRectF bar_rect() const;
    // Pixel height of a pointed end.
    double end_length() const;
    double pad_fraction() const { return pad_; }
    void set_pad_fraction(double pad) { pad_ = pad; }

protected:
    void draw(QCPPainter* painter) override;

private:
    void set_up(double lo, double hi);

    bool banded_;
    BandColors bands_;
    double vmin_ = 0.0, vmax_ = 1.0;
    ColorScale scale_{};
    double shrink_;
    double pad_ = 0.05;
};

}  // namespace plot
