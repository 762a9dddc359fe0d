#pragma once
// Merging the per-slice records of a skewed machine into one record of the unskewed
// layout. Each slice model carries 1/n of the stack, so flux linkages, back-EMFs, torques
// and inductances add up step by step; flux densities and loss figures are averaged; the
// waveform metrics and torque statistics are computed again from the sums; each slice's
// own waveforms stay under "slices". An empty list gives
// {"error": "skew combine received no slice results"}; inconsistent slice records throw.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace pmsm {

Json combine_skewed_bemf(const std::vector<Json>& slice_results, const std::string& base_filename);
Json combine_skewed_CurrentStepping(const std::vector<Json>& slice_results, const std::string& base_filename);

// The inductance of the whole stack from the slices' records: the first slice's record
// with Ld_H, Lq_H and the flux entries summed per step (null where any slice's is null)
// and the averages taken again; the first empty or error record when not every slice
// succeeded.
Json combine_skewed_inductance(const std::vector<Json>& slice_results);

}  // namespace pmsm
