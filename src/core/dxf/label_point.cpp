#include "core/dxf/label_point.hpp"

#include <algorithm>

#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

bool boxes_meet(const Bounds& a, const Bounds& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
}

// Even-odd crossings of a ray from p along +x with every ring: inside the polygon of these
// rings. A plain walk over the vertices: a GEOS containment test of a large outline would
// index it anew at every call.
bool inside_rings(const std::vector<PointList>& rings, Point p) {
    bool inside = false;
    for (const PointList& ring : rings)
        for (std::size_t k = 0, n = ring.size(); n > 1 && k < n; ++k) {
            const Point& a = ring[k];
            const Point& b = ring[(k + 1) % n];
            if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
        }
    return inside;
}

}  // namespace

Point inner_label_point(const Geometry& poly) {
    // The label goes in the largest piece of what is left of a region.
    Geometry piece;
    double piece_area = 0.0;
    for (Geometry& part : poly.parts()) {
        if (!part.is_polygon()) continue;
        const double a = part.area();
        if (a > piece_area) {
            piece_area = a;
            piece = std::move(part);
        }
    }
    if (!piece) return poly.representative_point();
    const Bounds b = piece.bounds();
    const double narrow = std::min(b.maxx - b.minx, b.maxy - b.miny);
    const double wide = std::max(b.maxx - b.minx, b.maxy - b.miny);
    // The search starts from square cells the size of the box's short side: a strip lying
    // along an axis and a thousand times longer than wide would take a crowd of them, and
    // its point-on-surface already lies half-way across it.
    if (narrow > 0.0 && wide <= 1000.0 * narrow) {
        // area / perimeter is half the mean width of a long strip, a quarter of a disc's
        // diameter: the scale of the circle sought. The search refines cells along the
        // middle of the piece down to the tolerance; its length, under half the perimeter,
        // holds no more than 20,000 of them however ragged the outline.
        const double perimeter = piece.length();
        const Point p = piece.inscribed_centre(std::max(0.01 * piece_area / perimeter, perimeter / 40000.0));
        // + 0.0 turns a -0 into 0, which the solver's command text would show.
        if (piece.contains(p)) return {p.x + 0.0, p.y + 0.0};
    }
    return piece.representative_point();
}

bool takes_block_label(std::string_view tag) {
    return tag == TAG_STATOR || tag == TAG_ROTOR || tag == TAG_MAGNET || tag == TAG_ROTOR_BAR || tag == TAG_SHAFT ||
           tag == TAG_STATOR_AIR;
}

Point region_label_point(const Region& region, const std::vector<const Region*>& all) {
    Geometry own = region.poly;
    const Bounds box = region.poly.bounds();
    std::vector<PointList> rings = region.poly.holes();
    rings.push_back(region.poly.exterior());
    for (const Region* other : all) {
        if (!other || other == &region || !other->poly || other->poly.is_empty()) continue;
        // Faces of one drawing only touch; a region laid into this one has its inside
        // point in it. Boxes first: most regions lie elsewhere.
        if (!boxes_meet(box, other->poly.bounds())) continue;
        if (!inside_rings(rings, other->poly.representative_point())) continue;
        // A region drawn round this one (the same outline imported twice, or an outline
        // that encloses it) leaves it whole.
        if (other->poly.covers(region.poly)) continue;
        own = own.difference(other->poly);
        if (own.is_empty()) break;
    }
    const Point p = inner_label_point(own.is_empty() || !(own.area() > 0.0) ? region.poly : own);
    // + 0.0 turns a rounded -0 into 0.
    return {infra::round_half_even(p.x, 6) + 0.0, infra::round_half_even(p.y, 6) + 0.0};
}

}  // namespace dxf
