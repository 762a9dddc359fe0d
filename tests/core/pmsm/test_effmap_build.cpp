// The efficiency map's point tables: the serial build's commands, progress, stop and
// failures; the pooled build with stand-in tasks; skew slices and the table helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>

#include "core/infra/femm/recording.hpp"
#include "core/pmsm/effmap/lost_points.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/point_map.hpp"
#include "core/pmsm/effmap/reference_solve.hpp"
#include "core/pmsm/effmap/tables.hpp"
#include "effmap_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using efftest::make_ctx;
using losstest::DebugSwitch;
using losstest::printed_lines;

// The analytic machine behind a recording connection.
struct RecordedMachine {
    // The machine is built first, then the recorder that wraps it, and only then is the connection
    // opened, so opening it is already on record. Swapping the two members would leave the
    // recorder wrapping whatever was in place before.
    explicit RecordedMachine(efftest::MachineParams p = {}) : machine(std::move(p)) { femm::openfemm(1); }
    // The body runs before the members are destroyed, so the connection closes while machine and
    // recorder are still in place. A test may have closed it already, hence the check.
    ~RecordedMachine() {
        if (femm::default_client().is_open()) femm::closefemm();
    }
    std::vector<std::string> commands() const { return rec.last()->commands(); }
    // Matches the whole command text, arguments included, so "mi_analyze(1)" counts solves and
    // nothing else.
    long count(const std::string& cmd) const {
        const auto c = commands();
        return std::count(c.begin(), c.end(), cmd);
    }
    efftest::ScopedAnalyticMachine machine;
    femm::ScopedRecording rec = femm::ScopedRecording::wrapping_previous();
};

// Keeps each progress report in the order it came. The tracker's callback holds the object's own
// address, so a Ticks must not be copied or moved, and the two lists stand before the tracker so
// that they outlive it.
struct Ticks {
    std::vector<std::string> labels;
    std::vector<std::int64_t> done;
    infra::ProgressTracker tracker{1000, [this](std::int64_t cur, std::int64_t, const std::string& lbl) {
                                       labels.push_back(lbl);
                                       done.push_back(cur);
                                   }};
};

// Pins the exact engine commands of the reference solve, the number of solves and the wording and
// count of progress. A change to the order or number of solves shows up here first.
TEST(EffMapSerialBuild, CommandsAndProgressOfTheDefaultGrid) {
    DebugSwitch debug(false);
    RecordedMachine m;
    Ticks t;
    auto ctx = make_ctx(100, 10);
    ctx.core_loss_enabled = ctx.magnet_loss_enabled = true;
    ctx.progress = &t.tracker;
    const auto map = pmsm::_build_pt_map(ctx, "temp_EffMap.FEM");
    const auto c = m.commands();
    ASSERT_GE(c.size(), 9u);
    EXPECT_EQ(m.count("open(\"temp_EffMap.FEM\")"), 1);
    // The reference solve comes before the table points: rotor at 0, all three phase currents at
    // zero, one solve, then the mesh is read. The comparison starts at the second command because
    // the first one recorded is the opening of the connection.
    const std::vector<std::string> reference{"open(\"temp_EffMap.FEM\")",
                                             "mi_modifyboundprop(\"SlidingBand\",10,0)",
                                             "mi_modifycircprop(\"Phase A\",1,0)",
                                             "mi_modifycircprop(\"Phase B\",1,0)",
                                             "mi_modifycircprop(\"Phase C\",1,0)",
                                             "mi_analyze(1)",
                                             "mi_loadsolution()",
                                             "mo_numelements()"};
    EXPECT_EQ(std::vector<std::string>(c.begin() + 1, c.begin() + 9), reference);
    // The 90 nodes within the current limit and the 19 beyond it that close its cells.
    EXPECT_EQ(m.count("mi_analyze(1)"), 546);
    // One report per point. With the tracker the count is in solves, so point 7 reads 7 · 5 = 35;
    // together with the reference solve, 109 · 5 + 1 gives the 546 above.
    ASSERT_EQ(t.labels.size(), 109u);
    EXPECT_EQ(t.labels[6], "Efficiency map — point 7/109 (Id=-90.0, Iq=0.0)");
    EXPECT_EQ(t.done[6], 35);
    // Counts the filled cells of the whole rectangular grid; those outside the 109 points stay
    // null.
    std::size_t present = 0;
    for (const auto& row : map)
        for (const auto& cell : row) present += !cell.is_null();
    EXPECT_EQ(present, 109u);

    // Without a tracker the progress goes to the callback; a slice tag goes after the title.
    m.rec.last()->clear();
    std::vector<std::string> reported;
    // A 20 A limit in steps of 10 gives three values on each axis, and all nine nodes are used:
    // even (−20, 20) closes a cell whose nearest corner, (−10, 10), lies at 14.1 A. The callback
    // counts in points, 1/9, where the tracker counts in solves.
    auto plain = make_ctx(20, 10);
    plain.progress_callback = [&](std::int64_t cur, std::int64_t tot, const std::string& lbl) {
        reported.push_back(std::to_string(cur) + "/" + std::to_string(tot) + " " + lbl);
    };
    pmsm::_build_pt_map(plain, "temp_EffMap_Slice2.FEM", " (slice 2/3)");
    ASSERT_EQ(reported.size(), 9u);
    EXPECT_EQ(reported[0], "1/9 Efficiency map (slice 2/3) — point 1/9 (Id=-20.0, Iq=0.0)");
}

