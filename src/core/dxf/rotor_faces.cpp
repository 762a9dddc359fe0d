/*
 * Tells the steel faces of a rotor drawing from the air ones, and measures the shaft radius. The
 * first job turns shared ring segments into a neighbour graph and walks it breadth first from the
 * core, flipping the material at each step. The second gathers rings round the origin from the
 * tagged regions and picks one, preferring circles, so the tags must be set beforehand.
 */
#include "core/dxf/rotor_faces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

#include "core/dxf/orientation.hpp"

namespace dxf {

namespace {

// A ring drawn as a circle about the axis: its vertices within 1 % of their mean radius.
constexpr double kRoundness = 0.01;

bool round_ring(const PointList& ring) {
    // The closing point counts, so seven points mean six corners. A centred square would otherwise
    // pass, its corners being equally far from the axis.
    if (ring.size() < 7) return false;
    const auto [lo, hi] = radius_range(ring);
    // Radii from 19.9 to 20 pass (0.1 against 0.1995), from 19.7 to 20 they fail (0.3 against
    // 0.1985).
    return hi - lo <= kRoundness * 0.5 * (lo + hi);
}

bool goes_round_axis(const PointList& ring) { return ring.size() >= 4 && Geometry::polygon(ring).contains(Point{0, 0}); }

}  // namespace

std::vector<std::optional<bool>> steel_faces(const std::vector<Geometry>& faces, std::size_t core) {
    // Every segment of every ring, its ends in order, and the face it bounds: faces sharing a
    // segment are neighbours.
    struct Side {
        std::array<double, 4> key;
        std::size_t face;
    };
    std::vector<Side> sides;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        std::vector<PointList> rings = faces[f].holes();
        rings.push_back(faces[f].exterior());
        for (const PointList& r : rings)
            for (std::size_t k = 0; k + 1 < r.size(); ++k) {
                Point a = r[k], b = r[k + 1];
                // Two faces may run along their common segment in opposite directions. Ordering
                // the ends gives both the same key: (3, 0) to (1, 0) is stored as 1, 0, 3, 0. Keys
                // are compared exactly, so neighbours need identical coordinates.
                if (b.x < a.x || (b.x == a.x && b.y < a.y)) std::swap(a, b);
                sides.push_back({{a.x, a.y, b.x, b.y}, f});
            }
    }
    std::sort(sides.begin(), sides.end(), [](const Side& a, const Side& b) {
        return a.key != b.key ? a.key < b.key : a.face < b.face;
    });
    std::vector<std::vector<std::size_t>> next(faces.size());
    for (std::size_t i = 0; i < sides.size();) {
        std::size_t j = i;
        while (j < sides.size() && sides[j].key == sides[i].key) ++j;
        for (std::size_t a = i; a < j; ++a)
            for (std::size_t b = a + 1; b < j; ++b)
                if (sides[a].face != sides[b].face) {
                    // Faces sharing several segments are listed repeatedly; the walk below skips
                    // those already set.
                    next[sides[a].face].push_back(sides[b].face);
                    next[sides[b].face].push_back(sides[a].face);
                }
        i = j;
    }
    std::vector<std::optional<bool>> out(faces.size());
    if (core >= faces.size()) return out;
    out[core] = true;
    std::deque<std::size_t> todo{core};
    while (!todo.empty()) {
        const std::size_t f = todo.front();
        todo.pop_front();
        for (const std::size_t g : next[f])
            if (!out[g]) {
                // The first visit is final, so the fewest lines crossed from the core decide: one
                // gives air, two give steel. Faces never reached stay unset.
                out[g] = !*out[f];
                todo.push_back(g);
            }
    }
    return out;
}

double rotor_shaft_radius(const Region& core, const std::vector<const Region*>& regions) {
    std::vector<PointList> rings;
    for (const Region* r : regions) {
        if (r->tag != TAG_ROTOR && r->tag != TAG_SHAFT) continue;
        for (PointList& h : r->poly.holes())
            if (goes_round_axis(h)) rings.push_back(std::move(h));
        if (r->tag == TAG_SHAFT)
            if (PointList e = r->poly.exterior(); goes_round_axis(e)) rings.push_back(std::move(e));
    }
    // Only what lies within the core's outline is the rotor's.
    const double reach = max_radius(core.poly);
    std::erase_if(rings, [&](const PointList& ring) { return radius_range(ring).second > reach; });
    if (rings.empty()) return min_radius(core.poly);
    const auto inner_of = [](const PointList& ring) { return radius_range(ring).first; };
    // Points into rings, which must not change from here on.
    const PointList* best = nullptr;
    for (const PointList& ring : rings)
        if (round_ring(ring) && (!best || inner_of(ring) < inner_of(*best))) best = &ring;
    if (!best)
        for (const PointList& ring : rings)
            if (!best || Geometry::polygon(ring).area() < Geometry::polygon(*best).area()) best = &ring;
    return inner_of(*best);
}

}  // namespace dxf
