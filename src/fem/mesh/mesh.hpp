#pragma once
// Planar triangle mesher: constrained Delaunay triangulation of the drawn edges, regions
// found by flood fill across unconstrained edges, Delaunay refinement to a smallest angle
// and a per-region element size. Coordinates are in the drawing's own unit throughout.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace fem::mesh {

struct Vec2 {
    double x = 0;
    double y = 0;
};

// A block label as the mesher sees it: the point that names its region.
struct Seed {
    Vec2 at;
    bool noMesh = false;    // region is left out of the mesh
    bool automesh = true;   // size from the region's extent
    double meshSize = 0;    // explicit element size (drawing units) when automesh is off
    // What the region does to the field, for the element sizes without smart meshing.
    bool iron = false;      // soft magnetic: a B-H curve, or a relative permeability above 10
    bool magnet = false;    // has a coercivity
};

// An element size asked for at a point by the field of an earlier solve.
struct SizeHint {
    Vec2 at;
    double size = 0;
};

struct MeshInput {
    std::vector<Vec2> points;
    std::vector<std::array<int, 2>> edges;  // constrained edges (arcs already split into pieces)
    // One flag per edge (or none): 1 keeps the edge's drawn points as they are (the pieces of
    // an edge with a boundary condition). Other runs of pieces along a smooth curve are
    // meshed in pieces of its own (see meshedEdges).
    std::vector<char> keepPieces;
    std::vector<Seed> seeds;
    double minAngleDeg = 30;
    bool smartMesh = true;
    // Input points whose mesh size the elements around grow away from by at most
    // `grading` per unit of distance (an air-gap band's circles); 0.45 gives rings about
    // 1.4 times the size of the ring inside them.
    std::vector<int> gradeFrom;
    double grading = 0.45;
    std::size_t maxNodes = 3'000'000;  // refinement that runs past this is reported as a failure
    // Refused before refinement when the regions' areas, perimeters and sizes promise more
    // elements than this (about 2.3 area / size^2, at least perimeter^2 / (2 area) for a thin
    // region, whose elements can be no larger than its thickness).
    double maxElements = 2'000'000;
    // Refused before refinement when two edges meet at so small an angle inside a meshed
    // region that the wedge between them needs more elements than this (they are slow to
    // place: about 50 us each).
    double maxWedgeElements = 100'000;
    // Without smart meshing, sizes where an earlier solve of the same drawing found its error;
    // they grow away like the drawing's feature sizes.
    std::vector<SizeHint> sizeHints;
    // The least size a hint may ask for at an air-gap band's circles; it grows away from them
    // like the feature sizes. 0: no floor.
    double hintFloorAtBand = 0;
};

struct Region {
    int seed = -1;       // index into MeshInput::seeds, -1 for an unlabelled region
    double area = 0;     // sum of element areas (0 for a region left unmeshed)
    Vec2 inside;         // a point strictly inside the region
};

// A mesh edge that lies on a constrained input edge.
struct ConstrainedEdge {
    int n1 = 0;
    int n2 = 0;
    int inputEdge = -1;  // index into MeshInput::edges
};

struct Mesh {
    std::vector<Vec2> nodes;
    std::vector<std::array<int, 3>> tris;   // counter-clockwise
    std::vector<int> elemRegion;            // index into regions
    std::vector<Region> regions;
    std::vector<ConstrainedEdge> constrainedEdges;
    double smallestAngleDeg = 0;            // measured over all elements
};

struct MeshResult {
    bool ok = false;
    std::string error;                       // why meshing failed (ok == false)
    std::vector<std::string> warnings;       // the unlabelled regions (one line naming the first few)
    Mesh mesh;
};

MeshResult generate(const MeshInput& in);

// Pieces of an arc: n = ceil(angle / maxSeg) equal parts, a quotient within 1e-9 of a whole
// number counting as that number. Returns the n - 1 interior points, start to end.
std::vector<Vec2> arcInteriorPoints(Vec2 p1, Vec2 p2, double angleDeg, double maxSegDeg);
int arcPieceCount(double angleDeg, double maxSegDeg);

// The edges the mesher meshes. A run of drawn pieces through points where just two edges
// of alike length meet and turn by little (an arc in its maximum-segment pieces, a drawn
// polyline) becomes fewer pieces between some of its own points. Without smart meshing each
// spans at most 30 degrees, no drawn point lies further from it than 1 % of the clearance
// between the curve and the drawing's other edges, and the pieces of a run cut off at most
// 1/4000 of the smaller region beside it: a fillet costs what its curvature asks for however
// finely it was drawn, an arc beside a thin gap keeps its pieces, and every region keeps its
// area within about a thousandth. With smart meshing the drawn pieces stay, but those of a
// run drawn in pieces shorter than 1e-4 of the drawing, which are cut into pieces of about
// 1e-3 of it, none wider than 30 degrees. Points of kept edges, the points graded from and
// corners always stay.
std::vector<std::array<int, 2>> meshedEdges(const MeshInput& in);
Vec2 arcCentre(Vec2 p1, Vec2 p2, double angleDeg);

double triangleArea(const Vec2& a, const Vec2& b, const Vec2& c);  // signed, ccw positive

// Without smart meshing, how fast element sizes grow away from a feature or a size hint per
// unit of distance.
double featureGrowth();

// The pieces of `in`'s edges between two points graded from (an air-gap band's circles).
std::vector<std::array<Vec2, 2>> bandPieces(const MeshInput& in);

}  // namespace fem::mesh
