/*
 * Picks the region of a role with the largest bounding box in one pass.
 */
#include "core/dxf/core_region.hpp"

namespace dxf {

const Region* core_region(const std::vector<const Region*>& regions, std::string_view tag) {
    const Region* best = nullptr;
    // Below any box area, so a region with a flat box still counts.
    double best_box = -1.0;
    for (const Region* r : regions) {
        if (r->tag != tag || !r->poly || r->poly.is_empty()) continue;
        const Bounds b = r->poly.bounds();
        const double box = (b.maxx - b.minx) * (b.maxy - b.miny);
        if (box > best_box) best_box = box, best = r;
    }
    return best;
}

}  // namespace dxf
