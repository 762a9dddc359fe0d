#pragma once
// The machine's dimensions as the magnetic circuit needs them, and Carter's coefficient.
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

// Sizes and radii in mm as read; pitches, widths, heights and sections in m and m².
struct Dimensions {
    bool is_ir;
    std::int64_t NumSlots, NumSlots_r, NumPoles, p_pairs;
    double L_stk, g, tau_p, tau_s, tau_s_mid, tau_r, b_ts, b_tr, h_sy, h_ry, h_ts, h_tr, Bs0_m, Bs0_r_m;
    double Hs0, Hs1, Hs2, Bs0, Bs1, Bs2, Hs0_r, Hs1_r, Hs2_r, Bs0_r, Bs1_r, Bs2_r, Hs01_r;
    double A_bar, A_ring, D_ring_mean;
    double r_s_ag, r_s_far, r_r_ag, r_r_far;
    double StatorOD, StatorID, RotorOD, RotorID, EndRingH, EndRingT;
};

// The dimension record of the project data. A required size that is missing or not
// positive, or a gap that is not positive, throws std::invalid_argument with the message
// for the user (the first failing key in reading order).
Dimensions _extract_geometry(const Json& all_data);

// Carter's coefficient of slot openings `b_so` at pitch `tau_m` over gap `g` (one unit):
// at least 1, and 1 where the formula means nothing.
double _carter_coefficient(double tau_m, double b_so, double g);

}  // namespace analytic::mec_im
