#pragma once
// Skewed machines as stacks of axial slices.
//
//   _skew_active(all_data)  "Skew" on, at least two "Number of Slices" and a skew angle
//       of at least 1e-9 degrees.
//   skew_slice_angles(type, angle, slices)  the absolute turn of each slice, spread
//       symmetrically about 0 (continuous: slice middles; step: ends at ±angle/2).
//       Unreadable counts give one slice, unreadable angles 0.
//   SetSkew(...)  reopens the base file once per slice, turns the skewed side, sets depth
//       and mesh (the smallest angle of the study model's density, so a slice costs what
//       an unskewed step does) and saves it as the base name with "_Slice<i>" before
//       ".FEM". The base
//       file is never written; the last slice stays the active document. A base name
//       without ".FEM", more than kMaxSkewSlices slices or an unreadable Corelength are
//       refused before any command.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace modelprep {

inline constexpr int kMaxSkewSlices = 100;

bool _skew_active(const Json& all_data);
std::vector<double> skew_slice_angles(const Json& SkewType, const Json& Skew_angle, const Json& NumSlices);
void SetSkew(const Json& Corelength, const Json& SkewType, const Json& Skew_SR, const Json& Skew_angle,
             const Json& NumSlices, const Json& Mesh, const std::string& filename);

// The name of slice i of `filename`: every ".FEM" becomes "_Slice<i>.FEM".
std::string slice_file_name(const std::string& filename, int i);

}  // namespace modelprep