// Runs once with a tracker and once with the plain callback, because the stop must work whichever
// way progress is reported.
TEST(EffMapSerialBuild, StopsBetweenPoints) {
    for (bool tracker : {true, false}) {
        SCOPED_TRACE(tracker);
        RecordedMachine m;
        Ticks t;
        auto ctx = make_ctx(100, 10);
        int points = 0;
        if (tracker) ctx.progress = &t.tracker;
        else ctx.progress_callback = [&](std::int64_t, std::int64_t, const std::string&) { ++points; };
        // Asks to stop once four points have been reported. The solve count below, 1 + 4 · 5 = 21,
        // shows that the fourth point was finished and the fifth never begun.
        ctx.stop_check_callback = [&] { return (tracker ? static_cast<int>(t.labels.size()) : points) >= 4; };
        EXPECT_THROW(pmsm::_build_pt_map(ctx, "temp_EffMap.FEM"), infra::SimulationAborted);
        EXPECT_EQ(m.count("mi_analyze(1)"), 1 + 4 * 5);
        if (tracker) {
            EXPECT_EQ(t.labels.size(), 4u);
        }
    }
}

// A failing point is tried once more: a passing failure costs one more sweep, one that
// stays leaves the cell empty and names it with why.
TEST(EffMapSerialBuild, AFailingPointIsTriedOnceMore) {
    DebugSwitch debug(false);
    efftest::MachineParams p;
    // Solve 1 is the reference and the six points before take 30, so the failure falls on solve
    // 32, the first of the five that point 7 needs.
    p.fail_analyze = 1 + 6 * 5 + 1;  // the first solve of point 7
    RecordedMachine m(p);
    auto ctx = make_ctx(100, 10);
    pmsm::PointMap map;
    std::vector<pmsm::LostPoint> lost;
    auto lines = printed_lines([&] { map = pmsm::_build_pt_map(ctx, "temp_EffMap.FEM", "", &lost); });
    EXPECT_EQ(lines, std::vector<std::string>{"    LUT point (Id=-90.0,Iq=0.0) failed: error: solver failed to converge"});
    // Row 1 is Id = −90 and column 0 is Iq = 0, the point that failed and was then solved.
    EXPECT_FALSE(map[1][0].is_null());
    EXPECT_TRUE(lost.empty());
    // The failed solve counts once and the retry repeats the full sweep of five: 1 + 30 + 1 + 5 +
    // 510 = 547, one more than an undisturbed build.
    EXPECT_EQ(m.count("mi_analyze(1)"), 1 + 6 * 5 + 1 + 5 + 102 * 5);

    efftest::MachineParams always;
    // Fails by operating point and not by solve number, so the second try fails too. The tolerance
    // keeps rounding in the currents from letting the point through.
    always.fail_at = [](double i_d, double i_q) { return std::fabs(i_d + 90) < 1e-6 && std::fabs(i_q) < 1e-6; };
    RecordedMachine m2(always);
    lines = printed_lines([&] { map = pmsm::_build_pt_map(ctx, "temp_EffMap.FEM", " (slice 1/2)", &lost); });
    // The slice tag is not part of the printed lines; it is added to the reason kept in the
    // lost-point record, where several slices may come together.
    EXPECT_EQ(lines, (std::vector<std::string>{"    LUT point (Id=-90.0,Iq=0.0) failed: error: cannot write the solution",
                                               "    LUT point (Id=-90.0,Iq=0.0) failed again: error: cannot write the solution"}));
    EXPECT_TRUE(map[1][0].is_null());
    // The neighbour at Iq = 10 is solved, so a lost point does not take the rest of its row with
    // it.
    EXPECT_FALSE(map[1][1].is_null());
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].i, 1u);
    EXPECT_EQ(lost[0].j, 0u);
    EXPECT_EQ(lost[0].I_d, -90.0);
    EXPECT_EQ(lost[0].why, "error: cannot write the solution (slice 1/2)");
}

