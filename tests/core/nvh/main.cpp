// The NVH tests' main: like the program's own, it first asks whether this process is a
// pool worker, so the test binary serves as the workers' executable for the slice test.
#include <gtest/gtest.h>

#include <clocale>

#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/nvh/nvh_component.hpp"
#include "nvh_test_tasks.hpp"
#include "support/test_env.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    nvh::install_nvh_component();  // the PMSM studies find the analysis, as in the program
    pool::register_pool_tasks();
    nvhtest::register_nvh_test_tasks();
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    std::setlocale(LC_NUMERIC, "");
    const QvlPrivateTmpdir tmpdir;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
