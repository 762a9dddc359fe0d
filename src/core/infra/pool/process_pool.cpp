#include "core/infra/pool/process_pool.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <mutex>
#include <thread>

#include "core/infra/pool/signal_cleanup.hpp"
#include "core/infra/run_control.hpp"
#include "core/infra/text_form.hpp"
#include "fem/text/excerpt.hpp"

extern char** environ;

namespace pool {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// A worker whose channel has closed gets this long to exit before it is killed.
constexpr milliseconds kExitGrace{2000};
// Between SIGTERM and SIGKILL on terminate.
constexpr milliseconds kTermGrace{200};

std::mutex& exe_mutex() {
    static std::mutex m;
    return m;
}
std::string& exe_override() {
    static std::string s;
    return s;
}

const std::string& self_exe() {
    static const std::string path = [] {
        char buf[PATH_MAX];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }();
    return path;
}

std::string describe_status(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string errno_text(int e) { return std::strerror(e); }

std::string seconds_text(std::chrono::duration<double> d) { return infra::format_general(d.count(), 3) + " s"; }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Signals the worker's own group (its pid), or the worker alone if the group is gone.
void signal_worker(pid_t pid, int sig) {
    if (::kill(-pid, sig) != 0) ::kill(pid, sig);
}

// Whether the worker sent bytes that this side has not read yet.
bool bytes_waiting(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

// What a failure shows of a worker's message: its excerpt, whatever value it sent.
std::string message_text(const Json& message) {
    if (message.is_string()) return fem::text::excerpt(message.get_ref<const std::string&>(), kTaskMessageBytes);
    return fem::text::excerpt(infra::quoted_form(message), kTaskMessageBytes);
}

}  // namespace

void set_pool_executable(std::string path) {
    std::lock_guard lock(exe_mutex());
    exe_override() = std::move(path);
}

std::string pool_executable() {
    std::lock_guard lock(exe_mutex());
    return exe_override().empty() ? self_exe() : exe_override();
}

struct ProcessPool::Task {
    enum class State { Queued, Running, Done };
    enum class Outcome { Ok, Error, Abort };
    std::string frame;  // the encoded run message, kept for a second run until done
    State state = State::Queued;
    Outcome outcome = Outcome::Ok;
    Json result;
    std::string message;
    int runs = 0;       // times handed to a worker
    std::string lost;   // why its first worker was lost, when it was
};

struct ProcessPool::Worker {
    explicit Worker(std::size_t cap) : in(cap) {}
    pid_t pid = -1;
    int fd = -1;
    bool hello = false;
    bool shut = false;    // our side sent end of file
    bool eof = false;     // channel is closed or broken; waiting for the exit
    Clock::time_point spawned;
    Clock::time_point eof_at;
    Clock::time_point heard;     // when it last sent anything
    Clock::time_point assigned;  // when it got its task
    Clock::time_point worked;    // when its beats last showed its main thread working
    std::optional<long long> work;  // the work its last beat showed
    std::string out;
    std::size_t out_pos = 0;
    FrameReader in;
    long task = -1;       // index of the task it runs
    std::string fault;    // why we killed it, when we did
    bool task_at_fault = false;  // its task's own reply broke the protocol: no second run
    bool reaped = false;
    int status = 0;
};

ProcessPool::ProcessPool(PoolOptions options) : opt_(std::move(options)) {
    if (opt_.executable.empty()) opt_.executable = pool_executable();
    // The environment is copied here, never changed with setenv in this threaded process.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (!opt_.tmpdir.empty() && std::strncmp(*e, "TMPDIR=", 7) == 0) continue;
        env_.emplace_back(*e);
    }
    if (!opt_.tmpdir.empty()) env_.push_back("TMPDIR=" + opt_.tmpdir);
}

ProcessPool::~ProcessPool() { terminate(); }

void ProcessPool::start(int n) {
    if (started_ > 0) throw std::logic_error("pool already started");
    started_ = std::max(1, n);
    for (int i = 0; i < started_; ++i) spawn_one();
}

void ProcessPool::spawn_one() {
    if (opt_.executable.empty()) throw PoolFailure("the program's own executable cannot be found");
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
        throw PoolFailure("cannot create a worker channel: " + errno_text(errno));
    int child_end = sv[1];
    if (child_end == 3) {
        // dup2(3, 3) would leave close-on-exec set; move it out of the way first.
        child_end = ::fcntl(sv[1], F_DUPFD_CLOEXEC, 4);
        ::close(sv[1]);
        if (child_end < 0) {
            ::close(sv[0]);
            throw PoolFailure("cannot create a worker channel: " + errno_text(errno));
        }
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_end, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    posix_spawnattr_setsigdefault(&attr, &defaults);

    const std::string parent = std::to_string(::getpid());
    std::string exe = opt_.executable;
    std::string flag = "--pool-worker";
    std::string parent_arg = parent;
    char* argv[] = {exe.data(), flag.data(), parent_arg.data(), nullptr};
    std::vector<char*> envp;
    envp.reserve(env_.size() + 1);
    for (std::string& e : env_) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, &attr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(child_end);
    if (rc != 0) {
        ::close(sv[0]);
        throw PoolFailure("cannot start worker process " + exe + ": " + errno_text(rc));
    }
    ::fcntl(sv[0], F_SETFL, ::fcntl(sv[0], F_GETFL) | O_NONBLOCK);

    auto w = std::make_unique<Worker>(opt_.frame_cap);
    w->pid = pid;
    w->fd = sv[0];
    w->spawned = Clock::now();
    register_worker_process(pid);
    workers_.push_back(std::move(w));
    ++spawns_;
}

ProcessPool::Handle ProcessPool::submit(const TaskRef& task, const Json& spec) {
    if (closed_) throw std::logic_error("pool is closed");
    Task t;
    Json run = {{"kind", "run"}, {"task", tasks_.size()}, {"fn", task.name}, {"spec", spec}};
    try {
        t.frame = encode_frame(run, opt_.frame_cap);
    } catch (const FrameError& e) {
        throw PoolFailure(std::string("cannot send a task: ") + e.what());
    }
    tasks_.push_back(std::move(t));
    return tasks_.size() - 1;
}

bool ProcessPool::ready(Handle h) const { return tasks_.at(h).state == Task::State::Done; }

Json ProcessPool::get(Handle h) const {
    const Task& t = tasks_.at(h);
    if (t.state != Task::State::Done) throw std::logic_error("task " + std::to_string(h) + " has not finished");
    switch (t.outcome) {
        case Task::Outcome::Ok:
            return t.result;
        case Task::Outcome::Abort:
            throw infra::SimulationAborted();
        case Task::Outcome::Error:
            break;
    }
    throw TaskFailed(t.message);
}

void ProcessPool::close() { closed_ = true; }

bool ProcessPool::has_queued() const {
    return std::any_of(tasks_.begin(), tasks_.end(), [](const Task& t) { return t.state == Task::State::Queued; });
}

void ProcessPool::assign_queued() {
    std::size_t next = 0;
    for (auto& wp : workers_) {
        Worker& w = *wp;
        if (w.reaped || w.eof || w.shut || !w.hello || w.task >= 0) continue;
        while (next < tasks_.size() && tasks_[next].state != Task::State::Queued) ++next;
        if (next == tasks_.size()) return;
        Task& t = tasks_[next];
        t.state = Task::State::Running;
        ++t.runs;
        w.task = static_cast<long>(next);
        w.assigned = Clock::now();
        w.worked = w.assigned;
        w.out = t.frame;
        w.out_pos = 0;
        flush_output(w);
    }
}

void ProcessPool::shut_idle_workers() {
    if (!closed_ || has_queued()) return;
    for (auto& wp : workers_) {
        Worker& w = *wp;
        if (w.reaped || w.shut || w.eof || w.task >= 0) continue;
        ::shutdown(w.fd, SHUT_WR);
        w.shut = true;
    }
}

void ProcessPool::flush_output(Worker& w) {
    while (w.out_pos < w.out.size()) {
        ssize_t r = ::send(w.fd, w.out.data() + w.out_pos, w.out.size() - w.out_pos, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (r >= 0) {
            w.out_pos += static_cast<std::size_t>(r);
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return;
        } else {
            // EPIPE and the like: the worker is going; its exit decides the task.
            w.eof = true;
            w.eof_at = Clock::now();
            break;
        }
    }
    w.out.clear();
    w.out_pos = 0;
}

void ProcessPool::read_input(Worker& w, bool& finished, std::size_t budget) {
    char buf[kFeedPiece];
    std::size_t got = 0;
    while (got < budget && w.fault.empty()) {
        const ssize_t r = ::recv(w.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            w.heard = Clock::now();
            got += static_cast<std::size_t>(r);
            // Frames are cut out piece by piece, so a backlog is never buffered whole.
            w.in.feed(buf, static_cast<std::size_t>(r));
            drain_input(w, finished);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (!w.eof) {
            w.eof = true;
            w.eof_at = Clock::now();
        }
        break;
    }
}

void ProcessPool::drain_input(Worker& w, bool& finished) {
    try {
        while (w.fault.empty()) {
            std::optional<Json> m = w.in.next();
            if (!m) break;
            handle_message(w, *m, finished);
        }
    } catch (const FrameError& e) {
        protocol_error(w, e.what());
    } catch (const Json::exception&) {
        protocol_error(w, "unexpected message");  // a field of the wrong kind
    }
}

void ProcessPool::handle_message(Worker& w, Json& m, bool& finished) {
    const std::string kind = m.is_object() ? m.value("kind", "") : "";
    if (kind == "hello") {
        const Json pid = m.value("pid", Json());
        if (w.hello || !pid.is_number_integer() || pid.get<long long>() != w.pid)
            return protocol_error(w, "unexpected hello");
        w.hello = true;
        return;
    }
    if (kind == "beat") {
        const auto work = m.find("work");
        if (work != m.end() && work->is_number_integer() && work->get<long long>() != w.work) {
            w.work = work->get<long long>();
            w.worked = Clock::now();
        }
        return;
    }
    if (kind != "reply" || w.task < 0 || m.value("task", Json()) != Json(w.task))
        return protocol_error(w, "unexpected message");
    Task& t = tasks_[static_cast<std::size_t>(w.task)];
    const std::string status = m.value("status", "");
    const auto message = m.find("message");
    t.message = message == m.end() ? std::string() : message_text(*message);
    if (status == "ok") {
        t.outcome = Task::Outcome::Ok;
        const auto result = m.find("result");
        t.result = result == m.end() ? Json() : std::move(*result);
    } else if (status == "abort") {
        t.outcome = Task::Outcome::Abort;
    } else if (status == "error") {
        t.outcome = Task::Outcome::Error;
    } else {
        return protocol_error(w, "unexpected message");
    }
    t.state = Task::State::Done;
    t.frame.clear();
    t.frame.shrink_to_fit();
    finished_seconds_.push_back(std::chrono::duration<double>(Clock::now() - w.assigned).count());
    w.task = -1;
    finished = true;
}

void ProcessPool::protocol_error(Worker& w, const std::string& what) {
    if (!w.fault.empty()) return;
    w.fault = "worker process broke the protocol: " + what;
    w.task_at_fault = w.task >= 0;
    w.in.release();  // nothing more is read from it
    signal_worker(w.pid, SIGKILL);
    if (!w.eof) {
        w.eof = true;
        w.eof_at = Clock::now();
    }
}

void ProcessPool::on_exit(Worker& w, bool& finished) {
    if (!w.hello) {
        throw PoolFailure(!w.fault.empty() ? w.fault
                                           : "worker process exited before it started (" + describe_status(w.status) + ")");
    }
    if (w.task >= 0) {
        const std::size_t index = static_cast<std::size_t>(w.task);
        Task& t = tasks_[index];
        const std::string why =
            !w.fault.empty() ? w.fault : "worker process exited (" + describe_status(w.status) + ")";
        w.task = -1;
        if (t.runs < 2 && !closed_ && !w.task_at_fault) {
            // Lost with its worker, not failed by itself: once more, on another worker.
            t.state = Task::State::Queued;
            t.lost = why;
            if (opt_.notice) opt_.notice("task " + std::to_string(index) + ": " + why + "; running it again");
        } else {
            t.state = Task::State::Done;
            t.outcome = Task::Outcome::Error;
            t.message = t.lost.empty() ? why
                        : t.lost == why ? why + ", on its second worker too"
                                        : why + " on its second worker, after " + t.lost + " on the first";
            t.frame.clear();
            finished = true;
        }
    }
    if (!has_queued()) return;
    // Every start counts, so a task that kills each worker it meets cannot spawn forever.
    if (spawns_ < started_ + 2 * static_cast<int>(tasks_.size())) {
        spawn_one();
        return;
    }
    const bool any_alive = std::any_of(workers_.begin(), workers_.end(), [](const auto& o) { return !o->reaped; });
    if (!any_alive) throw PoolFailure("worker processes keep exiting (" + std::to_string(spawns_) + " started)");
}

void ProcessPool::reap(bool& finished) {
    const auto now = Clock::now();
    // Indexed: on_exit may add a replacement worker.
    for (std::size_t i = 0; i < workers_.size(); ++i) {
        Worker& w = *workers_[i];
        if (w.reaped) continue;
        int status = 0;
        pid_t r = ::waitpid(w.pid, &status, WNOHANG);
        if (r == 0) {
            if (w.eof && now - w.eof_at > kExitGrace) signal_worker(w.pid, SIGKILL);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        w.reaped = true;
        w.status = r == w.pid ? status : 0;
        unregister_worker_process(w.pid);
        // What it wrote before it went: no more than the channel holds.
        if (w.fd >= 0 && w.fault.empty()) read_input(w, finished, std::numeric_limits<std::size_t>::max());
        close_fd(w.fd);
        w.in.release();
        on_exit(*workers_[i], finished);
    }
}

bool ProcessPool::pump(milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    bool finished = false;
    for (;;) {
        assign_queued();
        shut_idle_workers();

        std::vector<pollfd> fds;
        std::vector<Worker*> polled;
        bool exiting = false;
        auto wake = deadline;
        for (auto& wp : workers_) {
            Worker& w = *wp;
            if (w.reaped) continue;
            if (w.eof) {
                exiting = true;
                continue;
            }
            if (!w.hello) wake = std::min(wake, w.spawned + opt_.hello_timeout);
            short events = POLLIN;
            if (w.out_pos < w.out.size()) events |= POLLOUT;
            fds.push_back(pollfd{w.fd, events, 0});
            polled.push_back(&w);
        }
        auto now = Clock::now();
        long wait_ms = finished ? 0 : std::max<long>(0, std::chrono::ceil<milliseconds>(wake - now).count());
        if (exiting) wait_ms = std::min<long>(wait_ms, 5);
        if (fds.empty()) {
            if (wait_ms > 0) std::this_thread::sleep_for(milliseconds(std::min<long>(wait_ms, 5)));
        } else {
            int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait_ms));
            if (n < 0 && errno != EINTR) throw PoolFailure("waiting for the workers failed: " + errno_text(errno));
            for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
                Worker& w = *polled[i];
                if (fds[i].revents & POLLOUT) flush_output(w);
                if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) read_input(w, finished, kReadPass);
            }
        }
        reap(finished);
        check_liveness();

        now = Clock::now();
        for (auto& wp : workers_) {
            if (!wp->reaped && !wp->hello && wp->fault.empty() && now - wp->spawned > opt_.hello_timeout)
                throw PoolFailure("worker process did not start within " +
                                  std::to_string(opt_.hello_timeout.count() / 1000) + " s");
        }
        if (finished || now >= deadline) return finished;
    }
}

milliseconds ProcessPool::task_limit() const {
    if (finished_seconds_.empty()) return milliseconds::max();
    std::vector<double> d = finished_seconds_;
    const auto mid = d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2);
    std::nth_element(d.begin(), mid, d.end());
    double median = *mid;
    if (d.size() % 2 == 0) median = 0.5 * (median + *std::max_element(d.begin(), mid));
    const double ms = opt_.task_limit_factor * median * 1000.0;
    return std::max(opt_.min_task_limit, milliseconds(static_cast<long long>(std::min(ms, 1e15))));
}

