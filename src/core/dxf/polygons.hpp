#pragma once
// Stitching a drawing's line work into closed polygons, largest first.
#include <string>
#include <vector>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/geos.hpp"
#include "core/dxf/open_outlines.hpp"

namespace dxf {

inline constexpr double MIN_AREA = 1e-06;  // mm²; faces of this area or less are dropped
// An open line's end within this many snap_tol of another segment's inside is joined to it
// (ends a grid step from another end or vertex, to that).
inline constexpr double END_JOIN_FACTOR = 20.0;

// Near-miss ends joined onto the segments they stop at, union (noding every crossing),
// precision reduction to snap_tol (skipped when it fails), polygonize; faces of area above
// MIN_AREA, stably sorted by area from the largest. The line work is stitched in groups of
// lines that reach one another (group_faces.hpp) to the same faces, rings and order as one
// union and polygonize of all of it, in time about linear in its size however its outlines
// nest. Throws DxfValidationError when no face is left, and when the line work is too
// crowded to stitch in bounded time (import_limits.hpp). `open_ends`, when given, receives
// the ends of the stitched line work that meet no other line (outlines left open).
std::vector<Geometry> polygons_from_linework(const std::vector<Geometry>& lines, double snap_tol = SNAP_TOL,
                                             std::vector<Point>* open_ends = nullptr);

// load_dxf_linework then polygons_from_linework, with the same snap_tol. A drawing whose
// line work has open ends is refused (open_outline_refusal): the face an open outline
// should bound would be missing or merged into its neighbour.
std::vector<Geometry> load_dxf_polygons(const std::string& path, double snap_tol = SNAP_TOL,
                                        DxfReadInfo* info = nullptr);

}  // namespace dxf
