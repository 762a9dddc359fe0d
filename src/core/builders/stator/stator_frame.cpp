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

void fillet_slot_corners(double R, const SlotNodes& s, int k) {
    if (!(R > 0)) return;
    const Point *a = &s.n[k - 2], *c = &s.n[k], *b = &s.n[k + 2];
    const double ux = c->x - a->x, uy = c->y - a->y, vx = b->x - c->x, vy = b->y - c->y;
    const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
    // A fillet's tangent points lie R tan(turn / 2) from the corner: on a corner that
    // hardly turns they would be a few nanometres apart.
    if (lu > 0 && lv > 0) {
        const double turn = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
        if (R * std::tan(0.5 * turn) < s.tol) return;
    }
    fillet_corners(R, s.n[k], s.n[k + 1]);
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