void ProcessPool::kill_stuck(Worker& w, std::string why) {
    w.fault = std::move(why);
    signal_worker(w.pid, SIGKILL);
    w.eof = true;
    w.eof_at = Clock::now();
}

void ProcessPool::check_liveness() {
    const auto now = Clock::now();
    const milliseconds limit = task_limit();
    for (auto& wp : workers_) {
        Worker& w = *wp;
        if (w.reaped || w.eof || !w.hello || w.task < 0 || !w.fault.empty()) continue;
        // Bytes it sent that wait unread are this side's delay, not the worker's silence.
        const auto silent = now - std::max(w.heard, w.assigned);
        if (silent > opt_.silence_limit && !bytes_waiting(w.fd)) {
            kill_stuck(w, "worker process stopped responding (nothing heard within " +
                              seconds_text(opt_.silence_limit) + ")");
        } else if (now - std::max(w.worked, w.assigned) > opt_.stall_limit) {
            kill_stuck(w, "task made no progress within " + seconds_text(opt_.stall_limit) +
                              " (its worker's main thread did no work)");
        } else if (limit != milliseconds::max() && now - w.assigned > limit) {
            kill_stuck(w, "task ran past its time limit of " + seconds_text(limit) + " (" +
                              infra::format_general(opt_.task_limit_factor, 3) +
                              " times the median finished task, at least " + seconds_text(opt_.min_task_limit) + ")");
        }
    }
}

