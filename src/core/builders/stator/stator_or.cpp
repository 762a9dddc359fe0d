#include "core/builders/stator/stator.hpp"
#include "core/builders/stator/stator_frame.hpp"

namespace builders {

using namespace stator;

void Geo_Stator_OR(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1, double Hs2, double Bs0,
                   double Bs1, double Bs2, double R1, double R2, const std::string& StatorSteel) {
    constexpr const char* who = "Geo_Stator_OR";
    start();
    const SlotNodes s = slot_nodes(0.5 * StatorOD, {Hs0, Hs1, Hs2, Bs0, Bs1, Bs2}, Opening::Outwards, who, "StatorOD");
    draw_slot(s, Opening::Outwards);
    fillet_corners(R1, s.n[7], s.n[8]);
    fillet_corners(R2, s.n[5], s.n[6]);

    const double pitch = checked_div(360, NumSlots, who, "NumSlots");
    copy_stator_round(pitch, NumSlots);

    const Point next = polar2cart(0.5 * StatorOD, s.t2 + pitch);
    tooth_tip(s.n[1], next, (s.t2 + pitch) - s.t1, pitch, NumSlots);

    add_circle(0.5 * StatorID, kStatorGroup, FirstHalf::Lower);
    // Midway between the inner circle and the slot bottom corners (before any fillet).
    steel_label(StatorSteel, 0.5 * StatorID + 0.5 * (s.n[7].x - 0.5 * StatorID));
    hole_air(StatorID);
    finish();
}

}  // namespace builders
