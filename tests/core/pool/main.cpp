// The pool tests' main: like the program's own, it first asks whether this process is
// a pool worker, so the test binary serves as the workers' executable.
#include <gtest/gtest.h>

#include <clocale>

#include <cstdlib>
#include <cstring>

#include "support/test_env.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"
#include "pool_test_support.hpp"

int main(int argc, char** argv) {
    qvl_apply_test_env();
    std::setlocale(LC_NUMERIC, "");  // as a Qt application takes it
    pool::register_pool_tasks();
    pooltest::register_test_tasks();
    if (pool::is_pool_worker(argc, argv)) {
        if (const char* fake = std::getenv(pooltest::kFakeWorkerVariable)) return pooltest::run_fake_worker(fake);
        return pool::run_pool_worker(argc, argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--orphan-child") == 0) return pooltest::run_orphan_child(argv[2]);
    const QvlPrivateTmpdir tmpdir;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