void ProcessPool::join(milliseconds safety) {
    close();
    const auto deadline = Clock::now() + safety;
    while (std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->reaped; })) {
        if (Clock::now() >= deadline) {
            terminate();
            return;
        }
        pump(milliseconds(50));
    }
}

void ProcessPool::terminate() noexcept {
    std::vector<Worker*> live;
    for (auto& wp : workers_)
        if (!wp->reaped) live.push_back(wp.get());
    for (Worker* w : live) signal_worker(w->pid, SIGTERM);

    // Wait for the exits without reaping, so each pid (and group id) stays reserved
    // until the SIGKILL below cannot hit a stranger.
    const auto grace_end = Clock::now() + kTermGrace;
    for (;;) {
        bool all_gone = true;
        for (Worker* w : live) {
            siginfo_t info{};
            if (::waitid(P_PID, static_cast<id_t>(w->pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
                all_gone = false;
        }
        if (all_gone || Clock::now() >= grace_end) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    for (Worker* w : live) signal_worker(w->pid, SIGKILL);
    for (Worker* w : live) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(w->pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        w->reaped = true;
        w->status = status;
        w->task = -1;
        unregister_worker_process(w->pid);
        close_fd(w->fd);
    }
    for (auto& wp : workers_) close_fd(wp->fd);
}

std::vector<pid_t> ProcessPool::worker_pids() const {
    std::vector<pid_t> out;
    for (const auto& w : workers_) out.push_back(w->pid);
    return out;
}

}  // namespace pool
