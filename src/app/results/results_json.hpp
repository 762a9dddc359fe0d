#pragma once
// Reading the results files' entries the way the Results page needs: "present" is the test
// a study's entries are put to (missing, null, false, 0, "", [] and {} are absent; NaN is
// present), and asking an entry of something that is no object is a malformed file.
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"
#include "core/infra/json/kind.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace results {

inline bool present(const Json& value) { return pmsm::truthy(value); }

using infra::kind_name;

// map[key], null when the key is missing; `what` names the map in the error when it is
// no object.
inline Json entry(const Json& map, const char* key, std::string_view what) {
    if (!map.is_object())
        throw std::runtime_error(std::string(what) + " is " + kind_name(map) + ", not an object");
    const auto it = map.find(key);
    return it == map.end() ? Json() : *it;
}

// A value as plain text: a text as it is, anything else in its plain form.
inline std::string text_of(const Json& value) {
    return value.is_string() ? value.get<std::string>() : infra::plain_form(value);
}

}  // namespace results
