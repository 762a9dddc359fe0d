#pragma once
// Slot loops of a stator core and their depth and opening, measured about the origin.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/geos.hpp"

namespace dxf {

// True when the polygon's outline goes round the origin, the machine axis: an air-gap
// ring, a bore or a core, never a slot.
bool surrounds_axis(const Geometry& poly);

// A stator core measured once for the questions asked of every loop of a drawing: its area,
// nearest and farthest radius, and its rings' edges in a grid, so that asking about one
// loop costs about that loop's size and not the core's.
class SlotZone {
public:
    explicit SlotZone(const Geometry& core_poly);

    // in_slot_zone of the loop against this core.
    bool holds(const Geometry& loop) const;
    // Whether the point lies inside the core: inside its outline and outside its holes.
    bool inside(Point p) const;
    // The length of the path's stretches through the core's iron, mm.
    double iron_length(const PointList& path) const;

private:
    struct Edge {
        Point a, b;
    };
    template <class Visit>
    void cells_of(Point a, Point b, Visit&& visit) const;
    std::vector<std::uint32_t> edges_near(Point a, Point b) const;

    double area_ = 0.0, r_min_ = 0.0, r_max_ = 0.0;
    std::vector<Edge> edges_;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    std::int64_t columns_ = 1, rows_ = 1;
    std::vector<std::uint32_t> first_;  // per cell, where its edges start in ids_
    std::vector<std::uint32_t> ids_;
};

// True when the loop lies where the core's slots are: smaller than the core, its
// representative point farther from the axis than the core's nearest vertex and nearer than
// its farthest, its outline not round the axis. Slots opening outwards lie outside the core's
// outline; this does not ask for it. For many loops, ask one SlotZone of the core.
bool in_slot_zone(const Geometry& core_poly, const Geometry& loop);

// The points (one inside each loop) grouped into the slots of the core: loops next to one
// another by angle share a slot unless the core's iron lies on the way between them. Each
// group lists indices into `points` by angle; the groups go counter-clockwise, the first
// holding the loop of least angle in (-pi, pi]. Empty without points.
std::vector<std::vector<std::size_t>> slot_groups(const SlotZone& core, const PointList& points);

// How many slots of the stator core the loops lie in (0 without loops), so the coil sides
// of a two-layer winding count once per slot (slot_groups of their representative points).
int count_slots_holding(const SlotZone& core, const std::vector<const Geometry*>& loops);
int count_slots_holding(const Geometry& core_poly, const std::vector<const Geometry*>& loops);

// Polygons of `all_polys` other than `core_poly` itself (the same object) whose
// representative point lies strictly inside the core's filled outline and whose area is
// strictly below the core's.
int count_internal_loops(const Geometry& core_poly, const std::vector<const Geometry*>& all_polys);

// (deepest slot's radial extent, narrowest slot opening). The opening band lies over each
// slot's innermost vertex, or, for "Outer Rotor", under its outermost one; the opening is
// the width of the band's vertices across the slot, and a slot with fewer than two
// distinct vertices in the band gives none. (0, 0) without slots.
std::pair<double, double> slot_metrics(const Geometry& core_poly, const std::vector<Geometry>& slot_polys,
                                       const std::string& topology = "Inner Rotor");

// The exterior ring's vertices without the closing repeat.
PointList open_ring(const Geometry& poly);

// The slot's vertices (closing repeat left out) within `fraction` of its radial extent, at
// least 0.25 mm, of its innermost vertex, or with `outward` of its outermost one.
PointList mouth_vertices(const Geometry& slot, double fraction, bool outward);

// The mean direction of the points seen from the origin, in radians (points at the origin
// take no part).
double mean_direction(const PointList& pts);
// The extent of the points across their mean direction, in mm.
double across_width(const PointList& pts);

}  // namespace dxf
