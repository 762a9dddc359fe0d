#include "core/infra/pool/signal_cleanup.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

namespace pool {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// How long the watcher waits for killed workers to go before it removes their folders.
constexpr auto kWorkerGrace = std::chrono::seconds(2);

struct Registry {
    std::mutex m;
    std::set<std::string> roots;
    std::set<pid_t> workers;
};

Registry& registry() {
    static Registry* r = new Registry;  // never destroyed: the watcher may use it at exit
    return *r;
}

int g_pipe[2] = {-1, -1};

void on_signal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    if (::write(g_pipe[1], &byte, 1) < 0) {
        // Nothing can be done here; the watcher will not run.
    }
    errno = saved;
}

// Gone, or a zombie that writes nothing any more.
bool process_ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' ||
           line[close + 2] == 'X';
}

void clean_up() {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    for (pid_t pid : r.workers) {
        if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
    }
    const auto end = std::chrono::steady_clock::now() + kWorkerGrace;
    for (pid_t pid : r.workers)
        while (!process_ended(pid) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const std::string& root : r.roots) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
}

void watch() {
    for (;;) {
        unsigned char sig = 0;
        const ssize_t n = ::read(g_pipe[0], &sig, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return;
        clean_up();
        // The signal's own effect, now that nothing is left behind.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
}

void install_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (::pipe2(g_pipe, O_CLOEXEC) != 0) return;
        // A handler must never block on a full pipe.
        ::fcntl(g_pipe[1], F_SETFL, ::fcntl(g_pipe[1], F_GETFL) | O_NONBLOCK);
        bool any = false;
        for (int sig : kSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction act {};
            act.sa_handler = on_signal;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESTART;
            any = ::sigaction(sig, &act, nullptr) == 0 || any;
        }
        if (any) std::thread(watch).detach();
    });
}

}  // namespace

void register_scratch_root(const std::string& path) {
    install_once();
    Registry& r = registry();
    std::lock_guard lock(r.m);
    r.roots.insert(path);
}

void unregister_scratch_root(const std::string& path) {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    r.roots.erase(path);
}

void register_worker_process(pid_t pid) {
    install_once();
    Registry& r = registry();
    std::lock_guard lock(r.m);
    r.workers.insert(pid);
}

void unregister_worker_process(pid_t pid) {
    Registry& r = registry();
    std::lock_guard lock(r.m);
    r.workers.erase(pid);
}

}  // namespace pool
