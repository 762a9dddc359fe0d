/*
 * Turns one slice's flux rows, sent as JSON, into its force spectrum, and registers that function
 * by name; the test main registers it before acting as a worker, so a worker process knows it too.
 */
#include "nvh_test_tasks.hpp"

#include <unistd.h>

#include "core/infra/pool/task_registry.hpp"
#include "core/nvh/force_spectrum.hpp"

namespace nvhtest {

Json slice_spectrum_task(const Json& spec) {
    const auto rows = [](const Json& m) { return m.get<std::vector<std::vector<double>>>(); };
    return Json{{"pid", ::getpid()},
                {"record", nvh::spectrum_from_rows(rows(spec.at("Br")), rows(spec.at("Bt")), spec.at("rpm").get<double>(),
                                                   spec.at("poles").get<std::int64_t>(), true)}};
}

void register_nvh_test_tasks() { pool::register_pool_task("_nvh_test_slice_spectrum", &slice_spectrum_task); }

}  // namespace nvhtest
