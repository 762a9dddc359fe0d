/*
 * Scans the library in order and returns a pointer into it, not a copy.
 */
#include "fem/materials/builtin.hpp"

namespace fem::materials {

const model::Material* find_builtin(const std::string& name) {
    for (const model::Material& m : builtin_materials())
        if (m.name == name) return &m;
    return nullptr;
}

}  // namespace fem::materials
