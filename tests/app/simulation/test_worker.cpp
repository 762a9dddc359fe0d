// The worker alone: which engine serves which family, and how each way a run can end
// reaches the user-interface thread as exactly one ending signal.
#include <QThread>

#include <thread>

#include "core/infra/run_control.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

// Filled by the slots in run while it processes events. An ending that never arrived leaves `seen`
// without its name, and `results` and `error` keep their defaults.
struct Outcome {
    std::vector<std::string> seen;  // in arrival order
    ResultsPtr results;
    QString error;
    std::vector<std::tuple<int, int, QString>> progress;
    bool all_on_ui_thread = true;
};

// Runs one worker to its end and delivers its queued seen.
Outcome run(Json data, const QString& solver, const std::function<void(SimulationWorker&)>& before_start = {}) {
    SimulationWorker w(std::move(data), solver);
    Outcome out;
    // The receiver lives on the calling thread and the connections use Qt's automatic type, so a
    // signal emitted from the worker thread is queued here instead of running its slot over there.
    QObject receiver;
    const auto note = [&out](const char* what) {
        out.seen.push_back(what);
        // The flag is and-ed with its old value, so one delivery on a wrong thread keeps it false
        // for the rest of the run.
        out.all_on_ui_thread = out.all_on_ui_thread && QThread::currentThread() == qApp->thread();
    };
    QObject::connect(&w, &SimulationWorker::simulation_finished, &receiver, [&](ResultsPtr r) {
        note("finished");
        out.results = r;
    });
    QObject::connect(&w, &SimulationWorker::error, &receiver, [&](QString e) {
        note("error");
        out.error = e;
    });
    QObject::connect(&w, &SimulationWorker::progress, &receiver, [&](int c, int t, QString l) {
        note("progress");
        out.progress.emplace_back(c, t, l);
    });
    QObject::connect(&w, &SimulationWorker::aborted, &receiver, [&] { note("aborted"); });
    // Runs before the thread exists, so a stop requested here is already in place when the worker
    // begins.
    if (before_start) before_start(w);
    w.start();
    // Waiting blocks this thread without running its event loop, so queued signals pile up in the
    // order they were emitted.
    EXPECT_TRUE(w.wait(30000));
    // Delivers the queued signals while `receiver` and `out` still exist. Without it `seen` would
    // stay empty even after a normal run.
    QCoreApplication::processEvents();
    return out;
}

// One engine call as the fake engine saw it. The data is a copy, so it can be compared after the
// worker is gone.
struct Call {
    std::string engine, output_dir;
    Json data;
    bool off_ui_thread;
};

class Worker : public testing::Test {
protected:
    // Builds a fake engine that notes its call and returns a fixed result. It captures the fixture
    // by pointer, so its registration must end before the fixture does, as the ScopedEngine locals
    // in the tests do.
    infra::EngineFn recording(const std::string& name, Json result = Json{{"ok", true}}) {
        return [this, name, result](Json& data, const infra::ProgressCallback&, const std::string& dir,
                                    const infra::StopCheck&) {
            calls.push_back({name, dir, data, std::this_thread::get_id() != ui_thread});
            return result;
        };
    }
    // Taken while the fixture is constructed on the test's own thread; the fake engines compare
    // their thread with it.
    const std::thread::id ui_thread = std::this_thread::get_id();
    std::vector<Call> calls;  // written on the worker thread, read after it ended
};

