#pragma once
// The engine's built-in material library (mi_getmaterial). Read-only, shared by
// every session.
#include <string>
#include <vector>

#include "fem/model/document.hpp"

namespace fem::materials {

const std::vector<model::Material>& builtin_materials();
// nullptr when the library has no such name (names are case-sensitive).
const model::Material* find_builtin(const std::string& name);

}  // namespace fem::materials
