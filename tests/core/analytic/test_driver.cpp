// SimulateMEC end to end: reports and console in order, failed studies as error
// entries, stops, bad input, the results file byte for byte and the whole default run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "core/analytic/pmsm/driver.hpp"
#include "core/analytic/pmsm/results_file.hpp"
#include "core/infra/engine_registry.hpp"
#include "core/infra/json/reader.hpp"
#include "mec_fixture.hpp"
#include "support/comma_locale.hpp"
#include "support/engine_folder.hpp"
#include "support/no_file_override.hpp"
#include "support/checkout_paths.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
namespace fs = std::filesystem;

namespace {

using Report = std::tuple<std::int64_t, std::int64_t, std::string>;

// What one finished run leaves behind. `reports` stays empty when the caller passes a vector of
// its own to `run`.
struct Outcome {
    Json result;
    std::vector<Report> reports;
    std::string out, err;
};

// A run into `dir` with the streams captured; a stop or error passes through.
Outcome run(const Json& data, const fs::path& dir, const infra::StopCheck& stop = {},
        std::vector<Report>* reports_seen = nullptr) {
    Outcome r;
    // A run that throws returns no Outcome, so a test that expects a stop passes its own vector.
    // Its stop check can also read that vector while the run is still going.
    std::vector<Report>& reports = reports_seen ? *reports_seen : r.reports;
    // The engine works on a copy, which is compared with the original afterwards: a run must leave
    // its input as it was, whether it finishes or throws.
    Json copy = data;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    try {
        r.result = SimulateMEC(
            copy, [&](std::int64_t c, std::int64_t t, const std::string& l) { reports.emplace_back(c, t, l); },
            dir.string(), stop);
    } catch (...) {
        // The captures have to be ended before the exception goes on, since GoogleTest allows only
        // one capture per stream and the next one would abort the test program.
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(copy, data) << "all_data changed";
        throw;
    }
    r.out = testing::internal::GetCapturedStdout();
    r.err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(copy, data) << "all_data changed";
    return r;
}

bool has_line(const std::string& out, const std::string& line) {
    // Matches whole lines only. The newline put in front lets the first line of the output match
    // as well.
    return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

const std::string kMap = "Running Efficiency Map (MEC)\u2026";

// Each test gets a resource folder without a library file, unless it writes one, and a separate
// folder for the results. The expected numbers below thus rest on the built-in defaults.
class MecDriver : public testing::Test {
protected:
    LibraryFolder folder;
    test_support::ScratchDir out{"mec_out"};
    fs::path file() const { return out / "pmsm_simulation_results.json"; }
};

TEST_F(MecDriver, NoSwitchRunsTheWeightsAlone) {
    const Outcome r = run(Json::object(), out.path());
    // With no study switched on, the total is a single step, and the closing report repeats it.
    EXPECT_EQ(r.reports, (std::vector<Report>{{1, 1, "Calculating material weights (MEC)\u2026"},
                                              {1, 1, "Material weights done"},
                                              {1, 1, "Simulation complete"}}));
    for (const char* line : {"=== SimulateMEC Started ===", "  BackEMF_Enabled:          None",
                             "  EfficiencyMap_Enabled:    None", "Back-EMF NOT enabled", "Torque-Ripple NOT enabled",
                             "Torque-Speed Curve NOT enabled", "Efficiency Map NOT enabled",
                             "--- Step 1: Material Weights (MEC) ---", "  Stator : 6.5592 kg",
                             "[MEC] pmsm_simulation_results.json written.", "=== SimulateMEC Complete ==="})
        EXPECT_TRUE(has_line(r.out, line)) << line << "\n" << r.out;
    // The file must read back as exactly the Json that the caller receives.
    EXPECT_EQ(infra::read_json(test_support::file_bytes(file())), r.result);
    // A study that did not run still has its key, with an empty object, so readers of the result
    // find every section.
    for (const char* s : {"back_emf", "torque_ripple", "torque_speed_curve", "efficiency_map"})
        EXPECT_EQ(r.result[s], Json::object()) << s;
}

TEST_F(MecDriver, OnlyTheMapAndLooseSwitches) {
    // The number 0 and an empty text count as off, like a missing switch, so only the map follows
    // the weights.
    const Outcome r = run(Json{{"EfficiencyMap_Enabled", true}, {"BackEMF_Enabled", 0}, {"TorqueRipple_Enabled", ""}}, out.path());
    // Two reports for the weights, one for the start of the map, 25 for its progress and two at
    // the end. Progress comes every 30 cells: 750/30 = 25.
    ASSERT_EQ(r.reports.size(), 2u + 1u + 25u + 2u);
    EXPECT_EQ(r.reports[0], Report(1, 2, "Calculating material weights (MEC)\u2026"));
    EXPECT_EQ(r.reports[2], Report(2, 2, kMap));
    // Progress inside the map counts cells, while the reports around it count studies; the
    // callback gets both kinds through the same pair of numbers.
    EXPECT_EQ(r.reports[3], Report(30, 750, "Efficiency map: 30/750"));
    EXPECT_EQ(r.reports[27], Report(750, 750, "Efficiency map: 750/750"));
    EXPECT_EQ(r.reports[28], Report(2, 2, "Efficiency Map done"));
    EXPECT_EQ(r.reports[29], Report(2, 2, "Simulation complete"));
    EXPECT_TRUE(has_line(r.out, "  BackEMF_Enabled:          0"));
    EXPECT_TRUE(has_line(r.out, "  EfficiencyMap_Enabled:    True"));

    // The switch is tested for being non-empty, so the text "False" turns the curve on, and the
    // console still prints it as given.
    const Outcome f = run(Json{{"TorqueSpeedCurve_Enabled", "False"}}, out.path());
    EXPECT_EQ(f.result["torque_speed_curve"]["speed_rpm"].size(), 45u);
    EXPECT_TRUE(has_line(f.out, "  TorqueSpeedCurve_Enabled: False"));
}

TEST_F(MecDriver, AFailedWeightStudyKeepsTheRunGoing) {
    // The loss coefficients are usable and only the density is not, so the weights fail while the
    // back-EMF study can go on.
    folder.library(mec_test::lib(Json::array(), Json::array({Json{{"name", "S"}, {"kh", 1}, {"kc", 1}, {"n", 2},
                                                                  {"density", "abc"}}})));
    const Outcome r = run(Json{{"StatorSteel", "S"}, {"BackEMF_Enabled", true}}, out.path());
    const Json& w = r.result["material_weights"];
    EXPECT_EQ(w["error"], "material 'S': field 'density' holds 'abc', which is no number");
    for (const char* k : {"stator_weight", "rotor_weight", "magnet_weight", "winding_weight", "total_weight"}) {
        // The placeholders are the integer 0, not 0.0, which would be written differently in the
        // results file.
        EXPECT_TRUE(w[k].is_number_integer()) << k;
        EXPECT_EQ(w[k], 0) << k;
    }
    // The error text and the five zero weights, nothing else; a successful study has 14 entries.
    EXPECT_EQ(w.size(), 6u);
    EXPECT_EQ(r.out.find("  Stator : "), std::string::npos);
    // The console's error stream also names the exception type, which the error entry in the
    // result leaves out.
    EXPECT_NE(r.err.find("std::invalid_argument: material 'S'"), std::string::npos) << r.err;
    EXPECT_EQ(r.result["back_emf"]["angles_degrees"].size(), 61u);
    // The done report is sent for a failed study too, so the progress display does not hang on it.
    EXPECT_EQ(std::get<2>(r.reports[1]), "Material weights done");
    EXPECT_TRUE(has_line(r.out, "  Back-EMF (MEC) complete."));
}

TEST_F(MecDriver, StopsLeaveWithoutAFile) {
    std::vector<Report> seen;
    try {
        // `run` would throw the console text away on an exception, so this case captures it
        // directly and reads it before passing the exception on.
        testing::internal::CaptureStdout();
        Json d = Json::object();
        try {
            SimulateMEC(d, [&](std::int64_t c, std::int64_t t, const std::string& l) { seen.emplace_back(c, t, l); },
                        out.path().string(), [] { return true; });
        } catch (...) {
            const std::string text = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(has_line(text, "=== SimulateMEC Started ===")) << text;
            // The machine parameters are already computed and printed when the first report checks
            // for a stop.
            EXPECT_NE(text.find("[MEC] Ld="), std::string::npos) << text;
            throw;
        }
        ADD_FAILURE() << "no stop";
    } catch (const infra::SimulationAborted& e) {
        EXPECT_STREQ(e.what(), "Simulation aborted by user");
    }
    // The stop is polled before the callback is called: a stop that is set from the beginning lets
    // no report through.
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(fs::exists(file()));

    // Stop pressed while the torque-ripple study runs: its done report raises.
    seen.clear();
    const Json all{{"BackEMF_Enabled", true}, {"TorqueRipple_Enabled", true}, {"EfficiencyMap_Enabled", true}};
    // Turns true as soon as the start of the torque-ripple study has been reported. The start
    // therefore stays the last report seen, as the done report raises before it reaches the
    // callback.
    const auto stop = [&] { return !seen.empty() && std::get<2>(seen.back()) == "Running Torque-Ripple (MEC)\u2026"; };
    EXPECT_THROW(run(all, out.path(), stop, &seen), infra::SimulationAborted);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(std::get<2>(seen.back()), "Running Torque-Ripple (MEC)\u2026");
    EXPECT_FALSE(fs::exists(file()));

    // A stop inside the map leaves at once, whatever polls it.
    seen.clear();
    int polls = 0;
    // Turns true at the 104th poll, which falls after the report of 90 cells and before the one of
    // 120.
    const auto late = [&] { return ++polls > 3 + 100; };
    try {
        run(Json{{"EfficiencyMap_Enabled", true}}, out.path(), late, &seen);
        ADD_FAILURE() << "no stop";
    } catch (const infra::SimulationAborted& e) {
        // A stop raised inside the map has a shorter message than one raised at a report between
        // the studies.
        EXPECT_STREQ(e.what(), "Simulation aborted");
    }
    EXPECT_EQ(std::get<2>(seen.back()), "Efficiency map: 90/750");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(MecDriver, BadInputEndsTheRunBeforeItStarts) {
    for (const auto& [key, value, refusal] :
         {std::tuple{"NumPoles", "0", "NumPoles must be from 1 to 3600."},
          std::tuple{"StatorOD", "abc", "StatorOD must be a number, not 'abc'."},
          std::tuple{"StatorOD", "150,0", "StatorOD must be a number, not '150,0'. Use a point as the decimal mark."}}) {
        // Traced by value, because two of the cases share the key StatorOD.
        SCOPED_TRACE(value);
        try {
            // Unlike a study that fails, a refused entry is not turned into an error entry: the
            // exception leaves the engine, even with a study switched on.
            run(Json{{key, value}, {"BackEMF_Enabled", true}}, out.path());
            ADD_FAILURE();
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), refusal);
        }
        EXPECT_FALSE(fs::exists(file()));
    }
}

TEST_F(MecDriver, FailedWritesKeepTheEarlierFile) {
    const Json master{{"material_weights", Json::object()}};
    testing::internal::CaptureStdout();
    // First a folder that does not exist, then a path that is a plain file, then a folder without
    // write permission.
    EXPECT_THROW(save_all_results(master, (out / "missing").string()), std::runtime_error);
    std::ofstream(out / "plain") << "earlier";
    EXPECT_THROW(save_all_results(master, (out / "plain").string()), std::runtime_error);
    const fs::path locked = out / "locked";
    fs::create_directories(locked);
    // A folder that has lost its write permission still lets an existing file be opened and
    // overwritten; only creating or renaming entries fails. The throw expected below thus requires
    // a save that puts a new file in place instead of writing over the old one.
    std::ofstream(locked / "pmsm_simulation_results.json") << "earlier";
    ::chmod(locked.c_str(), 0500);
    {
        // The inner block ends its life before the permissions are given back.
        test_support::NoFileOverride no_override;
        try {
            save_all_results(master, locked.string());
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& e) {
            // The message must name the folder, so that the user can tell where the write failed.
            EXPECT_NE(std::string(e.what()).find(locked.string()), std::string::npos) << e.what();
        }
    }
    ::chmod(locked.c_str(), 0700);
    // The line saying that the file was written must not appear for a failed save.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(test_support::file_bytes(out / "plain"), "earlier");
    EXPECT_EQ(test_support::file_bytes(locked / "pmsm_simulation_results.json"), "earlier");
    // The earlier file is the only entry, so the failed save left no partial file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
}

TEST_F(MecDriver, FileByteForByte) {
    // Each entry covers one rule of the format: 2.0 keeps its decimal, 1e-05 its exponent form,
    // the dash is escaped to ASCII, an empty array stays on one line and 3 stays an integer.
    Json weights{{"stator_weight", 2.0}, {"rotor_weight", 1e-05}, {"magnet_material", "N42\u2013X"},
                 {"fill_factor", 0.35}, {"grid", Json::array({Json::array({1, 2.5}), Json::array()})},
                 {"count", 3}};
    const Json master{{"material_weights", weights}, {"back_emf", Json::object()}, {"torque_ripple", Json::object()},
                      {"torque_speed_curve", Json::object()}, {"efficiency_map", Json::object()}};
    testing::internal::CaptureStdout();
    save_all_results(master, out.path().string());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[MEC] pmsm_simulation_results.json written.\n");
    // Keys keep the order in which they were inserted, the indent is two spaces, and there is no
    // newline after the last brace.
    EXPECT_EQ(test_support::file_bytes(file()), R"({
  "material_weights": {
    "stator_weight": 2.0,
    "rotor_weight": 1e-05,
    "magnet_material": "N42\u2013X",
    "fill_factor": 0.35,
    "grid": [
      [
        1,
        2.5
      ],
      []
    ],
    "count": 3
  },
  "back_emf": {},
  "torque_ripple": {},
  "torque_speed_curve": {},
  "efficiency_map": {}
})");
}

