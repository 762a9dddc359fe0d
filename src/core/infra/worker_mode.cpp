#include "core/infra/worker_mode.hpp"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace infra {

bool is_pool_worker(int argc, char** argv) { return pool::is_pool_worker(argc, argv); }

int serve_pool_worker(int argc, char** argv) { return pool::run_pool_worker(argc, argv); }

void exit_if_pool_worker(int argc, char** argv) {
    if (!is_pool_worker(argc, argv)) return;
    std::fflush(nullptr);
    // A worker writes results and solver commands only: C number texts, as in the application.
    std::setlocale(LC_NUMERIC, "C");
    std::exit(serve_pool_worker(argc, argv));
}

}  // namespace infra
