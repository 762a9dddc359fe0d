#pragma once
// The faces of groups of lines that touch or come close to one another, stitched apart
// from the rest of the drawing: GEOS union and precision reduction of a batch of groups
// that lie apart (apart_batches.hpp), then polygonize of batches of their connected parts
// that lie apart. Lines of different groups lie farther apart than the joining distance,
// so neither GEOS step joins them; stitched together, a union or a polygonize walks every
// group whose boxes hold one another, and nested outlines cost the square of their number.
//
// A part is what stays connected once the edges that bound no face (dangles, and the cut
// edges that only join two parts) are left out, as polygonize leaves them out. A part's
// faces then have no holes of their own (but where rounding has laid two edges on one
// another); the rings that bound it from outside become holes of the face that holds it,
// which face_nesting.hpp finds. Polygonized with a frame around
// them, parts give those rings as the frame's holes, the same rings a polygonize of the
// whole drawing gives.
#include <compare>
#include <cstddef>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// Where a ring starts in the order a polygonize of the whole drawing meets its edges: the
// line of the drawing its first edge comes from, that edge's place among the group's
// union pieces and whether the ring runs against it. The union gives its pieces in the
// order of their lines, so rings of all groups sort by their keys as that polygonize
// orders its faces and each face's holes.
struct RingKey {
    std::size_t line = 0;
    std::size_t piece = 0;
    bool reversed = false;
    auto operator<=>(const RingKey&) const = default;
};

struct StitchedFace {
    Geometry poly;
    RingKey key;                     // of its exterior
    std::vector<RingKey> hole_keys;  // of its own holes
};

struct StitchedPart {
    std::vector<PointList> outer;  // the rings around the part
    std::vector<RingKey> outer_keys;
    Point leftmost;  // a vertex of least x
};

struct StitchedGroups {
    std::vector<StitchedFace> faces;
    std::vector<StitchedPart> parts;
    // The parts' edges one after another: edge e holds points[edge_start[e]] up to
    // points[edge_start[e + 1] - 1] and belongs to part edge_part[e]. Per point, the face
    // right below the segment from it to the next, -1 where the part's outside is, -2 on a
    // segment of no ring.
    std::vector<Point> points;
    std::vector<std::size_t> edge_start{0};
    std::vector<std::size_t> edge_part;
    std::vector<int> below;
    // The ends of the stitched line work that meet no other line: where an outline is open.
    std::vector<Point> open_ends;
};

// The points where exactly one of the pieces ends (a closed piece counts twice at its
// ends), in the order of their coordinates: the open ends of noded line work.
std::vector<Point> open_ends_of(const std::vector<PointList>& pieces);

// `lines` are the line strings of groups that lie apart, in the drawing's order, and
// `line_ids` their places in the drawing. GEOS failures propagate (GeosWorkExceeded under a
// GeosWorkLimit).
StitchedGroups stitch_groups(const std::vector<const PointList*>& lines, const std::vector<std::size_t>& line_ids,
                             double snap_tol);

}  // namespace dxf
