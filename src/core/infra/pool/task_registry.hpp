#pragma once
// Task functions that a freshly started worker process finds by name. Only plain
// top-level functions are accepted: a worker shares nothing with the caller but the
// copied spec, so a function that captured state would behave differently there.
#include <optional>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace pool {

using TaskFn = Json (*)(const Json& spec);

struct TaskRef {
    std::string name;
    TaskFn fn = nullptr;
};

// Adds `fn` under `name`, replacing an earlier entry of that name. Thread-safe.
void register_pool_task(std::string name, TaskFn fn);

std::optional<TaskRef> find_pool_task(std::string_view name);

// The entry of `name`; throws std::invalid_argument "unknown task function: <name>".
TaskRef pool_task(std::string_view name);

// Registers the system's own task functions. Called explicitly by the application's
// main, the worker entry and the test binaries, never through static initialisers,
// so the parent and its workers always hold the same table. Safe to call twice.
void register_pool_tasks();

}  // namespace pool
