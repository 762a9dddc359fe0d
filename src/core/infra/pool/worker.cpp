#include "core/infra/pool/worker.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/json/json.hpp"
#include "core/infra/pool/frame.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/run_control.hpp"

namespace pool {
namespace {

constexpr int kChannel = 3;

bool parse_pid(const char* text, pid_t& out) {
    if (text == nullptr) return false;
    const char* end = text + std::strlen(text);
    long long v = 0;
    auto [p, ec] = std::from_chars(text, end, v);
    if (ec != std::errc() || p != end || v <= 0 || v > INT32_MAX) return false;
    out = static_cast<pid_t>(v);
    return true;
}

bool channel_present() {
    struct stat st {};
    return ::fstat(kChannel, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Tasks open hidden solver connections of their own, to our engine.
void prepare_worker_process() { femm::install_engine_factory(); }

// The CPU time the calling thread has used so far, in nanoseconds, read from any thread.
class ThreadClock {
public:
    ThreadClock() {
        if (::pthread_getcpuclockid(::pthread_self(), &id_) != 0) id_ = CLOCK_PROCESS_CPUTIME_ID;
    }
    long long now() const {
        timespec ts{};
        if (::clock_gettime(id_, &ts) != 0) return 0;
        return static_cast<long long>(ts.tv_sec) * 1'000'000'000LL + ts.tv_nsec;
    }

private:
    clockid_t id_{};
};

// Writes a beat on the channel every kBeatInterval, so the pool can tell a process that is
// stopped or frozen from one that is busy with a long task, and a main thread that works
// (its CPU time grows, as in any solve) from one that is blocked. Frames of the two threads
// never interleave: both write under one lock. Made on the main thread.
class Heartbeat {
public:
    explicit Heartbeat(std::mutex& write_lock) : write_lock_(write_lock), thread_([this] { run(); }) {}
    ~Heartbeat() {
        {
            std::lock_guard lock(m_);
            quit_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    void run() {
        std::unique_lock lock(m_);
        while (!cv_.wait_for(lock, kBeatInterval, [this] { return quit_; })) {
            try {
                const std::string beat = encode_frame(Json{{"kind", "beat"}, {"work", main_.now()}});
                std::lock_guard write(write_lock_);
                write_frame(kChannel, beat);
            } catch (const FrameError&) {
                return;  // the channel is gone; the main thread sees that too
            }
        }
    }

    std::mutex& write_lock_;
    const ThreadClock main_;  // before the thread, which reads it
    std::mutex m_;
    std::condition_variable cv_;
    bool quit_ = false;
    std::thread thread_;
};

Json run_one(const Json& message) {
    Json reply = {{"kind", "reply"}, {"task", message.value("task", Json())}, {"status", "ok"},
                  {"result", nullptr}, {"message", ""}};
    const std::string name = message.value("fn", "");
    const auto task = find_pool_task(name);
    if (!task) {
        reply["status"] = "error";
        reply["message"] = "unknown task function: " + name;
        return reply;
    }
    try {
        reply["result"] = task->fn(message.contains("spec") ? message["spec"] : Json());
    } catch (const infra::SimulationAborted& e) {
        reply["status"] = "abort";
        reply["message"] = e.what();
    } catch (const std::exception& e) {
        reply["status"] = "error";
        reply["message"] = e.what();
    } catch (...) {
        reply["status"] = "error";
        reply["message"] = "unknown error";
    }
    return reply;
}

}  // namespace

bool is_pool_worker(int argc, char** argv) {
    return argc >= 2 && argv != nullptr && argv[1] != nullptr && std::strcmp(argv[1], kWorkerFlag) == 0;
}

int run_pool_worker(int argc, char** argv) {
    // Die with the parent, then make sure it did not die before this line.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    pid_t parent = 0;
    if (argc < 3 || !parse_pid(argv[2], parent) || !channel_present()) {
        std::fputs("quorvel: --pool-worker is only for processes that the worker pool starts\n", stderr);
        return 2;
    }
    if (::getppid() != parent) return 1;
    // Processes that task code starts must not hold the channel open.
    ::fcntl(kChannel, F_SETFD, FD_CLOEXEC);
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    register_pool_tasks();
    prepare_worker_process();

    std::mutex write_lock;
    try {
        write_frame(kChannel, encode_frame(Json{{"kind", "hello"}, {"pid", ::getpid()}}));
        const Heartbeat heartbeat(write_lock);
        for (;;) {
            Json message;
            if (!read_frame(kChannel, message)) return 0;
            if (!message.is_object() || message.value("kind", "") != "run") return 3;
            Json reply = run_one(message);
            std::fflush(stdout);
            std::cout.flush();
            std::string frame;
            try {
                frame = encode_frame(reply);
            } catch (const FrameError& e) {
                reply["status"] = "error";
                reply["result"] = nullptr;
                reply["message"] = std::string("result cannot be sent back: ") + e.what();
                frame = encode_frame(reply);
            }
            std::lock_guard write(write_lock);
            write_frame(kChannel, frame);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel: pool worker %d: %s\n", static_cast<int>(::getpid()), e.what());
        return 3;
    }
}

}  // namespace pool
