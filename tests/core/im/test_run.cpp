/*
 * Drives a staged motor simulation with replaceable stage functions and checks the record it
 * returns, the results file it writes and the progress calls it makes. fake_stages() supplies
 * quick stages, a test swaps in one that throws or watches, and run() passes the set to SimulateIM
 * in a fresh work folder, handing back record, file, progress calls and console text together. The
 * first tests cover routing, endings, stops and progress. The later ones call single stages with
 * one service switched off, run the default stages on incomplete designs, and read the debug
 * tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/im/context.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/rotor_params.hpp"
#include "core/im/run.hpp"
#include "core/im/run_support.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/saturation_map.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/progress.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::coil;
using im_test::console_of;
using im_test::keys_of;
using im_test::DebugSwitch;
using im_test::same_json;
using im_test::WorkFolder;

namespace {

using std::numbers::pi;

// A pre-computation record with every field the later stages read.
Json fake_precomp() {
    // The numbers agree with each other where later checks depend on it: 60 · 50 Hz / 2 gives the
    // 1500 rpm in n_s, and 2π · 50 · Lm with Lm = 0.2 gives the 62.8319 Ω that the debug table
    // test looks for. R_r_ref = 0.9 is the divisor of the k_r_eff check.
    return Json{{"f_s", 50.0},   {"omega", 2 * pi * 50}, {"p", 2},        {"n_s", 1500.0},  {"m", 3},
                {"R_s", 1.0},    {"L_ls", 0.005},        {"L_lr", 0.008}, {"R_r_ref", 0.9}, {"V_phase", 230.0},
                {"N_s", 120},    {"N_eff", 120.0},       {"N_r", 28},     {"k_ws", 0.95},   {"Lm", 0.2},
                {"Lm_FEMM", 0.2}, {"skin_rated", {{"k_r", 1.0}, {"k_x", 1.0}, {"slip_rated", 0.04}}},
                {"rotor_leakage", {{"lambda_slot_r", 1.3}, {"lambda_end_r", 0.1}}},
                {"rotor_resistance", {{"R_end", 1e-06}, {"A_bar_mm2", 30.0}, {"R_bar_DC", 5e-05}}}};
}

// Keeps each progress call as a label and a (count, total) pair at the same index, so a test can
// find a step by its label and read its count at that position.
struct Calls {
    std::vector<std::string> labels;
    std::vector<std::pair<std::int64_t, std::int64_t>> counts;
    // The returned function holds a pointer to this object, so the object must stay where it is
    // and stay alive for as long as the run may report.
    infra::ProgressCallback callback() {
        return [this](std::int64_t c, std::int64_t t, const std::string& l) {
            labels.push_back(l);
            counts.emplace_back(c, t);
        };
    }
};

// Stages that succeed quickly: the solver stages report their points as the real ones do.
RunStages fake_stages() {
    RunStages s;
    s.material_weights = [](const Json&) { return Json{{"stator_iron_kg", 4.0}}; };
    s.precompute = [](Json&) { return fake_precomp(); };
    // Fifteen points, each checking for a stop before it reports, so a stop raised between two
    // points ends the sweep before the next label goes out.
    s.saturation_map = [](const Json&, Json& pre, const infra::ProgressCallback& cb, const infra::StopCheck& stop) {
        for (int k = 1; k <= 15; ++k) {
            infra::throw_if_stopped(stop);
            cb(k, 15, "Lm saturation sweep " + std::to_string(k) + "/15");
        }
        Json r{{"I_table", {1.0, 2.0}}, {"Ld_table", {0.21, 0.2}}, {"I_m_rated", 1.5}, {"L_d_rated", 0.205},
               {"Lm_rated", 0.2}, {"ans_path", nullptr}};
        // The map's results are also written into the shared pre-computation record, because the
        // stages after it take that record and not the map's own return value.
        for (auto it = r.begin(); it != r.end(); ++it) pre[it.key()] = it.value();
        return r;
    };
    s.iron_loss = [](const Json&, const Json& props, double, const std::set<int>&, const std::set<int>&, double,
                     double) {
        return Json{{"P_iron_stator_W", 30.0}, {"P_iron_rotor_W", 1.0}, {"rotor_B_rms_T", 0.8},
                    {"rotor_mass_kg", 2.0}, {"steel_props", props}};
    };
    // Eight solves at 5, 10, ... 40 Hz, matching slips 0.1 to 0.8 of a 50 Hz supply. Together with
    // the fifteen map points they make the 23 steps that the progress test counts.
    s.rotor_params = [](const Json&, const Json&, const infra::ProgressCallback& cb, const infra::StopCheck& stop) {
        RotorCurves rc;
        // The curves start with a point at 0 Hz that has no row in the table, so they hold nine
        // points against eight rows. Without it the lowest frequency would be 5 Hz.
        std::vector<double> f{0.0}, R{0.9}, L{0.008};
        for (int k = 1; k <= 8; ++k) {
            infra::throw_if_stopped(stop);
            cb(k, 8, "Harmonic solve " + std::to_string(k) + "/8");
            rc.rotor_table.push_back({0.1 * k, 5.0 * k, 2.0, 10.0, 1.0, 2.0, 0.9 + 0.01 * k, 0.008, 1.0, "FEA_frozen_mu"});
            f.push_back(5.0 * k);
            R.push_back(0.9 + 0.01 * k);
            L.push_back(0.008);
        }
        // Clamped ends hold the edge value outside the table: resistance stays at 0.98 above 40 Hz
        // instead of being extrapolated.
        rc.R_r_curve = PiecewiseLinear(f, R, PiecewiseLinear::Ends::Clamp);
        rc.L_lr_curve = PiecewiseLinear(f, L, PiecewiseLinear::Ends::Clamp);
        return rc;
    };
    // Stage 4 is the real function, so the curve, the equivalent circuit and the goodness of fit
    // in these tests are computed from the made-up inputs above.
    s.torque_slip = EquivalentCircuitCurve;
    return s;
}

template <class E>
std::function<void()> thrower() {
    if constexpr (std::is_same_v<E, infra::SimulationAborted>)
        return [] { throw infra::SimulationAborted{}; };
    else
        return [] { throw E("the stage broke"); };
}

struct Ended {
    Json record, file;
    Calls calls;
    std::string out;
};

// Runs the simulation once in its own folder and reads the results file back before that folder
// goes out of scope. Each call also checks that file and returned record agree, so every ending
// tested through here, failed stages included, is shown to leave a file. It suits runs that return
// a record; a stop that throws out of SimulateIM is tested without it.
Ended run(const RunStages& stages, Json data = im_test::minimal_project(), infra::StopCheck stop = {}) {
    WorkFolder wf;
    Ended e;
    e.out = console_of([&] {
        testing::internal::CaptureStderr();
        e.record = SimulateIM(data, e.calls.callback(), wf.dir().string(), stop, stages);
        testing::internal::GetCapturedStderr();
    });
    e.file = infra::read_json(test_support::file_bytes(wf.dir() / "im_simulation_results.json"));
    EXPECT_TRUE(same_json(e.record, e.file)) << "the file is the returned record";
    return e;
}


}  // namespace

TEST(ImRun, DispatchesSinglePhaseDesigns) {
    struct Case {
        Json table;
        bool single;
    };
    // The rule these rows fix: at least one coil is named exactly "Main", and each other name is
    // "Aux" or blank. Case and a trailing space count, so "main" and "Main " go to the three-phase
    // run, as do a lone "Aux", a foreign name beside "Main" and an empty table.
    const Case cases[] = {
        {Json::array({coil("Main", 1, 5, 10)}), true},
        {Json::array({coil("Main", 1, 5, 10), coil("Aux", 3, 7, 10), coil("", 2, 6, 10)}), true},
        {Json::array({coil("Aux", 3, 7, 10)}), false},
        {Json::array({coil("main", 1, 5, 10)}), false},
        {Json::array({coil("Main ", 1, 5, 10)}), false},
        {Json::array({coil("Main", 1, 5, 10), coil("Phase A", 3, 7, 10)}), false},
        {Json::array(), false},
    };
    for (const Case& c : cases) {
        RunStages stages = fake_stages();
        int calls = 0, three_phase = 0;
        Json seen;
        std::string dir;
        // The replacement records what it was handed and returns a record of one key, so the
        // comparison below shows that SimulateIM passes the single-phase result on without adding
        // its own sections.
        stages.single_phase = [&](Json& d, const infra::ProgressCallback& cb, const std::string& out,
                                  const infra::StopCheck& stop) {
            ++calls;
            seen = d;
            dir = out;
            EXPECT_TRUE(cb);
            EXPECT_TRUE(stop);
            return Json{{"solver", "equivalent-circuit-1ph"}};
        };
        // Material weights are a stage of the three-phase run, so one call here proves that route
        // was taken, and none proves it was not.
        stages.material_weights = [&](const Json&) {
            ++three_phase;
            return Json::object();
        };
        Json d = im_test::minimal_project();
        d["WindingTable"] = c.table;
        WorkFolder wf;
        Json r;
        console_of([&] { r = SimulateIM(d, [](auto, auto, auto&) {}, "out", [] { return false; }, stages); });
        EXPECT_EQ(calls, c.single ? 1 : 0) << c.table.dump();
        EXPECT_EQ(three_phase, c.single ? 0 : 1) << c.table.dump();
        if (c.single) {
            EXPECT_EQ(r, Json({{"solver", "equivalent-circuit-1ph"}}));
            EXPECT_EQ(seen, d);
            EXPECT_EQ(dir, "out");
        }
        EXPECT_EQ(infra::is_single_phase_im(d), c.single);
        // The step totals follow from the solves: 15 map points and 8 harmonic solves give 23,
        // while 15 map points and a 206-point slip sweep give 221.
        EXPECT_EQ(infra::count_im_femm_runs(d), c.single ? 221 : 23);
    }
    infra::register_engines();
    EXPECT_TRUE(infra::find_engine("SimulateIM").has_value());
}

// Each block breaks one thing in a fresh set of stages and checks how far the run gets. A failed
// pre-computation or saturation map ends it early, failed weights are recorded and passed over,
// failed rotor curves are replaced by analytical ones, and a failed torque curve still lets the
// run finish with "Done".
TEST(ImRun, EndingsOfTheThreePhaseRun) {
    {
        RunStages s = fake_stages();
        s.precompute = [](Json&) -> Json { throw std::invalid_argument("Stage 1 broke"); };
        const Ended e = run(s);
        // The list of keys stops at the failed stage: nothing that depends on the pre-computation
        // is entered, not even as an empty section.
        EXPECT_EQ(keys_of(e.record), Json::array({"schema_version", "motor_family", "solver", "simulation_metadata",
                                                  "material_weights", "precomputed"}));
        EXPECT_EQ(e.record["precomputed"], Json({{"error", "Stage 1 broke"}}));
        EXPECT_EQ(e.record["simulation_metadata"]["completed_phases"], Json::array({"material_weights"}));
        EXPECT_NE(e.calls.labels.back(), "Done") << "not finalised";
    }
    {
        RunStages s = fake_stages();
        s.material_weights = [](const Json&) -> Json { throw std::runtime_error("no weights"); };
        EngineFlags f;
        f.femm = false;
        // The flags hold for this block, so the blocks after it run with the solver available
        // again.
        ScopedEngineFlags no_femm(f);
        const Ended e = run(s);
        EXPECT_EQ(e.record["material_weights"], Json({{"error", "no weights"}}));
        EXPECT_EQ(e.record["lm_saturation_map"], Json({{"error", "femm not available"}}));
        EXPECT_EQ(e.record["rotor_params"], Json({{"error", "femm not available"}}));
        EXPECT_FALSE(e.record.contains("results"));
        EXPECT_EQ(e.calls.labels.back(), "Done (no FEMM)");
        // The counter is brought to its total even though no solve took place, so a progress bar
        // still ends full.
        EXPECT_EQ(e.calls.counts.back().first, e.calls.counts.back().second);
        EXPECT_NE(e.out.find("[SimulateIM] FEMM not available — skipping Stages 2–3\n"), std::string::npos);
    }
    // Stopped by the user, by the solver, or by a magnetising inductance that is not
    // positive, which the record names as the stop's cause.
    for (const int stop : {0, 1, 2}) {
        RunStages s = fake_stages();
        // A stop thrown inside the stage is caught and recorded as "aborted", and the run returns
        // normally. That differs from a stop noticed between stages, which leaves SimulateIM as an
        // exception.
        s.saturation_map = [stop](const Json&, Json&, const infra::ProgressCallback&, const infra::StopCheck&) -> Json {
            if (stop == 0) throw infra::SimulationAborted{};
            if (stop == 1) throw femm::FemmError("error: the solver gave up");
            throw MagnetisingNotPositive("[LmMap] Lm_rated is not positive");
        };
        const Ended e = run(s);
        // The map's section is the last key, so no rotor parameters or results follow from a map
        // that did not complete.
        EXPECT_EQ(keys_of(e.record).back(), "lm_saturation_map");
        const Json expected[] = {
            Json({{"status", "aborted"}}), Json({{"status", "error"}, {"error", "error: the solver gave up"}}),
            Json({{"status", "error"},
                  {"error", "[LmMap] Lm_rated is not positive"},
                  {"stopped_by", "magnetising_inductance"}})};
        EXPECT_EQ(e.record["lm_saturation_map"], expected[stop]);
        if (stop == 2) {
            EXPECT_EQ(e.calls.labels.back(), "Stopped: the magnetising inductance is not positive");
        }
    }
    {
        RunStages s = fake_stages();
        s.rotor_params = [](const Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) -> RotorCurves {
            throw std::runtime_error("no harmonic model");
        };
        const Ended e = run(s);
        const Json& rp = e.record["rotor_params"];
        EXPECT_EQ(rp["status"], "error_analytical_fallback");
        EXPECT_EQ(rp["error"], "no harmonic model");
        // The fallback table has eleven rows of its own, not the eight of the solved one, so code
        // reading the table must not assume a fixed length.
        ASSERT_EQ(rp["table"].size(), 11u);
        for (const Json& row : rp["table"]) {
            EXPECT_EQ(row["source"], "FALLBACK");
            // These quantities come from a field solution, which the fallback lacks. They are NaN
            // rather than zero so that they can't pass for computed values.
            for (const char* k : {"I_s_rms_A", "P_bars_W", "Re_Zfea_Ohm", "Im_Zfea_Ohm", "T_fea_Nm"})
                EXPECT_TRUE(std::isnan(row[k].get<double>())) << k;
        }
        // The failed stage is left out of the completed phases although its section exists and
        // holds usable rows. The list, not the presence of a section, tells whether a stage
        // succeeded.
        EXPECT_EQ(e.record["simulation_metadata"]["completed_phases"],
                  Json::array({"material_weights", "analytical_precompute", "lm_saturation_map", "ts_curve"}));
        EXPECT_TRUE(e.record.contains("equivalent_circuit")) << "Stage 4 still runs";
    }
    {
        RunStages s = fake_stages();
        s.torque_slip = [](const Json&, const Json&, const RotorCurve&, const RotorCurve&,
                           const infra::ProgressCallback&) -> TorqueSlip { throw std::runtime_error("no curve"); };
        const Ended e = run(s);
        EXPECT_EQ(e.record["results"], Json({{"status", "error"}, {"error", "no curve"}}));
        EXPECT_FALSE(e.record.contains("equivalent_circuit"));
        EXPECT_EQ(e.calls.labels.back(), "Done");
    }
    {
        const Ended e = run(fake_stages());
        EXPECT_EQ(keys_of(e.record), Json::array({"schema_version", "motor_family", "solver", "simulation_metadata",
                                                  "material_weights", "precomputed", "lm_saturation_map",
                                                  "rotor_params", "results", "equivalent_circuit"}));
        EXPECT_EQ(e.record["schema_version"], 7);
        EXPECT_EQ(e.record["motor_family"], "Three phase Induction motor");
        // The same curve is stored under two names, and the circuit both inside the results and at
        // the top level. A change to one copy has to reach the other.
        EXPECT_EQ(e.record["results"]["ts_curve"], e.record["results"]["torque_slip_curve"]);
        EXPECT_EQ(e.record["equivalent_circuit"], e.record["results"]["equivalent_circuit"]);
        // Eight equal solved torques hold no spread for the curve to explain.
        EXPECT_EQ(e.record["equivalent_circuit"]["goodness_of_fit"], Json({{"R2", nullptr}, {"points", 8}}));
        EXPECT_EQ(e.record["equivalent_circuit"]["Lm_H"], 0.2);
        EXPECT_EQ(e.record["simulation_metadata"]["completed_phases"],
                  Json::array({"material_weights", "analytical_precompute", "lm_saturation_map", "rotor_params",
                               "ts_curve"}));
        EXPECT_EQ(e.record["precomputed"], fake_precomp()) << "taken before the later stages added to it";
        const Json& row = e.record["rotor_params"]["table"][0];
        // The first solved row has R = 0.9 + 0.01 · 1 = 0.91 Ω. Divided by the reference 0.9 Ω
        // this gives a factor of about 1.0111, and the same row in milliohms reads 910.
        EXPECT_NEAR(row["k_r_eff"].get<double>(), 0.91 / 0.9, 1e-15);
        EXPECT_EQ(row["R_r_mOhm"], 0.91 * 1000.0);
    }
}

// A stop seen between stages throws out of SimulateIM and writes nothing, so the results of an
// earlier run survive. It is tried once after the map and once before any stage has run.
TEST(ImRun, StopsAtStageBoundariesLeaveTheEarlierFile) {
    WorkFolder wf;
    const std::string earlier = "{\"earlier\": true}";
    im_test::write_file(wf.dir() / "im_simulation_results.json", earlier);
    bool after_map = false;
    RunStages s = fake_stages();
    // The original stage is copied first because the wrapper below takes its place in the set;
    // calling through s.saturation_map from inside it would call the wrapper again without end.
    const auto map = s.saturation_map;
    s.saturation_map = [&](const Json& d, Json& pre, const infra::ProgressCallback& cb, const infra::StopCheck& st) {
        Json r = map(d, pre, cb, st);
        // The flag turns true after the last point of the sweep, so the stop checks inside the map
        // all pass and the one at the stage boundary is the first to see it.
        after_map = true;
        return r;
    };
    Json d = im_test::minimal_project();
    bool aborted = false;
    console_of([&] {
        try {
            SimulateIM(d, {}, wf.dir().string(), [&] { return after_map; }, s);
        } catch (const infra::SimulationAborted&) {
            aborted = true;
        }
    });
    EXPECT_TRUE(aborted) << "seen at \"Lm saturation map done\"";
    EXPECT_EQ(test_support::file_bytes(wf.dir() / "im_simulation_results.json"), earlier);
    bool at_start = false;
    console_of([&] {
        try {
            SimulateIM(d, {}, wf.dir().string(), [] { return true; }, s);
        } catch (const infra::SimulationAborted&) {
            at_start = true;
        }
    });
    EXPECT_TRUE(at_start);
    EXPECT_EQ(test_support::file_bytes(wf.dir() / "im_simulation_results.json"), earlier);
}

TEST(ImRun, ProgressLabelsAndCount) {
    const Ended e = run(fake_stages());
    std::vector<std::string> boundaries;
    // A label from inside a stage is the stage's name, a dash and the inner text. Labels without
    // the dash are therefore the boundaries between stages.
    for (const std::string& l : e.calls.labels)
        if (l.find(" — ") == std::string::npos) boundaries.push_back(l);
    EXPECT_EQ(boundaries, (std::vector<std::string>{"Starting IM simulation", "Material weights done",
                                                    "Analytical pre-computation done", "Lm saturation map done",
                                                    "Rotor params done", "T-s curve done", "Done"}));
    // Entries 0 to 2 are the start, the weights and the pre-computation, so the fifteen map points
    // fill 3 to 17, "Lm saturation map done" is 18 and the first harmonic solve is 19, written as
    // 3 + 16.
    EXPECT_EQ(e.calls.labels[3], "Stage 2: Lm saturation map — Lm saturation sweep 1/15");
    EXPECT_EQ(e.calls.labels[3 + 16], "Stage 3: rotor R(f)/L(f) — Harmonic solve 1/8");
    EXPECT_EQ(e.calls.counts[2].first, 0) << "weights and Stage 1 move nothing";
    EXPECT_EQ(e.calls.counts[3].first, 1);
    EXPECT_EQ(e.calls.counts[3 + 14].first, 15);
    EXPECT_EQ(e.calls.counts[3 + 15].first, 15) << "the rated solve moves nothing";
    // Indexing the end iterator with -2 gives the second to last entry. The count is already 23
    // there, so the closing "Done" repeats it.
    const auto last = e.calls.counts.end()[-2];  // "T-s curve done"
    EXPECT_EQ(last.first, 23);
    EXPECT_EQ(e.calls.counts.back(), (std::pair<std::int64_t, std::int64_t>{23, 23}));
    EXPECT_EQ(e.calls.labels.size(), 7u + 15u + 8u) << "Stage 4 makes no call";

    // A callback that throws on every call changes nothing.
    WorkFolder wf;
    Json d = im_test::minimal_project();
    Json r;
    console_of([&] {
        // The exception must not reach the stage that reported, where it would be taken for a
        // failure of that stage and change the record.
        r = SimulateIM(d, [](auto, auto, const std::string&) { throw std::runtime_error("the bar broke"); },
                       wf.dir().string(), {}, fake_stages());
    });
    EXPECT_TRUE(same_json(r, e.record));
}

TEST(ImRun, ReporterPercentAndCleanUp) {
    // The difference is divided by the signed reference: (3 − 2) / 2 and (−3 + 2) / −2 both give
    // 50 %. A reference too close to zero gives NaN, judged by magnitude, so −1e-29 still counts
    // as a usable divisor and 1e-31 does not.
    EXPECT_EQ(_pct(3.0, 2.0), 50.0);
    EXPECT_EQ(_pct(-3.0, -2.0), 50.0);
    EXPECT_TRUE(std::isnan(_pct(1.0, 0.0)));
    EXPECT_TRUE(std::isnan(_pct(1.0, 1e-31)));
    EXPECT_TRUE(std::isfinite(_pct(1.0, -1e-29)));

    Calls calls;
    infra::ProgressTracker tracker(23, calls.callback());
    bool stop = false;
    const infra::StopCheck check = [&] { return stop; };
    const RunReporter reporter(check, tracker);
    reporter.report(0, 6, "one");
    // Called without arguments, report() sends the last label again, which serves as a stop check
    // that needs no text of its own.
    reporter.report();
    EXPECT_EQ(calls.labels, (std::vector<std::string>{"one", "one"}));
    // The numbers passed here are out of range on purpose. The count sent on is the tracker's own,
    // which stays at 0 of 23 through all of these calls.
    reporter.report(99, -1, "two");
    reporter._stage4_progress(7, 250, "three");
    reporter.stage4_callback()(1, 2, "four");
    EXPECT_EQ(calls.labels.back(), "four");
    EXPECT_EQ(calls.counts.back(), (std::pair<std::int64_t, std::int64_t>{0, 23}));
    stop = true;
    // The stop check comes before the label is handed on, so the tracker still shows "four" and a
    // stage isn't announced as done after the user has stopped.
    EXPECT_THROW(reporter.report(3, 6, "Lm saturation map done"), infra::SimulationAborted);
    EXPECT_EQ(tracker.label(), "four");

    // Closing is repeated with nothing open: clean-up code may call it on any path without first
    // asking whether the solver was started.
    _safe_close_femm();
    _safe_close_femm();
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(ImRun, EachMissingServiceHasItsEffect) {
    WorkFolder wf;
    // The solver's files are put in place so that the switched-off service, and not an absent
    // file, is what each call runs into.
    im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
    im_test::write_file(wf.dir() / "temp_IM_rated.ans", "solution");
    im_test::write_file(wf.dir() / "temp_IM_rated.FEM", "model");
    im_test::ScriptedSolver solver;
    const Json d = im_test::minimal_project();
    Json pre = fake_precomp();
    // These are values the saturation map adds in a real run. With them present, the rotor stage
    // has no missing field to report ahead of the missing service.
    pre["lm_analytical"] = {{"g_eff", 0.0005}};
    pre["I_m_rated"] = 1.5;
    pre["Lm_rated"] = 0.2;
    // The flags are set for a single call and put back after it, so each message below belongs to
    // one missing service.
    const auto error_with = [&](EngineFlags f, const std::function<void()>& fn) {
        ScopedEngineFlags scoped(f);
        return im_test::error_of([&] { console_of(fn); });
    };
    EngineFlags no_femm, no_helpers, no_gsl, no_winding;
    no_femm.femm = false;
    no_helpers.helpers = false;
    no_gsl.scientific = false;
    no_winding.winding_design = false;
    EXPECT_EQ(error_with(no_femm, [&] { _build_im_femm_magnetostatic(d); }), "femm module not available");
    EXPECT_EQ(error_with(no_helpers, [&] { _build_im_femm_magnetostatic(d); }), "PrepareSimulation not available");
    EXPECT_EQ(error_with(no_femm, [&] { MagnetostaticLmMap(d, pre); }),
              "[SimulateIM] femm not available for MagnetostaticLmMap");
    EXPECT_EQ(error_with(no_gsl, [&] { MagnetostaticLmMap(d, pre); }),
              "[SimulateIM] GSL (Brent root finder) not available for MagnetostaticLmMap");
    EXPECT_EQ(error_with(no_femm, [&] { HarmonicRotorParams(d, pre); }), "[HarmonicRotorParams] femm not available");
    EXPECT_EQ(error_with(no_gsl, [&] { HarmonicRotorParams(d, pre); }),
              "[HarmonicRotorParams] GSL (linear interpolation) not available");
    EXPECT_EQ(error_with(no_winding, [&] { HarmonicRotorParams(d, pre); }),
              "[HarmonicRotorParams] WindingDesign not available for bar resistivity");
    {
        ScopedEngineFlags scoped(no_femm);
        Json loss;
        // Here a missing solver is not an error: the function returns a loss record with zero
        // elements and prints nothing, so its caller has to look at the element count.
        EXPECT_EQ(console_of([&] { loss = _iron_loss_from_ans((wf.dir() / "temp_IM_rated.ans").string(), Json::object(),
                                                              0.1, {1}, {2}, 50, 1); }),
                  "");
        EXPECT_EQ(loss["stator_n_elem"], 0);
    }
    {
        ScopedEngineFlags scoped(no_helpers);
        Json w = im_test::cage_project();
        EXPECT_EQ(console_of([&] { EXPECT_EQ(materialweightIM(w)["filename"], ""); }), "");
    }
    {
        // Without the solver the estimate keeps its 1.2 T, however solved the model is.
        ScopedEngineFlags scoped(no_femm);
        wf.write_library(R"({"steel": [{"name": "S", "density": 7650.0, "k_h": 0.03, "k_e": 5e-05}]})");
        Json w = im_test::cage_project();
        w["StatorSteel"] = "S";
        Json p = fake_precomp();
        p["ans_path"] = (wf.dir() / "temp_IM_rated.ans").string();
        double P = 0;
        console_of([&] { P = _compute_core_loss(w, p); });
        // The mass is worked out by hand: a ring of 0.2 m and 0.1 m diameter, less 36 · 45e-6 m²,
        // over 0.1 m of length gives 0.002194 m³, and times 7650 · 0.97 about 16.28 kg. The loss
        // per kilogram at 1.2 T is 2.16 + 0.18 = 2.34 W, so P is about 38.1 W.
        const double m = 7650.0 * 0.97 * ((pi / 4.0) * (0.04 - 0.01) - 36 * 45e-6) * 0.1;
        EXPECT_NEAR(P, (0.03 * 50 * 1.44 + 5e-05 * 2500 * 1.44) * m, 1e-9);
    }
    EXPECT_EQ(solver.opened(), 0) << "no service missing sends a command";
}

// Runs the default stages on a reference design that lacks one field. The error goes into the
// section of the stage that met it, the file is still written, and the caller's design keeps its
// keys.
TEST(ImRun, BadInputIsRecordedAndNothingIsLost) {
    WorkFolder wf;
    wf.ship_library();
    im_test::ScriptedSolver solver;
    for (const char* key : {"EndRingHeight", "phase_resistance"}) {
        Json d = test_support::im_reference_data();
        d.erase(key);
        // SimulateIM works on the caller's own object, so a copy is needed to compare with. The
        // loop below looks for lost keys and leaves room for added ones.
        const Json before = d;
        Json r;
        console_of([&] {
            testing::internal::CaptureStderr();
            r = SimulateIM(d, {}, wf.dir().string());
            testing::internal::GetCapturedStderr();
        });
        for (auto it = before.begin(); it != before.end(); ++it) EXPECT_TRUE(d.contains(it.key())) << it.key();
        const Json file = infra::read_json(test_support::file_bytes(wf.dir() / "im_simulation_results.json"));
        EXPECT_TRUE(same_json(file, r));
        if (std::string(key) == "EndRingHeight") {
            const Json ring = {{"error", "EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page."}};
            EXPECT_EQ(r["material_weights"], ring);
            EXPECT_EQ(r["precomputed"], ring);
        } else {
            // rfind with position 0 can match at the very start and nowhere else, so this checks
            // the beginning of the message and leaves the rest of its text free.
            EXPECT_EQ(r["precomputed"]["error"].get<std::string>().rfind(
                          "[SimulateIM] precompute_all: 'phase_resistance' is empty.", 0),
                      0u);
        }
    }
}

TEST(ImRun, DebugTablesOnlyWithTheSwitch) {
    struct Case {
        std::optional<std::string> value;
        bool shown;
    };
    // Unset, empty, "0" and "false" all leave the tables off. The value " YES " turns them on, so
    // blanks around the word and its case don't matter.
    for (const Case& c : {Case{std::nullopt, false}, Case{"", false}, Case{"0", false}, Case{"false", false},
                          Case{" YES ", true}}) {
        DebugSwitch sw(c.value);
        const Ended e = run(fake_stages());
        EXPECT_EQ(e.out.find("[SimulateIM] ── Pre-Stage 4: Equivalent-Circuit Parameter Table ──") != std::string::npos,
                  c.shown)
            << c.value.value_or("(unset)");
        EXPECT_EQ(e.out.find("CONSOLIDATED DIAGNOSTIC") != std::string::npos, c.shown);
        if (c.shown) {
            // The columns are this run's value, a reference and the difference in percent of the
            // reference: (1.000 − 3.502) / 3.502 = −71.44 %. The spacing is part of the match, so
            // a change of column width fails here. A row without a reference shows dashes in both
            // columns.
            EXPECT_NE(e.out.find("  R_s (Ω)                        1.000000      3.502000   -71.44\n"), std::string::npos)
                << e.out;
            EXPECT_NE(e.out.find("  X_m  @50Hz (Ω)                  62.8319      188.1186   -66.60\n"), std::string::npos);
            EXPECT_NE(e.out.find("  N_s                                 120           ---      ---\n"), std::string::npos);
        }
    }
}
