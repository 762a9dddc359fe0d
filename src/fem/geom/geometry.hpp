#pragma once
// Small plane-geometry kernel: vectors, arcs given by their ends and angle,
// distances, intersections and the arc discretisation the mesher uses.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "fem/model/document.hpp"

namespace fem::geom {

using model::Point;

inline constexpr double kPi = std::numbers::pi;
inline double deg2rad(double d) { return d * kPi / 180.0; }
inline double rad2deg(double r) { return r * 180.0 / kPi; }

inline Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
inline Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
inline Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
// Coordinates are bounded (|x| <= 1e9 mm), so the plain formula cannot overflow and is
// much faster than std::hypot.
inline double norm(Point a) { return std::sqrt(a.x * a.x + a.y * a.y); }
inline double dist(Point a, Point b) { return norm(a - b); }
inline Point perp(Point a) { return {-a.y, a.x}; }  // turned 90 degrees CCW

// Turns p about c by angle_deg counter-clockwise.
Point rotate(Point p, Point c, double angle_deg);
// Mirror image of p about the line through a and b.
Point reflect(Point p, Point a, Point b);

// Angle in [0, 2pi) of the direction from c to p.
double polar_angle(Point c, Point p);
// Counter-clockwise sweep in [0, 2pi) from angle a to angle b.
double ccw_sweep(double a, double b);

struct ArcShape {
    Point c;       // centre
    double r = 0;  // radius
    double a0 = 0; // start angle (rad) of the first end seen from the centre
    double sweep = 0;  // CCW span in rad
};
// Arc from p0 counter-clockwise to p1 spanning angle_deg (0 < angle < 360).
ArcShape arc_shape(Point p0, Point p1, double angle_deg);
Point arc_point(const ArcShape& a, double t);  // t in [0, 1] along the sweep
// Is the direction angle phi (rad) inside the sweep (ends excluded by tol rad)?
bool in_sweep(const ArcShape& a, double phi, double tol = 0);

// Number of pieces of an arc of angle_deg with largest span maxseg_deg:
// ceil(angle/maxseg), a quotient within 1e-9 of a whole number counting as it.
int arc_pieces(double angle_deg, double maxseg_deg);
// The pieces' end points, p0 first and p1 last (pieces + 1 points, ends exact).
std::vector<Point> discretise_arc(Point p0, Point p1, double angle_deg, double maxseg_deg);

double point_segment_distance(Point p, Point a, Point b, double* t_out = nullptr);
// Is p farther than d from the box spanned by a and b (a cheap rejection test)?
inline bool outside_box(Point p, Point a, Point b, double d) {
    return p.x < std::min(a.x, b.x) - d || p.x > std::max(a.x, b.x) + d || p.y < std::min(a.y, b.y) - d ||
           p.y > std::max(a.y, b.y) + d;
}
// Distance from p to the box spanned by a and b (0 inside).
inline double box_distance(Point p, Point a, Point b) {
    double dx = std::max({std::min(a.x, b.x) - p.x, 0.0, p.x - std::max(a.x, b.x)});
    double dy = std::max({std::min(a.y, b.y) - p.y, 0.0, p.y - std::max(a.y, b.y)});
    return std::sqrt(dx * dx + dy * dy);
}
double point_arc_distance(Point p, const ArcShape& a, Point p0, Point p1);

// Crossing points of the open segments/arcs (no end points, no overlaps).
std::vector<Point> segment_segment_intersections(Point a0, Point a1, Point b0, Point b1);
std::vector<Point> segment_arc_intersections(Point a0, Point a1, const ArcShape& b);
std::vector<Point> arc_arc_intersections(const ArcShape& a, const ArcShape& b);

}  // namespace fem::geom
