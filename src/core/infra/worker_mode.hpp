#pragma once
// The executable's second role: a process started by the worker-process pool is marked on
// its command line and serves the pool instead of starting the application.

#include "core/infra/pool/worker.hpp"

namespace infra {

// The mark the pool puts on a worker's command line (as argv[1]).
inline constexpr const char* kPoolWorkerArg = pool::kWorkerFlag;

bool is_pool_worker(int argc, char** argv);

// Serves the pool's tasks in this process and returns the process's exit status.
int serve_pool_worker(int argc, char** argv);

// Start-up's first step: in a worker this never returns (it serves, then exits);
// in the application it returns at once.
void exit_if_pool_worker(int argc, char** argv);

}  // namespace infra
