#pragma once
// The corners of one V layer's pocket and magnet in the upper half of pole 0 (axis on +x),
// as Draw_V_Magnets places them, and the pocket's outline: what the builder draws and the
// geometry check measures.
#include <functional>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"

namespace builders::rotor {

struct VPocket {
    Point p1, p2, p3, p4, p5, p6;  // tip, outer end and web corners of the arm's pocket
    Point m1, m2, m3, m4;          // the magnet: m2-m3 on the inner face, m1-m4 on the outer
    double span23 = 0, span54 = 0;  // the bridge arc 2 to 3 and the inner arc 5 to 4, degrees
};

// The points in the builder's order, 2, 1, 3, 4, 5, 6, m2, m1, m3, m4, each handed to
// `placed` as soon as it is known (the builder adds its node there). The divisions by
// tan(V angle / 2), sin(V angle / 2), the pole count and the radii at the web throw the
// checked division's error naming Draw_V_Magnets, after the points before them were placed.
VPocket v_pocket(double NumPoles, double RotorOD, const VLayer& L, const std::function<void(Point)>& placed = {});

// Counter-clockwise angle from a's polar angle to b's, in [0, 360).
double ccw_span(Point a, Point b);

// The upper arm's pocket as a closed polygon: tip 1 along the inner face to 2, the bridge
// arc to 3, the web edge to 4, the inner arc back to 5, the outer face to 6 and the post
// edge to 1; arcs in pieces of at most kMaxSegDeg.
std::vector<Point> v_pocket_outline(const VPocket& v);

}  // namespace builders::rotor
