#pragma once
// mo_gapintegral and mo_getgapb answer from the active solution's band data. A solution
// type offers it by also deriving from GapHolder (the commands cross-cast to it).
#include "fem/airgap/gap_store.hpp"

namespace fem::airgap {

struct GapHolder {
    virtual ~GapHolder() = default;
    // nullptr when the solution has no band.
    virtual const GapPost* gap_post() const = 0;
};

}  // namespace fem::airgap

namespace fem::interp {
void register_gap_commands();
}
