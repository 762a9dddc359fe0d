#pragma once
// The debug-only table of the single-phase run: its circuit values and operating points
// beside the fixed figures of one reference capacitor-run motor.
#include "core/infra/json/json.hpp"

namespace im {

// Prints only while VELDARO_DEBUG reads 1/true/yes/on, and reads nothing otherwise. stage2
// and ts_curve null mean absent. Throws std::invalid_argument for a required entry that is
// missing or no number.
void _print_benchmark_table_1ph(const Json& precomp_1ph, const Json& stage2, const Json& ts_curve);

}  // namespace im
