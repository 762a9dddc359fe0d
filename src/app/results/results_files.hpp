#pragma once
// The two results files as the Results page finds them in its folder.
#include <string>

#include "core/infra/json/json.hpp"

namespace results {

inline constexpr const char* kPmsmResultsFile = "pmsm_simulation_results.json";
inline constexpr const char* kImResultsFile = "im_simulation_results.json";

// `dir` joined with `name` ("." or "" gives the bare name's folder-relative path).
std::string join_path(const std::string& dir, const std::string& name);
// Something (a file or anything else) is at `path`.
bool path_exists(const std::string& path);
// The whole file parsed as UTF-8 JSON (NaN and the infinities accepted, key order kept).
// Throws std::runtime_error naming the reason when it cannot be read, and
// infra::JsonParseError (with line and column) when it does not parse.
Json read_results_json(const std::string& path);
// The file's last change in local time as "YYYY-MM-DD HH:MM"; "?" when it cannot be told.
std::string modified_text(const std::string& path);

}  // namespace results
