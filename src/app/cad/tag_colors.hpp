#pragma once
// Fill colour of each region role, shared by the wizard's canvas and its pages. The table
// is built once and never changed; every lookup hands out a copy.
#include <QColor>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cad {

// The ten rows in the order the roles are offered: role text, RGBA fill.
const std::vector<std::pair<std::string, QColor>>& _TAG_COLORS();

// The row for `tag`, or none.
std::optional<QColor> tag_color(std::string_view tag);
// The row for `tag`, else the row for `fallback_tag` (a role of the table).
QColor tag_color_or(std::string_view tag, std::string_view fallback_tag);

}  // namespace cad
