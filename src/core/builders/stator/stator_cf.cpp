#include <numbers>

#include "core/builders/stator/stator.hpp"
#include "core/builders/stator/stator_frame.hpp"
#include "core/infra/femm/femm.hpp"

namespace builders {

using namespace stator;

void Geo_Stator_CF(double NumSlots, double StatorOD, double StatorID, double Hs0_m, double Hs1_m, double Hs2_m,
                   double Bs0_m, double Bs1_m, double Bs2_m, double R1_m, double R2_m, double Hs0_a, double Hs1_a,
                   double Hs2_a, double Bs0_a, double Bs1_a, double Bs2_a, double R1_a, double R2_a, double R3_a,
                   const std::string& StatorSteel) {
    constexpr const char* who = "Geo_Stator_CF";
    const double r = 0.5 * StatorOD;
    start();

    const SlotNodes m =
        slot_nodes(r, {Hs0_m, Hs1_m, Hs2_m, Bs0_m, Bs1_m, Bs2_m}, Opening::Outwards, who, "StatorOD");
    draw_slot(m, Opening::Outwards, R1_m, R2_m);
    fillet_slot_corners(R2_m, m, 5);

    // Group 1 holds only the main slot now: turn it half a pair pitch to free +x.
    const double half = checked_div(180.0, NumSlots, who, "NumSlots");
    femm::mi_selectgroup(kStatorGroup);
    femm::mi_moverotate(0, 0, half);
    femm::mi_clearselected();

    const SlotNodes a =
        slot_nodes(r, {Hs0_a, Hs1_a, Hs2_a, Bs0_a, Bs1_a, Bs2_a}, Opening::Outwards, who, "StatorOD");
    draw_slot(a, Opening::Outwards, R1_a, R2_a);
    fillet_slot_corners(R2_a, a, 5);
    fillet_slot_corners(R3_a, a, 3);

    const double pitch = checked_div(360, NumSlots, who, "NumSlots");
    copy_stator_round(pitch, NumSlots);

    // The lower opening corner of main slot 1 after its turn; every gap on the outer
    // circle spans the same angle, from one opening to the next.
    const Point main_lower =
        polar2cart(r, checked_div((-0.5 * Bs0_m) * 360, 2 * std::numbers::pi * 0.5 * StatorOD, who, "StatorOD") +
                          checked_div(180.0, NumSlots, who, "NumSlots"));
    const double gap = cart2polar(main_lower.x, main_lower.y).theta - a.t1;
    if (Bs0_m == Bs0_a) {
        // Equal openings: the gaps repeat every half pitch.
        tooth_tip(a.n[1], main_lower, gap, half, 2 * NumSlots);
    } else {
        tooth_tip(a.n[1], main_lower, gap, pitch, NumSlots);
        const Point main_upper = polar2cart(r, m.t1 + half);
        const Point next_aux_lower = polar2cart(r, a.t2 + pitch);
        tooth_tip(main_upper, next_aux_lower, gap, pitch, NumSlots);
    }

    add_circle(0.5 * StatorID, kStatorGroup, FirstHalf::Upper);
    // Under auxiliary slot 1, which is not turned.
    steel_label(StatorSteel, 0.5 * StatorID + 0.5 * (a.n[7].x - 0.5 * StatorID), kStatorGroup);
    hole_air(StatorID, kStatorGroup);
    finish();
}

}  // namespace builders
