#pragma once
// Small helpers shared by the command handlers.
#include <cmath>
#include <string>
#include <string_view>

#include "fem/interp/command.hpp"
#include "fem/model/document.hpp"
#include "fem/session.hpp"

namespace fem::interp {

// Path spelling of the file commands: '\' becomes '/', then "//" becomes "/".
std::string normalise_path(std::string_view p);

// Coordinates beyond this many mm are refused: the geometry would lose all precision.
inline constexpr double kMaxCoordinate = 1e9;

inline model::Point point_arg(const Args& a, std::size_t i) {
    double x = a.num(i), y = a.num(i + 1);
    if (std::abs(x) > kMaxCoordinate || std::abs(y) > kMaxCoordinate) throw CommandError("coordinate out of range");
    return {x, y};
}

}  // namespace fem::interp
