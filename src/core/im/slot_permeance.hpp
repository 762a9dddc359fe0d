#pragma once
// Specific leakage permeances of slot sections and of the end ring, per unit of core length,
// shared by the three-phase and the single-phase leakage calculations.
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace im {

// A section of height h whose walls run from width w_a to width w_b:
// h·ln(wide/narrow)/|w_b − w_a|, or h/w_a when the walls are parallel (a difference of at
// most 1e-06 of the wider width). 0 unless h, w_a and w_b are all positive.
double tapered_section(double h, double w_a, double w_b);

// A conductor-filled section of height h from width w_top to w_bottom:
// h/(3·|w_top − w_bottom|)·ln(wide/narrow), or h/(3·w_bottom) for parallel walls (same
// tolerance). 0 unless h, w_top and w_bottom are all positive.
double body_section(double h, double w_top, double w_bottom);

// The parametric rotor slot's sections (Hs0_r, Hs01_r, Hs1_r, Hs2_r, Bs0_r, Bs1_r, Bs2_r in mm,
// defaults 0.5, 0.0, 0.5, 8.0, 1.5, 3.5, 3.5): neck, bridge over a closed slot, transition
// and bar body. The callers add them up in their own order.
struct RotorSlotPermeance {
    double neck = 0.0, bridge = 0.0, trans = 0.0, body = 0.0;
    double Hs0 = 0.0, Hs01 = 0.0, Hs1 = 0.0, Hs2 = 0.0, Bs0 = 0.0, Bs1 = 0.0, Bs2 = 0.0;  // mm, as read
};
RotorSlotPermeance rotor_slot_permeance(const Json& all_data);

// 2.3·D_ring/(L_core·Q_r)·ln(max(4.7·t_er/h_er, 1.001)); 0 unless L_core, Q_r, t_er and
// h_er are positive (lengths in m).
double end_ring_permeance(double D_ring, double L_core, std::int64_t Q_r, double t_er, double h_er);

}  // namespace im
