#pragma once
// The no-load study: sinusoidal flux linkage and back-EMF of every phase over one
// electrical period, their RMS, peak and peak-to-peak, the no-load flux densities and,
// when switched on, the no-load core and magnet losses.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

// The back_emf section (20 keys). A failing loss estimate leaves {"error": …} in its own
// map; any other failure (NumPoles 0, an unreadable coil table) throws.
Json _calc_back_emf(const Json& all_data);

}  // namespace analytic::mec
