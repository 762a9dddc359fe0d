#pragma once
// Reading the project data and the results records for the workbooks. A missing entry
// gives the default the sheet names; an entry of the wrong kind where a map or a list is
// needed throws std::runtime_error naming where it was found, which ends the export with
// the reason shown to the user.
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace export_util {

// "a list", "a text", "a number", ... for error texts.
const char* kind_of(const Json& v);

// The map under `key` of the map `m`; missing or null gives an empty map. `where` names
// `m` in the error text ("back_emf").
const Json& map_at(const Json& m, std::string_view key, std::string_view where);
// The list under `key`; missing gives an empty list.
const Json& list_at(const Json& m, std::string_view key, std::string_view where);
// The value under `key` as stored (a stored null stays null), or `fallback` when missing.
// `m` must be a map.
Json value_at(const Json& m, std::string_view key, const Json& fallback, std::string_view where);
// `m` itself when it is a map (null gives an empty map), else the error.
const Json& as_map(const Json& m, std::string_view where);

// A section that holds a study's results: a non-empty map whose "error" entry is absent or
// empty. Anything else (a failed or switched-off study) is not.
bool usable(const Json& section);

// The note of a study with nothing to show, `text` a sentence ending in a full stop, with
// the reason the section gives where it holds one (a study refused or failed says why):
// "… produced an error: <reason>."
std::string with_reason(std::string text, const Json& section);

}  // namespace export_util
