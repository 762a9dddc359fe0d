// The simulation page tests' main: like the program's own, it first asks whether this
// process is a pool worker (the stop tests run real worker processes), then registers
// the engines and makes the one application object of the run.
#include <gtest/gtest.h>

#include <QApplication>

#include "core/infra/engine_registry.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pool/pool_test_support.hpp"
#include "support/test_env.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    pool::register_pool_tasks();
    pooltest::register_test_tasks();
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    infra::register_engines();
    // Set up once, so no test's captured output holds the engine set-up's own lines.
    (void)pmsm::pmsm_engine();
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    const QvlPrivateTmpdir tmpdir;
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
