// Files made to exhaust the readers of outside input (tests/support/hostile_files.hpp): the
// time from opening each to its refusal, and the memory the refusal took above what the
// process held before (its peak resident size, in a child process of its own per run).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/hostile_files.hpp"

namespace {

namespace fs = std::filesystem;

long resident_kib() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

void BM_HostileFile(benchmark::State& state) {
    const auto files = test_support::hostile_files();
    const auto& file = files.at(static_cast<std::size_t>(state.range(0)));
    state.SetLabel(file.name);
    const fs::path dir = fs::temp_directory_path() / ("qvl_bench_hostile_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = file.write(dir);
    double peak_mib = 0;
    for (auto _ : state) {
        const long before = resident_kib();
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            const int out = ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            const std::string refusal = test_support::refusal_of(file, path, dir);
            ::_exit(refusal.rfind(file.message, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        rusage usage{};
        ::wait4(child, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("not refused with its message");
        peak_mib = std::max(peak_mib, static_cast<double>(usage.ru_maxrss - before) / 1024.0);
        fs::remove_all(dir / "open");
    }
    state.counters["above_start_MiB"] = peak_mib;
    fs::remove_all(dir);
}
BENCHMARK(BM_HostileFile)->DenseRange(0, 11)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
