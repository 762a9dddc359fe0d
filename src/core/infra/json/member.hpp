#pragma once
// A member of a map looked up without throwing: what every reader of project data and
// records starts from.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace infra {

// The member under `key`, or null when `d` is not a map or lacks it.
inline const Json* find_member(const Json& d, std::string_view key) {
    if (!d.is_object()) return nullptr;
    const auto it = d.find(std::string(key));
    return it == d.end() ? nullptr : &*it;
}

}  // namespace infra
