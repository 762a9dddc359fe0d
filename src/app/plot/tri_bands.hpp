#pragma once
// Filled bands and iso-lines of a field sampled at scattered points, linear over each triangle
// of their Delaunay triangulation. Plain C++; the triangulation uses CGAL's exact predicates.
#include <array>
#include <vector>

#include "app/plot/contour_math.hpp"

namespace plot {

struct TriMesh {
    std::vector<Pt> points;
    std::vector<double> z;
    std::vector<std::array<int, 3>> triangles;
};

// The Delaunay triangulation of the points whose x, y and z are all finite (lists paired up to
// the shortest); no triangles when fewer than three such points remain or all lie on one line.
TriMesh triangulate(const std::vector<double>& x, const std::vector<double>& y, const std::vector<double>& z);

// Each triangle cut into the polygons of each band, as `isobands` lays them out: band k holds
// edges[k] <= z < edges[k + 1], the open bands z below the first and from the last edge up.
// Throws std::invalid_argument when the edges do not ascend.
Isobands tri_bands(const TriMesh& mesh, const std::vector<double>& edges, bool open_below, bool open_above);

// The outline of the union of pieces that meet along whole edges, as tri_bands cuts them: edges
// walked both ways cancel, the rest are chained into rings, outer ones counter-clockwise and
// holes clockwise (fill with the winding rule). Far fewer edges to fill than the pieces.
std::vector<Polygon> outline(const std::vector<Polygon>& pieces);

// The iso-line at `level`, triangle segments joined into polylines.
std::vector<Polyline> tri_isolines(const TriMesh& mesh, double level);

}  // namespace plot
