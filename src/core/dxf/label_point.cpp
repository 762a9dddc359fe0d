#include "core/dxf/label_point.hpp"

#include <algorithm>
#include <optional>

#include "core/dxf/slots.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

bool boxes_meet(const Bounds& a, const Bounds& b) {
    return a.minx <= b.maxx && b.minx <= a.maxx && a.miny <= b.maxy && b.miny <= a.maxy;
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
        if (SlotZone(piece).inside(p)) return {p.x + 0.0, p.y + 0.0};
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
    // A grid of the region's edges: a containment test of a large outline, by GEOS or by
    // a walk over its vertices, would cost the outline's size at every other region.
    std::optional<SlotZone> rings;
    for (const Region* other : all) {
        if (!other || other == &region || !other->poly || other->poly.is_empty()) continue;
        // Faces of one drawing only touch; a region laid into this one has its inside
        // point in it. Boxes first: most regions lie elsewhere.
        if (!boxes_meet(box, other->poly.bounds())) continue;
        if (!rings) rings.emplace(region.poly);
        if (!rings->inside(other->poly.representative_point())) continue;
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
