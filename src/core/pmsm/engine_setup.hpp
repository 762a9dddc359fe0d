#pragma once
// TEMPORARY stand-in until the driver's engine set-up lands on main: the engine's run
// log and filtered console print, nothing else.
#include <functional>

#include "core/infra/json/json.hpp"
#include "core/infra/simlog.hpp"

namespace pmsm {

struct RunLog {
    std::function<void(const Json&)> stage, info, warn, error, debug;
};

struct PmsmEngine {
    RunLog log;
    simlog::Printer print;
};

const PmsmEngine& pmsm_engine();

}  // namespace pmsm
