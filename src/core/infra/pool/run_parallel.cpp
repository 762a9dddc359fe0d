/*
 * Spreads specs over worker processes and gathers the results by index, or runs them one by one on
 * the calling thread. The worker count picks the path: one worker goes straight to the serial
 * loop, more start a pool whose workers put their folders in the call's scratch root. When the
 * pool breaks down, its partial results are dropped and every spec runs again serially, so a task
 * may run more than once and the progress count starts over. A stop leaves either path as
 * SimulationAborted and skips that fallback.
 */
#include "core/infra/pool/run_parallel.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/infra/pool/process_pool.hpp"
#include "core/infra/pool/scratch.hpp"
#include "core/infra/run_control.hpp"
#include "core/infra/simlog.hpp"
#include "fem/text/excerpt.hpp"

namespace pool {
namespace {

void console_line(const std::string& text, bool flush = false) {
    simlog::PrintOptions options;
    options.flush = flush;
    simlog::_real_print({text}, options);
}

// An error's text as a console line shows it: its excerpt, however long the text.
std::string message_of(const std::exception& e) { return fem::text::excerpt(e.what(), kTaskMessageBytes); }

// Saturating parse of an optionally signed run of decimal digits with surrounding
// blanks; nullopt for anything else.
std::optional<long double> whole_number_text(const std::string& s) {
    std::size_t i = 0, n = s.size();
    while (i < n && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(s[n - 1]))) --n;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Reached by blank text and by a lone sign: "-" has its sign consumed above and no digit left.
    if (i == n) return std::nullopt;
    long double v = 0;
    for (; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        // Digits past 1e30 no longer add to the value, so a long run cannot overflow, yet each is
        // still checked and a late letter rejects the whole text.
        if (v < 1e30L) v = v * 10 + (s[i] - '0');
    }
    return negative ? -v : v;
}

std::vector<Json> run_serial(const TaskRef& task, const std::vector<Json>& specs, const PoolProgress& progress,
                             const PoolStopCheck& stop_check, const std::string& root) {
    // Tasks run in this process here, without a worker's TMPDIR, so the scope is what sends their
    // folders to the scratch root.
    TaskFolderScope scope(root);
    const int total = static_cast<int>(specs.size());
    std::vector<Json> results;
    results.reserve(specs.size());
    for (int i = 0; i < total; ++i) {
        // The stop is polled between tasks only; a task already running has to notice it by
        // itself.
        if (stop_check && stop_check()) throw infra::SimulationAborted();
        try {
            results.push_back(task.fn(specs[static_cast<std::size_t>(i)]));
        } catch (const infra::SimulationAborted&) {
            // A stop raised inside a task must end the loop instead of being recorded as a null
            // result.
            throw;
        } catch (const std::exception& e) {
            console_line("[parallel] task " + std::to_string(i) + " failed (serial): " + message_of(e));
            // The null keeps later results at the index of their spec.
            results.emplace_back(nullptr);
        } catch (...) {
            console_line("[parallel] task " + std::to_string(i) + " failed (serial): unknown error");
            results.emplace_back(nullptr);
        }
        if (progress) progress(i + 1, total);
    }
    return results;
}

// Polls the pool until no handle is pending. Task failures are logged and leave a null; whatever
// else is thrown terminates the workers and goes to run_parallel, which decides on the fallback.
std::vector<Json> run_pool(const TaskRef& task, const std::vector<Json>& specs, int n_workers,
                           const PoolProgress& progress, const PoolStopCheck& stop_check, const std::string& root) {
    const int total = static_cast<int>(specs.size());
    console_line("[parallel] starting pool: " + std::to_string(n_workers) + " worker process(es) for " +
                     std::to_string(total) + " task(s) [start method: " + ProcessPool::start_method() + "]",
                 true);
    PoolOptions options;
    options.tmpdir = root;
    options.notice = [](const std::string& text) { console_line("[parallel] " + text); };
    ProcessPool workers(options);
    // Sized up front because tasks finish in any order and each writes its own slot; a failed one
    // leaves its slot untouched.
    std::vector<Json> results(specs.size());
    try {
        workers.start(n_workers);
        std::vector<std::pair<int, ProcessPool::Handle>> pending;
        for (int i = 0; i < total; ++i) pending.emplace_back(i, workers.submit(task, specs[static_cast<std::size_t>(i)]));
        int done = 0;
        while (!pending.empty()) {
            if (stop_check && stop_check()) {
                workers.terminate();
                throw infra::SimulationAborted();
            }
            std::vector<std::pair<int, ProcessPool::Handle>> still;
            for (const auto& [i, h] : pending) {
                if (!workers.ready(h)) {
                    still.emplace_back(i, h);
                    continue;
                }
                try {
                    // Only TaskFailed is handled here, so a task that was stopped gets through to
                    // the outer handler and ends the whole run.
                    results[static_cast<std::size_t>(i)] = workers.get(h);
                } catch (const TaskFailed& e) {
                    // Already the excerpt of what its worker sent.
                    console_line("[parallel] task " + std::to_string(i) + " failed: " + e.what());
                }
                // Failed tasks count as done too, so progress still reaches the total.
                ++done;
                if (progress) progress(done, total);
            }
            pending.swap(still);
            // The timeout bounds the wait before stop_check is asked again; pump returns sooner
            // when a task finishes.
            if (!pending.empty()) workers.pump(std::chrono::milliseconds(50));
        }
        workers.close();
        workers.join();
    } catch (...) {
        workers.terminate();
        throw;
    }
    workers.terminate();
    return results;
}

}  // namespace

