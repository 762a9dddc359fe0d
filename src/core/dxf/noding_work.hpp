#pragma once
// What GEOS's union of a group of lines will cost before it is asked. Its noder cuts each
// line into monotone chains and compares every two chains whose boxes touch, halving both
// for as long as their halves' boxes still touch: outlines nested close together touch
// box in box down to their segments, so a group of nested outlines joined by a line costs
// the square of their number, with no interruption check of GEOS in between to stop it.
#include <cstddef>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// The pairs of the lines' monotone chains whose boxes touch, each counted as one plus the
// segments of both chains (an upper bound on the halving's steps for the pair). Saturates
// at `limit` + 1.
std::size_t noding_work(const std::vector<const PointList*>& lines, std::size_t limit);

}  // namespace dxf