// The mesh elements come from the reference solve, and the loss calculation cannot do without
// them. With losses on, the build throws; with losses off, it prints the failure and goes on to
// the table points.
TEST(EffMapSerialBuild, AFailingReferenceEndsABuildThatNeedsTheElements) {
    DebugSwitch debug(false);
    efftest::MachineParams p;
    // The very first solve is the reference, so no table point has been tried when it fails.
    p.fail_analyze = 1;
    for (bool loss : {false, true}) {
        SCOPED_TRACE(loss);
        RecordedMachine m(p);
        auto ctx = make_ctx(20, 10);
        ctx.core_loss_enabled = loss;
        std::vector<std::string> lines;
        if (loss) {
            lines = printed_lines([&] { EXPECT_THROW(pmsm::_build_pt_map(ctx, "temp_EffMap.FEM"), pmsm::ElementCollectionError); });
            // A single solve: the build gives up before spending time on a table whose losses
            // could not be worked out.
            EXPECT_EQ(m.count("mi_analyze(1)"), 1);
        } else {
            lines = printed_lines([&] { pmsm::_build_pt_map(ctx, "temp_EffMap.FEM"); });
            // The failed reference still counts as a solve, followed by nine points of five each,
            // 46 in all.
            EXPECT_EQ(m.count("mi_analyze(1)"), 1 + 9 * 5);
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "  [LUT] mesh element collection failed: error: solver failed to converge");
    }
    // The same failure through the whole study: the exception ends as an error entry in the
    // result, not as a throw to the caller.
    Json data = efftest::map_data();
    data["CoreLoss_Enabled"] = true;
    EXPECT_EQ(efftest::run_map(data, p),
              (Json{{"error", "mesh element collection failed: error: solver failed to converge"}}));
}

// Without an open connection the build opens one itself and leaves it open, so the test closes it
// while the analytic machine is still in place.
TEST(EffMapSerialBuild, OpensAHiddenConnectionWhenThereIsNone) {
    DebugSwitch debug(false);
    efftest::ScopedAnalyticMachine machine;
    auto ctx = make_ctx(20, 10);
    ASSERT_FALSE(femm::default_client().is_open());
    const auto map = pmsm::_build_pt_map(ctx, "temp_EffMap.FEM");
    EXPECT_TRUE(femm::default_client().is_open());
    // Row 2, column 0 of the 20 A grid is the origin, Id = 0 and Iq = 0.
    EXPECT_FALSE(map[2][0].is_null());
    femm::closefemm();
}

// Points are dealt like cards: chunk c takes points c, c + 4, c + 8 and so on. 109 points on 4
// chunks leave one over, which goes to the first, hence 28, 27, 27, 27.
TEST(EffMapChunks, DealtInTurn) {
    auto ctx = make_ctx(100, 10);
    const auto points = pmsm::valid_points(ctx);
    ASSERT_EQ(points.size(), 109u);
    const auto chunks = pmsm::deal_chunks(points, 4);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].size(), 28u);
    EXPECT_EQ(chunks[1].size(), 27u);
    EXPECT_EQ(chunks[2].size(), 27u);
    EXPECT_EQ(chunks[3].size(), 27u);
    for (std::size_t k = 0; k < chunks[0].size(); ++k) EXPECT_EQ(chunks[0][k].i, points[4 * k].i);
    // Progress per chunk is a whole number: 90 · 5 / 4 = 112.5 is cut to 112, and 1 · 2 / 4 would
    // be cut to 0 but is held at 1, so that a finished chunk still moves the progress.
    EXPECT_EQ(pmsm::per_chunk_solves(90, 5, 4), 112);
    EXPECT_EQ(pmsm::per_chunk_solves(1, 2, 4), 1);
    const Json spec = pmsm::eff_chunk_spec(ctx, "/w", "temp_EffMap.FEM", chunks[1]);
    std::vector<std::string> keys;
    for (const auto& [k, v] : spec.items()) keys.push_back(k);
    // Key order is compared as well as the names, so adding, dropping or moving an entry of the
    // chunk's specification fails here.
    EXPECT_EQ(keys, (std::vector<std::string>{"src_dir", "base_file", "points", "all_data", "band_index", "phases",
                                              "NumPoles", "Inner_Outer", "n_rotor", "parallel_paths", "R_dc", "RPM_base",
                                              "core_loss_enabled", "magnet_loss_enabled"}));
    // An entry is row, column, Id, Iq. Chunk 1 starts with the second point of the table, (−100,
    // 10) in row 0, column 1.
    EXPECT_EQ(spec["points"][0].dump(), "[0,1,-100.0,10.0]");
    EXPECT_EQ(spec["points"].size(), 27u);
}

