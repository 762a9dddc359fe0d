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
#include "fem/text/excerpt.hpp"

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

// A text of the file as a label, the status line, a message or a console line shows it:
// its excerpt, so that a file's size bounds what the pages hold and how wide they grow.
inline std::string excerpt(std::string_view text) { return fem::text::excerpt(text); }
// A note of the program's own from the file: whole unless the file made it huge.
inline std::string note_excerpt(std::string_view text) { return fem::text::note_excerpt(text); }
inline std::string value_excerpt(const Json& value) { return fem::text::excerpt(text_of(value)); }

// The keys of a map, each by its excerpt, for a console line listing them.
inline Json excerpted_keys(const Json& map) {
    Json keys = Json::array();
    if (map.is_object())
        for (auto it = map.begin(); it != map.end(); ++it) keys.push_back(excerpt(it.key()));
    return keys;
}

}  // namespace results