TEST_F(MecDriver, DefaultMachineEndToEnd) {
    const Json all{{"BackEMF_Enabled", true}, {"TorqueRipple_Enabled", true}, {"TorqueSpeedCurve_Enabled", true},
                   {"EfficiencyMap_Enabled", true}};
    const Outcome r = run(all, out.path());
    EXPECT_TRUE(has_line(r.out, "[MEC] Ld=5.8314 mH  Lq=6.8624 mH  \u03c8_pm=0.597051 Wb")) << r.out;
    EXPECT_TRUE(has_line(r.out, "  Avg Torque: 1.7912 Nm  Ripple: 5.03%")) << r.out;
    EXPECT_TRUE(has_line(r.out, "  Max speed: 1379.82 RPM")) << r.out;
    EXPECT_TRUE(has_line(r.out, "  Max torque: 1.7912 Nm")) << r.out;
    EXPECT_EQ(r.err, "");
    // Two for the weights, two for each of the three shorter studies, 27 for the map (start, 25 of
    // progress, done) and the closing one: 36 in all.
    ASSERT_EQ(r.reports.size(), 2u + 3u * 2u + 27u + 1u);
    EXPECT_EQ(r.reports[2], Report(2, 5, "Running Back-EMF (MEC)\u2026"));
    EXPECT_EQ(r.reports.back(), Report(5, 5, "Simulation complete"));

    const Json& ts = r.result["torque_speed_curve"];
    ASSERT_EQ(ts["speed_rpm"].size(), 45u);
    for (std::size_t i = 0; i < 45; ++i) {
        // Angle and torque are the same at all 45 speeds, including the last one, which lies above
        // the base speed of 1317.099 RPM.
        EXPECT_EQ(ts["gamma_deg"][i], 90.0) << i;
        EXPECT_NEAR(ts["torque_Nm"][i].get<double>(), 1.791152, 1e-6) << i;
    }
    EXPECT_NEAR(ts["speed_rpm"][44].get<double>(), 1379.818, 1e-3);
    EXPECT_NEAR(ts["base_speed_rpm"].get<double>(), 1317.099, 1e-3);

    const Json& map = r.result["efficiency_map"];
    // Index 29 is the last of the 30 speeds; with 25 cells in each row they make the 750 cells of
    // the progress reports.
    EXPECT_NEAR(map["speed_rpm_axis"][29].get<double>(), 1523.644, 1e-3);
    EXPECT_EQ(map["efficiency_pct"][0][0], 10.78);
    EXPECT_EQ(map["efficiency_pct"][0][24], 92.3);
    // A cell without an efficiency is null rather than zero. There are 75 of them, so 675 cells
    // hold a number.
    EXPECT_TRUE(map["efficiency_pct"][29][24].is_null());
    int nulls = 0;
    for (const Json& row : map["efficiency_pct"])
        for (const Json& cell : row) nulls += cell.is_null();
    EXPECT_EQ(nulls, 75);

    const std::string bytes = test_support::file_bytes(file());
    EXPECT_EQ(infra::read_json(bytes), r.result);
    // The results page, graphs and exports read this file as their analytical fixture.
    EXPECT_EQ(bytes, test_support::file_bytes(checkout::test_data_dir() / "analytic" / "pmsm_simulation_results.json"));

    test_support::CommaLocale comma;
    // The first file is removed so that the comparison can only succeed on what the second run
    // writes. The decimal point in the file must not follow the locale.
    fs::remove(file());
    run(all, out.path());
    EXPECT_EQ(test_support::file_bytes(file()), bytes);
}

TEST(MecRegistry, RegisteredByName) {
    infra::register_engines();
    const auto engine = infra::find_engine("SimulateMEC");
    // Ends the test if the name is unknown, since the engine is dereferenced below.
    ASSERT_TRUE(engine.has_value());
    LibraryFolder folder;
    test_support::ScratchDir out("mec_reg");
    Json d = Json::object();
    testing::internal::CaptureStdout();
    // Progress callback and stop check are both left empty, so the engine has to run without
    // either. The 14 weight entries then show that the weight study succeeded.
    const Json r = (*engine)(d, {}, out.path().string(), {});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r["material_weights"].size(), 14u);
    EXPECT_TRUE(fs::exists(out / "pmsm_simulation_results.json"));
}

}  // namespace