// The pooled build on this binary's workers with the stand-in chunk task.
class EffMapPooledBuild : public testing::Test {
protected:
    const pool::TaskRef task_ = pool::pool_task("effmap_test_chunk");
    // Names of the build's and the pool's temporary entries, for a comparison before and after a
    // run. The pool's are narrowed to this process id so that other test processes do not count,
    // and a set makes the directory's own order irrelevant.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(testing::TempDir())) {
            const auto name = e.path().filename().string();
            if (name.rfind("femm_eff_", 0) == 0 || name.rfind("qvl_pool_" + std::to_string(::getpid()) + "_", 0) == 0)
                out.insert(name);
        }
        return out;
    }

    // The build of ctx with `cores` workers; the serial one of the same grid for comparison.
    pmsm::PointMap pooled(pmsm::EffMapContext ctx, int cores, std::vector<std::string>* lines = nullptr,
                          std::vector<pmsm::LostPoint>* lost = nullptr) {
        // Opens a connection before the build, so that connection_after_ tells what the build did
        // with it: closed when the workers did the job, open when the serial build ran. If the
        // build throws, none of the lines after it run, so neither lines nor connection_after_ is
        // updated.
        pmsmtest::ScopedCores c(cores);
        efftest::ScopedAnalyticMachine machine;
        femm::openfemm(1);
        pmsm::PointMap map;
        // Callers pass the same list to several builds; emptied here, it holds the losses of this
        // build alone.
        if (lost) lost->clear();
        const auto printed =
            printed_lines([&] { map = pmsm::_build_pt_map_auto(ctx, "temp_EffMap.FEM", "", task_, lost); });
        if (lines) {
            // The build's own lines, not the pool's.
            lines->clear();
            for (const auto& l : printed)
                if (l.rfind("[parallel] eff-map", 0) == 0) lines->push_back(l);
        }
        connection_after_ = femm::default_client().is_open();
        if (connection_after_) femm::closefemm();
        return map;
    }
    // The reference result: the same analytic machine, solved in this process one point after
    // another.
    pmsm::PointMap serial(const pmsm::EffMapContext& ctx) {
        efftest::ScopedAnalyticMachine machine;
        femm::openfemm(1);
        auto map = pmsm::_build_pt_map(ctx, "temp_EffMap.FEM");
        femm::closefemm();
        return map;
    }
    // Belongs to the latest pooled() call that returned; read it before calling again.
    bool connection_after_ = false;
    DebugSwitch debug_{false};
};

TEST_F(EffMapPooledBuild, EqualsTheSerialBuild) {
    // 24 of the 25 nodes: the corner (−40, 40) is left out, as the nearest corner of its cell,
    // (−30, 30), is 42.4 A away from the origin and beyond the limit.
    auto ctx = make_ctx(40, 10);
    Ticks t;
    ctx.progress = &t.tracker;
    std::vector<std::string> lines;
    const auto map = pooled(ctx, 4, &lines);
    ASSERT_EQ(ctx.total_lut_points, 24);
    EXPECT_EQ(lines, std::vector<std::string>{"[parallel] eff-map: 24 points across 4 worker process(es)"});
    EXPECT_FALSE(connection_after_);
    // Taken off before the serial build, which would otherwise add its own 24 reports to the four
    // counted below.
    ctx.progress = nullptr;
    // Compared as text, so every number must agree to the last digit and empty cells must sit in
    // the same places.
    EXPECT_EQ(Json(map).dump(), Json(serial(ctx)).dump());
    // Progress comes once per finished chunk, not per point: four reports, the first at 24 · 5 / 4
    // = 30 solves.
    ASSERT_EQ(t.labels.size(), 4u);
    EXPECT_EQ(t.labels[0], "Efficiency map — chunk 1/4 (parallel)");
    EXPECT_EQ(t.done[0], 24 * 5 / 4);
}

