#pragma once
// Machine dimensions from the project data: winding geometry, stator and rotor slots, the
// end ring and the air gap. Millimetres in, SI out (with _mm/_mm2 copies where callers
// report them). Nothing is written back and nothing is kept between calls.
#include "core/infra/json/json.hpp"

namespace im {

// Inner_Outer, else InnerOuter, else "Inner", trimmed, contains "outer" in any case.
bool is_outer_rotor(const Json& all_data);

// N_s, N_eff, N_c, a_p, q, m, p, coil_pitch_slots, tau_p_slots, Q_s, Wire_dia_m,
// A_wire_m2, phases. Throws for an unreadable coil cell, a malformed wire field and fewer
// than 2 poles.
Json _get_winding_geometry(const Json& all_data);
// h_s, b_s, h_os, b_os, h_s1, Bs1, Bs2 in m.
Json _get_stator_slot_dims(const Json& all_data);
// h_r, b_r, h_or, b_or, h_bar (m), A_bar_mm2, A_bar (m²).
Json _get_rotor_slot_dims(const Json& all_data);
// h_er, t_er, A_ring, A_ring_mm2, D_ring, D_ring_mm. Throws std::invalid_argument when the
// ring's height or thickness is not above 0.
Json _get_endring_geometry(const Json& all_data);
// The radial air gap in metres (not mm), at least 1e-05 m.
double _get_air_gap_mm(const Json& all_data);

}  // namespace im
