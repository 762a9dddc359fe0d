/*
 * Looks up solver groups for role tags and implements the region record: its construction, rounded
 * centroid and exact comparison.
 */
#include "core/dxf/records.hpp"

#include "core/infra/rounding.hpp"

namespace dxf {

int tag_group(std::string_view tag) {
    for (const auto& [t, g] : _TAG_TO_GROUP)
        if (t == tag) return g;
    return GROUP_AIR;
}

Region::Region(Geometry polygon, std::string tag_, std::string material_, std::optional<double> angle,
               std::string component_)
    : poly(std::move(polygon)),
      tag(std::move(tag_)),
      material(std::move(material_)),
      magnetization_angle(angle),
      component(std::move(component_)) {}

Point Region::centroid() const {
    if (!poly || poly.is_empty()) return {0.0, 0.0};
    const Point c = poly.centroid();
    return {infra::round_half_even(c.x, 6), infra::round_half_even(c.y, 6)};
}

bool Region::operator==(const Region& other) const {
    // Two unset angles match, an unset and a set one do not. With zero tolerance, the same outline
    // started at another vertex compares unequal.
    return tag == other.tag && material == other.material && magnetization_angle == other.magnetization_angle &&
           component == other.component && poly.equals_exact(other.poly, 0.0);
}

}  // namespace dxf
