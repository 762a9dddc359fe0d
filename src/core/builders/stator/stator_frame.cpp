#include "core/builders/stator/stator_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/infra/femm/femm.hpp"

namespace builders::stator {

void start() {
    try {
        femm::openfemm();
    } catch (const femm::FemmError&) {
        // A connection the thread already holds serves; with none, newdocument fails.
    }
    femm::newdocument(0);
}

SlotNodes slot_nodes(double r, const SlotShape& s, Opening opening, std::string_view builder,
                     std::string_view radius_name) {
    // Heights run inwards from the opening when the slot opens outwards.
    const double dir = opening == Opening::ToCentre ? 1 : -1;
    SlotNodes p;
    p.t1 = checked_div((0.5 * s.Bs0) * 360, 2 * std::numbers::pi * r, builder, radius_name);
    p.t2 = checked_div((-0.5 * s.Bs0) * 360, 2 * std::numbers::pi * r, builder, radius_name);
    auto* n = p.n;
    n[1] = polar2cart(r, p.t1);
    n[2] = polar2cart(r, p.t2);
    n[3] = {n[1].x + dir * s.Hs0, n[1].y};
    n[4] = {n[2].x + dir * s.Hs0, n[2].y};
    n[5] = {n[3].x + dir * s.Hs1, 0.5 * s.Bs1};
    n[6] = {n[4].x + dir * s.Hs1, -0.5 * s.Bs1};
    n[7] = {n[5].x + dir * s.Hs2, 0.5 * s.Bs2};
    n[8] = {n[6].x + dir * s.Hs2, -0.5 * s.Bs2};
    // A corner closer to the one before it than a thousandth of the opening is that
    // corner (a zero or tiny neck, wedge or shoulder), so no segment of a few microns is
    // drawn; the rest of the slot keeps its place.
    p.tol = std::max(1e-3 * std::abs(s.Bs0), kSlotPointTol);
    for (int k = 3; k <= 8; ++k)
        if (std::hypot(n[k].x - n[k - 2].x, n[k].y - n[k - 2].y) < p.tol) n[k] = n[k - 2];
    return p;
}

void draw_slot(const SlotNodes& s, Opening opening) {
    const auto* n = s.n;
    for (int k = 1; k <= 8; ++k) femm::mi_addnode(n[k].x, n[k].y);
    for (int k = 1; k <= 6; ++k) add_segment(n[k], n[k + 2], kStatorGroup);
    const Polar c7 = cart2polar(n[7].x, n[7].y);
    const Polar c8 = cart2polar(n[8].x, n[8].y);
    if (opening == Opening::ToCentre)
        add_arc(n[8], n[7], c7.theta - c8.theta, kStatorGroup);
    else
        add_arc(n[7], n[8], c7.theta - c8.theta, kStatorGroup);
}

namespace {

// The angle the outline turns at b coming from a and going on to c, radians (0 when a
// side has no length).
double turn_at(Point a, Point b, Point c) {
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    if (!(std::hypot(ux, uy) > 0 && std::hypot(vx, vy) > 0)) return 0;
    return std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
}

bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

}  // namespace

bool slot_corner_filleted(double R, const SlotNodes& s, int k) {
    if (!(R > 0)) return false;
    // A fillet's tangent points lie R tan(turn / 2) from the corner: on a corner that
    // hardly turns they would be a few nanometres apart.
    const Point a = s.n[k - 2], c = s.n[k], b = s.n[k + 2];
    if (!same(a, c) && !same(c, b) && R * std::tan(0.5 * turn_at(a, c, b)) < s.tol) return false;
    return true;
}

void fillet_slot_corners(double R, const SlotNodes& s, int k) {
    if (slot_corner_filleted(R, s, k)) fillet_corners(R, s.n[k], s.n[k + 1]);
}

BodySide body_side(const SlotNodes& s, Opening opening, double R1, double R2) {
    const Point* n = s.n;
    BodySide b;
    b.corner_top = b.top = n[5];
    b.corner_bottom = b.bottom = n[7];
    // The bottom arc's circle: about the origin for a slot opening to the centre, about
    // (2 x7, 0) for one opening outwards; the slot lies inside it.
    const Point centre{opening == Opening::ToCentre ? 0.0 : 2 * n[7].x, 0.0};
    const double rho = std::hypot(n[7].x - centre.x, n[7].y - centre.y);
    b.floor = centre.x + (opening == Opening::ToCentre ? rho : -rho);
    const double len = std::hypot(n[7].x - n[5].x, n[7].y - n[5].y);
    if (!(len > 0)) return b;
    const Point u{(n[7].x - n[5].x) / len, (n[7].y - n[5].y) / len};
    if (slot_corner_filleted(R2, s, 5)) {
        // The side that comes into n[5]: the wedge, or the neck (or nothing) when the
        // wedge has no length.
        Point prev = n[3];
        if (same(prev, n[5])) prev = n[1];
        const double t = R2 * std::tan(0.5 * turn_at(prev, n[5], n[7]));
        b.top = {n[5].x + t * u.x, n[5].y + t * u.y};
    }
    if (R1 > 0) {
        // The fillet's centre lies R1 inside the side and R1 inside the bottom circle: on
        // the side at distance t back from n[7], |n7 - t u + R1 v - centre| = rho - R1,
        // the nearer of the two roots.
        // v: the side's normal towards the centre line.
        Point v{u.y, -u.x};
        if (v.y * n[7].y > 0) v = {-v.x, -v.y};
        const Point w{n[7].x + R1 * v.x - centre.x, n[7].y + R1 * v.y - centre.y};
        const double p = w.x * u.x + w.y * u.y;
        const double disc = p * p - (w.x * w.x + w.y * w.y) + (rho - R1) * (rho - R1);
        if (disc >= 0) {
            const double t = p - std::sqrt(disc);
            b.bottom = {n[7].x - t * u.x, n[7].y - t * u.y};
        }
    }
    return b;
}

void copy_stator_round(double pitch, double count) {
    femm::mi_selectgroup(kStatorGroup);
    femm::mi_copyrotate(0, 0, pitch, count);
    femm::mi_clearselected();
}

void tooth_tip(Point a, Point b, double angle, double pitch, double count) {
    add_arc(a, b, angle, kStatorGroup);
    const Point m = midpoint(a, b);
    femm::mi_selectarcsegment(m.x, m.y);
    femm::mi_copyrotate(0, 0, pitch, count);
    femm::mi_clearselected();
}

void finish() {
    femm::mi_zoomnatural();
    femm::mi_saveas(kStatorFile);
}

void one_slot_stator(const char* builder, Opening opening, double NumSlots, double StatorOD, double StatorID,
                     const SlotShape& shape, double R1, double R2, const std::string& StatorSteel) {
    const bool to_centre = opening == Opening::ToCentre;
    const double r_gap = 0.5 * (to_centre ? StatorID : StatorOD);
    const double r_yoke = 0.5 * (to_centre ? StatorOD : StatorID);
    start();
    const SlotNodes s = slot_nodes(r_gap, shape, opening, builder, to_centre ? "StatorID" : "StatorOD");
    draw_slot(s, opening);
    fillet_corners(R1, s.n[7], s.n[8]);
    fillet_slot_corners(R2, s, 5);

    const double pitch = checked_div(360, NumSlots, builder, "NumSlots");
    copy_stator_round(pitch, NumSlots);

    // From the first slot's upper opening corner to the next slot's lower one.
    const Point next = polar2cart(r_gap, s.t2 + pitch);
    tooth_tip(s.n[1], next, (s.t2 + pitch) - s.t1, pitch, NumSlots);

    add_circle(r_yoke, kStatorGroup, FirstHalf::Lower);
    // Midway between the yoke circle and the slot bottom corners (before any fillet).
    steel_label(StatorSteel, r_yoke + 0.5 * (s.n[7].x - r_yoke), kStatorGroup);
    if (!to_centre) hole_air(StatorID, kStatorGroup);
    finish();
}

}  // namespace builders::stator
