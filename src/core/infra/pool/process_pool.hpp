#pragma once
// A pool of fresh worker processes: copies of the program's own executable started
// with posix_spawn and "--pool-worker <parent pid>", each talking over its own socket
// (descriptor 3 in the child) in length-prefixed Json messages. Plain POSIX on
// purpose: QProcess belongs to one thread and needs an event loop, which the
// simulation thread's polling loop does not run. One pool is driven by one thread.
//
// Nothing happens behind the caller's back: pump() does all the I/O, reaping and
// replacing, and never blocks longer than it is told to.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/pool/frame.hpp"
#include "core/infra/pool/task_registry.hpp"

namespace pool {

// The executable that workers are started from: /proc/self/exe unless a test set
// another one. An empty path puts /proc/self/exe back.
void set_pool_executable(std::string path);
std::string pool_executable();

// The pool as a whole cannot go on (no worker could be started, a worker died before
// it said hello, the channel broke down). Callers fall back to running serially.
struct PoolFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One task failed: it threw, its worker died, or its result could not be brought back.
struct TaskFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a task's failure shows of the message its worker sent: its excerpt of this many bytes.
inline constexpr std::size_t kTaskMessageBytes = 1024;

// A worker is stuck while it holds a task when
//   - it has sent nothing for `silence_limit` (workers beat every kBeatInterval), bytes that
//     wait unread in the channel counting as heard;
//   - its beats show no work of its main thread for `stall_limit` (a thread blocked for
//     good; a solve, however long, keeps its thread working);
//   - its task runs longer than max(min_task_limit, task_limit_factor x the median of the
//     tasks finished so far), once a task has finished.
// A stuck worker is killed. A task whose worker was killed or died runs once more, on
// another worker; a second loss fails it. Each pass reads at most kReadPass bytes of a
// worker, cutting frames out as they arrive, so one worker's flood neither holds the
// others up nor costs more than its frame cap of memory.
struct PoolOptions {
    std::string executable;  // empty: pool_executable()
    std::string tmpdir;      // TMPDIR of the workers; empty: inherited unchanged
    std::size_t frame_cap = kFrameCap;
    std::chrono::milliseconds hello_timeout{30000};
    std::chrono::milliseconds silence_limit{4000};
    std::chrono::milliseconds stall_limit{120000};
    std::chrono::milliseconds min_task_limit{60000};
    double task_limit_factor = 20.0;
    // Told of each task that goes round again after its worker was lost.
    std::function<void(const std::string&)> notice;
};

class ProcessPool {
public:
    using Handle = std::size_t;
    static constexpr std::size_t kReadPass = std::size_t{1} << 20;

    explicit ProcessPool(PoolOptions options = {});
    ~ProcessPool();  // terminates
    ProcessPool(const ProcessPool&) = delete;
    ProcessPool& operator=(const ProcessPool&) = delete;

    // Starts n workers (at least 1). Throws PoolFailure when one cannot be spawned;
    // the ones already started stay until terminate.
    void start(int n);
    static const char* start_method() { return "spawn"; }

    // Queues a task; it goes to the first idle worker during a later pump.
    Handle submit(const TaskRef& task, const Json& spec);
    bool ready(Handle h) const;
    // The task's result. Rethrows its failure as TaskFailed, or infra::SimulationAborted when
    // the task was stopped. Throws std::logic_error for a task that has not finished.
    Json get(Handle h) const;

    // No more submissions; workers get end of file once the queue has drained.
    void close();
    // close(), then waits until every worker has exited; past `safety` it terminates.
    void join(std::chrono::milliseconds safety = std::chrono::seconds(60));
    // SIGTERM to every worker's process group, a short grace, SIGKILL, then reaps
    // every one. Idempotent, and allowed after join.
    void terminate() noexcept;

    // Does the I/O for at most `timeout` and returns early once some task finished.
    // Returns whether any did. Throws PoolFailure when the pool cannot go on.
    bool pump(std::chrono::milliseconds timeout);

    // Pids of every worker started so far, dead or alive.
    std::vector<pid_t> worker_pids() const;

private:
    struct Task;
    struct Worker;

    void spawn_one();
    void assign_queued();
    void shut_idle_workers();
    void flush_output(Worker& w);
    void read_input(Worker& w, bool& finished, std::size_t budget);
    void drain_input(Worker& w, bool& finished);
    void handle_message(Worker& w, Json& message, bool& finished);
    void protocol_error(Worker& w, const std::string& what);
    void reap(bool& finished);
    void on_exit(Worker& w, bool& finished);
    void check_liveness();
    void kill_stuck(Worker& w, std::string why);
    std::chrono::milliseconds task_limit() const;
    bool has_queued() const;

    PoolOptions opt_;
    std::vector<std::string> env_;
    std::vector<Task> tasks_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<double> finished_seconds_;  // run times of the tasks that replied
    int started_ = 0;
    int spawns_ = 0;
    bool closed_ = false;
};

}  // namespace pool
