#pragma once
// Boxes put into batches whose members lie apart from one another along one axis, so that
// one GEOS call can take a whole batch: the chains and rings of different members never
// share a box, and GEOS compares nothing across them.
#include <cstddef>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// The boxes by number, in batches; in each batch no two boxes' x ranges (or, when that
// makes fewer batches, y ranges) touch. As few batches as the most boxes any one line
// across that axis meets; boxes nested in one another each go to a batch of their own.
std::vector<std::vector<std::size_t>> apart_batches(const std::vector<Bounds>& boxes);

}  // namespace dxf
