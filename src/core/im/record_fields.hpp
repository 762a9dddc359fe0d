#pragma once
// Reading the pre-computation record (`precomp`) in the later stages.
#include "core/infra/json/json.hpp"

namespace im {

// rec[key] as a number; std::invalid_argument "[SimulateIM] pre-computation field '<key>'
// is missing" when it is absent or no number.
double required_number(const Json& rec, const char* key);
// rec[key] as a number, `def` when absent, null or no number.
double optional_number(const Json& rec, const char* key, double def);
// rec[key] when it is a map, else an empty map.
const Json& sub_map(const Json& rec, const char* key);

}  // namespace im
