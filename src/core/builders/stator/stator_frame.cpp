#include "core/builders/stator/stator_frame.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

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

Point corner_before(const SlotNodes& s, int k) {
    Point prev = s.n[k - 2];
    if (same(prev, s.n[k]) && k - 4 >= 1) prev = s.n[k - 4];
    return prev;
}

double fillet_reach(double R, const SlotNodes& s, int k) {
    if (!slot_corner_filleted(R, s, k)) return 0;
    return R * std::tan(0.5 * turn_at(corner_before(s, k), s.n[k], s.n[k + 2]));
}

void fillet_slot_corners(double R, const SlotNodes& s, int k) {
    if (slot_corner_filleted(R, s, k)) fillet_corners(R, s.n[k], s.n[k + 1]);
}

namespace {

// The slot bottom's circle (about the origin for a slot opening to the centre, about
// (2 x7, 0) for one opening outwards; the slot lies inside it) and its radius.
std::pair<Point, double> bottom_circle(const SlotNodes& s, Opening opening) {
    const Point* n = s.n;
    const Point centre{opening == Opening::ToCentre ? 0.0 : 2 * n[7].x, 0.0};
    return {centre, std::hypot(n[7].x - centre.x, n[7].y - centre.y)};
}

// How far back from n[7] along the upper side a fillet of radius R1 between that side and
// the slot bottom touches the side, and the fillet's centre; none when no such circle is
// tangent to both.
struct BottomFillet {
    double back = 0;
    Point centre;
};
std::optional<BottomFillet> bottom_fillet(const SlotNodes& s, Opening opening, double R1) {
    const Point* n = s.n;
    const double len = std::hypot(n[7].x - n[5].x, n[7].y - n[5].y);
    if (!(len > 0) || !(R1 > 0)) return std::nullopt;
    const Point u{(n[7].x - n[5].x) / len, (n[7].y - n[5].y) / len};
    const auto [centre, rho] = bottom_circle(s, opening);
    // The fillet's centre lies R1 inside the side and R1 inside the bottom circle: on the
    // side at distance t back from n[7], |n7 - t u + R1 v - centre| = rho - R1, the nearer
    // of the two roots. v: the side's normal into the slot, right of the way in for a slot
    // opening to the centre, left of it for one opening outwards (a side across the centre
    // line, as a body of no height leaves it, has no side towards that line).
    const Point v = opening == Opening::ToCentre ? Point{u.y, -u.x} : Point{-u.y, u.x};
    const Point w{n[7].x + R1 * v.x - centre.x, n[7].y + R1 * v.y - centre.y};
    const double p = w.x * u.x + w.y * u.y;
    const double disc = p * p - (w.x * w.x + w.y * w.y) + (rho - R1) * (rho - R1);
    if (disc < 0 || !(rho > R1)) return std::nullopt;
    const double t = p - std::sqrt(disc);
    return BottomFillet{t, {n[7].x - t * u.x + R1 * v.x, n[7].y - t * u.y + R1 * v.y}};
}

// The length of the upper side's straight part that R2's fillet at n[5] leaves.
double side_left(const SlotNodes& s, double R2) {
    const Point* n = s.n;
    return std::hypot(n[7].x - n[5].x, n[7].y - n[5].y) - fillet_reach(R2, s, 5);
}

// A round bottom: the fillet reaches the centre line, where its mirror image meets it.
bool round_bottom(const SlotNodes& s, Opening opening, double R1, double R2) {
    return R1 > 0 && R1 >= (1 - 1e-9) * largest_bottom_fillet(s, opening, R2);
}

}  // namespace

