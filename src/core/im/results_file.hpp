#pragma once
// im_simulation_results.json, written by both induction-motor runs.
#include <string>

#include "core/infra/json/json.hpp"

namespace im {

// output_dir joined to "im_simulation_results.json" with one separator; "" gives the bare
// name (the working folder).
std::string results_path(const std::string& output_dir);

// The record in the system's JSON layout (two-blank indent, insertion order, ASCII,
// bare NaN/Infinity), replacing the file atomically, then the "Results written to" line.
// A failure prints the warning with its reason and leaves an earlier file as it was;
// nothing is thrown.
void _write_results(const Json& record, const std::string& output_dir = ".");

}  // namespace im
