/*
 * Runs the parallel skew-slice runner on empty models with scripted slice studies, and checks when
 * it returns the slices' results and when it returns nothing, which leaves the work to the serial
 * loop. The fixture saves the slice models, points TMPDIR at a private folder and lists the
 * folders before each test, so that expect_nothing_left can compare them afterwards. The cases are
 * a single core or slice, three slices in worker processes, the fallback to this process, a slice
 * whose model is missing, and a stop while slices run. The scripted studies report their process,
 * folder and arguments, from which the tests tell where each slice ran.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <system_error>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/pool/process_pool.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

namespace fs = std::filesystem;
using pmsmtest::captured;

// A working folder with the engine and empty slice models of temp_Bemf.FEM and
// temp_TorqueRipple.FEM, and the scripted slice studies in this process and in workers.
class SkewSlices : public ::testing::Test {
protected:
    // The members are built before this body runs, so the relative names below already save into
    // the test's own engine folder. The listings come last, so that the models count as present
    // from the start.
    SkewSlices() {
        femm::openfemm(1);
        for (const char* base : {"temp_Bemf", "temp_TorqueRipple"})
            for (int j = 1; j <= 3; ++j) {
                femm::newdocument(0);
                femm::mi_saveas(std::string(base) + "_Slice" + std::to_string(j) + ".FEM");
            }
        femm::closefemm();
        before_ = listing(folder_.dir().string());
        tmp_before_ = listing(testing::TempDir());
        own_tmp_before_ = listing(own_tmp_.path);
    }

    // Top-level names only: a file whose contents changed, or one added deeper down, does not
    // show. A set makes the comparison independent of directory order.
    static std::set<std::string> listing(const std::string& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    // The working folder must hold exactly the names it began with, and must still be the current
    // one. The temporary folders are checked only for names with the runner's prefixes.
    void expect_nothing_left() const {
        EXPECT_EQ(listing(folder_.dir().string()), before_);
        EXPECT_EQ(fs::current_path(), folder_.dir());
        // Other test processes share the system temporary folder and make slice folders
        // of their own there, so this process's are made in a private one (TMPDIR).
        const std::string own_root = "qvl_pool_" + std::to_string(::getpid()) + "_";
        for (const auto& name : listing(own_tmp_.path)) {
            if (name.rfind("femm_slice_", 0) == 0 || name.rfind(own_root, 0) == 0) {
                EXPECT_TRUE(own_tmp_before_.count(name)) << name << " was left behind";
            }
        }
        // In the shared folder only names carrying this process's id are judged; a femm_slice_
        // folder there may belong to another test process.
        for (const auto& name : listing(testing::TempDir())) {
            if (name.rfind(own_root, 0) == 0) {
                EXPECT_TRUE(tmp_before_.count(name)) << name << " was left behind";
            }
        }
    }

    // A folder for one test, made on construction and removed with its contents on destruction.
    struct PrivateTemp {
        PrivateTemp() {
            std::string t = (fs::path(testing::TempDir()) / "qvl_skew_tmp_XXXXXX").string();
            // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and
            // t holds the real name afterwards.
            if (!::mkdtemp(t.data())) throw std::runtime_error("cannot make a private temporary folder");
            path = t;
        }
        ~PrivateTemp() {
            // The error code keeps a failed removal from throwing out of the destructor.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
        std::string path;
    };

    // Declared first because tmpdir_ reads its path. Members are destroyed in reverse order, so
    // the folder is removed after the ones below are gone.
    PrivateTemp own_tmp_;
    pmsmtest::ScopedEnv tmpdir_{"TMPDIR", own_tmp_.path};
    test_support::EngineFolder folder_{"skew"};
    // Workers are separate processes that override_ cannot reach, so an environment variable
    // switches them to the scripted studies.
    pmsmtest::ScopedEnv studies_{pmsmtest::kTestStudiesEnv, "1"};
    pmsm::StudyOverride override_{pmsmtest::slice_test_studies()};
    std::set<std::string> before_, tmp_before_, own_tmp_before_;
    // The sleep keeps a slice running long enough for three workers to take one each; tests that
    // do not count workers set it to 0.
    Json data_ = Json{{"value", 7}, {"sleep_ms", 300}};
    Json bemf_args_ = Json{{"NumPoles", 8},         {"NumSteps", 10}, {"SaveSteps", false},
                           {"Inner_Outer", "Inner Rotor"}, {"winding_table", Json::array()},
                           {"RPM", 1500.0},        {"parallel_paths", 2}};
};

// An empty optional tells the caller to run the serial loop, which needs the open connection, so
// the runner must decide before it touches the engine.
TEST_F(SkewSlices, OneWorkerOrOneSliceLeavesTheSerialLoopAndTheConnectionAlone) {
    femm::ScopedRecording rec;
    femm::openfemm(1);
    {
        // The slice count is 1 here too, so the message shows that the core count is reported even
        // then. With four cores and one slice, below, nothing is printed.
        pmsmtest::ScopedCores cores(1);
        std::optional<std::vector<Json>> got;
        const std::string out = captured([&] { got = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 1, data_, nullptr, {}, 11); });
        EXPECT_EQ(out, "[parallel] skew bemf: Cores set to 1 \u2192 running serially\n");
        EXPECT_FALSE(got);
    }
    {
        pmsmtest::ScopedCores cores(4);
        std::optional<std::vector<Json>> got;
        const std::string out = captured([&] { got = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 1, data_, nullptr, {}, 11); });
        EXPECT_EQ(out, "");
        EXPECT_FALSE(got);
    }
    EXPECT_TRUE(femm::default_client().is_open());
    // The one recorded call is the openfemm above; the runner made none of its own.
    EXPECT_EQ(rec.count(), 1u);
    femm::closefemm();
    expect_nothing_left();
}

TEST_F(SkewSlices, ThreeSlicesRunInWorkersInTheirOwnFoldersAndComeBackInOrder) {
    pmsmtest::ScopedCores cores(4);
    infra::ProgressTracker tracker(100);
    std::vector<std::string> labels;
    infra::ProgressTracker ticked(100, [&](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
    femm::openfemm(1);
    std::optional<std::vector<Json>> got;
    const std::string out = captured([&] {
        // The stop callback is polled but always says to go on; 11 is the number of progress steps
        // a slice counts for.
        got = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 3, data_, &ticked, [] { return false; }, 11,
                                              bemf_args_);
    });
    EXPECT_FALSE(femm::default_client().is_open());  // closed before the pool, not reopened
    EXPECT_NE(out.find("[parallel] skew bemf: 3 slices across up to 4 worker process(es)\n"), std::string::npos) << out;
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 3u);
    std::set<int> pids;
    for (int j = 0; j < 3; ++j) {
        const Json& r = (*got)[static_cast<std::size_t>(j)];
        // Results are placed by slice number, whichever worker finishes first.
        EXPECT_EQ(r["slice"], "temp_Bemf_Slice" + std::to_string(j + 1) + ".FEM");
        EXPECT_EQ(r["kind"], "bemf");
        EXPECT_EQ(r["value"], 7);
        // The named arguments arrive as a list in the order the study takes them.
        EXPECT_EQ(r["args"], Json::array({8, 10, false, "Inner Rotor", Json::array(), 1500.0, 2}));
        EXPECT_NE(r["pid"].get<int>(), ::getpid());
        pids.insert(r["pid"].get<int>());
        EXPECT_EQ(fs::path(r["folder"].get<std::string>()).filename().string().rfind("femm_slice_", 0), 0u) << r;
        EXPECT_TRUE(r["a_in_folder"].get<bool>()) << r;
        EXPECT_TRUE(r["b_in_folder"].get<bool>()) << r;
        EXPECT_FALSE(r["a_in_cwd"].get<bool>());
        // The slice's folder is already removed when the result is returned.
        EXPECT_FALSE(fs::exists(r["folder"].get<std::string>()));
    }
    EXPECT_EQ(pids.size(), 3u);  // three workers at once
    // 3 slices of 11 steps each.
    EXPECT_EQ(ticked.done(), 33);
    EXPECT_EQ(labels, (std::vector<std::string>{"Back-EMF \u2014 skew slice 1/3 (parallel)",
                                                "Back-EMF \u2014 skew slice 2/3 (parallel)",
                                                "Back-EMF \u2014 skew slice 3/3 (parallel)"}));
    expect_nothing_left();
}

TEST_F(SkewSlices, TorqueSlicesRunCurrentSteppingAndTheInProcessFallbackGivesTheSame) {
    pmsmtest::ScopedCores cores(3);
    std::vector<std::string> labels;
    infra::ProgressTracker ticked(100, [&](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
    data_["sleep_ms"] = 0;
    std::optional<std::vector<Json>> pooled, local;
    captured([&] { pooled = pmsm::_run_skew_slices_parallel("torque", "temp_TorqueRipple.FEM", 3, data_, &ticked, {}, 10); });
    // A worker program that does not exist makes the pool fail to start, so the slices run in this
    // process instead.
    pool::set_pool_executable("/nonexistent/qvl-worker");
    const std::string out =
        captured([&] { local = pmsm::_run_skew_slices_parallel("torque", "temp_TorqueRipple.FEM", 3, data_, nullptr, {}, 10); });
    // Set again ahead of the assertions: a failing ASSERT_TRUE returns from the test and would
    // skip a call placed after it.
    pool::set_pool_executable("");
    EXPECT_NE(out.find("[parallel] pool unavailable ("), std::string::npos) << out;
    ASSERT_TRUE(pooled);
    ASSERT_TRUE(local);
    for (std::size_t j = 0; j < 3; ++j) {
        // The process id and folder are left out, as they differ between the two runs by nature.
        for (const char* key : {"slice", "kind", "value", "a_in_folder", "b_in_folder", "a_in_cwd", "b_in_cwd"})
            EXPECT_EQ((*pooled)[j][key], (*local)[j][key]) << key;
        EXPECT_EQ((*local)[j]["pid"], ::getpid());
        EXPECT_EQ((*local)[j]["kind"], "torque");
        EXPECT_TRUE((*local)[j]["a_in_folder"].get<bool>());
    }
    EXPECT_EQ(labels.at(0), "Torque-ripple \u2014 skew slice 1/3 (parallel)");
    expect_nothing_left();
}

TEST_F(SkewSlices, AMissingSliceModelSendsTheWholeStudyToTheSerialLoop) {
    pmsmtest::ScopedCores cores(4);
    fs::remove(folder_.file("temp_Bemf_Slice2.FEM"));
    // The test removed this model itself, so the expected listing must lose it too.
    before_.erase("temp_Bemf_Slice2.FEM");
    data_["sleep_ms"] = 0;
    std::optional<std::vector<Json>> got;
    const std::string out =
        captured([&] { got = pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 3, data_, nullptr, {}, 11, bemf_args_); });
    // One failed slice discards the results of the others: the caller gets either a full set or
    // nothing.
    EXPECT_FALSE(got);
    // Tasks are counted from 0, so task 1 is Slice2.
    EXPECT_NE(out.find("[parallel] task 1 failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("temp_Bemf_Slice2.FEM"), std::string::npos) << out;
    EXPECT_NE(out.find("[parallel] skew bemf: a slice failed, using serial\n"), std::string::npos) << out;
    expect_nothing_left();
}

// A stop must throw, not return an empty optional, which the caller would take as a request to run
// the slices serially.
TEST_F(SkewSlices, AStopWhileSlicesRunRaisesTheAbort) {
    pmsmtest::ScopedCores cores(3);
    // Long enough that the slices are still running when the stop comes.
    data_["sleep_ms"] = 5000;
    // The first four polls answer false and the fifth true, so the stop comes during the wait and
    // not at the first look.
    int polls = 0;
    EXPECT_THROW(captured([&] {
                     pmsm::_run_skew_slices_parallel("bemf", "temp_Bemf.FEM", 3, data_, nullptr,
                                                     [&] { return ++polls > 4; }, 11, bemf_args_);
                 }),
                 infra::SimulationAborted);
}

}  // namespace