// Every kind of request becomes one long double, clamped before it is narrowed to int. With 8
// tasks, 3.9 gives 3, "12" gives 8, and -2 or false gives 1.
int pool_worker_count(const Json& n_cores, std::size_t total) {
    const long double cap = static_cast<long double>(total);
    long double n = 1;
    if (n_cores.is_number_integer() || n_cores.is_number_unsigned()) {
        n = n_cores.is_number_unsigned() ? static_cast<long double>(n_cores.get<std::uint64_t>())
                                         : static_cast<long double>(n_cores.get<std::int64_t>());
    } else if (n_cores.is_number_float()) {
        const double d = n_cores.get<double>();
        // Infinity survives trunc and is cut to the cap below; NaN has to be replaced here because
        // it would pass the cap comparison.
        n = std::isnan(d) ? 1 : std::trunc(static_cast<long double>(d));
    } else if (n_cores.is_boolean()) {
        n = n_cores.get<bool>() ? 1 : 0;
    } else if (n_cores.is_string()) {
        n = whole_number_text(n_cores.get<std::string>()).value_or(1);
    }
    if (n > cap) n = cap;
    if (!(n >= 1)) return 1;
    return static_cast<int>(n);
}

std::vector<Json> run_parallel(const TaskRef& task, const std::vector<Json>& specs, const Json& n_cores,
                               const PoolProgress& progress, const PoolStopCheck& stop_check) {
    if (specs.empty()) return {};
    const int n_workers = pool_worker_count(n_cores, specs.size());
    // Declared outside run_pool so that the folder outlives the workers using it and also serves
    // the serial fallback.
    ScratchRoot root;
    if (n_workers <= 1) return run_serial(task, specs, progress, stop_check, root.path());
    // Only the text leaves the handlers, so the serial run begins after the pool has been
    // destroyed.
    std::string why;
    try {
        return run_pool(task, specs, n_workers, progress, stop_check, root.path());
    } catch (const infra::SimulationAborted&) {
        throw;
    } catch (const std::exception& e) {
        why = message_of(e);
    } catch (...) {
        why = "unknown error";
    }
    console_line("[parallel] pool unavailable (" + why + "); running serially");
    return run_serial(task, specs, progress, stop_check, root.path());
}

}  // namespace pool
