#pragma once
// The geometry behind banded filled contours, iso-lines with inline labels and the 3-D
// surface view, in plain C++ so it is tested without a display.
//
// Grids are sampled at (x[i], y[j]) and stored z[j][i]: one row per y value. Values are
// interpolated linearly along the cell edges (marching squares); a saddle cell is resolved
// by the mean of its four corners. A cell with a NaN corner contributes nothing.
#include <cstddef>
#include <optional>
#include <vector>

namespace plot {

struct Pt {
    double x = 0.0, y = 0.0;
    bool operator==(const Pt&) const = default;
};
using Polygon = std::vector<Pt>;
using Polyline = std::vector<Pt>;
using Grid = std::vector<std::vector<double>>;

// Band k holds lo <= z < hi between edges[k] and edges[k + 1]. `below` (when open_below)
// holds z < edges.front(), `above` (when open_above) z >= edges.back(). Edges ascend.
struct Isobands {
    std::vector<Polygon> below;
    std::vector<std::vector<Polygon>> bands;
    std::vector<Polygon> above;
};

// Throws std::invalid_argument when z is not y.size() rows of x.size() values, or the
// edges are not ascending.
Isobands isobands(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                  const std::vector<double>& edges, bool open_below, bool open_above);

// The iso-line at `level`, joined into polylines (closed ones end at their first point).
std::vector<Polyline> isolines(const std::vector<double>& x, const std::vector<double>& y, const Grid& z,
                               double level);

// Shoelace area, positive for counter-clockwise polygons.
double signed_area(const Polygon& p);

// One inline label on a polyline given in pixels: its centre, its angle in degrees (kept
// upright, -90 < angle <= 90) and the polyline with a gap of `gap` pixels (the label's width
// plus spacing on both sides) cut out around the centre. No label when the polyline is
// shorter than `min_length`; the pieces are then the polyline itself.
struct InlineLabel {
    std::optional<Pt> centre;
    double angle_deg = 0.0;
    std::vector<Polyline> pieces;
};
InlineLabel place_inline_label(const Polyline& px, double gap, double min_length);

// Orthographic view of a box: the screen position (u to the right, v up) and the depth
// (larger is nearer the viewer) of the point (x, y, z) seen from elevation and azimuth in
// degrees, the way a camera circling the z axis sees it.
struct Projected {
    double u = 0.0, v = 0.0, depth = 0.0;
};
Projected project_ortho(double x, double y, double z, double elev_deg, double azim_deg);

// Round tick values (1, 2, 2.5 or 5 times a power of ten apart) inside [lo, hi], at most
// `max_ticks` of them (at least two when lo < hi).
std::vector<double> nice_ticks(double lo, double hi, int max_ticks);

}  // namespace plot
