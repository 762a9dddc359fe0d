/*
 * Looks up materials, boundary properties and circuits by exact name with one linear scan, where
 * the first match wins and null means no match.
 */
#include "fem/model/document.hpp"

#include <algorithm>

namespace fem::model {
namespace {
// Deduces a const vector too, so both overloads share it; the pointer goes stale once the vector
// reallocates.
template <class V>
auto* find_named(V& v, const std::string& n) {
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& x) { return x.name == n; });
    return it == v.end() ? nullptr : &*it;
}
}  // namespace

Material* Document::find_material(const std::string& n) { return find_named(materials, n); }
const Material* Document::find_material(const std::string& n) const { return find_named(materials, n); }
BoundaryProp* Document::find_boundary(const std::string& n) { return find_named(boundaries, n); }
const BoundaryProp* Document::find_boundary(const std::string& n) const { return find_named(boundaries, n); }
Circuit* Document::find_circuit(const std::string& n) { return find_named(circuits, n); }
const Circuit* Document::find_circuit(const std::string& n) const { return find_named(circuits, n); }

}  // namespace fem::model
