#pragma once
// Console lines of the loss models and studies: plain lines through the engine's
// filtered print, diagnostic lines through its run log's debug.
#include <string>

#include "core/pmsm/engine_setup.hpp"

namespace pmsm {

inline void engine_print(const std::string& line) { print_line(line); }
inline void engine_debug(const std::string& line) { pmsm_engine().log.debug(Json(line)); }

}  // namespace pmsm
