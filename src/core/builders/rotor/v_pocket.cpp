/*
 * Computes the corners of one V layer's pocket and magnet, then strings the pocket's corners into
 * a polygon. Corner 2 fixes corner 1, and these two fix 5, 6 and the magnet, so the assignments
 * depend on their order.
 */
#include "core/builders/rotor/v_pocket.hpp"

#include <cmath>
#include <numbers>

#include "core/builders/outline.hpp"

namespace builders::rotor {

// The result does not pick the shorter way: from 40 to 22 degrees it gives 342, not 18.
double ccw_span(Point a, Point b) {
    double t = cart2polar(b.x, b.y).theta - cart2polar(a.x, a.y).theta;
    if (t < 0) t += 360;
    return t;
}

VPocket v_pocket(double NumPoles, double RotorOD, const VLayer& L, const std::function<void(Point)>& placed) {
    const auto place = [&](Point q) {
        if (placed) placed(q);
    };
    constexpr const char* who = "Draw_V_Magnets";
    constexpr double pi = std::numbers::pi;
    const double v = 0.5 * L.MagVAngle * pi / 180;
    VPocket p;
    const double r2 = 0.5 * RotorOD - L.BridgeLength;
    p.p2 = polar2cart(r2, 0.5 * L.MagCAngle);
    place(p.p2);
    p.p1.y = 0.5 * L.MagPost;
    // Follows the inner face down from corner 2 to the height of the post: at a V angle of 90 the
    // slope is 1, so a drop of 19 moves x back by 19.
    p.p1.x = p.p2.x - checked_div(p.p2.y - p.p1.y, std::tan(v), who, "MagVAngle");
    place(p.p1);
    const double half_pitch = checked_div(180.0, NumPoles, who, "NumPoles");
    const double r3 = 0.5 * RotorOD - L.BridgeLength;
    // Half the web, an arc length, becomes degrees at this radius: a web of 4 at radius 50 takes
    // 2.29 degrees off the half pitch.
    p.p3 = polar2cart(r3, half_pitch - checked_div(0.5 * L.WebThickness * 360, 2 * pi * r3, who,
                                                   "RotorOD/2 - BridgeLength"));
    place(p.p3);
    const double r4 = 0.5 * RotorOD - L.BridgeLength - L.WebLength;
    p.p4 = polar2cart(r4, half_pitch - checked_div(0.5 * L.WebThickness * 360, 2 * pi * r4, who,
                                                   "RotorOD/2 - BridgeLength - WebLength"));
    place(p.p4);
    // Horizontal distance between two faces MagThickness apart: 5 thick at a half angle of 30
    // degrees gives 10.
    const double shift = checked_div(L.MagThickness, std::sin(v), who, "MagVAngle");
    p.p5 = {p.p2.x - shift, p.p2.y};
    place(p.p5);
    p.p6 = {p.p1.x - shift, p.p1.y};
    place(p.p6);
    p.m2 = {L.MagSeparation * std::cos(v) + p.p1.x, L.MagSeparation * std::sin(v) + p.p1.y};
    place(p.m2);
    const double w = (90 - 0.5 * L.MagVAngle) * pi / 180;
    p.m1 = {p.m2.x - L.MagThickness * std::cos(w), p.m2.y + L.MagThickness * std::sin(w)};
    place(p.m1);
    p.m3 = {p.m2.x + L.MagLength * std::cos(v), p.m2.y + L.MagLength * std::sin(v)};
    place(p.m3);
    p.m4 = {p.m1.x + L.MagLength * std::cos(v), p.m1.y + L.MagLength * std::sin(v)};
    place(p.m4);
    p.span23 = ccw_span(p.p2, p.p3);
    p.span54 = ccw_span(p.p5, p.p4);
    return p;
}

std::vector<Point> v_pocket_outline(const VPocket& v) {
    std::vector<Point> out{v.p1};
    for (const Point& q : arc_points(v.p2, v.p3, v.span23)) out.push_back(q);
    // Sampled from 5 to 4, as span54 is measured, then appended backwards so the loop continues
    // from 3 to 4.
    const std::vector<Point> inner = arc_points(v.p5, v.p4, v.span54);
    out.insert(out.end(), inner.rbegin(), inner.rend());
    out.push_back(v.p6);
    return out;
}

}  // namespace builders::rotor