double largest_bottom_fillet(const SlotNodes& s, Opening opening, double R2, double leave) {
    const double room = side_left(s, R2) - leave;
    // A fillet fits while its centre stays on its own side of the centre line and its end
    // on the side's straight part; both grow with the radius.
    const auto fits = [&](double R) {
        const auto f = bottom_fillet(s, opening, R);
        return f && f->back >= 0 && f->back <= room && f->centre.y * s.n[7].y >= 0;
    };
    double lo = 0, hi = std::max(std::abs(s.n[7].y), std::abs(s.n[5].y)) * 4 + 1;
    if (!fits(1e-12 * hi)) return 0;
    while (fits(hi)) hi *= 2;
    for (int k = 0; k < 200 && hi - lo > 1e-15 * hi; ++k) {
        const double mid = 0.5 * (lo + hi);
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

void draw_slot(const SlotNodes& s, Opening opening, double R1, double R2) {
    const auto* n = s.n;
    if (!round_bottom(s, opening, R1, R2)) {
        for (int k = 1; k <= 8; ++k) femm::mi_addnode(n[k].x, n[k].y);
        for (int k = 1; k <= 6; ++k) add_segment(n[k], n[k + 2], kStatorGroup);
        const Polar c7 = cart2polar(n[7].x, n[7].y);
        const Polar c8 = cart2polar(n[8].x, n[8].y);
        if (opening == Opening::ToCentre)
            add_arc(n[8], n[7], c7.theta - c8.theta, kStatorGroup);
        else
            add_arc(n[7], n[8], c7.theta - c8.theta, kStatorGroup);
        fillet_corners(R1, n[7], n[8]);
        return;
    }
    // The two fillets meet on the centre line: the bottom is one arc from side to side,
    // about the fillets' common centre, in place of the corners n[7] and n[8].
    const auto f = bottom_fillet(s, opening, largest_bottom_fillet(s, opening, R2));
    const double len = std::hypot(n[7].x - n[5].x, n[7].y - n[5].y);
    const Point u{(n[7].x - n[5].x) / len, (n[7].y - n[5].y) / len};
    Point top{n[7].x - f->back * u.x, n[7].y - f->back * u.y};
    if (std::hypot(top.x - n[5].x, top.y - n[5].y) <= s.tol) top = n[5];
    const Point bottom{top.x, -top.y};
    for (int k = 1; k <= 6; ++k) femm::mi_addnode(n[k].x, n[k].y);
    femm::mi_addnode(top.x, top.y);
    femm::mi_addnode(bottom.x, bottom.y);
    for (int k = 1; k <= 4; ++k) add_segment(n[k], n[k + 2], kStatorGroup);
    if (!same(top, n[5])) {
        add_segment(n[5], top, kStatorGroup);
        add_segment(n[6], bottom, kStatorGroup);
    }
    const double half = std::atan2(top.y, top.x - f->centre.x) * 180 / std::numbers::pi;  // the upper end's, about the centre
    if (opening == Opening::ToCentre)
        add_arc(bottom, top, 2 * half, kStatorGroup);
    else
        add_arc(top, bottom, 360 - 2 * half, kStatorGroup);
}

BodySide body_side(const SlotNodes& s, Opening opening, double R1, double R2) {
    const Point* n = s.n;
    BodySide b;
    b.corner_top = b.top = n[5];
    b.corner_bottom = b.bottom = n[7];
    const auto [centre, rho] = bottom_circle(s, opening);
    b.floor = centre.x + (opening == Opening::ToCentre ? rho : -rho);
    const double len = std::hypot(n[7].x - n[5].x, n[7].y - n[5].y);
    if (!(len > 0)) return b;
    const Point u{(n[7].x - n[5].x) / len, (n[7].y - n[5].y) / len};
    if (slot_corner_filleted(R2, s, 5)) {
        const double t = len - side_left(s, R2);
        b.top = {n[5].x + t * u.x, n[5].y + t * u.y};
    }
    if (const auto f = bottom_fillet(s, opening, round_bottom(s, opening, R1, R2) ? largest_bottom_fillet(s, opening, R2) : R1))
        b.bottom = {n[7].x - f->back * u.x, n[7].y - f->back * u.y};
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
    draw_slot(s, opening, R1, R2);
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
