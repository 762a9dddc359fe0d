#pragma once
// One force record for a skewed machine from its slices' records (one per slice, in
// slice order; null or {"error": …} where a slice has none).
//
// A slice counts when it is a map without a non-empty `error` and with a non-empty
// `magnitude_Pa`. None: {}. One: that record itself. More: the first one's record with
// `magnitude_Pa` (and `dominant`, ranked again from it) and `force_map_kPa` replaced by
// the slices' element-wise means where their shapes agree, and `num_slices_combined`
// added; everything else is the first slice's. A failure while averaging prints
// "[NVH] combine_slices failed (…); using first slice result" and returns the first
// slice's record; only a list that is not a list reaches the caller
// (std::invalid_argument).
#include "core/infra/json/json.hpp"

namespace nvh {

Json combine_slices(const Json& nvh_list);

}  // namespace nvh
