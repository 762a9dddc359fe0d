#include "core/dxf/coil_suggestion.hpp"

#include <algorithm>
#include <cmath>

#include "core/dxf/orientation.hpp"

namespace dxf {

bool is_coil_tag(const std::string& tag) { return tag == TAG_COIL || tag == TAG_COIL_MAIN || tag == TAG_COIL_AUX; }

int suggest_coil_regions(const std::vector<std::shared_ptr<Region>>& regions) {
    // A second visit never overrides the user's own marking.
    if (std::any_of(regions.begin(), regions.end(), [](const auto& r) { return is_coil_tag(r->tag); })) return 0;
    const auto core = std::find_if(regions.begin(), regions.end(), [](const auto& r) { return r->tag == TAG_STATOR; });
    if (core == regions.end()) return 0;

    const Geometry outline = (*core)->poly.filled();
    const double core_area = (*core)->poly.area();
    // The bore disc, an open slot's bore face and rotor pieces lie in the outline's holes
    // too; only loops in the iron are slots.
    const double bore_r = min_radius((*core)->poly);
    int tagged = 0;
    for (const auto& r : regions) {
        if (r->tag != TAG_UNASSIGNED || !(r->poly.area() < core_area)) continue;
        if (r->poly.contains(Point{0.0, 0.0})) continue;
        const Point rep = r->poly.representative_point();
        if (!outline.contains(rep) || !(std::hypot(rep.x, rep.y) > bore_r)) continue;
        r->tag = TAG_COIL;
        ++tagged;
    }
    return tagged;
}

}  // namespace dxf
