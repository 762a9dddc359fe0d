#pragma once
// Sizes in points at a figure's pixels per point, and the padded range of autoscaling.
#include <QFont>
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <cmath>

namespace plot {

inline QFont font_pt(double size_pt, double px_per_pt) {
    QFont f;
    f.setPixelSize(std::max(1, int(std::lround(size_pt * px_per_pt))));
    return f;
}

// The range of the values with 5 % of its span added at both ends; a single value gets a
// span of its own.
inline QCPRange padded(double lo, double hi) {
    if (!(lo <= hi)) return QCPRange(-0.055, 0.055);
    double span = hi - lo;
    if (span == 0.0) span = lo == 0.0 ? 0.1 : std::abs(lo) * 0.1;
    return QCPRange(lo - 0.05 * span, hi + 0.05 * span);
}

}  // namespace plot
