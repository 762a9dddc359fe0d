#pragma once
// The strongest force waves of a folded spectrum, shared by one study's spectrum and the
// average of skew slices: every (k, r) with k >= 1 (row 0 does not vary in time) sorted by
// magnitude, largest first, ties in (k, r) order; of the first 16, those strictly above
// 0.1 % of the largest. Each entry: temporal_harmonic, spatial_order, freq_Hz = k·f_elec,
// mech_order = k·num_poles/2, magnitude_Pa.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/infra/json/json.hpp"

namespace nvh {

inline constexpr std::size_t MAX_DOMINANT = 16;

// `magnitude` holds K rows of R values, row-major.
Json rank_dominant(const std::vector<double>& magnitude, std::size_t K, std::size_t R, double f_elec,
                   std::int64_t num_poles);

}  // namespace nvh
