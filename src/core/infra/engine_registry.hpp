#pragma once
// Simulation engines by name, so the simulation page's worker finds the family's engine
// without linking to it directly. register_engines() fills the table at start-up (the
// application's and the test mains'), beside pool::register_pool_tasks().
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"

namespace infra {

using EngineFn = std::function<Json(Json& all_data, const ProgressCallback& progress_callback,
                                    const std::string& output_dir, const StopCheck& stop_check_callback)>;

// Adds `fn` under `name`, replacing an earlier entry. Thread-safe.
void register_engine(std::string name, EngineFn fn);
// The engine of that name; empty when none is registered.
std::optional<EngineFn> find_engine(std::string_view name);
// Registers the system's engines. Safe to call twice.
void register_engines();

}  // namespace infra
