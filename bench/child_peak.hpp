#pragma once
// One run of `work` in a child process of its own: its wall time, and the peak resident
// memory it took above what the child held when `work` began (the child's high-water mark
// is reset to its size then, so what it shares with this process does not count).
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

namespace bench_support {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:").
inline long status_kib(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == field) {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

struct ChildRun {
    double seconds = 0;
    double above_start_mib = 0;
    bool ok = false;  // `work` returned true
};

// `work` runs with standard output sent to /dev/null.
template <class Work>
ChildRun run_in_child(Work work) {
    ChildRun out;
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return out;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        // Free memory this process kept goes back, so that `work` cannot reuse it unseen,
        // and the high-water mark is set to the size now.
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kib("VmRSS:");
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
        }
        const long grown = status_kib("VmHWM:") - before;
        if (::write(pipe_fds[1], &grown, sizeof grown) != sizeof grown) ok = false;
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    long grown = 0;
    const bool got = ::read(pipe_fds[0], &grown, sizeof grown) == sizeof grown;
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.above_start_mib = static_cast<double>(grown) / 1024.0;
    return out;
}

}  // namespace bench_support
