#pragma once
// Cage resistance at the operating temperature: one bar, one end-ring segment, the ring's
// share per bar, and the cage referred to one stator phase. No skin effect here.
#include <string>

#include "core/infra/json/json.hpp"

namespace im {

// The bars' and end rings' material: RotorBar, "Aluminium" when absent.
std::string bar_material(const Json& all_data);

// The one resistivity (Ω·m) of bars and end rings in a run, at Motor_Temperature (75 °C
// when absent), from winding::resolve_conductor. std::invalid_argument naming the material
// when the library holds no conductivity for it and its name is neither aluminium nor copper.
double bar_resistivity(const Json& all_data);

// R_bar_DC, R_seg, R_end, R_bar_eff, R_r_analytical, R_ring_per_bar (Ω), rho_al (Ω·m,
// whatever the bar material), A_bar_mm2, A_ring_mm2, D_ring_mm. Bars and rings share
// bar_resistivity; areas below 1 mm² count as 1 mm².
Json compute_rotor_bar_resistance(Json& all_data);

}  // namespace im
