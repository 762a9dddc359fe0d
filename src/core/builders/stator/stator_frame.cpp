#include "core/builders/stator/stator_frame.hpp"

#include <numbers>

#include "core/infra/femm/femm.hpp"
#include "core/materials/manager.hpp"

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

void steel_label(const std::string& steel, double x) {
    materials::load_material_femm(steel);
    add_label({x, 0}, {.material = steel, .group = kStatorGroup});
}

void hole_air(double inner_diameter) {
    if (!(inner_diameter > 0)) return;
    femm::mi_getmaterial("Air");
    add_label({0, 0}, {.material = "Air", .group = kStatorGroup});
}

void finish() {
    femm::mi_zoomnatural();
    femm::mi_saveas(kStatorFile);
}

}  // namespace builders::stator
