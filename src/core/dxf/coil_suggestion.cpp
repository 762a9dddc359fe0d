#include "core/dxf/coil_suggestion.hpp"

#include <algorithm>

#include "core/dxf/import_limits.hpp"
#include "core/dxf/slots.hpp"

namespace dxf {

bool is_coil_tag(const std::string& tag) { return tag == TAG_COIL || tag == TAG_COIL_MAIN || tag == TAG_COIL_AUX; }

bool is_sliver(double area, double largest_of_kind) { return area < SLIVER_SHARE * largest_of_kind; }

int suggest_coil_regions(const std::vector<std::shared_ptr<Region>>& regions) {
    // A second visit never overrides the user's own marking.
    if (std::any_of(regions.begin(), regions.end(), [](const auto& r) { return is_coil_tag(r->tag); })) return 0;
    const auto core = std::find_if(regions.begin(), regions.end(), [](const auto& r) { return r->tag == TAG_STATOR; });
    if (core == regions.end()) return 0;

    // The bore disc, the rotor's pieces and the air gap (joined to open slots or not) are no
    // slots; the loops among the teeth are, in slots opening inwards or outwards.
    const SlotZone zone((*core)->poly);
    std::vector<Region*> loops;
    std::size_t looked = 0;
    double largest = 0.0;
    for (const auto& r : regions) {
        if (++looked % 256 == 0) check_import_cancel();
        if (r->tag != TAG_UNASSIGNED || !zone.holds(r->poly)) continue;
        loops.push_back(r.get());
        largest = std::max(largest, r->poly.area());
    }
    int tagged = 0;
    for (Region* r : loops) {
        if (is_sliver(r->poly.area(), largest)) continue;
        r->tag = TAG_COIL;
        ++tagged;
    }
    return tagged;
}

}  // namespace dxf