TEST_F(EffMapPooledBuild, WhenItBuildsSerially) {
    // Cuts a context down to the given axes. The sizes and the point total were worked out for the
    // old axes, so they are set anew, and the sizes are read from the context because the
    // arguments have been moved from.
    auto only = [](pmsm::EffMapContext c, std::vector<double> id, std::vector<double> iq) {
        c.Id_axis = std::move(id);
        c.Iq_axis = std::move(iq);
        c.n_id = c.Id_axis.size();
        c.n_iq = c.Iq_axis.size();
        c.total_lut_points = static_cast<std::int64_t>(pmsm::valid_points(c).size());
        return c;
    };
    const auto four = only(make_ctx(10, 5), {-5, 0}, {0, 5});
    ASSERT_EQ(four.total_lut_points, 4);
    std::vector<std::string> lines;
    // Eight cores for four points: no more workers start than there are points.
    pooled(four, 8, &lines);
    EXPECT_EQ(lines, std::vector<std::string>{"[parallel] eff-map: 4 points across 4 worker process(es)"});
    // With one core there is nothing to share out, and the missing "[parallel]" line shows that
    // the serial build ran.
    pooled(four, 1, &lines);
    EXPECT_TRUE(lines.empty());
    const auto one = only(make_ctx(10, 10), {0}, {0});  // only (0, 0)
    ASSERT_EQ(one.total_lut_points, 1);
    // A single point is not worth a worker even with four cores; the connection left open is the
    // sign of the serial build.
    pooled(one, 4, &lines);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(connection_after_);
}

TEST_F(EffMapPooledBuild, FailedChunksFallBackAMissingPointDoesNot) {
    auto ctx = make_ctx(40, 10);
    // Makes the chunk task fail as a whole, as opposed to single points inside it. The build then
    // gives up on the workers and does all the points again in this process.
    ctx.all_data["effmap_test"] = "fail";
    std::vector<std::string> lines;
    const auto rebuilt = pooled(ctx, 3, &lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "[parallel] eff-map: a chunk failed → running serially");
    EXPECT_TRUE(connection_after_);  // the serial build's hidden connection
    auto plain = ctx;
    // The test's switch is removed so that the comparison build sees plain settings.
    plain.all_data.erase("effmap_test");
    EXPECT_EQ(Json(rebuilt).dump(), Json(serial(plain)).dump());

    // Points a chunk neither gives nor reports failed run once more; dropped again, they are
    // lost and named.
    ctx.all_data["effmap_test"] = "drop";
    std::vector<pmsm::LostPoint> lost;
    // Each of the three chunks leaves out its first point. Dealt in turn, those are points 0, 1
    // and 2 of the table; on the second try each is alone in its chunk and is dropped again.
    const auto partial = pooled(ctx, 3, &lines, &lost);
    EXPECT_EQ(lines, (std::vector<std::string>{"[parallel] eff-map: 24 points across 3 worker process(es)",
                                               "[parallel] eff-map: 3 point(s) failed → trying them once more",
                                               "[parallel] eff-map: 3 points across 3 worker process(es)"}));
    const auto points = pmsm::valid_points(ctx);
    ASSERT_EQ(lost.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(partial[points[k].i][points[k].j].is_null()) << k;
        EXPECT_EQ(lost[k].i, points[k].i);
        EXPECT_EQ(lost[k].j, points[k].j);
        EXPECT_EQ(lost[k].why, "its worker returned no result for it");
    }
    // Point 3 is the second of the first chunk and arrived with the first try, so retrying some
    // points does not disturb those already solved.
    EXPECT_FALSE(partial[points[3].i][points[3].j].is_null());
}

