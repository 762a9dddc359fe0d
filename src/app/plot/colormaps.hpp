#pragma once
// The perceptually uniform colour tables "viridis" and "plasma" (256 entries each): a
// value's colour from its place between the scale's ends, and the same table as a
// QCustomPlot gradient for colour maps and colour bars.
#include <QColor>
#include <string_view>

#include "app/plot/color_scale.hpp"

class QCPColorGradient;

namespace plot {

// The property of a colour mesh, scatter or colour bar that names its colour table.
inline constexpr const char* kColormapProperty = "qvl_colormap";

class Colormap {
public:
    explicit Colormap(std::string_view name);  // std::invalid_argument for other names

    std::string_view name() const { return name_; }
    // t in [0, 1] picks one of the 256 entries (t·256 cut, held inside the table); a NaN
    // or t below 0 gives the first.
    QColor at(double t) const;
    // The colour of v on the linear scale lo..hi; lo for every v when lo == hi.
    QColor at(double v, double lo, double hi) const;
    QCPColorGradient gradient() const;

private:
    std::string_view name_;
    const ColorScale* table_;
};

}  // namespace plot
