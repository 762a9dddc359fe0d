/*
 * Keeps one process-wide map from task name to function pointer behind a mutex; registration
 * overwrites, lookup copies the entry out, and pool_task turns a miss into an exception.
 */
#include "core/infra/pool/task_registry.hpp"

#include <map>
#include <mutex>
#include <stdexcept>

namespace pool {
namespace {

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, TaskFn, std::less<>>& registry() {
    static std::map<std::string, TaskFn, std::less<>> r;
    return r;
}

}  // namespace

void register_pool_task(std::string name, TaskFn fn) {
    if (name.empty() || fn == nullptr) throw std::invalid_argument("a pool task needs a name and a function");
    std::lock_guard lock(registry_mutex());
    registry()[std::move(name)] = fn;
}

std::optional<TaskRef> find_pool_task(std::string_view name) {
    std::lock_guard lock(registry_mutex());
    auto it = registry().find(name);
    if (it == registry().end()) return std::nullopt;
    // The copy is made while the lock is held, so a later registration under this name cannot
    // change what the caller holds.
    return TaskRef{it->first, it->second};
}

TaskRef pool_task(std::string_view name) {
    if (auto ref = find_pool_task(name)) return *ref;
    throw std::invalid_argument("unknown task function: " + std::string(name));
}

}  // namespace pool