// A point a worker fails with runs once more in a fresh worker: a failure of the first
// worker's own costs nothing; one of the point's own stays, with its reason.
TEST_F(EffMapPooledBuild, FailedPointsAreTriedOnceMore) {
    auto ctx = make_ctx(40, 10);
    const auto expected = Json(serial(ctx)).dump();
    // Workers are separate processes and share no variables, so a file records that the one
    // failure has happened. The process id keeps test runs side by side apart, and a leftover from
    // an earlier run is removed, as it would suppress the failure.
    const fs::path marker = fs::path(testing::TempDir()) / ("effmap_fail_once_" + std::to_string(::getpid()));
    fs::remove(marker);
    ctx.all_data["effmap_test_fail_once"] = marker.string();
    std::vector<std::string> lines;
    std::vector<pmsm::LostPoint> lost;
    const auto map = pooled(ctx, 3, &lines, &lost);
    EXPECT_TRUE(fs::exists(marker));
    fs::remove(marker);
    // 24 points on three workers are eight each, so one worker failed all of its points. The retry
    // deals just those eight out again.
    EXPECT_EQ(lines, (std::vector<std::string>{"[parallel] eff-map: 24 points across 3 worker process(es)",
                                               "[parallel] eff-map: 8 point(s) failed → trying them once more",
                                               "[parallel] eff-map: 8 points across 3 worker process(es)"}));
    EXPECT_EQ(Json(map).dump(), expected);
    EXPECT_TRUE(lost.empty());

    ctx.all_data.erase("effmap_test_fail_once");
    // These two points fail by their currents in whichever worker they land, so the second try
    // cannot help.
    ctx.all_data["effmap_test_fail_at"] = Json::array({Json::array({-40.0, 0.0}), Json::array({-20.0, 10.0})});
    const auto kept = pooled(ctx, 3, &lines, &lost);
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].I_d, -40.0);
    EXPECT_EQ(lost[0].why, "error: cannot write the solution");
    // (−40, 0) is row 0, column 0 and (−20, 10) is row 2, column 1; the last check takes the
    // neighbour (−20, 0), which must be there.
    EXPECT_TRUE(kept[0][0].is_null());
    EXPECT_TRUE(kept[2][1].is_null());
    EXPECT_FALSE(kept[2][0].is_null());
}

// What the map does with points lost after their second try: every one or a fifth of them
// lost fails the study with how many and why; one in a hundred is named under the map,
// which is empty where it needed it.
TEST_F(EffMapPooledBuild, LostPointsFailTheMapOrAreNamedUnderIt) {
    // Runs the whole study with the given points failing on both tries. Depending on how the build
    // ended, the connection may still be open, so it is closed if need be before the next call
    // opens its own.
    const auto map_with = [&](const Json& fail_at) {
        Json data = efftest::map_data();
        data["effmap_test_fail_at"] = fail_at;
        losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
        pmsmtest::ScopedCores c(3);
        efftest::ScopedAnalyticMachine machine;
        femm::openfemm(1);
        Json out;
        printed_lines([&] { out = pmsm::EfficiencyMap(data, "temp_EffMap.FEM", {}, {}, nullptr, task_); });
        if (femm::default_client().is_open()) femm::closefemm();
        return out;
    };
    const auto points = pmsm::valid_points(make_ctx(100, 10));
    ASSERT_EQ(points.size(), 109u);
    const auto currents = [](const pmsm::PointEntry& p) { return Json::array({p.I_d, p.I_q}); };
    Json all = Json::array(), fifth = Json::array();
    for (std::size_t k = 0; k < points.size(); ++k) {
        all.push_back(currents(points[k]));
        // A fifth of the points, none of those the map needs.
        if (k % 5 == 1 && !(points[k].I_q == 0 && (points[k].I_d == 0 || points[k].I_d == -100))) fifth.push_back(currents(points[k]));
    }
    ASSERT_EQ(fifth.size(), 22u);
    // All 109 failures share one reason, so the message gives it once with its count.
    EXPECT_EQ(map_with(all), (Json{{"error", "LUT is empty — all FEA points failed: 109 of 109 table points, each "
                                             "tried twice (error: cannot write the solution (109 points))"}}));
    // 22 of 109 is about 20 %, above the one in 20 that the map puts up with, while the single
    // point below is under 1 %.
    EXPECT_EQ(map_with(fifth), (Json{{"error", "22 of 109 table points of the efficiency map could not be solved, each "
                                               "tried twice (error: cannot write the solution (22 points)): a map "
                                               "stands on all but at most one point in 20."}}));

    const Json one = map_with(Json::array({Json::array({-50.0, 30.0})}));
    ASSERT_FALSE(one.contains("error")) << one.dump().substr(0, 300);
    const std::string note = "1 of 109 table points could not be solved, tried twice, and is left out: Id=-50.0, "
                             "Iq=30.0 (error: cannot write the solution). The map is empty where it needed it.";
    EXPECT_EQ(one["lost_points"], (Json{{"count", 1}, {"of", 109}, {"note", note},
                                        {"points", Json::array({Json{{"I_d", -50.0}, {"I_q", 30.0},
                                                                     {"error", "error: cannot write the solution"}}})}}));
    EXPECT_EQ(pmsm::lost_points_note(one), note);
    // Row 5 is Id = −100 + 5 · 10 = −50 and column 3 is Iq = 30: the lost point is null in the
    // flux map and missing from the list, which drops to 108.
    EXPECT_TRUE(one["flux_lut"]["psi_d_map"][5][3].is_null());
    EXPECT_EQ(one["lut"].size(), 108u);
    // With nothing lost the note is an empty string, so callers can print it without asking first.
    EXPECT_EQ(pmsm::lost_points_note(map_with(Json::array())), "");
}

