#pragma once
// mo_gapintegral and mo_getgapb answer from the active solution's band data. The solution
// type offers it by also deriving from GapHolder (the commands cross-cast to it).
#include "fem/airgap/gap_store.hpp"

namespace fem::post {
struct Solution;
}

namespace fem::airgap {

struct GapHolder {
    virtual ~GapHolder() = default;
    // nullptr when the solution has no band.
    virtual const GapPost* gap_post() const = 0;
};

// Field energy of the band rings whose label's block is selected (J, for the depth).
double selected_ring_energy(const post::Solution& sol);

}  // namespace fem::airgap

namespace fem::interp {
void register_gap_commands();
}
