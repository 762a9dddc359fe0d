#pragma once
// The consolidated diagnostic of a finished three-phase run, stage by stage, beside the
// reference values of an outside tool's benchmark motor. Prints only with VELDARO_DEBUG.
#include "core/infra/json/json.hpp"

namespace im {

void _print_consolidated_summary(const Json& master, const Json& precomp);

}  // namespace im
