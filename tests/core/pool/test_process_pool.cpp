/*
 * Drives a ProcessPool with real worker processes and then feeds the frame code good and broken
 * bytes directly. The pool tests share one path: set the options, start, submit, pump until the
 * handles are ready, then call get, which returns the result or throws the task's failure. The
 * parent takes in replies while it pumps, so the waits are pump loops with a deadline. Memory
 * bounds are measured as growth of this process's peak, so the peak is reset just before the work
 * in question. live_children covers the whole process, so a test ends its own pool before it
 * expects that set to be empty.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/infra/pool/frame.hpp"
#include "core/infra/pool/process_pool.hpp"
#include "core/infra/run_control.hpp"
#include "pool_test_support.hpp"
#include "support/peak_memory.hpp"
#include "support/sanitized.hpp"

using namespace pooltest;
using pool::ProcessPool;

namespace {

using test_support::peak_kib;
using test_support::reset_peak;

// Pumps in slices of 50 ms until the handles are ready or 30 s have passed. A failed task is ready
// as well, so get may still throw afterwards. The ASSERT leaves only this helper: after a timeout
// the calling test goes on, and its get on an unfinished handle throws std::logic_error.
void pump_until_ready(ProcessPool& p, const std::vector<ProcessPool::Handle>& hs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto all = [&] {
        for (auto h : hs)
            if (!p.ready(h)) return false;
        return true;
    };
    while (!all() && std::chrono::steady_clock::now() < end) p.pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(all());
}

// The unit arrives as a string_view made from a literal, so it ends at the first zero byte;
// callers that need a trailing zero add it to the result.
std::string times(std::string_view unit, std::size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

// Puts a length of four bytes, highest byte first, before the body: 4097 bytes give 00 00 10 01.
// It is done by hand because encode_frame takes a Json value, and the bodies used here are ones
// that no value would encode to.
std::string frame_of(const std::string& body) {
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((body.size() >> (24 - 8 * i)) & 0xff);
    return frame + body;
}

// Message bodies a broken or hostile worker might send, each with the reason it is refused.
struct HostileBody {
    const char* name;
    std::string body;
    // Part of the expected error text; the tests search for it anywhere after the common prefix.
    const char* reason;
};

// In CBOR each 0x81 opens a list of one entry, so 50,000 of them and a closing zero make 50,000
// levels out of 50 kB. The last body is built with its length of 10 because it holds zero bytes:
// 0x9b announces an eight-byte count, 0x80 and seven zeros make it 2^63, and a single entry
// follows.
std::vector<HostileBody> hostile_bodies() {
    return {
        {"50,000 nested lists", times("\x81", 50'000) + '\0', "nest deeper than 1000 levels"},
        {"1,000,000 open-ended lists", times("\x9f", 1'000'000), "nest deeper than 1000 levels"},
        {"200,000 chunked texts", times("\x7f", 200'000), "chunk of indefinite length"},
        {"a list claiming 2^63 entries", std::string("\x9b\x80\0\0\0\0\0\0\0\0", 10), "excessive array size"},
    };
}

}  // namespace

// Runs one task of each outcome through a pool of two, then walks the pool through close, join and
// terminate to pin down what each state still allows.
TEST(ProcessPool, HandsBackResultsAndRethrowsFailuresWithTheirKind) {
    pool::PoolOptions options;
    options.tmpdir = fresh_dir("tmpdir").string();
    ProcessPool p(options);
    EXPECT_STREQ(ProcessPool::start_method(), "spawn");
    p.start(2);
    const Json spec = {{"do", "echo"}, {"x", 1.5}};
    // The fourth task carries a valid function pointer under an unknown name and must still fail:
    // the worker finds its function by name, since a pointer from this process means nothing in
    // another one.
    std::vector<ProcessPool::Handle> hs = {
        p.submit(act(), spec),
        p.submit(act(), Json{{"do", "throw"}, {"message", "bad"}}),
        p.submit(act(), Json{{"do", "sim_abort"}}),
        p.submit(pool::TaskRef{"nope", act().fn}, Json::object()),
        p.submit(act(), Json{{"do", "env"}, {"name", "TMPDIR"}}),
        p.submit(act(), Json{{"do", "fds"}}),
        p.submit(act(), Json{{"do", "pgid"}}),
        p.submit(act(), Json{{"do", "solver"}}),
    };
    EXPECT_THROW(p.get(hs[0]), std::logic_error);  // nothing has run yet
    pump_until_ready(p, hs);
    EXPECT_EQ(p.get(hs[0]), spec);
    try {
        p.get(hs[1]);
        FAIL();
    } catch (const pool::TaskFailed& e) {
        EXPECT_STREQ(e.what(), "bad");
    }
    // An abort keeps its own type on the way back, while other exceptions arrive as TaskFailed
    // with the message; callers can so tell a stop from a failure.
    EXPECT_THROW(p.get(hs[2]), infra::SimulationAborted);
    try {
        p.get(hs[3]);
        FAIL();
    } catch (const pool::TaskFailed& e) {
        EXPECT_STREQ(e.what(), "unknown task function: nope");
    }
    EXPECT_EQ(p.get(hs[4]), options.tmpdir);
    EXPECT_EQ(p.get(hs[5]), Json::array({3}));  // only the channel beyond the standard three
    // Taken while the workers still run, to be checked after join. Either of the two may have run
    // the pgid task, hence the comparison with both.
    const auto pids = p.worker_pids();
    ASSERT_EQ(pids.size(), 2u);
    const long long pgid = p.get(hs[6]).get<long long>();
    EXPECT_TRUE(pgid == pids[0] || pgid == pids[1]) << pgid;
    // A worker leads a process group of its own, so a signal sent to the parent's group, such as
    // Ctrl-C at a terminal, does not reach it directly.
    EXPECT_NE(pgid, ::getpgid(0));
    EXPECT_EQ(p.get(hs[7]), true);  // the worker entry installed the engine's factory

    // After close no task can be added, and join waits for the workers to go. Terminate must then
    // be harmless, even twice, and results already received stay readable.
    p.close();
    EXPECT_THROW(p.submit(act(), spec), std::logic_error);
    p.join();
    for (pid_t pid : pids) EXPECT_TRUE(pid_gone(pid)) << pid;
    p.terminate();
    p.terminate();
    EXPECT_EQ(p.get(hs[0]), spec);
}

// The reply of 100,000 bytes exceeds the cap of 4096. With a single worker the small task has to
// wait behind the big one, so its success shows that the pool goes on after the refusal.
TEST(ProcessPool, OversizedReplyFailsItsTaskOnly) {
    pool::PoolOptions options;
    options.frame_cap = 4096;
    ProcessPool p(options);
    p.start(1);
    auto big = p.submit(act(), Json{{"do", "big"}, {"bytes", 100000}});
    auto small = p.submit(act(), Json{{"do", "echo"}});
    pump_until_ready(p, {big, small});
    try {
        p.get(big);
        FAIL();
    } catch (const pool::TaskFailed& e) {
        EXPECT_NE(std::string(e.what()).find("over the limit of 4096 bytes"), std::string::npos) << e.what();
    }
    EXPECT_EQ(p.get(small), (Json{{"do", "echo"}}));
    // worker_pids includes workers that have been replaced: one from start and one replacement
    // make two.
    EXPECT_EQ(p.worker_pids().size(), 2u);  // the offender was replaced
    p.join();
    EXPECT_TRUE(live_children().empty());
}

// Checks that terminate does not wait for running tasks, and that it leaves no worker process
// behind.
TEST(ProcessPool, TerminateEndsBusyWorkersAtOnce) {
    pool::PoolOptions options;
    options.tmpdir = fresh_dir("terminate_tmp").string();  // the hanging tasks' folders
    ProcessPool p(options);
    p.start(2);
    const auto dir = fresh_dir("terminate");
    auto a = p.submit(act(), hang(dir));
    auto b = p.submit(act(), hang(dir));
    // Both tasks must have written their pids first. Otherwise terminate might meet workers that
    // are still starting, and the test would say nothing about busy ones.
    ASSERT_TRUE(wait_until(
        [&] {
            p.pump(std::chrono::milliseconds(10));
            return hang_pids(dir).size() == 2;
        },
        std::chrono::seconds(30)));
    const auto t0 = std::chrono::steady_clock::now();
    p.terminate();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    for (pid_t pid : hang_pids(dir)) EXPECT_TRUE(pid_gone(pid)) << pid;
    // A task cut off by terminate gets neither a result nor a failure, so it never becomes ready;
    // waiting for it would run into the deadline.
    EXPECT_FALSE(p.ready(a));
    EXPECT_FALSE(p.ready(b));
    p.terminate();
}

// Loses workers in three ways (stopped, killed, out of time) and checks that the task gets exactly
// one more run, on another worker, before it is given up.
TEST(ProcessPool, ATaskWhoseWorkerIsLostRunsOnceMoreThenFails) {
    pool::PoolOptions options;
    // The silence limit is the shorter one, so a stopped worker is reported as silent before its
    // task can run past its time.
    options.silence_limit = std::chrono::milliseconds(1000);
    options.min_task_limit = std::chrono::milliseconds(2000);
    // Declared before the pool and so destroyed after it: the callback writes here by reference
    // for as long as the pool lives.
    std::vector<std::string> notices;
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    ProcessPool p(options);
    // One worker for each of the four cases, so that they can wait out their limits side by side.
    p.start(4);
    struct Case {
        const char* name;
        Json spec;
        const char* failure;  // nullptr: the second run succeeds
    };
    // Adds a fresh folder to a copy of the spec. The second run happens in another process, so
    // whatever tells it that a first one took place has to be on disk.
    const auto once = [](Json spec, const char* name) {
        spec["once"] = fresh_dir(name).string();
        return spec;
    };
    // The failure texts are beginnings, not whole messages. The time limit in the last one is the
    // floor: quick echoes with a median of, say, 5 ms would give 20 x 5 = 100 ms, which is raised
    // to 2 s.
    const std::vector<Case> cases = {
        {"stopped once", once(Json{{"do", "freeze"}}, "freeze_once"), nullptr},
        {"killed once", once(Json{{"do", "abort"}}, "abort_once"), nullptr},
        {"stopped twice", Json{{"do", "freeze"}}, "worker process stopped responding (nothing heard within 1 s)"},
        {"past its time twice", Json{{"do", "sleep"}, {"ms", 3600000}},
         "task ran past its time limit of 2 s (20 times the median finished task, at least 2 s), on its second "
         "worker too"},
    };
    // These three tasks get the numbers 0 to 2, which makes the four cases tasks 3 to 6 in the
    // notices below.
    std::vector<ProcessPool::Handle> quick;
    for (int i = 0; i < 3; ++i) quick.push_back(p.submit(act(), Json{{"do", "echo"}, {"i", i}}));
    pump_until_ready(p, quick);  // a median to measure the time limit by
    std::vector<ProcessPool::Handle> hs;
    for (const Case& c : cases) hs.push_back(p.submit(act(), c.spec));
    pump_until_ready(p, hs);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        if (!cases[i].failure) {
            const Json r = p.get(hs[i]);
            EXPECT_TRUE(r.contains("pid")) << r;
            continue;
        }
        try {
            p.get(hs[i]);
            ADD_FAILURE() << "no failure";
        } catch (const pool::TaskFailed& e) {
            // rfind with position 0 matches only at the start of the text, so comparing its result
            // with 0 means "begins with".
            EXPECT_EQ(std::string(e.what()).rfind(cases[i].failure, 0), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(", on its second worker too"), std::string::npos) << e.what();
        }
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.get(quick[static_cast<std::size_t>(i)])["i"], i);
    // One notice per lost worker whose task went round again, naming the task.
    ASSERT_EQ(notices.size(), 4u);
    // Counts by beginning instead of comparing the list in order, because the cases run at once
    // and their notices may come in any order.
    auto noticed = [&](const std::string& start) {
        return std::count_if(notices.begin(), notices.end(), [&](const std::string& n) { return n.rfind(start, 0) == 0; });
    };
    EXPECT_EQ(noticed("task 3: worker process stopped responding"), 1);
    EXPECT_EQ(noticed("task 4: worker process exited (signal 6); running it again"), 1);
    EXPECT_EQ(noticed("task 5: worker process stopped responding"), 1);
    EXPECT_EQ(noticed("task 6: task ran past its time limit"), 1);
    p.join();
    EXPECT_TRUE(live_children().empty());
}

// Replies that cannot be parsed come from the task itself here, so the failure is final at once,
// and the healthy task submitted beside each must not suffer.
TEST(ProcessPool, AnUnreadableReplyFailsItsTaskOnly) {
    ProcessPool p{pool::PoolOptions{}};
    p.start(2);
    // Sent as binary because the body is arbitrary bytes: a lone 0x81, for one, is not valid UTF-8
    // and has no place in a JSON text.
    const auto send = [](const std::string& body) {
        return Json{{"do", "send"}, {"body", Json::binary(std::vector<std::uint8_t>(body.begin(), body.end()))}};
    };
    // Both bodies are short and complete, 1,100 levels being just over the 1000 allowed, so it is
    // their structure that gets them refused and not their size.
    const std::vector<std::pair<std::string, const char*>> bad = {
        {times("\x81", 1'100) + '\0', "lists and maps nest deeper than 1000 levels"},
        {times("\x7f", 2'000), "an indefinite-length string holds a chunk of indefinite length"},
    };
    std::vector<ProcessPool::Handle> failing, fine;
    for (const auto& [body, reason] : bad) {
        failing.push_back(p.submit(act(), send(body)));
        // The index is the size before the push, so fine[i] echoes i; the check below relies on
        // that.
        fine.push_back(p.submit(act(), Json{{"do", "echo"}, {"i", fine.size()}}));
    }
    pump_until_ready(p, failing);
    pump_until_ready(p, fine);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].second);
        try {
            p.get(failing[i]);
            ADD_FAILURE() << "no failure";
        } catch (const pool::TaskFailed& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind("worker process broke the protocol: unreadable message: ", 0), 0u) << what;
            EXPECT_NE(what.find(bad[i].second), std::string::npos) << what;
            EXPECT_EQ(what.find("second worker"), std::string::npos) << what;  // its own fault: not run again
        }
        EXPECT_EQ(p.get(fine[i])["i"], i);
    }
    p.join();
    EXPECT_TRUE(live_children().empty());
}

// One worker sends beats without pause. The parent has to keep up with the stream, hold only a
// small part of it, and still see the failure at its end.
TEST(ProcessPool, AFloodOfBeatsIsReadAsItComesAndTheTaskFailsForItsOwnCause) {
    pool::PoolOptions options;
    // The stream lasts 8 s, eight times this limit. A parent that fell behind in its reading would
    // take the worker for silent and end the task too early.
    options.silence_limit = std::chrono::milliseconds(1000);
    ::setenv(kFakeWorkerVariable, "flood", 1);  // copied by the pool as it is made
    // The variable has to be set when the pool is constructed, not when start is called, and is
    // removed at once so that later pools get ordinary workers.
    ProcessPool p(options);
    ::unsetenv(kFakeWorkerVariable);
    p.start(1);
    reset_peak();  // the peak starts again from here
    // Measured after start, so the memory of the pool itself is not counted against the bound.
    const long before = peak_kib();
    const auto flood = p.submit(act(), Json::object());
    // If this deadline passes, get below throws std::logic_error, which the handler does not catch
    // and gtest reports as a failure.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!p.ready(flood) && std::chrono::steady_clock::now() < end) p.pump(std::chrono::milliseconds(50));
    // Each pass takes its share of the stream and cuts it into messages before the next.
    // (The sanitizers' allocator holds freed blocks back, so there the peak tells nothing.)
    if (!test_support::kSanitized) {
        EXPECT_LT(peak_kib() - before, 32 * 1024) << "KiB above the start";
    }
    try {
        p.get(flood);
        ADD_FAILURE() << "no failure";
    } catch (const pool::TaskFailed& e) {
        EXPECT_STREQ(e.what(), "the flood ended");  // not a silence the parent's parsing made
    }
    p.terminate();
    EXPECT_TRUE(live_children().empty());
}

// Sends a frame of nearly the largest size and an error text of 50 MiB through one worker, and
// bounds both the memory used and the text that reaches the caller.
TEST(ProcessPool, AHugeFrameOrMessageCostsNoMoreThanTheFrameAndFailsItsTaskForItsOwnCause) {
    ProcessPool p{pool::PoolOptions{}};
    p.start(1);  // one worker's input at a time: what the bound is about
    reset_peak();  // the peak starts again from here
    const long before = peak_kib();
    // 255 MiB is still within the default cap, since the expected failure is an unreadable message
    // and not one over the limit. The parent therefore has to take in the whole frame before it
    // can refuse it.
    const std::size_t huge = std::size_t{255} << 20;
    const auto frame = p.submit(act(), Json{{"do", "huge"}, {"bytes", huge}});
    const auto message = p.submit(act(), Json{{"do", "throw"}, {"bytes", 50 << 20}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(p.ready(frame) && p.ready(message)) && std::chrono::steady_clock::now() < end)
        p.pump(std::chrono::milliseconds(50));
    // Read before the failures are fetched, so that strings made by the checks do not count. The
    // bound of 280 MiB leaves 25 MiB beside the frame, while a second copy would need 510 MiB.
    const long grown = peak_kib() - before;
    // Turns each outcome into a text, a timeout included, so that one unfinished task does not
    // keep the other from being checked.
    const auto failure = [&](ProcessPool::Handle h) {
        try {
            p.get(h);
        } catch (const pool::TaskFailed& e) {
            return std::string(e.what());
        } catch (const std::logic_error& e) {
            return std::string("not finished: ") + e.what();
        }
        return std::string("no failure");
    };
    const std::string refused = failure(frame);
    EXPECT_EQ(refused.rfind("worker process broke the protocol: unreadable message: ", 0), 0u) << refused;
    // One frame of 255 MiB held at a time, in room taken once: not twice its size.
    if (!test_support::kSanitized) {
        EXPECT_LT(grown, 280 * 1024) << "KiB above the start";
    }
    const std::string text = failure(message);
    // The suffix "... (52428800 bytes)" has 20 characters, which fits the 32 allowed here;
    // 52428800 is 50 x 2^20, the full length before the cut.
    EXPECT_LT(text.size(), pool::kTaskMessageBytes + 32);
    EXPECT_EQ(text, std::string(pool::kTaskMessageBytes, 'x') + "... (52428800 bytes)");
    p.join();
    EXPECT_TRUE(live_children().empty());
}

// Sets a blocked task against two that work for longer than the stall limit: only the blocked one
// may lose its worker.
TEST(ProcessPool, AFirstTaskWhoseThreadDoesNoWorkIsEndedWhileALongSolveIsNot) {
    pool::PoolOptions options;
    options.stall_limit = std::chrono::milliseconds(1000);
    options.tmpdir = fresh_dir("stall_tmp").string();
    std::vector<std::string> notices;
    options.notice = [&](const std::string& text) { notices.push_back(text); };
    ProcessPool p(options);
    // Three workers let all three tasks start at once, so none has finished when the stall limit
    // first matters.
    p.start(3);
    const auto dir = fresh_dir("stall");
    // No task has finished, so no time limit applies: only the work of the task's thread tells.
    const auto stuck = p.submit(act(), hang(dir));
    // Three times the stall limit, all of it spent computing, so a pool that judged by elapsed
    // time would end this task too.
    const auto busy = p.submit(act(), Json{{"do", "spin"}, {"ms", 3000}});
    const auto solve = p.submit(act(), Json{{"do", "solve"}, {"mesh", 0.15}, {"at_least_s", 2.5}});
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!(p.ready(stuck) && p.ready(busy) && p.ready(solve)) && std::chrono::steady_clock::now() < end)
        p.pump(std::chrono::milliseconds(50));
    ASSERT_TRUE(p.ready(stuck)) << "the blocked task was never ended";
    try {
        p.get(stuck);
        ADD_FAILURE() << "no failure";
    } catch (const pool::TaskFailed& e) {
        EXPECT_STREQ(e.what(),
                     "task made no progress within 1 s (its worker's main thread did no work), on its second worker too");
    }
    // The first loss gives a notice and a second run. The second loss is the task's failure and
    // gives none, so two pids but a single notice are expected.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], "task 0: task made no progress within 1 s (its worker's main thread did no work); running it again");
    EXPECT_EQ(hang_pids(dir).size(), 2u);
    ASSERT_TRUE(p.ready(busy) && p.ready(solve));
    EXPECT_TRUE(p.get(busy).contains("pid"));
    const Json solved = p.get(solve);
    // Well beyond the limit on any machine, or the case shows nothing; and the solve's own answer: at the
    // centre of a round conductor of radius a carrying NI inside a rim of radius R at A = 0,
    // A = mu0 NI / (2 pi) (ln(R / a) + 1/2); the mesh and the arcs' 1-degree pieces cost 1e-5.
    EXPECT_GT(solved.at("seconds").get<double>(), 2.0) << solved;
    // With mu0 / (2 pi) = 2e-7, NI = 1000, R = 20 and a = 5 this is 2e-4 x (1.3863 + 0.5), about
    // 3.773e-4. The tolerance of one part in a thousand lies well above the error of 1e-5.
    const double closed_form = 2e-7 * 1000.0 * (std::log(20.0 / 5.0) + 0.5);
    EXPECT_NEAR(solved.at("a").get<double>(), closed_form, 1e-3 * closed_form) << solved;
    p.join();
    EXPECT_TRUE(live_children().empty());
}

// Gives each body to both ways of reading a frame, the incremental reader and the blocking call,
// and expects the same refusal from both.
TEST(Frame, HostileBodiesFailTheirFrameInBoundedMemory) {
    for (const HostileBody& h : hostile_bodies()) {
        SCOPED_TRACE(h.name);
        const std::string frame = frame_of(h.body);
        // The pool's side: the stream in pieces as a socket delivers it.
        pool::FrameReader reader;
        std::string error;
        try {
            // The body of 1,000,000 bytes comes to 16 pieces, the one of ten bytes to a single
            // piece. A value from next is wrong at every step: the frame is either still
            // incomplete or refused.
            for (std::size_t at = 0; at < frame.size(); at += 65536) {
                reader.feed(frame.data() + at, std::min<std::size_t>(65536, frame.size() - at));
                if (reader.next()) ADD_FAILURE() << "read";
            }
        } catch (const pool::FrameError& e) {
            error = e.what();
        }
        EXPECT_EQ(error.rfind("unreadable message: ", 0), 0u) << error;
        EXPECT_NE(error.find(h.reason), std::string::npos) << error;

        // The worker's side: a blocking read from the channel.
        int sv[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        // Writing needs its own thread, as a large frame fills the socket's buffer and blocks
        // until the other side reads. Closing the end afterwards lets a reader that wants more see
        // the end of the stream.
        std::thread writer([&] {
            pool::write_frame(sv[1], frame);
            ::close(sv[1]);
        });
        Json out;
        error.clear();
        try {
            pool::read_frame(sv[0], out);
        } catch (const pool::FrameError& e) {
            error = e.what();
        }
        // The writer can finish only once its bytes are read or fit in the buffer, so this join
        // relies on read_frame taking in a large frame before it throws.
        writer.join();
        ::close(sv[0]);
        EXPECT_EQ(error.rfind("unreadable message: ", 0), 0u) << error;
        EXPECT_NE(error.find(h.reason), std::string::npos) << error;
    }

    // A length of 200 MiB before ten bytes and the end: no more memory than the bytes sent.
    int sv[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    // The length 0x0c800000 is 209,715,200, or 200 MiB. It contains zero bytes, hence the explicit
    // count of 4.
    const std::string claim = std::string("\x0c\x80\0\0", 4) + std::string(10, '\x80');
    // Fourteen bytes fit in the socket's buffer, so no second thread is needed here.
    ASSERT_EQ(::write(sv[1], claim.data(), claim.size()), static_cast<ssize_t>(claim.size()));
    ::close(sv[1]);
    reset_peak();  // the peak starts again from here
    const long before = peak_kib();
    Json out;
    try {
        pool::read_frame(sv[0], out);
        ADD_FAILURE() << "read";
    } catch (const pool::FrameError& e) {
        EXPECT_STREQ(e.what(), "channel closed inside a message");
    }
    ::close(sv[0]);
    EXPECT_LT(peak_kib() - before, 32 * 1024) << "KiB above the start";
}

// Checks that the reader finds the border between two frames wherever the stream is cut, and that
// size and content are refused with separate errors.
TEST(Frame, RoundTripsInPiecesAndRefusesBadFrames) {
    const Json a = {{"kind", "run"}, {"spec", {{"v", -0.0}}}};
    const Json b = Json::array({1, "two", nullptr});
    const std::string stream = pool::encode_frame(a) + pool::encode_frame(b);
    pool::FrameReader reader;
    std::vector<Json> got;
    for (char c : stream) {  // byte by byte, as a slow socket would deliver it
        reader.feed(&c, 1);
        while (auto m = reader.next()) got.push_back(*m);
    }
    EXPECT_EQ(got, (std::vector<Json>{a, b}));
    // No byte may be left over after the second frame; a stream that ends here has ended cleanly
    // between messages.
    EXPECT_FALSE(reader.mid_frame());

    // The first case consists of the length alone, 0x1001 = 4097, so the reader must refuse it
    // without waiting for a body. The second is a complete frame whose single byte is no CBOR
    // value.
    struct Case {
        std::string bytes;
        std::string error;
    } cases[] = {
        {std::string("\x00\x00\x10\x01", 4), "message of 4097 bytes over the limit of 4096 bytes"},
        {std::string("\x00\x00\x00\x01\xff", 5), "unreadable message"},
    };
    for (const auto& c : cases) {
        pool::FrameReader small(4096);
        small.feed(c.bytes.data(), c.bytes.size());
        try {
            small.next();
            ADD_FAILURE() << c.error;
        } catch (const pool::FrameError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
    // The cap holds on the sending side too: 5000 characters exceed 4096 before any framing is
    // added.
    EXPECT_THROW(pool::encode_frame(std::string(5000, 'x'), 4096), pool::FrameError);
}
