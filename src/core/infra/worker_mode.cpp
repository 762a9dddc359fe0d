#include "core/infra/worker_mode.hpp"

#include <cstdio>
#include <cstdlib>

namespace infra {

bool is_pool_worker(int argc, char** argv) { return pool::is_pool_worker(argc, argv); }

int serve_pool_worker(int argc, char** argv) { return pool::run_pool_worker(argc, argv); }

void exit_if_pool_worker(int argc, char** argv) {
    if (!is_pool_worker(argc, argv)) return;
    std::fflush(nullptr);
    std::exit(serve_pool_worker(argc, argv));
}

}  // namespace infra