TEST_F(Worker, EachFamilyGoesToItsEngine) {
    ScopedEngine pm("SimulatePMSM", recording("SimulatePMSM"));
    ScopedEngine im("SimulateIM", recording("SimulateIM"));
    ScopedEngine mec("SimulateMEC", recording("SimulateMEC"));
    // The induction families listed go to SimulateIM whatever the solver. The others go to
    // SimulateMEC for the exact text "MEC" and to SimulatePMSM otherwise, so "mec" and an empty
    // solver both give SimulatePMSM.
    const std::vector<std::tuple<const char*, const char*, const char*>> table = {
        {"Three phase Induction motor", "MEC", "SimulateIM"},
        {"Single phase Induction motor", "FEMM (FEA)", "SimulateIM"},
        {"Ceiling fan stator Induction motor (PSC)", "MEC", "SimulateIM"},
        {"SRM", "MEC", "SimulateMEC"},
        {"SRM", "FEMM (FEA)", "SimulatePMSM"},
        {"SRM", "", "SimulatePMSM"},
        {"SRM", "mec", "SimulatePMSM"},
        {"PMSM", "FEMM (FEA)", "SimulatePMSM"},
        {"SynRM", "MEC", "SimulateMEC"},
        {"PMaSynRM", "FEMM (FEA)", "SimulatePMSM"},
    };
    for (const auto& [family, solver, engine] : table) {
        // The list belongs to the fixture and outlives a table row; without clearing it, the
        // second row would find two calls.
        calls.clear();
        const Json data{{"Mot_Family", family}, {"NumPoles", "4"}};
        const Outcome out = run(data, solver);
        // Must stop the test on failure, because the next lines read calls[0].
        ASSERT_EQ(calls.size(), 1u) << family << " / " << solver;
        EXPECT_EQ(calls[0].engine, engine) << family << " / " << solver;
        // The engine gets the project data unconverted: NumPoles is still the text "4".
        EXPECT_EQ(calls[0].data, data);
        EXPECT_EQ(calls[0].output_dir, ".");
        EXPECT_TRUE(calls[0].off_ui_thread);
        EXPECT_EQ(out.seen, (std::vector<std::string>{"finished"}));
        EXPECT_TRUE(out.all_on_ui_thread);
    }
}

// The family is matched exactly: lower case is refused, a missing key reads as an empty family,
// and containing "Induction motor" is not enough.
TEST_F(Worker, UnservedFamiliesEndInOneError) {
    ScopedEngine pm("SimulatePMSM", recording("SimulatePMSM"));
    const std::vector<std::pair<Json, std::string>> table = {
        {Json{{"Mot_Family", "pmsm"}}, "Simulation not implemented for Mot_Family='pmsm'"},
        {Json::object(), "Simulation not implemented for Mot_Family=''"},
        {Json{{"Mot_Family", "Outer Rotor Induction motor (PSC)"}},
         "Simulation not implemented for Mot_Family='Outer Rotor Induction motor (PSC)'"},
    };
    for (const auto& [data, start] : table) {
        // Stop is requested before the start, yet the expected ending is the error: an unserved
        // family is reported even when the run was to be stopped.
        const Outcome out = run(data, "FEMM (FEA)", [](SimulationWorker& w) { w.request_stop(); });
        // SimulatePMSM is registered here, so an empty list shows that an unknown family does not
        // fall back to it.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(out.seen, (std::vector<std::string>{"error"})) << data.dump();
        EXPECT_EQ(out.error.toStdString(), start);
    }
    // An empty function under a name counts as no engine. PMSM with "MEC" is routed to
    // SimulateMEC, and the message names that engine rather than the family.
    ScopedEngine unregistered("SimulateMEC", {});
    const Outcome out = run(Json{{"Mot_Family", "PMSM"}}, "MEC");
    EXPECT_EQ(out.seen, (std::vector<std::string>{"error"}));
    EXPECT_EQ(out.error, "Simulation engine not available: SimulateMEC");
}

