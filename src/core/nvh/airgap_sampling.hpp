#pragma once
// Air-gap flux density of the loaded solution around the whole circle, one row of the
// force analysis per rotor step.
//
//   sample_airgap_flux(all_data, n_points)  (Br, Bt) in T at N = max(16, n_points cut
//       toward zero) stator-frame angles i·360/N; Br outward, Bt clockwise.
//   sample_gap_field(n_points, radius)  the same rule with the point pass's radius given:
//       the band's own mid-gap field (mo_getgapb on "SlidingBand") where the model has a
//       band; only when the first read fails (a model without one) every angle is read
//       point by point on the circle (a failed point gives 0 there). A read failing after
//       the band answered, and nothing read at all, are errors, never another field.
//   airgap_sampling_radius(all_data)  the force analysis's point radius in mm: in the
//       stator-side gap air just outside the band, so the points stay in the stator frame
//       whatever the rotor's turn (the rotor side answers in its own drawn frame).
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
std::pair<std::vector<double>, std::vector<double>> sample_gap_field(double n_points, double radius_mm);

}  // namespace nvh
