#pragma once
// What the import says of line work whose outlines do not close.
#include <string>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/geos.hpp"

namespace dxf {

// How many open ends there are, and the gaps between the nearest of them, where and how
// wide, in the drawing's own coordinates (mm): "2 line ends meet no other line: a gap of
// 0.5 mm between (4.5, 2) and (5, 2), in the drawing's coordinates (mm)". Empty without ends.
std::string open_ends_text(const std::vector<Point>& open_ends);

// The refusal of line work that closes into faces but has these open ends.
std::string open_outline_refusal(const std::vector<Point>& open_ends, double snap_tol = SNAP_TOL);

}  // namespace dxf
