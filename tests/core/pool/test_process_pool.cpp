#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "core/infra/pool/frame.hpp"
#include "core/infra/pool/process_pool.hpp"
#include "core/infra/run_control.hpp"
#include "pool_test_support.hpp"

using namespace pooltest;
using pool::ProcessPool;

namespace {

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

}  // namespace

TEST(ProcessPool, HandsBackResultsAndRethrowsFailuresWithTheirKind) {
    pool::PoolOptions options;
    options.tmpdir = fresh_dir("tmpdir").string();
    ProcessPool p(options);
    EXPECT_STREQ(ProcessPool::start_method(), "spawn");
    p.start(2);
    const Json spec = {{"do", "echo"}, {"x", 1.5}};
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
    EXPECT_THROW(p.get(hs[2]), infra::SimulationAborted);
    try {
        p.get(hs[3]);
        FAIL();
    } catch (const pool::TaskFailed& e) {
        EXPECT_STREQ(e.what(), "unknown task function: nope");
    }
    EXPECT_EQ(p.get(hs[4]), options.tmpdir);
    EXPECT_EQ(p.get(hs[5]), Json::array({3}));  // only the channel beyond the standard three
    const auto pids = p.worker_pids();
    ASSERT_EQ(pids.size(), 2u);
    const long long pgid = p.get(hs[6]).get<long long>();
    EXPECT_TRUE(pgid == pids[0] || pgid == pids[1]) << pgid;
    EXPECT_NE(pgid, ::getpgid(0));
    EXPECT_EQ(p.get(hs[7]), true);  // the worker entry installed the engine's factory

    p.close();
    EXPECT_THROW(p.submit(act(), spec), std::logic_error);
    p.join();
    for (pid_t pid : pids) EXPECT_TRUE(pid_gone(pid)) << pid;
    p.terminate();
    p.terminate();
    EXPECT_EQ(p.get(hs[0]), spec);
}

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
    EXPECT_EQ(p.worker_pids().size(), 2u);  // the offender was replaced
    p.join();
    EXPECT_TRUE(live_children().empty());
}

TEST(ProcessPool, TerminateEndsBusyWorkersAtOnce) {
    ProcessPool p;
    p.start(2);
    const auto dir = fresh_dir("terminate");
    auto a = p.submit(act(), hang(dir));
    auto b = p.submit(act(), hang(dir));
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
    EXPECT_FALSE(p.ready(a));
    EXPECT_FALSE(p.ready(b));
    p.terminate();
}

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
    EXPECT_FALSE(reader.mid_frame());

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
    EXPECT_THROW(pool::encode_frame(std::string(5000, 'x'), 4096), pool::FrameError);
}
