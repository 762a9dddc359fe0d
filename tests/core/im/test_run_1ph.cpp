/*
 * Runs the single-phase simulation from design to results file with the solver stages replaced,
 * and checks the record, the fallbacks and the stops. offline_stages() keeps the analytical parts
 * real and makes up the rest, and run_1ph() gathers record, error text, console output and
 * progress from one run. The simulation writes to the current directory, so a test creates its
 * WorkFolder first and keeps it alive while files are read back. Stage failures mostly leave a
 * warning and a shorter record, whereas a stop, a bad fill factor or a failed Stage 1 comes out as
 * an error with no file written.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/im/no_load_point.hpp"
#include "core/im/run.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/single_phase/rotor_curves_1ph.hpp"
#include "core/im/single_phase/run_1ph.hpp"
#include "core/infra/json/reader.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::keys_of;
using im_test::WorkFolder;
using std::numbers::pi;

namespace {

struct Progress {
    std::int64_t count = 0, total = 0;
    std::string label;
};

// The stages of a run without the solver: weights and iron loss made up, a Stage 2 record
// that reports its 15 points, the real analytical stage, rotor curves and slip sweep.
RunStages1ph offline_stages() {
    RunStages1ph s = default_stages_1ph();
    s.material_weights = [](const Json&) { return Json{{"stator_iron_kg", 2.5}}; };
    s.lm_map = [](Json&, const Json& pre, const infra::ProgressCallback& progress, const infra::StopCheck& stop) {
        for (int k = 1; k <= 15; ++k) {
            infra::throw_if_stopped(stop);
            // The callback may be empty, as in the debug run further down that passes none, so it
            // is tested before each call.
            if (progress) progress(k, 15, "Lm sweep " + std::to_string(k) + "/15");
        }
        // The made-up inductance is 0.8 of the analytical one, so a record shows at once whether
        // the solved value or the fallback was used. The reactances get different factors, 0.9 for
        // main and 0.95 for auxiliary, so a mix-up of the two windings would show as well. Xm_main
        // is 2π · 50 · Lm.
        const double Lm = 0.8 * pre.at("Lm_main_analytical").get<double>();
        return Json{{"I_sweep", Json::array()}, {"L_d_sweep", Json::array()}, {"I_rated_peak", 1.0},
                    {"L_d_rated", Lm + 0.01},    {"Lm_rated", Lm},             {"Xm_main", 100 * pi * Lm},
                    {"X1_main", 0.9 * pre.at("X1_main").get<double>()},    {"X1_aux", 0.95 * pre.at("X1_aux").get<double>()}};
    };
    s.iron_loss = [](const Json&, const Json&, double, const std::set<int>&, const std::set<int>&, double, double) {
        return Json{{"P_iron_stator_W", 6.0}, {"P_iron_rotor_W", 0.2}, {"rotor_mass_kg", 1.2}, {"rotor_B_rms_T", 0.6}};
    };
    return s;
}

struct RunResult {
    Json record;
    std::string error, out;
    std::vector<Progress> progress;
};

// Takes the design by value, so changes made by the run don't reach the caller's copy. Either the
// record is filled or the error holds a message; a run that throws leaves the record null, but the
// progress up to that point is kept.
RunResult run_1ph(Json d, const RunStages1ph& stages, const infra::StopCheck& stop = {}) {
    RunResult r;
    testing::internal::CaptureStderr();
    r.out = console_of([&] {
        // The debug tables are switched off whatever the environment says, so that the console
        // text holds the run's own messages. A test that wants the tables can't use this helper.
        DebugSwitch off(std::nullopt);
        r.error = error_of([&] {
            try {
                r.record = _SimulateIM_1ph(
                    d, [&](std::int64_t c, std::int64_t t, const std::string& l) { r.progress.push_back({c, t, l}); },
                    ".", stop, stages);
            } catch (const infra::SimulationAborted& a) {
                // A stop is turned into a std::runtime_error with the same text, so that it lands
                // in the error string like other failures and tests can compare one field.
                throw std::runtime_error(a.what());
            }
        });
    });
    testing::internal::GetCapturedStderr();
    return r;
}

// The relative path works because WorkFolder has made its folder the current directory, the same
// one that the run's "." refers to.
std::string file_text() { return test_support::file_bytes("im_simulation_results.json"); }

}  // namespace

TEST(Im1phRun, FullRecordLabelsAndFile) {
    WorkFolder wf;
    wf.ship_library();
    im_test::write_file(wf.dir() / "temp_IM1ph_rated.ans", "solution");
    RunStages1ph stages = offline_stages();
    Json swept;
    // The wrapper notes the parameters that reach Stage 4 and then calls the real sweep, so the
    // run's results stay those of the normal path.
    stages.slip_sweep = [&](const Json& d, const Json& pre, double Xm, double Rc, const RotorCurves1ph& c, double P,
                            const Json& iron, const infra::ProgressCallback& pr, const infra::StopCheck& st) {
        swept = pre;
        return _drf_slip_sweep_1ph(d, pre, Xm, Rc, c, P, iron, pr, st);
    };
    const RunResult r = run_1ph(test_support::im_1ph_data(), stages);
    ASSERT_EQ(r.error, "(no error)") << r.out;
    // The leakage reactances at the rated field go to the slip sweep and the record; the
    // analytical stage's stay in its own section.
    const Json& pre = r.record["precompute"];
    // The solved reactances replace the analytical ones at the top level and in the sweep's input,
    // but not inside "precompute". With a main factor of 0.9, an analytical 10 Ω would stay 10
    // there and read 9 in the other two places.
    for (const auto& [key, factor] : {std::pair{"X1_main", 0.9}, std::pair{"X1_aux", 0.95}}) {
        EXPECT_NEAR(r.record[key].get<double>(), factor * pre[key].get<double>(), 1e-12) << key;
        EXPECT_EQ(swept[key], r.record[key]) << key;
    }
    EXPECT_EQ(keys_of(r.record),
              Json::array({"schema_version", "motor_family", "solver", "simulation_metadata", "material_weights",
                           "fill_factor_main", "fill_factor_aux", "precompute", "R1_main", "R1_aux", "X1_main", "X1_aux",
                           "a_eff", "Lm_main_analytical", "Xm_main_analytical", "R2_prime_main", "X2_prime_main",
                           "R2_prime_aux", "X2_prime_aux", "drive_type", "drive_params", "Lm_FEMM", "Xm_main",
                           "magnetostatic_Lm_map", "ts_curve", "torque_slip_curve", "results"}));
    EXPECT_EQ(r.record["simulation_metadata"]["completed_phases"],
              Json::array({"stage1_analytical", "stage2_magnetostatic", "stage3_rotor_curves", "stage4_ts_curve"}));
    EXPECT_EQ(r.record["ts_curve"], r.record["torque_slip_curve"]);
    EXPECT_EQ(r.record["results"]["T_pullout_Nm"], r.record["ts_curve"]["breakdown"]["torque_Nm"]);
    // Unlike the reactances, the solved inductance is also entered in the pre-computation section,
    // so the two places must agree.
    EXPECT_EQ(r.record["precompute"]["Lm_FEMM"], r.record["Lm_FEMM"]);
    EXPECT_EQ(r.record["motor_family"], "Single phase Induction motor");
    EXPECT_EQ(keys_of(r.record["results"]),
              Json::array({"torque_Nm", "speed_rpm", "efficiency", "power_factor", "I_line_A", "I_main_A", "I_aux_A",
                           "T_start_Nm", "T_pullout_Nm", "s_pullout", "rated_operating_point"}));
    // The rated solution of this run set the core-loss resistance: 230²/6 W.
    EXPECT_EQ(r.out.find("[IronLoss 1ph] WARNING"), std::string::npos);
    EXPECT_TRUE(im_test::same_json(infra::read_json(file_text()), r.record));

    // Checkpoints in order, the sweeps' labels under their base labels, then Done.
    std::vector<std::string> checkpoints;
    for (const Progress& p : r.progress)
        if (p.label.find(" — ") == std::string::npos) checkpoints.push_back(p.label);
    EXPECT_EQ(checkpoints,
              (std::vector<std::string>{"Starting 1ph IM simulation", "Stage 0 complete", "Stage 1: analytical precompute",
                                        "Stage 1 complete", "Stage 2: magnetostatic Lm map", "Stage 2 complete",
                                        "Stage 3: rotor frequency curves", "Stage 3 complete",
                                        "Stage 4: DRF torque-speed curve", "Stage 4 complete", "Writing results",
                                        "Done"}));
    const auto has_label = [&](const std::string& l) {
        for (const Progress& p : r.progress)
            if (p.label == l) return true;
        return false;
    };
    EXPECT_TRUE(has_label("Stage 2: Lm saturation map — Lm sweep 1/15"));
    EXPECT_TRUE(has_label("Stage 4: T-s curve (DRF) — DRF sweep 1/206 s=0.001"));
    // The total is 15 map points plus 206 slip points. Checkpoints add nothing to it, so the last
    // call has to stand at exactly 221 of 221.
    EXPECT_EQ(r.progress.back().count, 221);
    EXPECT_EQ(r.progress.back().total, 221);
}

// Breaks one stage after another, each time starting from a fresh offline_stages(), and checks
// what takes the place of the missing result: an empty object for the weights, the analytical
// inductance for the map, and no curve at all when the rotor curves fail.
TEST(Im1phRun, FallbacksOfEachStage) {
    WorkFolder wf;
    wf.ship_library();
    // Stage 0 failing, Stage 2 null beside an earlier run's rated solution.
    im_test::write_file(wf.dir() / "temp_IM1ph_rated.ans", "an earlier design's field");
    RunStages1ph s = offline_stages();
    s.material_weights = [](const Json&) -> Json { throw std::runtime_error("no weights"); };
    s.lm_map = [](Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) { return Json(); };
    // The flag shows whether the loss stage was called at all. A solution file does exist in the
    // folder, but Stage 2 returned null, so that file belongs to another run and its field must
    // not set this run's core loss.
    bool iron_read = false;
    s.iron_loss = [&](const Json&, const Json&, double, const std::set<int>&, const std::set<int>&, double, double) {
        iron_read = true;
        return Json{{"P_iron_stator_W", 6.0}};
    };
    const RunResult a = run_1ph(test_support::im_1ph_data(), s);
    ASSERT_EQ(a.error, "(no error)");
    EXPECT_EQ(a.record["material_weights"], Json::object());
    EXPECT_NE(a.out.find("[1ph Stage0] material weights failed: no weights"), std::string::npos);
    // With no solved value, Lm_FEMM still exists and carries the analytical number. The absent
    // magnetostatic_Lm_map section is what tells the two cases apart.
    EXPECT_EQ(a.record["Lm_FEMM"], a.record["Lm_main_analytical"]);
    EXPECT_EQ(a.record["Xm_main"], a.record["Xm_main_analytical"]);
    EXPECT_FALSE(a.record.contains("magnetostatic_Lm_map"));
    EXPECT_FALSE(iron_read);
    EXPECT_NE(a.out.find("[IronLoss 1ph] temp_IM1ph_rated.ans not found — using analytical Rc fallback"),
              std::string::npos);

    // Stage 2 failing: analytical values; Stage 3 failing: no curve, phases end at Stage 2.
    s = offline_stages();
    s.lm_map = [](Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) -> Json {
        throw std::runtime_error("solver gone");
    };
    const RunResult b = run_1ph(test_support::im_1ph_data(), s);
    EXPECT_NE(b.out.find("[1ph Stage2] WARNING: magnetostatic sweep failed (solver gone); using analytical Lm."),
              std::string::npos);
    EXPECT_EQ(b.record["Lm_FEMM"], b.record["Lm_main_analytical"]);
    // A magnetising inductance that is not positive at rated voltage ends the run with its
    // message in the record: no analytical value in its place, nothing computed after it.
    s = offline_stages();
    // This exception type is kept apart from the ordinary failure above: falling back to an
    // analytical inductance here would hide a result that the solver did reach.
    s.lm_map = [](Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) -> Json {
        throw MagnetisingNotPositive("[1ph Stage2] The magnetising inductance at rated voltage is not positive");
    };
    // Earlier runs in this test left a results file. Removing it makes the comparison below prove
    // that this run wrote its own.
    std::filesystem::remove("im_simulation_results.json");
    const RunResult n = run_1ph(test_support::im_1ph_data(), s);
    ASSERT_EQ(n.error, "(no error)");
    EXPECT_EQ(n.record["magnetostatic_Lm_map"],
              (Json{{"status", "error"},
                    {"error", "[1ph Stage2] The magnetising inductance at rated voltage is not positive"},
                    {"stopped_by", "magnetising_inductance"}}));
    EXPECT_EQ(n.record["simulation_metadata"]["completed_phases"], Json::array({"stage1_analytical"}));
    for (const char* k : {"Lm_FEMM", "Xm_main", "ts_curve", "results"}) EXPECT_FALSE(n.record.contains(k)) << k;
    EXPECT_TRUE(im_test::same_json(infra::read_json(file_text()), n.record));
    EXPECT_EQ(n.out.find("using analytical Lm"), std::string::npos);
    s = offline_stages();
    s.rotor_curves = [](const Json&, const Json&) -> RotorCurves1ph { throw std::runtime_error("no curves"); };
    const RunResult c = run_1ph(test_support::im_1ph_data(), s);
    // The failed Stage 3 isn't listed and Stage 4 is skipped for want of its curves, yet the run
    // returns the sections already filled.
    EXPECT_EQ(c.record["simulation_metadata"]["completed_phases"],
              Json::array({"stage1_analytical", "stage2_magnetostatic"}));
    EXPECT_NE(c.out.find("[1ph Stage3] WARNING: rotor curve build failed (no curves)"), std::string::npos);
    EXPECT_NE(c.out.find("[1ph Stage4] Skipped — rotor curves or Xm unavailable."), std::string::npos);
    EXPECT_FALSE(c.record.contains("ts_curve"));

    // Xm not above 0: Stage 4 skipped. A failure building the summary keeps both curves.
    s = offline_stages();
    // Here the stage returns a negative inductance instead of throwing, with Xm = 100π · −0.1 ≈
    // −31.4 Ω. The run carries on and skips Stage 4, which divides the handling of a bad value
    // between the stage and its caller.
    s.lm_map = [](Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) {
        return Json{{"Lm_rated", -0.1}, {"Xm_main", -31.4}};
    };
    const RunResult d = run_1ph(test_support::im_1ph_data(), s);
    EXPECT_NE(d.out.find("[1ph Stage4] Skipped — rotor curves or Xm unavailable."), std::string::npos);
    s = offline_stages();
    // An empty slip list lacks the fields that the results summary reads. The curve is stored
    // under both names before the summary is built, so the failure costs "results" alone.
    s.slip_sweep = [](const Json&, const Json&, double, double, const RotorCurves1ph&, double, const Json&,
                      const infra::ProgressCallback&, const infra::StopCheck&) { return Json{{"slip", Json::array()}}; };
    const RunResult e = run_1ph(test_support::im_1ph_data(), s);
    EXPECT_TRUE(e.record.contains("ts_curve"));
    EXPECT_TRUE(e.record.contains("torque_slip_curve"));
    EXPECT_FALSE(e.record.contains("results"));
    EXPECT_NE(e.out.find("[1ph Stage4] WARNING: DRF sweep failed ("), std::string::npos);

    // A precompute without Lls_main: the benchmark table fails under debug, the file is written.
    s = offline_stages();
    // The real pre-computation runs first and one field is then taken out, which leaves the other
    // stages what they need and makes the benchmark table fail.
    s.precompute = [](Json& all) {
        Json p = precompute_all_1ph(all);
        p.erase("Lls_main");
        return p;
    };
    std::filesystem::remove("im_simulation_results.json");
    Json data = test_support::im_1ph_data();
    std::string out;
    testing::internal::CaptureStderr();
    // Calls the simulation directly because run_1ph() would switch the debug output off again. The
    // results file was removed just before, so finding text in it shows that the failed table
    // didn't prevent the write.
    out = console_of([&] {
        DebugSwitch on("1");
        _SimulateIM_1ph(data, {}, ".", {}, s);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[1ph Bench] WARNING: benchmark table failed ("), std::string::npos);
    EXPECT_FALSE(file_text().empty());
}

// Puts a known text in the results file and checks after each failed run that it is still there.
// Writing comes last in the run, so whatever throws earlier leaves the previous results in place.
TEST(Im1phRun, StopsAndBadInputWriteNothing) {
    WorkFolder wf;
    wf.ship_library();
    im_test::write_file(wf.dir() / "im_simulation_results.json", "earlier");
    // A stop while Stage 3 runs takes effect at "Stage 3 complete".
    bool in_stage3 = false;
    RunStages1ph s = offline_stages();
    // The replaced stage raises the flag and still returns its curves. The stop is noticed at the
    // next checkpoint before its label is sent, which is why the last label seen is the one that
    // opened Stage 3.
    s.rotor_curves = [&](const Json& d, const Json& p) {
        in_stage3 = true;
        return _build_rotor_curves_1ph(d, p);
    };
    const RunResult a = run_1ph(test_support::im_1ph_data(), s, [&] { return in_stage3; });
    EXPECT_EQ(a.error, "Simulation aborted by user");
    EXPECT_EQ(a.progress.back().label, "Stage 3: rotor frequency curves");
    EXPECT_EQ(file_text(), "earlier");

    // No end ring: the weights and Stage 1 fail, the run ends without a file.
    Json no_ring = test_support::im_1ph_data();
    no_ring.erase("EndRingHeight");
    RunStages1ph real = offline_stages();
    real.material_weights = [](const Json& d) -> Json {
        if (!d.contains("EndRingHeight")) throw std::invalid_argument("EndRingHeight and EndRingThickness must be > 0.");
        return Json::object();
    };
    const RunResult b = run_1ph(no_ring, real);
    // The missing ring fails Stage 0 first, but that gives just a warning. Stage 1 then ends the
    // run with an exception, unlike the three-phase run, which records the same fault under
    // "precomputed" and writes its file.
    EXPECT_EQ(b.error,
              "[1ph Stage1] failed: EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page.");
    EXPECT_NE(b.out.find("[1ph Stage0] material weights failed: "), std::string::npos);
    EXPECT_EQ(file_text(), "earlier");

    Json bad_ff = test_support::im_1ph_data();
    // A fill factor may arrive as text: "0.45" becomes the number 0.45 and an empty string becomes
    // 0.0, while text that isn't a number ends the run and is quoted in the message.
    bad_ff["fill_factor_main"] = "abc";
    EXPECT_EQ(run_1ph(bad_ff, offline_stages()).error,
              "[SimulateIM 1ph] 'fill_factor_main' must be numeric; got 'abc'.");
    EXPECT_EQ(file_text(), "earlier");
    Json ok_ff = test_support::im_1ph_data();
    ok_ff["fill_factor_main"] = "0.45";
    ok_ff["fill_factor_aux"] = "";
    const RunResult c = run_1ph(ok_ff, offline_stages());
    EXPECT_EQ(c.record["fill_factor_main"], 0.45);
    EXPECT_EQ(c.record["fill_factor_aux"], 0.0);
}

TEST(Im1phRun, SimulateImHandsSingePhaseDesignsOver) {
    WorkFolder wf;
    Json d = test_support::im_1ph_data();
    d.erase("StatorOD");
    d.erase("phase_resistance");
    testing::internal::CaptureStderr();
    // Goes through SimulateIM with its default stages. The "[1ph Stage1]" prefix in the error
    // shows that the design took the single-phase route, and the message names phase_resistance
    // although StatorOD is missing too.
    const std::string err = error_of([&] { console_of([&] { SimulateIM(d); }); });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[1ph Stage1] failed: [SimulateIM 1ph] 'phase_resistance' is empty. Set on Page 1 as 'Main: 3.45, "
                   "Aux: 11.2'.");
}
