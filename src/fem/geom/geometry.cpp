/*
 * Computes rotations, distances and crossings of segments and arcs. arc_shape turns an arc given
 * by its ends and angle into centre, radius, start angle and sweep, and the other arc functions
 * work on that shape, testing directions by their counter-clockwise sweep from its start.
 * Crossings at or very near an end are dropped, so lines that only share an end node do not count
 * as crossing.
 */
#include "fem/geom/geometry.hpp"

#include <algorithm>

namespace fem::geom {

Point rotate(Point p, Point c, double angle_deg) {
    double a = deg2rad(angle_deg);
    double cs = std::cos(a), sn = std::sin(a);
    // Exact quarter turns keep exact coordinates exact.
    double q = angle_deg / 90.0;
    if (q == std::round(q)) {
        long k = static_cast<long>(std::fmod(std::round(q), 4.0));
        // fmod keeps the sign of its operand, so -90 degrees gives k = -1, moved to 3: cosine 0,
        // sine -1.
        if (k < 0) k += 4;
        static const double C[4] = {1, 0, -1, 0}, S[4] = {0, 1, 0, -1};
        cs = C[k];
        sn = S[k];
    }
    Point d = p - c;
    return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

Point reflect(Point p, Point a, Point b) {
    Point d = b - a;
    double l2 = dot(d, d);
    // With a and b equal there is no line to mirror in, and p comes back unchanged.
    if (l2 == 0) return p;
    Point ap = p - a;
    double t = dot(ap, d) / l2;
    Point foot = a + d * t;
    return foot * 2 - p;
}

double polar_angle(Point c, Point p) {
    double a = std::atan2(p.y - c.y, p.x - c.x);
    if (a < 0) a += 2 * kPi;
    // A tiny negative angle plus 2 pi can round to 2 pi itself; this keeps the result below it.
    if (a >= 2 * kPi) a -= 2 * kPi;
    return a;
}

double ccw_sweep(double a, double b) {
    double s = std::fmod(b - a, 2 * kPi);
    if (s < 0) s += 2 * kPi;
    return s;
}

ArcShape arc_shape(Point p0, Point p1, double angle_deg) {
    ArcShape s;
    double alpha = deg2rad(angle_deg);
    Point m = (p0 + p1) * 0.5;
    Point d = p1 - p0;
    double c = norm(d);
    if (c == 0) {
        // Coincident ends leave radius and sweep at 0, which the arc intersection functions take
        // as nothing to cross.
        s.c = p0;
        return s;
    }
    Point n = perp(d) * (1.0 / c);
    double h = 0.5 * c / std::tan(0.5 * alpha);  // signed: negative beyond 180 degrees
    // From (1,0) to (0,1) over 90 degrees the chord is 1.414, h is 0.707 along the chord's left
    // normal, and the centre lands on (0,0) with radius 1. Beyond 180 degrees h turns negative and
    // the centre moves to the chord's right.
    s.c = m + n * h;
    s.r = 0.5 * c / std::sin(0.5 * alpha);
    s.a0 = polar_angle(s.c, p0);
    s.sweep = alpha;
    return s;
}

Point arc_point(const ArcShape& a, double t) {
    double phi = a.a0 + t * a.sweep;
    return {a.c.x + a.r * std::cos(phi), a.c.y + a.r * std::sin(phi)};
}

bool in_sweep(const ArcShape& a, double phi, double tol) {
    double s = ccw_sweep(a.a0, phi);
    return s > tol && s < a.sweep - tol;
}

int arc_pieces(double angle_deg, double maxseg_deg) {
    // Written as a negation so that NaN also falls back to 1 degree.
    if (!(maxseg_deg > 0)) maxseg_deg = 1;
    double q = angle_deg / maxseg_deg;
    double r = std::round(q);
    // 90 degrees in steps of 7 gives 12.86 and so 13 pieces, while a quotient a rounding error
    // above 30 stays 30 instead of becoming 31.
    double n = std::abs(q - r) <= 1e-9 ? r : std::ceil(q);
    if (n < 1) n = 1;
    if (n > 100000) n = 100000;
    return static_cast<int>(n);
}

std::vector<Point> discretise_arc(Point p0, Point p1, double angle_deg, double maxseg_deg) {
    int n = arc_pieces(angle_deg, maxseg_deg);
    ArcShape s = arc_shape(p0, p1, angle_deg);
    std::vector<Point> pts;
    pts.reserve(static_cast<std::size_t>(n) + 1);
    // The ends are copied, not computed, so an arc meets its neighbours at exactly the node
    // coordinates.
    pts.push_back(p0);
    for (int k = 1; k < n; ++k) pts.push_back(arc_point(s, static_cast<double>(k) / n));
    pts.push_back(p1);
    return pts;
}

double point_segment_distance(Point p, Point a, Point b, double* t_out) {
    Point d = b - a;
    double l2 = dot(d, d);
    double t = l2 > 0 ? std::clamp(dot(p - a, d) / l2, 0.0, 1.0) : 0.0;
    // t_out is not clamped: for p = (3,0) on the segment (0,0) to (2,0) it is 1.5, while the
    // distance 1 is measured to the end.
    if (t_out) *t_out = l2 > 0 ? dot(p - a, d) / l2 : 0.0;
    return dist(p, a + d * t);
}

double point_arc_distance(Point p, const ArcShape& a, Point p0, Point p1) {
    double d = dist(p, a.c);
    // Outside the sweep, or at the centre where no direction exists, the nearer end decides.
    if (d > 0 && ccw_sweep(a.a0, polar_angle(a.c, p)) <= a.sweep) return std::abs(d - a.r);
    return std::min(dist(p, p0), dist(p, p1));
}

std::vector<Point> segment_segment_intersections(Point a0, Point a1, Point b0, Point b1) {
    Point r = a1 - a0, s = b1 - b0;
    double den = cross(r, s);
    double scale = norm(r) * norm(s);
    // den over scale is the sine of the angle between the segments, so the limit does not depend
    // on their lengths.
    if (scale == 0 || std::abs(den) <= 1e-14 * scale) return {};  // parallel or collinear
    Point q = b0 - a0;
    double t = cross(q, s) / den;
    double u = cross(q, r) / den;
    const double tol = 1e-12;
    if (t <= tol || t >= 1 - tol || u <= tol || u >= 1 - tol) return {};
    return {a0 + r * t};
}

std::vector<Point> segment_arc_intersections(Point a0, Point a1, const ArcShape& b) {
    std::vector<Point> out;
    Point d = a1 - a0;
    double l2 = dot(d, d);
    if (l2 == 0 || b.r == 0) return out;
    Point f = a0 - b.c;
    double A = l2, B = 2 * dot(f, d), C = dot(f, f) - b.r * b.r;
    double disc = B * B - 4 * A * C;
    if (disc < 0) {
        if (disc < -1e-12 * B * B) return out;
        // A line touching the circle can fall just below zero by rounding; it then counts as one
        // touching point.
        disc = 0;
    }
    double sq = std::sqrt(disc);
    double ts[2] = {(-B - sq) / (2 * A), (-B + sq) / (2 * A)};
    int n = sq == 0 ? 1 : 2;
    for (int k = 0; k < n; ++k) {
        double t = ts[k];
        if (t <= 1e-12 || t >= 1 - 1e-12) continue;
        Point p = a0 + d * t;
        if (in_sweep(b, polar_angle(b.c, p), 1e-12)) out.push_back(p);
    }
    return out;
}

std::vector<Point> arc_arc_intersections(const ArcShape& a, const ArcShape& b) {
    std::vector<Point> out;
    if (a.r == 0 || b.r == 0) return out;
    Point d = b.c - a.c;
    double dd = norm(d);
    if (dd < model::kEps && std::abs(a.r - b.r) < model::kEps) return out;  // same circle
    if (dd == 0 || dd > a.r + b.r + 1e-12 * (a.r + b.r) || dd < std::abs(a.r - b.r) - 1e-12 * (a.r + b.r))
        return out;
    // x is the distance from a's centre to the common chord and h half that chord: radii 5 and 5
    // with centres 6 apart give x = 3, h = 4.
    double x = (dd * dd + a.r * a.r - b.r * b.r) / (2 * dd);
    double h2 = a.r * a.r - x * x;
    double h = h2 > 0 ? std::sqrt(h2) : 0;
    Point u = d * (1.0 / dd);
    Point base = a.c + u * x;
    Point cand[2] = {base + perp(u) * h, base - perp(u) * h};
    int n = h == 0 ? 1 : 2;
    for (int k = 0; k < n; ++k) {
        Point p = cand[k];
        if (in_sweep(a, polar_angle(a.c, p), 1e-12) && in_sweep(b, polar_angle(b.c, p), 1e-12)) out.push_back(p);
    }
    return out;
}

}  // namespace fem::geom
