// The table of the system's pool tasks. Each engine that spreads work over worker
// processes adds its task functions here, by name.
#include "core/infra/pool/process_pool.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/register.hpp"

namespace pool {

void register_pool_tasks() {
    // Resolve the worker executable once, at start-up.
    (void)pool_executable();
    pmsm::register_pmsm();
}

}  // namespace pool
