#pragma once

#include <array>
#include <vector>

#include "fem/mesh/mesh.hpp"

namespace fem::post {
struct Solution;
}

namespace fem::solve {

// Where a static solution's mesh is too coarse for its field: each element's error is its
// area times the mean square difference between its flux density and the flux density
// recovered at its corners, over its permeability (the energy of the difference). The worst
// elements that together hold `share` of the total are asked for `shrink` of their size.
//
// Elements within `reach` of an air-gap band's circles (`band`: their pieces) cost more than
// their own refinement: sizing them re-cuts the circles evenly all round. So while the rest of
// the drawing holds at least `share` of the error, only the rest is marked (`share` of its own
// error); the band's elements join only when the error lies mostly beside it.
struct BandReach {
    std::vector<std::array<mesh::Vec2, 2>> pieces;
    double reach = 0;
};
std::vector<mesh::SizeHint> error_hints(const post::Solution& s, double share, double shrink, const BandReach& band = {});

// Each element's error as above (all zero for a solution without a field; empty for one
// without the per-element data), and the hints for errors so found, summed over solutions
// on the mesh of `s`.
std::vector<double> element_errors(const post::Solution& s);
std::vector<mesh::SizeHint> error_hints(const post::Solution& s, const std::vector<double>& errors, double share,
                                        double shrink, const BandReach& band = {});

}  // namespace fem::solve
