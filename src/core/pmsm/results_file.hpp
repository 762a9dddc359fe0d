#pragma once
// pmsm_simulation_results.json: the whole results record written by write_json with
// 4-blank indentation, replaced atomically so a failed write leaves the earlier file
// as it was.
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm {

inline constexpr const char* kResultsFileName = "pmsm_simulation_results.json";

// output_dir joined with the file name: "" gives the bare name, a trailing '/' is kept.
std::string results_file_path(const std::string& output_dir);

// Writes `master` to results_file_path(output_dir), then prints
// "Result file written successfully.".
void save_all_results(const Json& master, const std::string& output_dir = ".");

// Encodes `data`, replaces the file at `path` with it and prints "  Saved -> <path>".
// An encoding or write failure throws (std::invalid_argument, std::runtime_error naming
// path and reason) with nothing printed and the file untouched.
void _write_json(const std::string& path, const Json& data);

}  // namespace pmsm
