#pragma once
// Element sizes from the drawing's local feature size: at every point of the meshed edges
// the distance to the nearest boundary that is not a neighbour (not the curve or side the
// point lies on, nor one that meets it), so the two sides of a thin gap, a bridge or a
// magnet see each other, a fillet sees the far wall rather than its own pieces, and a side
// sees the side across its region. Sizes grow from there at a bounded rate.
#include <vector>

#include "fem/mesh/mesh.hpp"

namespace fem::mesh::detail {

struct SizeSource {
    Vec2 at;
    double h = 0;
};

// A share of the local feature size at the points of `edges`: their ends, and points along
// each edge as closely spaced as the size there. An edge belongs to feature feature[e] (a
// curve, or a side) whose ends are ends[f]; a point sees neither its own features nor the
// edges meeting their ends, nor an edge that touches it, nor the parts of the features
// meeting its own that lie within 30 degrees of its boundary's direction (a fillet's next
// pieces seen from the line it joins). Sizes above `cap` are left out.
std::vector<SizeSource> featureSizes(const std::vector<Vec2>& points, const std::vector<std::array<int, 2>>& edges,
                                     const std::vector<int>& feature, const std::vector<std::array<int, 2>>& ends,
                                     double share, double cap);

// The least of h + rate * distance over the sources, looked up through the sources nearest
// each cell of an n x n grid over the box (passed on from cell to cell by two sweeps); the
// value is exact for those sources.
class GrownSizes {
public:
    void init(double x0, double y0, double x1, double y1, int n, std::vector<SizeSource> sources, double rate);
    double at(double x, double y) const;
    bool empty() const { return sources_.empty(); }

private:
    double value(int s, double x, double y) const;
    int cellX(double x) const;
    int cellY(double y) const;
    std::vector<SizeSource> sources_;
    std::vector<int> nearest_;  // per cell, the source of the least value at its centre (-1: none)
    double x0_ = 0, y0_ = 0, dx_ = 1, dy_ = 1, rate_ = 0;
    int n_ = 0;
};

}  // namespace fem::mesh::detail
