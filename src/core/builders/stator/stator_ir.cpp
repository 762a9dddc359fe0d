#include "core/builders/stator/stator.hpp"
#include "core/builders/stator/stator_frame.hpp"

namespace builders {

using namespace stator;

void Geo_Stator_IR(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1, double Hs2, double Bs0,
                   double Bs1, double Bs2, double R1, double R2, const std::string& StatorSteel) {
    constexpr const char* who = "Geo_Stator_IR";
    start();
    const SlotNodes s = slot_nodes(0.5 * StatorID, {Hs0, Hs1, Hs2, Bs0, Bs1, Bs2}, Opening::ToCentre, who, "StatorID");
    draw_slot(s, Opening::ToCentre);
    fillet_corners(R1, s.n[7], s.n[8]);
    fillet_corners(R2, s.n[5], s.n[6]);

    const double pitch = checked_div(360, NumSlots, who, "NumSlots");
    copy_stator_round(pitch, NumSlots);

    // From the first slot's upper opening corner to the next slot's lower one.
    const Point next = polar2cart(0.5 * StatorID, s.t2 + pitch);
    tooth_tip(s.n[1], next, (s.t2 + pitch) - s.t1, pitch, NumSlots);

    add_circle(0.5 * StatorOD, kStatorGroup, FirstHalf::Lower);
    // Halfway between the slot bottom corners (before any fillet) and the outer circle.
    steel_label(StatorSteel, 0.5 * StatorOD - 0.5 * (0.5 * StatorOD - s.n[7].x));
    finish();
}

}  // namespace builders
