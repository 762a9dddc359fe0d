#pragma once
// What a pool leaves behind when the program is ended by SIGTERM, SIGINT or SIGHUP: the
// live workers are killed and the scratch roots removed before the signal takes its
// usual effect. The handlers are installed with the first registration, for each of the
// signals that still has its default action, and they only wake a watcher thread, which
// does the work outside signal context.
#include <sys/types.h>

#include <string>

namespace pool {

void register_scratch_root(const std::string& path);
void unregister_scratch_root(const std::string& path);

void register_worker_process(pid_t pid);
void unregister_worker_process(pid_t pid);

}  // namespace pool