// One worker hangs in the first round and one dies in the second. The build must notice either,
// run that chunk again and still match the serial table digit for digit.
TEST_F(EffMapPooledBuild, AStoppedOrKilledWorkerCostsOnlyItsOwnChunk) {
    auto ctx = make_ctx(40, 10);
    auto plain = ctx;
    const auto expected = Json(serial(plain)).dump();
    for (const char* mode : {"freeze_once", "die_once"}) {
        SCOPED_TRACE(mode);
        const fs::path marker = fs::path(testing::TempDir()) / ("effmap_lost_" + std::to_string(::getpid()));
        fs::remove(marker);
        ctx.all_data["effmap_test"] = mode;
        ctx.all_data["effmap_test_marker"] = marker.string();
        std::vector<std::string> lines;
        const auto map = pooled(ctx, 3, &lines);
        // Without this check the test would also pass if no worker had been lost at all.
        EXPECT_TRUE(fs::exists(marker));  // a worker was lost
        fs::remove(marker);
        // Its chunk ran again on another worker: no serial rebuild.
        EXPECT_EQ(lines, std::vector<std::string>{"[parallel] eff-map: 24 points across 3 worker process(es)"});
        EXPECT_EQ(Json(map).dump(), expected);
    }
}

// The chunks sleep, so the build can only end through the stop, which comes after 1.5 s. The 30 s
// bound shows that it does not wait for the sleepers to finish.
TEST_F(EffMapPooledBuild, AStopEndsItWithNothingLeft) {
    const auto before = listing();
    auto ctx = make_ctx(40, 10);
    ctx.all_data["effmap_test"] = "sleep";
    const auto start = std::chrono::steady_clock::now();
    ctx.stop_check_callback = [&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500); };
    std::vector<std::string> lines;
    EXPECT_THROW(pooled(ctx, 3, &lines), infra::SimulationAborted);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    // Asked directly, since pooled() threw before it could record the state of the connection.
    EXPECT_FALSE(femm::default_client().is_open());
    // Neither work folders nor pool entries may stay behind in the temporary directory after a
    // stop.
    EXPECT_EQ(listing(), before);
}

