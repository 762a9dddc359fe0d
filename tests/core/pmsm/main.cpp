// The PMSM tests' main: like the program's own, it first asks whether this process is a
// pool worker, so the test binary serves as the workers' executable; asked by the
// environment, a worker runs the tests' scripted studies.
#include <gtest/gtest.h>

#include <clocale>

#include "core/infra/engine_registry.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "support/test_env.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "effmap_test_tasks.hpp"
#include "pmsm_test_support.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    std::setlocale(LC_NUMERIC, "");  // as a Qt application takes it
    pool::register_pool_tasks();
    efftest::register_effmap_test_tasks();
    infra::register_engines();
    if (pool::is_pool_worker(argc, argv)) {
        pmsmtest::install_test_studies_if_asked();
        return pool::run_pool_worker(argc, argv);
    }
    // Set up once, as the program does when it loads the engine, so no test's captured
    // output holds the set-up's own lines.
    (void)pmsm::pmsm_engine();
    const QvlPrivateTmpdir tmpdir;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
