#pragma once
// How closely the mesher's boundary pieces follow a drawn curve (see meshedEdges).
#include "fem/mesh/mesh.hpp"

namespace fem::mesh {

struct PieceRule {
    double turn = 0;       // widest angle a piece may span (rad)
    double sagShare = 0;   // largest sag of a piece, as a share of the curve's clearance (0: none)
    double tinyPiece = 0;  // when > 0, only runs of drawn pieces shorter than this are merged,
    double piece = 0;      // into pieces at most this long
    // The area the pieces of a run cut off from the drawn curve, at most this share of the
    // smaller region beside it (0: none).
    double areaShare = 0;
};

PieceRule pieceRule(const MeshInput& in);

// The edges meshedEdges gives, each with the feature it belongs to: one curve for a run of
// pieces (merged or kept), a side of its own for every other edge.
struct Boundary {
    std::vector<std::array<int, 2>> edges;
    std::vector<int> feature;             // per edge
    std::vector<std::array<int, 2>> ends;  // per feature: its end points (-1, -1 for a closed curve)
};

// `sideArea`, one per input edge (or none): the area of the smaller region beside it.
Boundary boundaryPieces(const MeshInput& in, const std::vector<double>& sideArea = {});

}  // namespace fem::mesh
