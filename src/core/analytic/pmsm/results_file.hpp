#pragma once
// pmsm_simulation_results.json as the analytical solver writes it: the whole record in
// the system's JSON layout with 2-blank indentation, replaced atomically.
#include <string>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// Writes `master` to <output_dir>/pmsm_simulation_results.json, then prints
// "[MEC] pmsm_simulation_results.json written.". A failed write throws
// std::runtime_error naming the path, prints nothing and leaves an earlier file as it was;
// so does a record holding a number that is not finite, naming where it lies.
void save_all_results(const Json& master, const std::string& output_dir = ".");

}  // namespace analytic::mec
