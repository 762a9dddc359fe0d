/*
 * Checks when a solver connection is opened, replaced, kept and released, and which thread it
 * belongs to. The free functions use one connection per thread, while a FemmClient object holds
 * its own. Tests put a recording or a stub behind them through the endpoint factory, which threads
 * started by a test use as well, so a test that sets the factory by hand puts the previous one
 * back. Released endpoints are seen through a counter that outlives them, opened ones through the
 * recording's list, in order of opening.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"

namespace {

using femm::FemmError;

// Gives the message of whatever f raised, so that tests can pin the full wording.
template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// An endpoint that counts its own destruction.
struct Counted : femm::SolverEndpoint {
    explicit Counted(std::shared_ptr<std::atomic<int>> d) : destroyed(std::move(d)) {}
    ~Counted() override { ++*destroyed; }
    std::string execute(std::string_view) override { return ""; }
    // Shared with the test, so the count can still be read after the endpoint is gone. Atomic
    // because an endpoint may be destroyed on another thread.
    std::shared_ptr<std::atomic<int>> destroyed;
};

TEST(FemmLifecycle, OpenSendsTheFolderThenRestoresUnlessHidden) {
    femm::ScopedRecording rec;
    const std::string cwd = std::filesystem::current_path().string();

    // No argument and 0 both open visibly; 1 and 2 open hidden. Each open replaces the connection
    // before it, so the single closefemm at the end is enough.
    femm::openfemm();
    femm::openfemm(0);
    femm::openfemm(1);
    femm::openfemm(1, "/x/y");
    femm::openfemm(2, "/x/y");
    femm::closefemm();

    const auto eps = rec.endpoints();
    ASSERT_EQ(eps.size(), 5u);
    // The order is part of the check: the folder goes first, then the window is restored.
    const std::vector<std::string> shown = {"setcurrentdirectory(\"" + cwd + "\")", "main_restore()"};
    EXPECT_EQ(eps[0]->commands(), shown);
    EXPECT_EQ(eps[1]->commands(), shown);
    EXPECT_EQ(eps[2]->commands(), std::vector<std::string>{"setcurrentdirectory(\"" + cwd + "\")"});
    EXPECT_EQ(eps[3]->commands(), std::vector<std::string>{"setcurrentdirectory(\"/x/y\")"});
    EXPECT_EQ(eps[4]->commands(), std::vector<std::string>{"setcurrentdirectory(\"/x/y\")"});
    EXPECT_TRUE(eps[0]->shown());
    EXPECT_TRUE(eps[1]->shown());
    EXPECT_FALSE(eps[2]->shown());
    EXPECT_FALSE(eps[4]->shown());
}

TEST(FemmLifecycle, ReplacingReleasesTheOldEndpointAndAFailedStartKeepsIt) {
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    bool fail = false;
    // The factory holds fail by reference, which lets the test make a later start fail without
    // installing another factory.
    auto previous = femm::set_endpoint_factory([&](bool) -> std::unique_ptr<femm::SolverEndpoint> {
        if (fail) throw std::runtime_error("no licence");
        return std::make_unique<Counted>(destroyed);
    });
    femm::openfemm(1);
    femm::openfemm(1);
    // The second open released the first endpoint, so one of the two is gone.
    EXPECT_EQ(*destroyed, 1);

    fail = true;
    EXPECT_EQ(error_of([] { femm::openfemm(1); }), "the solver cannot be started: no licence");
    // Still 1: the old endpoint is not given up until a new one has been made.
    EXPECT_EQ(*destroyed, 1);
    EXPECT_NO_THROW(femm::mi_clearselected());  // the previous connection still answers

    femm::closefemm();
    EXPECT_EQ(*destroyed, 2);
    femm::set_endpoint_factory(std::move(previous));
}

TEST(FemmLifecycle, ErrorsOfTheOpeningCommandsPropagateAndTheConnectionStays) {
    // The endpoint starts well and just the later main_restore fails. That needs a visible open,
    // as a hidden one does not send this command.
    femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) { ep.answer_name("main_restore", "error: no display"); });
    EXPECT_EQ(error_of([] { femm::openfemm(); }), "error: no display");
    EXPECT_NO_THROW(femm::mi_clearselected());
    femm::closefemm();
}

TEST(FemmLifecycle, ClosingWithoutAConnectionFails) {
    const auto previous = femm::set_endpoint_factory({});
    // rfind with position 0 tests for a prefix, leaving the reason after the colon open.
    EXPECT_EQ(error_of([] { femm::openfemm(1); }).rfind("the solver cannot be started: ", 0), 0u);
    EXPECT_EQ(error_of([] { femm::closefemm(); }), "no solver connection is open");
    EXPECT_EQ(error_of([] { femm::mi_addnode(0, 0); }), "no solver connection is open");
    femm::set_endpoint_factory(previous);

    femm::ScopedRecording rec;
    femm::openfemm(1);
    femm::closefemm();
    EXPECT_THROW(femm::closefemm(), FemmError);
    // The one command is the folder sent on opening.
    EXPECT_EQ(rec.last()->commands().size(), 1u);  // closing sends nothing
}

TEST(FemmThreads, EachThreadHasItsOwnConnection) {
    femm::ScopedRecording rec;
    femm::openfemm(1);
    femm::mi_addnode(1, 1);
    std::string seen_by_b;
    std::thread b([&] {
        // The first thread's connection is open at this moment, yet this thread does not see it.
        seen_by_b = error_of([] { femm::mi_addnode(2, 2); });
        femm::openfemm(1);
        femm::mi_addnode(3, 3);
        femm::closefemm();
    });
    // Joining comes before seen_by_b is read and before the first thread sends its next command.
    b.join();
    EXPECT_EQ(seen_by_b, "no solver connection is open");
    femm::mi_addnode(4, 4);
    femm::closefemm();

    const auto eps = rec.endpoints();
    ASSERT_EQ(eps.size(), 2u);
    auto a_cmds = eps[0]->commands();
    auto b_cmds = eps[1]->commands();
    // Skips the folder command. Nodes 1 and 4 on one endpoint show that the other thread's open
    // and close left this connection alone.
    EXPECT_EQ(std::vector<std::string>(a_cmds.begin() + 1, a_cmds.end()),
              (std::vector<std::string>{"mi_addnode(1,1)", "mi_addnode(4,4)"}));
    EXPECT_EQ(std::vector<std::string>(b_cmds.begin() + 1, b_cmds.end()), std::vector<std::string>{"mi_addnode(3,3)"});
}

TEST(FemmThreads, AThreadThatEndsReleasesItsConnection) {
    auto destroyed = std::make_shared<std::atomic<int>>(0);
    auto previous = femm::set_endpoint_factory([&](bool) { return std::make_unique<Counted>(destroyed); });
    // No closefemm here: the end of the thread has to release the connection, and join makes sure
    // that has happened before the count is read.
    std::thread t([] { femm::openfemm(1); });
    t.join();
    EXPECT_EQ(*destroyed, 1);
    femm::set_endpoint_factory(std::move(previous));
}

TEST(FemmThreads, OneClientSharedByTwoThreadsKeepsEachReplyWithItsCommand) {
    // Without the connection's lock, the two threads would overwrite each other's
    // command between the store and the answer.
    struct Echo : femm::SolverEndpoint {
        std::string last;
        std::string execute(std::string_view command) override {
            last = std::string(command);
            // Invites a switch to the other thread between storing the command and reading it
            // back, the moment the lock must cover.
            std::this_thread::yield();
            // Echoes the two arguments as the second and third items, the ones mo_getb returns: a
            // command ending in (1,5) gives [0 1 5], so bx is 1 and by is 5. A command without a
            // comma gets an empty reply.
            const auto open = last.find('('), comma = last.find(',');
            if (open == std::string::npos || comma == std::string::npos) return "";
            return "[0 " + last.substr(open + 1, comma - open - 1) + " " +
                   last.substr(comma + 1, last.size() - comma - 2) + "]";
        }
    };
    femm::FemmClient client([](bool) { return std::make_unique<Echo>(); });
    client.openfemm(1);
    std::atomic<int> mismatches{0};
    auto worker = [&](int tag) {
        for (int i = 0; i < 10000; ++i) {
            auto [bx, by] = client.mo_getb(tag, i);
            // The tag tells the threads apart and i the calls within one, so a reply handed to the
            // wrong call shows up.
            if (bx != tag || by != i) ++mismatches;
        }
    };
    std::thread t1(worker, 1), t2(worker, 2);
    t1.join();
    t2.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(femm::default_client().is_open());  // the object's connection is its own
}

}  // namespace

namespace {

TEST(FemmSolverFolder, AScopeGivesItsFolderToOpensWithoutOneOnItsThreadOnly) {
    femm::ScopedRecording rec;
    const std::string cwd = std::filesystem::current_path().string();
    // The folder is the first command of each connection, so it shows which folder that open
    // chose.
    const auto dir_of = [](const std::shared_ptr<femm::RecordingEndpoint>& ep) { return ep->commands().at(0); };
    std::string other_thread;
    {
        femm::ScopedSolverFolder outer("/abs/f");
        femm::openfemm(1);
        {
            femm::ScopedSolverFolder inner("/abs/g");
            femm::openfemm(1);
            EXPECT_EQ(femm::scoped_solver_folder(), "/abs/g");
        }
        femm::openfemm(1, "/given");  // an explicit folder still wins
        std::thread t([] { femm::openfemm(1); femm::closefemm(); });
        t.join();
        // The inner scope has ended, so the outer folder applies again.
        femm::openfemm(1);
    }
    EXPECT_EQ(femm::scoped_solver_folder(), std::nullopt);
    femm::openfemm(1);
    femm::closefemm();

    const auto eps = rec.endpoints();
    // The list follows the order of opening. The other thread's endpoint is surely at index 3,
    // since that thread is joined before the next open.
    ASSERT_EQ(eps.size(), 6u);
    EXPECT_EQ(dir_of(eps[0]), "setcurrentdirectory(\"/abs/f\")");
    EXPECT_EQ(dir_of(eps[1]), "setcurrentdirectory(\"/abs/g\")");
    EXPECT_EQ(dir_of(eps[2]), "setcurrentdirectory(\"/given\")");
    EXPECT_EQ(dir_of(eps[3]), "setcurrentdirectory(\"" + cwd + "\")");  // the other thread
    EXPECT_EQ(dir_of(eps[4]), "setcurrentdirectory(\"/abs/f\")");
    EXPECT_EQ(dir_of(eps[5]), "setcurrentdirectory(\"" + cwd + "\")");
}

}  // namespace
