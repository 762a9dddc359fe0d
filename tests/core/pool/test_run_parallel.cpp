/*
 * Calls run_parallel as a program would and checks its results, its progress calls, its exact
 * console lines and what it leaves behind. A call takes either the pool path or the serial path in
 * this process, and many tests tell them apart by the start line or by the pids in the results.
 * After a call no child process and no scratch root may remain. The tests of sudden death re-run
 * this binary as a child that owns a pool, and kill it. The marker, the pool's executable, the
 * captured stdout and the subreaper flag belong to the whole process, so a test that changes one
 * has to put it back for the next.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/pool/process_pool.hpp"
#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/scratch.hpp"
#include "core/infra/run_control.hpp"
#include "pool_test_support.hpp"

namespace fs = std::filesystem;
using namespace pooltest;
using Calls = std::vector<std::pair<int, int>>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// Here workers is the number really started, after the cap by the number of tasks: 8 requested for
// 3 tasks prints 3. Tests compare the whole text, so a change of wording has to be made here too.
std::string start_line(int workers, int tasks) {
    return "[parallel] starting pool: " + std::to_string(workers) + " worker process(es) for " +
           std::to_string(tasks) + " task(s) [start method: spawn]\n";
}

// The returned function keeps a reference, so the list has to outlive the call it is passed to.
pool::PoolProgress record(Calls& calls) {
    return [&calls](int done, int total) { calls.emplace_back(done, total); };
}

// The progress expected of an undisturbed run: counting(3) is {1,3}, {2,3}, {3,3}. The first
// number counts finished tasks and says nothing about which one finished.
Calls counting(int total) {
    Calls c;
    for (int i = 1; i <= total; ++i) c.emplace_back(i, total);
    return c;
}

// An echo returns its spec, so the results must equal this list; the differing i makes a swapped,
// lost or doubled result visible.
std::vector<Json> echoes(int n) {
    std::vector<Json> specs;
    for (int i = 0; i < n; ++i) specs.push_back(Json{{"do", "echo"}, {"i", i}});
    return specs;
}

// Same shape, same kinds (integer against real) and the same bits of every real.
::testing::AssertionResult same_value(const Json& a, const Json& b, const std::string& at = "$") {
    // Puts the path to the differing place before the reason, for example $.nested.y[2].
    auto fail = [&](const std::string& why) { return ::testing::AssertionFailure() << at << ": " << why; };
    // Kinds are compared first because Json's own == takes 7650 and 7650.0 as equal. Signed and
    // unsigned integers both count as integers here.
    if (a.is_number_float() != b.is_number_float() || a.is_number_integer() != b.is_number_integer() ||
        a.is_object() != b.is_object() || a.is_array() != b.is_array() || a.is_string() != b.is_string() ||
        a.is_boolean() != b.is_boolean() || a.is_null() != b.is_null())
        return fail("kinds differ: " + std::string(a.type_name()) + " against " + b.type_name());
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        // Compares bytes, not values: a NaN is unequal to itself, and -0.0 equals 0.0, so == would
        // be wrong in both directions.
        if (std::memcmp(&x, &y, sizeof x) != 0) return fail("reals differ in their bits");
    } else if (a.is_object()) {
        if (a.size() != b.size()) return fail("sizes differ");
        // Walks both objects in step, so the order of the keys counts as well. The size check
        // above keeps ib from running past its end.
        for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
            if (ia.key() != ib.key()) return fail("key order differs: " + ia.key() + " against " + ib.key());
            auto r = same_value(ia.value(), ib.value(), at + "." + ia.key());
            if (!r) return r;
        }
    } else if (a.is_array()) {
        if (a.size() != b.size()) return fail("sizes differ");
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto r = same_value(a[i], b[i], at + "[" + std::to_string(i) + "]");
            if (!r) return r;
        }
    } else if (a != b) {
        return fail(a.dump() + " against " + b.dump());
    }
    return ::testing::AssertionSuccess();
}

// Changes the worker executable for one scope. The destructor runs on every way out, a failed
// ASSERT included, so one case cannot pass its path on to the next. The earlier path is not saved,
// so two overrides must not be nested.
struct ExecutableOverride {
    explicit ExecutableOverride(std::string path) { pool::set_pool_executable(std::move(path)); }
    ~ExecutableOverride() { pool::set_pool_executable(""); }
};

// The scratch roots of this process that are still there.
std::set<std::string> scratch_roots() {
    std::set<std::string> out;
    // Includes this process's pid, so roots of other test runs in the same temp directory are not
    // counted. The underscore after it keeps pid 12 from matching a root of pid 123.
    const std::string prefix = "qvl_pool_" + std::to_string(::getpid()) + "_";
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.insert(e.path().string());
    return out;
}

}  // namespace

// The first task sleeps longest, so the tasks tend to finish in the reverse of their order, and
// results placed by arrival would be caught.
TEST(RunParallel, ResultsInSpecOrderAndProgressCountsFinishedTasks) {
    Calls calls;
    CaptureStdout();
    const auto results = pool::run_parallel(act(), {sleep_pid(300), sleep_pid(150), sleep_pid(0)}, 8, record(calls));
    EXPECT_EQ(GetCapturedStdout(), start_line(3, 3));
    ASSERT_EQ(results.size(), 3u);
    std::set<long long> pids;
    const int ms[] = {300, 150, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(results[i]["ms"], ms[i]);
        pids.insert(results[i]["pid"].get<long long>());
    }
    EXPECT_EQ(pids.size(), 3u);
    // No task ran in the calling process, so this was the pool path and not the serial one.
    EXPECT_FALSE(pids.count(::getpid()));
    EXPECT_EQ(calls, counting(3));
    EXPECT_TRUE(live_children().empty());
    EXPECT_TRUE(scratch_roots().empty());
}

// The stop function says yes from its first call, so the run must end before any progress is
// reported, and still clean up its workers and root.
TEST(RunParallel, StopAtTheFirstPassAbortsBeforeAnyResult) {
    Calls calls;
    std::vector<Json> specs(3, sleep_pid(0));
    try {
        pool::run_parallel(act(), specs, 3, record(calls), [] { return true; });
        FAIL() << "no interruption";
    } catch (const infra::SimulationAborted& e) {
        EXPECT_STREQ(e.what(), "Simulation aborted by user");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(live_children().empty());
    EXPECT_TRUE(scratch_roots().empty());
}

// Stops a call whose tasks would never return by themselves, and follows their processes and
// folders to make sure that both are gone.
TEST(RunParallel, StopEndsHangingWorkersAndRemovesTheirFolders) {
    const fs::path dir = fresh_dir("stop");
    std::vector<Json> specs(3, hang(dir));
    Calls calls;
    // Stop turns true only when all three tasks have written their pids, so the call is
    // interrupted with each worker inside its task.
    EXPECT_THROW(pool::run_parallel(act(), specs, 3, record(calls), [&] { return hang_pids(dir).size() == 3; }),
                 infra::SimulationAborted);
    EXPECT_TRUE(calls.empty());
    // The records lie in the test's own directory, outside the scratch root, and so can still be
    // read after the call has removed that root.
    const auto pids = hang_pids(dir);
    const auto folders = hang_folders(dir);
    ASSERT_EQ(pids.size(), 3u);
    for (pid_t pid : pids) EXPECT_TRUE(pid_gone(pid)) << pid;
    std::set<std::string> roots;
    for (const auto& f : folders) {
        EXPECT_EQ(fs::path(f).filename().string().rfind("femm_slice_", 0), 0u) << f;
        EXPECT_FALSE(fs::exists(f)) << f;
        roots.insert(fs::path(f).parent_path().string());
    }
    ASSERT_EQ(roots.size(), 1u);  // all under the call's one scratch root, which is gone
    EXPECT_FALSE(fs::exists(*roots.begin()));
    // The root carries the pid of its owner, which is how a later pool can tell an abandoned root
    // from one in use.
    EXPECT_EQ(fs::path(*roots.begin()).filename().string().rfind("qvl_pool_" + std::to_string(::getpid()) + "_", 0), 0u);
    EXPECT_TRUE(live_children().empty());
}

// The two crashing tasks cost four workers in a pool of two, so the other tasks can finish only if
// lost workers are replaced.
TEST(RunParallel, CrashingAndThrowingTasksCostOnlyTheirOwnResults) {
    std::vector<Json> specs = {Json{{"do", "abort"}}, Json{{"do", "abort"}},
                               Json{{"do", "throw"}, {"message", "boom"}}};
    for (int i = 0; i < 3; ++i) specs.push_back(sleep_pid(0));
    Calls calls;
    CaptureStdout();
    const auto results = pool::run_parallel(act(), specs, 2, record(calls));
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out.rfind(start_line(2, 6), 0), 0u) << out;
    // A crash may be the worker's, not the task's: each crashing task ran twice.
    for (const std::string task : {"0", "1"}) {
        EXPECT_NE(out.find("[parallel] task " + task + ": worker process exited (signal 6); running it again\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("[parallel] task " + task +
                           " failed: worker process exited (signal 6), on its second worker too\n"),
                  std::string::npos)
            << out;
    }
    // An exception is the task's own answer, so unlike a crash it is final after one run.
    EXPECT_NE(out.find("[parallel] task 2 failed: boom\n"), std::string::npos) << out;
    // Lost workers must not trigger the serial fallback: there the crashing tasks would run in
    // this process and take it down with them.
    EXPECT_EQ(out.find("unavailable"), std::string::npos) << out;
    ASSERT_EQ(results.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(results[i].is_null()) << i;
    for (int i = 3; i < 6; ++i) {
        ASSERT_TRUE(results[i].is_object()) << i;
        EXPECT_NE(results[i]["pid"], ::getpid());
    }
    // Failed tasks count as finished, and a repeated one counts once, so progress still reaches 6
    // of 6.
    EXPECT_EQ(calls, counting(6));
    EXPECT_TRUE(live_children().empty());
}

// A message of 50 MiB must be cut to the same excerpt on both paths, though on the serial one it
// never crosses a process border.
TEST(RunParallel, ATasksLongErrorReachesTheConsoleAsItsExcerpt) {
    const std::vector<Json> specs = {Json{{"do", "throw"}, {"bytes", 50 << 20}}, sleep_pid(0)};
    for (int workers : {2, 1}) {  // the pool's path, and the serial one
        SCOPED_TRACE(workers);
        CaptureStdout();
        const auto results = pool::run_parallel(act(), specs, workers);
        const std::string out = GetCapturedStdout();
        // Bounds the whole output, so the long text cannot slip out through some other line
        // either.
        EXPECT_LT(out.size(), 4096u);
        const std::string line = std::string("[parallel] task 0 failed") + (workers == 1 ? " (serial)" : "") + ": " +
                                 std::string(pool::kTaskMessageBytes, 'x') + "... (52428800 bytes)\n";
        EXPECT_NE(out.find(line), std::string::npos) << out.substr(0, 200);
        ASSERT_EQ(results.size(), 2u);
        EXPECT_TRUE(results[0].is_null());
        EXPECT_TRUE(results[1].is_object());
    }
}

// An abort raised by a task means the whole run is to stop, so it must neither be recorded as one
// task's failure nor start the serial fallback.
TEST(RunParallel, TaskThatIsStoppedEndsTheCallWithoutFallback) {
    std::vector<Json> specs = {sleep_pid(0), Json{{"do", "sim_abort"}}, sleep_pid(200)};
    CaptureStdout();
    EXPECT_THROW(pool::run_parallel(act(), specs, 2), infra::SimulationAborted);
    // The start line is all that may appear: no "failed" line and no "running serially".
    EXPECT_EQ(GetCapturedStdout(), start_line(2, 3));
    EXPECT_TRUE(live_children().empty());
    EXPECT_TRUE(scratch_roots().empty());

    CaptureStdout();  // the serial path lets it through as well
    EXPECT_THROW(pool::run_parallel(act(), specs, 1), infra::SimulationAborted);
    EXPECT_EQ(GetCapturedStdout(), "");
}

// Compares a pool that cannot start with a plain serial run. The results hold pids, so their
// equality also shows that the fallback ran in this process.
TEST(RunParallel, PoolThatCannotStartFallsBackToTheSerialPath) {
    const std::vector<Json> specs(3, sleep_pid(0));
    const auto serial = pool::run_parallel(act(), specs, 1);
    // The two cases fail at different stages: the first program cannot be launched at all, the
    // second launches and exits before it has reported as a worker.
    struct Case {
        std::string exe, why;
    } cases[] = {
        {"/nonexistent/qvl-worker", "cannot start worker process /nonexistent/qvl-worker: No such file or directory"},
        {"/bin/true", "worker process exited before it started (exit code 0)"},
    };
    for (const auto& c : cases) {
        ExecutableOverride exe(c.exe);
        Calls calls;
        CaptureStdout();
        const auto results = pool::run_parallel(act(), specs, 3, record(calls));
        EXPECT_EQ(GetCapturedStdout(),
                  start_line(3, 3) + "[parallel] pool unavailable (" + c.why + "); running serially\n")
            << c.exe;
        EXPECT_EQ(results, serial) << c.exe;
        // Counting starts at 1 because no task finished on the pool, so the switch is invisible to
        // a progress display.
        EXPECT_EQ(calls, counting(3)) << c.exe;
        EXPECT_TRUE(live_children().empty()) << c.exe;
    }
    EXPECT_TRUE(scratch_roots().empty());
}

// Sends values that a careless encoding would alter, and demands them back bit for bit.
TEST(RunParallel, SpecsAndResultsCrossAsExactCopies) {
    Json big = Json::array();
    // Half steps are exact in binary, and the multiplication by 0.5 makes each entry a real, even
    // where it is a whole number.
    for (int i = 0; i < 131072; ++i) big.push_back(i * 0.5);  // about 1 MB as CBOR
    // The same number appears as an integer and as a real to show that the kind survives. The keys
    // z, y, x and b, a are out of alphabetical order, so a sorting step on the way would be
    // noticed.
    Json spec = {{"do", "echo"},
                 {"nan", std::numeric_limits<double>::quiet_NaN()},
                 {"minus_inf", -std::numeric_limits<double>::infinity()},
                 {"minus_zero", -0.0},
                 {"int", 7650},
                 {"real", 7650.0},
                 {"nested", {{"z", {{"b", 1}, {"a", 2}}}, {"y", Json::array({true, nullptr, "é"})}, {"x", -5}}},
                 {"big", big}};
    // Two specs, because a single one would run serially and never be encoded for a worker.
    const auto results = pool::run_parallel(act(), {spec, spec}, 2);
    ASSERT_EQ(results.size(), 2u);
    for (const Json& r : results) {
        EXPECT_TRUE(same_value(r, spec));
        EXPECT_TRUE(r["int"].is_number_integer());
        EXPECT_TRUE(r["real"].is_number_float());
        EXPECT_TRUE(std::signbit(r["minus_zero"].get<double>()));
    }
}

// Shows that workers start from the program's beginning: a forked copy of this process would
// report the changed marker, 2, while a fresh one reports 1.
TEST(RunParallel, WorkersStartFreshAndDoNotSeeTheCallersState) {
    g_marker = 2;
    const auto results = pool::run_parallel(act(), std::vector<Json>(2, Json{{"do", "marker"}}), 2);
    const auto serial = pool::run_parallel(act(), {Json{{"do", "marker"}}}, 1);
    // Put back before the checks, so that a failed one does not leave the changed marker to later
    // tests.
    g_marker = 1;
    EXPECT_EQ(results, (std::vector<Json>{1, 1}));
    EXPECT_EQ(serial, (std::vector<Json>{2}));
}

// With no tasks neither callback may be asked, not even stop, and nothing may be printed or
// created.
TEST(RunParallel, EmptyListReturnsAtOnce) {
    bool called = false;
    CaptureStdout();
    // The assignment in the stop function both records the call and returns true, so a wrongly
    // asked stop would also show itself as an abort.
    const auto results = pool::run_parallel(
        act(), {}, 8, [&](int, int) { called = true; }, [&] { return called = true; });
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(results.empty());
    EXPECT_FALSE(called);
    EXPECT_TRUE(scratch_roots().empty());
}

// Takes requests through the whole call to see which path they lead to; the conversion rule itself
// is tested on its own below.
TEST(RunParallel, WorkerCountDecidesThePath) {
    const Json nan = std::numeric_limits<double>::quiet_NaN();
    // A single task runs serially even when 8 workers are asked for. Values that give no usable
    // count, such as null, "abc" and NaN, mean serial as well, while 2.7 is cut to 2 and the text
    // "3" is read as a number.
    struct Case {
        Json n_cores;
        std::size_t specs;
        int workers;  // 1: serial, in this process
    } cases[] = {
        {8, 1, 1}, {0, 3, 1}, {-3, 3, 1}, {nullptr, 3, 1}, {"abc", 3, 1}, {nan, 3, 1}, {2.7, 4, 2}, {"3", 4, 3},
    };
    for (const auto& c : cases) {
        Calls calls;
        CaptureStdout();
        const auto results = pool::run_parallel(act(), std::vector<Json>(c.specs, sleep_pid(0)), c.n_cores, record(calls));
        const std::string out = GetCapturedStdout();
        // The start line is the proof of the worker count, as the pids cannot give it exactly; on
        // the serial path nothing is printed at all.
        EXPECT_EQ(out, c.workers == 1 ? "" : start_line(c.workers, static_cast<int>(c.specs))) << c.n_cores.dump();
        std::set<long long> pids;
        for (const Json& r : results) pids.insert(r["pid"].get<long long>());
        if (c.workers == 1) {
            EXPECT_EQ(pids, std::set<long long>{::getpid()}) << c.n_cores.dump();
        } else {  // a quick worker may take several tasks, so pids only bound the count
            EXPECT_FALSE(pids.count(::getpid())) << c.n_cores.dump();
            EXPECT_LE(pids.size(), static_cast<std::size_t>(c.workers)) << c.n_cores.dump();
        }
        EXPECT_EQ(calls, counting(static_cast<int>(c.specs))) << c.n_cores.dump();
    }
}

// The count always ends between 1 and the number of tasks, here 5, whatever kind of value is
// given.
TEST(RunParallel, WorkerCountRule) {
    const double inf = std::numeric_limits<double>::infinity();
    // Reals are cut towards zero, so 2.99 gives 2 and -0.5 gives 0, raised to 1. Texts must hold a
    // whole number, with spaces and a sign allowed: " 4 " gives 4, but "2.7" gives 1 although the
    // real 2.7 would give 2. The huge entries have to be capped at 5 without overflowing an int on
    // the way.
    struct Case {
        Json n_cores;
        int expected;  // for 5 tasks
    } cases[] = {
        {3, 3},        {7, 5},          {2.99, 2},    {1e300, 5},  {inf, 5},      {-inf, 1},    {-0.5, 1},
        {true, 1},     {false, 1},      {" 4 ", 4},   {"+2", 2},   {"-2", 1},     {"2.7", 1},   {"", 1},
        {"99999999999999999999999", 5}, {std::numeric_limits<std::uint64_t>::max(), 5},
        {Json::array({4}), 1},          {Json::object(), 1},
    };
    for (const auto& c : cases) EXPECT_EQ(pool::pool_worker_count(c.n_cores, 5), c.expected) << c.n_cores.dump();
}

// On the serial path stop can act only between tasks, since the task runs on the calling thread.
TEST(RunParallel, SerialPathStopsBetweenTasksAndNamesFailures) {
    std::vector<Json> specs = echoes(4);
    specs[1] = Json{{"do", "throw"}, {"message", "bad input"}};
    Calls calls;
    CaptureStdout();
    // Stop turns true after the second progress call, so tasks 0 and 1 have run and tasks 2 and 3
    // never start. Task 1 failed and still counts as finished, which gives {1,4} and {2,4}.
    EXPECT_THROW(pool::run_parallel(act(), specs, 1, record(calls), [&] { return calls.size() == 2; }),
                 infra::SimulationAborted);
    EXPECT_EQ(GetCapturedStdout(), "[parallel] task 1 failed (serial): bad input\n");
    EXPECT_EQ(calls, (Calls{{1, 4}, {2, 4}}));

    CaptureStdout();
    const auto results = pool::run_parallel(act(), specs, 1);
    // Called for its effect: it ends the capture, and gtest allows only one capture of stdout at a
    // time.
    GetCapturedStdout();
    // The failed task leaves a null in its own place, so the later results keep their positions.
    EXPECT_EQ(results, (std::vector<Json>{specs[0], nullptr, specs[2], specs[3]}));
}

// An exception from the caller's progress function is treated like a broken pool: the workers go
// and all tasks run again serially.
TEST(RunParallel, ProgressThatThrowsOnThePoolPathFallsBack) {
    const std::vector<Json> specs = echoes(3);
    Calls calls;
    bool thrown = false;
    auto progress = [&](int done, int total) {
        calls.emplace_back(done, total);
        // exchange returns the old value and sets the flag, so only the first call throws. That
        // call has been recorded already, which is why {1,3} appears twice: once from the pool and
        // once from the serial run that starts again at 1.
        if (!std::exchange(thrown, true)) throw std::runtime_error("display gone");
    };
    CaptureStdout();
    const auto results = pool::run_parallel(act(), specs, 3, progress);
    const std::string out = GetCapturedStdout();
    EXPECT_EQ(out, start_line(3, 3) + "[parallel] pool unavailable (display gone); running serially\n");
    EXPECT_EQ(results, specs);
    EXPECT_EQ(calls, (Calls{{1, 3}, {1, 3}, {2, 3}, {3, 3}}));
    EXPECT_TRUE(live_children().empty());
}

TEST(RunParallel, SerialTasksMakeTheirFoldersUnderTheCallsRoot) {
    // make_task_folder on the calling thread: under the call's root while it runs.
    struct Local {
        static Json folder(const Json&) { return pool::make_task_folder("femm_eff_"); }
    };
    // A single spec runs in this process, which is what brings make_task_folder onto the calling
    // thread.
    pool::TaskRef ref{"qvl_test_folder", &Local::folder};
    const auto results = pool::run_parallel(ref, {Json()}, 1);
    const fs::path made = results.at(0).get<std::string>();
    EXPECT_TRUE(made.is_absolute());
    EXPECT_EQ(made.filename().string().rfind("femm_eff_", 0), 0u);
    EXPECT_EQ(made.parent_path().filename().string().rfind("qvl_pool_" + std::to_string(::getpid()) + "_", 0), 0u);
    // The folder itself is not removed by the task; it goes with the root when the call ends.
    EXPECT_FALSE(fs::exists(made.parent_path()));
}

// Six times as many tasks as workers, each done almost at once, so workers are handed new work
// again and again while replies come in close together.
TEST(RunParallel, ManyShortTasksEachLandOnceInTheirPlace) {
    const std::vector<Json> specs = echoes(50);
    Calls calls;
    CaptureStdout();
    const auto results = pool::run_parallel(act(), specs, 8, record(calls));
    EXPECT_EQ(GetCapturedStdout(), start_line(8, 50));
    EXPECT_EQ(results, specs);
    EXPECT_EQ(calls, counting(50));
    EXPECT_TRUE(live_children().empty());
    EXPECT_TRUE(scratch_roots().empty());
}

// A run ended by a signal takes its workers and its scratch root with it, and the next
// pool removes roots whose owner is gone, whatever killed it.
TEST(RunParallel, ASignalledRunLeavesNoScratchAndStaleRootsGo) {
    // Orphaned workers come to this process, so it can reap them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // Both signals can be handled, so the child has the chance to clean up, yet it must still end
    // by the signal so that its own parent sees the true cause.
    for (const int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const fs::path dir = fresh_dir("signalled");
        std::string exe = pool::pool_executable();
        std::string flag = "--orphan-child";
        std::string arg = dir.string();
        char* argv[] = {exe.data(), flag.data(), arg.data(), nullptr};
        pid_t child = -1;
        ASSERT_EQ(::posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, environ), 0);
        // Two pids mean that both of the child's tasks are running, with workers and folders there
        // to be removed.
        const bool started = wait_until([&] { return hang_pids(dir).size() == 2; }, std::chrono::seconds(30));
        ::kill(child, sig);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked only after the child has been killed and reaped, so that a failed start does not
        // leave it running.
        ASSERT_TRUE(started);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;  // the signal's own effect
        // The workers are now children of this process. One that has ended stays a zombie, and
        // pid_gone stays false, until it is reaped, so each poll tries to reap it first.
        for (pid_t pid : hang_pids(dir))
            EXPECT_TRUE(wait_until(
                [&] {
                    ::waitpid(pid, nullptr, WNOHANG);
                    return pid_gone(pid);
                },
                std::chrono::seconds(10)));
        for (const auto& f : hang_folders(dir)) EXPECT_FALSE(fs::exists(fs::path(f).parent_path())) << f;
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);

    // Roots of a process that is gone (reaped at once), of one still running, and another name.
    pid_t dead = -1;
    // A program that ends at once, started only for its pid: once reaped, that number belongs to
    // no process.
    std::string t = "/bin/true";
    char* targv[] = {t.data(), nullptr};
    ASSERT_EQ(::posix_spawn(&dead, t.c_str(), nullptr, nullptr, targv, environ), 0);
    ::waitpid(dead, nullptr, 0);
    const fs::path tmp = fs::temp_directory_path();
    const fs::path stale = tmp / ("qvl_pool_" + std::to_string(dead) + "_Ab12Cd");
    // The parent of this test is certain to be another process and still running, so a root with
    // its pid has a living owner and must stay.
    const fs::path alive = tmp / ("qvl_pool_" + std::to_string(::getppid()) + "_Ab12Cd");
    // Carries the dead pid but another name, so it shows that the clean-up matches the full prefix
    // and not just "qvl_pool".
    const fs::path other = tmp / ("qvl_poolside_" + std::to_string(dead) + "_Ab12Cd");
    // Each root gets a folder inside, so removing the stale one has to work on a directory that is
    // not empty.
    for (const auto& d : {stale, alive, other}) fs::create_directories(d / "femm_slice_x");
    CaptureStdout();
    // Two tasks, so that the pool path is taken; starting a pool is what clears the stale roots.
    pool::run_parallel(act(), echoes(2), 2);
    GetCapturedStdout();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(alive));
    EXPECT_TRUE(fs::exists(other));
    fs::remove_all(alive);
    fs::remove_all(other);
}

// SIGKILL cannot be handled, so no code of the dying parent can end its workers; they have to go
// without its help.
TEST(RunParallel, WorkersDieWithTheirParent) {
    const fs::path dir = fresh_dir("orphans");
    // Orphaned workers come to this process, so it can see them go and reap them.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    std::string exe = pool::pool_executable();
    std::string flag = "--orphan-child";
    std::string arg = dir.string();
    char* argv[] = {exe.data(), flag.data(), arg.data(), nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    const bool started = wait_until([&] { return hang_pids(dir).size() == 2; }, std::chrono::seconds(30));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started);
    const auto pids = hang_pids(dir);
    // Reaps in the polling loop, since an ended worker would otherwise stay a zombie here and
    // never count as gone. Indexing both pids is sound because the start check above required
    // exactly two.
    const bool gone = wait_until(
        [&] {
            for (pid_t pid : pids) ::waitpid(pid, nullptr, WNOHANG);
            return pid_gone(pids[0]) && pid_gone(pids[1]);
        },
        std::chrono::seconds(30));
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    EXPECT_TRUE(gone);
    // The killed caller could not remove its scratch root; clean it here.
    for (const auto& f : hang_folders(dir)) fs::remove_all(fs::path(f).parent_path());
}