TEST(EffMapTables, SkewSlicesAndTheTableHelpers) {
    // psi_total is set to 0 on purpose: the combined record must work it out from the summed d and
    // q parts instead of adding up or copying the slices' values.
    auto rec = [](double torque, double loss) {
        return Json{{"I_mag", 10.0},  {"gamma_deg", 90.0}, {"I_d", 0.0},   {"I_q", 10.0},
                    {"torque", torque}, {"psi_d", 0.1},    {"psi_q", 0.2}, {"psi_total", 0.0},
                    {"base_losses", {{"P_hyst_stator_base_W", loss}, {"freq_base_Hz", 50.0}}}};
    };
    std::vector<pmsm::PointMap> slices(3, pmsm::empty_point_map(1, 2));
    const double torques[] = {1.2, 1.3, 1.1}, losses[] = {10.0, 12.0, 11.0};
    for (int s = 0; s < 3; ++s) {
        slices[s][0][0] = rec(torques[s], losses[s]);
        // A point missing in one slice has no valid sum, so the combined cell must be null
        // although the other two slices have it.
        if (s != 1) slices[s][0][1] = rec(1.0, 1.0);  // fails in slice 2
    }
    // A wrong current planted in the second slice: the combined record must not pick it up, nor
    // average it in.
    slices[1][0][0]["I_d"] = -99.0;  // the currents are slice 1's
    slices[2][0][0][pmsm::kRotorSideNotResolved] = "not resolved";  // one slice's note is the stack's
    const auto combined = pmsm::_combine_pt_maps(slices);
    const Json& c = combined[0][0];
    EXPECT_EQ(c[pmsm::kRotorSideNotResolved], "not resolved");
    // Torque and flux linkage add up over the slices, 1.2 + 1.3 + 1.1 = 3.6 and 3 · 0.1 = 0.3,
    // whereas the base losses are averaged, (10 + 12 + 11) / 3 = 11.
    EXPECT_NEAR(c["torque"].get<double>(), 3.6, 1e-15);
    EXPECT_NEAR(c["psi_d"].get<double>(), 0.3, 1e-15);
    EXPECT_EQ(c["base_losses"]["P_hyst_stator_base_W"], 11.0);
    EXPECT_EQ(c["I_d"], 0.0);
    // The combined record has its own key order: the slices' records begin with I_mag.
    EXPECT_EQ(c.begin().key(), "I_d");
    EXPECT_NEAR(c["psi_total"].get<double>(), std::hypot(0.3, 0.6), 1e-15);
    EXPECT_TRUE(combined[0][1].is_null());
    const auto split = pmsm::_lut_and_maps(combined);
    // The empty cell is left out of the list but keeps its place in the grids as NaN, so rows and
    // columns still line up with the axes.
    EXPECT_EQ(split.lut.size(), 1u);
    EXPECT_TRUE(std::isnan(split.torque_map[0][1]));
    // JSON has no NaN, so it is written as null. The long digits are what 0.2 + 0.2 + 0.2 gives in
    // double precision.
    EXPECT_EQ(pmsm::_grid_to_list(split.psi_q_map).dump(), R"([[0.6000000000000001,null]])");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(pmsm::_grid_to_list({{95.2, nan}, {nan, 88}}), Json::parse("[[95.2, null], [null, 88.0]]"));

    // The default grid's LUT starts at (−100, 0), (−100, 10) … (−100, 50): the cells along
    // I_d = −100 A up to 50 A reach within the 100 A limit, the next one (from 50 to 60 A,
    // nearest corner (−90, 50)) does not; then (−90, 0).
    auto ctx = make_ctx(100, 10);
    const auto pts = pmsm::valid_points(ctx);
    EXPECT_EQ(std::make_pair(pts[0].I_d, pts[0].I_q), std::make_pair(-100.0, 0.0));
    EXPECT_EQ(std::make_pair(pts[5].I_d, pts[5].I_q), std::make_pair(-100.0, 50.0));
    EXPECT_EQ(std::make_pair(pts[6].I_d, pts[6].I_q), std::make_pair(-90.0, 0.0));
}

TEST(EffMapSkew, EverySliceIsBuiltInOrderAndCombined) {
    DebugSwitch debug(false);
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    // One core keeps the build in this process; commands sent by worker processes would not reach
    // the recorder.
    pmsmtest::ScopedCores cores(1);
    RecordedMachine m;
    Json data = efftest::map_data();
    data["Max Current (A)"] = "20";
    data["Skew"] = "1";
    data["Number of Slices"] = "3";
    data["Skew Angle (degrees)"] = "10";
    Ticks t;
    const Json out = pmsm::EfficiencyMap(data, "temp_EffMap.FEM", {}, {}, &t.tracker);
    ASSERT_FALSE(out.contains("error")) << out.dump();
    // A slice's file may be opened more than once, so each name is kept at its first appearance,
    // and what remains is the order in which the slices were begun.
    std::vector<std::string> opens;
    for (const auto& c : m.commands())
        if (c.rfind("open(\"temp_EffMap_Slice", 0) == 0 && std::find(opens.begin(), opens.end(), c) == opens.end())
            opens.push_back(c);
    EXPECT_EQ(opens, (std::vector<std::string>{"open(\"temp_EffMap_Slice1.FEM\")", "open(\"temp_EffMap_Slice2.FEM\")",
                                               "open(\"temp_EffMap_Slice3.FEM\")"}));
    // One tracker serves all the slices, so the first report belongs to slice 1 and the last to
    // slice 3.
    EXPECT_EQ(t.labels.front().rfind("Efficiency map (slice 1/3) — point 1/", 0), 0u) << t.labels.front();
    EXPECT_EQ(t.labels.back().rfind("Efficiency map (slice 3/3) — point ", 0), 0u) << t.labels.back();
    // Three equal slices of the analytic machine: three times one slice's torque.
    const Json single = efftest::run_map([&] {
        Json d = data;
        d["Skew"] = "0";
        return d;
    }());
    EXPECT_NEAR(out["lut"][0]["torque"].get<double>(), 3 * single["lut"][0]["torque"].get<double>(), 1e-12);
}

}  // namespace
