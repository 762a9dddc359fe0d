#pragma once
// The private folder of one pool task of the PMSM engine. Made by
// pool::make_task_folder; at the end this thread's solver connection is closed (quietly:
// there may be none) and the folder is removed with everything in it, after a failure
// too. Tasks never change the process's current folder: run_parallel may run them in
// the calling process.
#include <string>

namespace pmsm {

class TaskFolder {
public:
    explicit TaskFolder(const std::string& prefix);
    ~TaskFolder();
    TaskFolder(const TaskFolder&) = delete;
    TaskFolder& operator=(const TaskFolder&) = delete;

    // Absolute path of the folder.
    const std::string& path() const { return path_; }
    // Copies src_dir/name into the folder under the same name; throws
    // std::runtime_error naming the file when it cannot.
    void copy_in(const std::string& src_dir, const std::string& name) const;

private:
    std::string path_;
};

// Closes the calling thread's solver connection, ignoring that none is open.
void close_connection_quietly() noexcept;

}  // namespace pmsm
