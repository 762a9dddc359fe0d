/*
 * Maps engine names to callables in one process-wide table guarded by a mutex. register_engines()
 * stores three lambdas that forward to the simulators, and find_engine() returns a copy, so the
 * lock covers the lookup but not the simulation that follows.
 */
#include "core/infra/engine_registry.hpp"

#include <map>
#include <mutex>

#include "core/analytic/pmsm/driver.hpp"
#include "core/im/run.hpp"
#include "core/pmsm/driver.hpp"

namespace infra {

namespace {

struct Registry {
    std::mutex mutex;
    // The transparent std::less<> lets find() take a string_view without building a std::string.
    std::map<std::string, EngineFn, std::less<>> engines;
};

// Built on first use, so registration does not depend on the initialisation order of other
// statics.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_engine(std::string name, EngineFn fn) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.engines[std::move(name)] = std::move(fn);
}

std::optional<EngineFn> find_engine(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const auto it = r.engines.find(name);
    // A name stored with an empty function counts as not registered, which spares the caller a
    // std::bad_function_call.
    if (it == r.engines.end() || !it->second) return std::nullopt;
    return it->second;
}

void register_engines() {
    register_engine("SimulatePMSM", [](Json& all_data, const ProgressCallback& progress, const std::string& output_dir,
                                       const StopCheck& stop) {
        return pmsm::SimulatePMSM(all_data, progress, output_dir, stop);
    });
    register_engine("SimulateIM", [](Json& all_data, const ProgressCallback& progress, const std::string& output_dir,
                                     const StopCheck& stop) { return im::SimulateIM(all_data, progress, output_dir, stop); });
    register_engine("SimulateMEC", [](Json& all_data, const ProgressCallback& progress, const std::string& output_dir,
                                      const StopCheck& stop) {
        return analytic::mec::SimulateMEC(all_data, progress, output_dir, stop);
    });
}

}  // namespace infra
