#include "core/infra/worker_mode.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace infra {

bool is_pool_worker(int argc, char** argv) {
    return argc >= 2 && argv[1] != nullptr && std::strcmp(argv[1], kPoolWorkerArg) == 0;
}

int serve_pool_worker(int /*argc*/, char** /*argv*/) {
    // The worker-process pool has not been built into this program yet, so there are no
    // tasks to serve; say so on the error stream and end with a failure status.
    std::fputs("quorvel: worker mode has no task server in this build\n", stderr);
    return 2;
}

void exit_if_pool_worker(int argc, char** argv) {
    if (!is_pool_worker(argc, argv)) return;
    std::fflush(nullptr);
    std::exit(serve_pool_worker(argc, argv));
}

}  // namespace infra
