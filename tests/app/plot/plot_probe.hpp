#pragma once
// Pixels of a figure as drawn offscreen, and colour comparisons within a tolerance.
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <qcustomplot.h>

#include <cmath>
#include <cstdlib>
#include <string>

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

}  // namespace plot_probe