TEST_F(Worker, EveryEndingIsOneSignalLast) {
    using infra::ProgressCallback;
    using infra::StopCheck;
    using Body = std::function<Json(const ProgressCallback&, const StopCheck&)>;
    // A result whose entries hold errors is still a returned result: it must end in finished and
    // reach the receiver unchanged.
    const Json failed_record{{"material_weights", Json::object()}, {"back_emf", Json{{"error", "E1"}}},
                             {"torque_ripple", Json{{"error", "E2"}}}};
    // One way for an engine to end: whether Stop comes first, what the engine does, and the
    // complete list of signals expected, so an extra signal fails as well as a missing one.
    struct Case {
        const char* what;
        bool stop_first;
        Body body;
        std::vector<std::string> seen;
    };
    // With Stop requested, a normal return becomes aborted and its result is dropped, but a real
    // failure is still reported as error. SimulationAborted gives aborted even when nobody
    // requested a stop.
    const std::vector<Case> cases = {
        {"return", false, [&](auto&, auto&) { return failed_record; }, {"finished"}},
        {"return after Stop", true, [](auto&, auto&) { return Json{{"back_emf", Json::object()}}; }, {"aborted"}},
        {"stop request", false, [](auto&, auto&) -> Json { throw infra::SimulationAborted{}; }, {"aborted"}},
        {"stop check", true,
         [](auto&, const StopCheck& stop) {
             infra::throw_if_stopped(stop);
             return Json::object();
         },
         {"aborted"}},
        {"progress", false,
         [](const ProgressCallback& p, auto&) {
             p(3, 10, "");
             p(4, 10, "Back-EMF");
             return Json::object();
         },
         {"progress", "progress", "finished"}},
        {"progress after Stop", true,
         [](const ProgressCallback& p, auto&) {
             // After Stop this call throws, so the return below is not reached and no progress
             // signal comes before aborted.
             p(3, 10, "");
             return Json::object();
         },
         {"aborted"}},
        {"failure after Stop", true, [](auto&, auto&) -> Json { throw std::runtime_error("boom"); }, {"error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEngine pm("SimulatePMSM", [&](Json&, const ProgressCallback& p, const std::string&, const StopCheck& s) {
            return c.body(p, s);
        });
        const Outcome out = run(Json{{"Mot_Family", "PMSM"}}, "FEMM (FEA)", [&](SimulationWorker& w) {
            if (c.stop_first) w.request_stop();
        });
        EXPECT_EQ(out.seen, c.seen);
        EXPECT_TRUE(out.all_on_ui_thread);
        if (c.seen.back() == "finished") {
            // The results are read only where finished is expected; the other endings leave them
            // unset. "return" must give back its record, while "progress" returns an empty object.
            EXPECT_EQ(*out.results, std::string(c.what) == "return" ? failed_record : Json::object());
        }
        if (std::string(c.what) == "progress") {
            // The numbers and the label pass through as given, including the empty label of the
            // first report.
            EXPECT_EQ(out.progress, (std::vector<std::tuple<int, int, QString>>{{3, 10, ""}, {4, 10, "Back-EMF"}}));
        }
        if (c.seen.back() == "error") {
            // The message alone: the trace went to the console.
            EXPECT_EQ(out.error, "boom");
        }
    }

    // An exception with an empty message would leave the user a blank error, so the worker reports
    // the type's name instead.
    ScopedEngine silent("SimulatePMSM", [](Json&, const ProgressCallback&, const std::string&, const StopCheck&) -> Json {
        throw std::runtime_error("");
    });
    const Outcome out = run(Json{{"Mot_Family", "PMSM"}}, "FEMM (FEA)");
    // No message: the kind of failure says what little there is.
    EXPECT_EQ(out.error, "std::runtime_error");
}

// Calls the callback directly on a worker that was not started, so no engine or second thread is
// involved.
TEST_F(Worker, ProgressCallbackAfterStopThrowsAndEmitsNothing) {
    SimulationWorker w(Json::object());
    int emitted = 0;
    QObject receiver;
    // A direct connection counts at the moment of emission. A queued one would leave the counter
    // at 0, as no events are processed here.
    QObject::connect(&w, &SimulationWorker::progress, &receiver, [&] { ++emitted; }, Qt::DirectConnection);
    w._progress_callback(1, 2);
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(w.is_stop_requested());
    w.request_stop();
    // A second request must change nothing: the flag stays set and no exception is thrown.
    w.request_stop();
    EXPECT_TRUE(w.is_stop_requested());
    EXPECT_THROW(w._progress_callback(2, 2, "x"), infra::SimulationAborted);
    // Still 1: the stop is tested before the signal is emitted, so the refused report does not
    // reach the window.
    EXPECT_EQ(emitted, 1);
    // The constructor was given no solver, so this is its default.
    EXPECT_EQ(w.solver, "FEMM (FEA)");
}

}  // namespace
}  // namespace simtest
