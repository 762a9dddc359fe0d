/*
 * Looks up a translucent colour for a region tag in one shared table; a tag without a row yields
 * nothing or, on request, a fallback tag's colour.
 */
#include "app/cad/tag_colors.hpp"

#include "core/dxf/records.hpp"

namespace cad {

const std::vector<std::pair<std::string, QColor>>& _TAG_COLORS() {
    // Built on the first call and kept until exit, so the returned reference stays valid.
    static const std::vector<std::pair<std::string, QColor>> table = {
        {dxf::TAG_STATOR, QColor(90, 140, 200, 130)},     {dxf::TAG_STATOR_AIR, QColor(150, 220, 235, 110)},
        {dxf::TAG_ROTOR, QColor(200, 150, 80, 130)},      {dxf::TAG_MAGNET, QColor(210, 80, 80, 150)},
        {dxf::TAG_ROTOR_BAR, QColor(150, 90, 200, 150)},  {dxf::TAG_SHAFT, QColor(120, 180, 220, 120)},
        {dxf::TAG_UNASSIGNED, QColor(210, 210, 210, 70)}, {dxf::TAG_COIL, QColor(80, 200, 100, 160)},
        {dxf::TAG_COIL_MAIN, QColor(220, 155, 50, 160)},  {dxf::TAG_COIL_AUX, QColor(100, 115, 230, 160)},
    };
    return table;
}

std::optional<QColor> tag_color(std::string_view tag) {
    for (const auto& [name, colour] : _TAG_COLORS())
        if (name == tag) return colour;
    return std::nullopt;
}

QColor tag_color_or(std::string_view tag, std::string_view fallback_tag) {
    if (auto c = tag_color(tag)) return *c;
    // Repeats the table's unassigned grey for when the fallback tag has no row either.
    return tag_color(fallback_tag).value_or(QColor(210, 210, 210, 70));
}

}  // namespace cad
