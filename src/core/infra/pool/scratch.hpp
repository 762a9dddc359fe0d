#pragma once
// Private temporary folders of pool tasks. Each run_parallel call owns one scratch
// root; tasks make their own folders inside it, and the root goes when the call ends,
// with whatever terminated tasks left behind.
#include <string>

namespace pool {

// mkdtemp of "<system temp>/qvl_pool_<pid>_XXXXXX" (mode 0700), removed recursively
// by the destructor, or on SIGTERM, SIGINT and SIGHUP (signal_cleanup.hpp). Roots that
// killed runs left behind, whose owner process is gone, are removed first. Throws
// std::runtime_error when the folder cannot be made.
class ScratchRoot {
public:
    ScratchRoot();
    ~ScratchRoot();
    ScratchRoot(const ScratchRoot&) = delete;
    ScratchRoot& operator=(const ScratchRoot&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Removes the "qvl_pool_<pid>_*" folders in `base` of this user whose process is gone.
void remove_stale_scratch_roots(const std::string& base);

// While alive, make_task_folder on this thread works under `root` (the serial path).
class TaskFolderScope {
public:
    explicit TaskFolderScope(const std::string& root);
    ~TaskFolderScope();
    TaskFolderScope(const TaskFolderScope&) = delete;
    TaskFolderScope& operator=(const TaskFolderScope&) = delete;

private:
    const std::string* previous_;
};

// A new private folder "<base>/<prefix>XXXXXX" (mode 0700), returned as an absolute
// path. The base is the calling thread's scope if it has one, otherwise the system
// temporary folder, which in a worker is its pool's scratch root. Throws
// std::runtime_error on failure.
std::string make_task_folder(const std::string& prefix);

}  // namespace pool
