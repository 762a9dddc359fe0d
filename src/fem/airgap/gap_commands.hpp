#pragma once
// The band's part of mi_analyze (coupling blocks, checks, the solution file's band section)
// and the commands mo_gapintegral and mo_getgapb, which answer from that section.
#include "fem/airgap/gap_store.hpp"

namespace fem::post {
struct Solution;
}

namespace fem::airgap {
// The band answers of a solution (built from its band section on first use); nullptr when
// the solution has no band.
const GapPost* gap_post(const post::Solution& sol);
// Field energy of the band rings whose label's block is selected (J, for the depth).
double selected_ring_energy(const post::Solution& sol);
// The bands' part of the weighted-stress-tensor torque of the selection: a band whose inner
// circle's nodes all belong to selected blocks and whose outer circle's nodes none adds its
// torque on the inner side, the other way round the torque on the outer side (N*m).
double selected_band_torque(const post::Solution& sol);
}  // namespace fem::airgap

namespace fem::interp {
// Registers the two commands and the analysis extension.
void register_gap_commands();
}
