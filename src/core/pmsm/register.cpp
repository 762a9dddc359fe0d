#include "core/pmsm/register.hpp"

#include "core/infra/pool/task_registry.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/study_table.hpp"

namespace pmsm {

void register_pmsm() {
    pool::register_pool_task("_skew_slice_worker", &_skew_slice_worker);
}

}  // namespace pmsm
