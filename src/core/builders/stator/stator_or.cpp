/*
 * Builds a stator whose single slot shape opens on the outer circle by handing its arguments to
 * the shared one-slot routine, which names Geo_Stator_OR in its errors.
 */
#include "core/builders/stator/stator.hpp"
#include "core/builders/stator/stator_frame.hpp"

namespace builders {

void Geo_Stator_OR(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1, double Hs2, double Bs0,
                   double Bs1, double Bs2, double R1, double R2, const std::string& StatorSteel) {
    stator::one_slot_stator("Geo_Stator_OR", stator::Opening::Outwards, NumSlots, StatorOD, StatorID,
                            {Hs0, Hs1, Hs2, Bs0, Bs1, Bs2}, R1, R2, StatorSteel);
}

}  // namespace builders
