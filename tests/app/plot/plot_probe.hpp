#pragma once
// Pixels of a figure as drawn offscreen, and colour comparisons within a tolerance.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include "app/plot/qcp.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/plot/figure.hpp"

namespace plot_probe {

// The figure rendered now, one pixel per widget pixel.
inline QImage shot(plot::Figure& fig) {
    fig.render();
    return fig.canvas()->toPixmap(0, 0, 1.0).toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor at(const QImage& img, QPointF p) { return QColor(img.pixel(int(std::floor(p.x())), int(std::floor(p.y())))); }

inline bool near(const QColor& a, const QColor& b, int tol = 2) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

inline std::string rgb(const QColor& c) {
    return "(" + std::to_string(c.red()) + ", " + std::to_string(c.green()) + ", " + std::to_string(c.blue()) + ")";
}

// A bowl (x - 0.5)² + (y - 0.5)² sampled on a jittered 21 x 21 set of the unit square.
struct Scatter {
    std::vector<double> x, y, z;
};
inline Scatter bowl() {
    Scatter s;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            const double u = i / 20.0 + (i % 20 ? 0.01 * std::sin(7.0 * i + 3.0 * j) : 0.0);
            const double v = j / 20.0 + (j % 20 ? 0.01 * std::cos(5.0 * i + 11.0 * j) : 0.0);
            s.x.push_back(u), s.y.push_back(v), s.z.push_back((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5));
        }
    return s;
}

}  // namespace plot_probe
