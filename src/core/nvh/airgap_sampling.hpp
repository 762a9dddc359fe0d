#pragma once
// Air-gap flux density of the loaded solution around the whole circle, one row of the
// force analysis per rotor step.
//
//   sample_airgap_flux(all_data, n_points)  (Br, Bt) in T at N = max(16, n_points cut
//       toward zero) stator-frame angles i·360/N. First from the band's own mid-gap field
//       (mo_getgapb on "SlidingBand"); when a read fails, or no |Br| exceeds 1e-6 T, every
//       angle is read again point by point on airgap_sampling_radius (a failed point
//       gives 0 there). Nothing read at all is an error, never a zero profile.
//   airgap_sampling_radius(all_data)  the point pass's radius in mm: in the stator-side
//       gap air just outside the band, so the points stay in the stator frame while the
//       rotor turns (the rotor side answers in its own drawn frame).
//
// Works on the calling thread's solver connection and changes nothing there.
#include <numbers>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/modelprep/readers.hpp"

namespace nvh {

inline constexpr double MU0 = 4.0 * std::numbers::pi * 1e-07;  // H/m
inline constexpr int MAX_SPATIAL_ORDER = 32;
inline constexpr int FORCE_MAP_STORE_COLS = 180;

using modelprep::_fget;

double airgap_sampling_radius(const Json& all_data);

// A non-finite or absurdly large n_points is refused (std::invalid_argument).
std::pair<std::vector<double>, std::vector<double>> sample_airgap_flux(const Json& all_data, double n_points = 512);

}  // namespace nvh
