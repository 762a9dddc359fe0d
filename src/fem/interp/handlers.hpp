#pragma once
// Small helpers shared by the command handlers.
#include <string>
#include <string_view>

#include "fem/interp/command.hpp"
#include "fem/model/document.hpp"
#include "fem/session.hpp"

namespace fem::interp {

// Path spelling of the file commands: '\' becomes '/', then "//" becomes "/".
std::string normalise_path(std::string_view p);

inline model::Point point_arg(const Args& a, std::size_t i) { return {a.num(i), a.num(i + 1)}; }

}  // namespace fem::interp
