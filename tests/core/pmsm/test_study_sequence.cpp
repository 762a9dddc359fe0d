/*
 * Runs SimulatePMSM with the studies replaced by recording stubs and checks the sequence around
 * them: which model file each study gets, whether an engine connection is open, what is printed
 * and what the result record holds. The stubs append to one shared array, and the drawing commands
 * are read back from recorded connections, so no study solves a field. A test sets keys in the
 * design data first, then runs, then reads calls, connections, output and result. The no-load
 * inductance sweep has no stub here and is checked through the commands it sends.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/infra/json/reader.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "driver_fixture.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;

// What `body` sends on a recording connection of its own, its opening command left out.
std::vector<std::string> commands_of(const std::function<void()>& body) {
    // The commands are copied before closefemm, so the closing never enters the list. The opening
    // is always sent first, which keeps begin() + 1 valid even when the body sends nothing.
    femm::ScopedRecording alone;
    femm::openfemm(1);
    body();
    const auto all = alone.last()->commands();
    femm::closefemm();
    return {all.begin() + 1, all.end()};
}

// The match must start at position 0, so a prefix found further inside a command does not count.
bool holds(const std::vector<std::string>& commands, const std::string& prefix) {
    return std::any_of(commands.begin(), commands.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// Holds the design data, the stub table and what a run leaves behind. The stubs capture this and
// read the record members when called, so a test can change bemf_record_ or map_record_ up to the
// moment it calls run().
class Sequence : public pmsmtest::DriverFixture {
protected:
    Sequence() {
        data_["Rotor_Position"] = "15";
        table_.getbemf = [this](const std::string& filename, std::int64_t poles, std::int64_t steps, const Json& save,
                                const Json& io, const Json& table, double rpm, std::int64_t paths, Json& all_data,
                                const infra::StopCheck&, infra::ProgressTracker* progress, const std::string& prefix) {
            // The address comparison tells whether the study got the caller's own data object or a
            // copy of it. The eight arguments go into one array, so a test can compare them in a
            // single step.
            calls_.push_back(Json{{"study", "getbemf"}, {"args", {filename, poles, steps, save, io, table, rpm, paths}},
                                  {"prefix", prefix}, {"open", femm::default_client().is_open()},
                                  {"same_data", &all_data == &data_}, {"tracker", progress != nullptr}});
            return bemf_record_;
        };
        table_.CurrentStepping = [this](Json&, const std::string& filename, const infra::StopCheck&,
                                        infra::ProgressTracker*, const std::string& prefix) {
            calls_.push_back(Json{{"study", "CurrentStepping"}, {"file", filename}, {"prefix", prefix}});
            // One loss with an error and one with figures: the summary has to skip the core loss
            // line and still print the magnet loss line.
            return Json{{"core_loss_L", {{"error", "x"}}}, {"magnet_loss_L", {{"total_magnet_loss_W", 0.25},
                                                                           {"electrical_freq_Hz", 50}}}};
        };
        table_.TorqueSpeedCurve = [this](Json&, const std::string& filename, const infra::StopCheck&,
                                         infra::ProgressTracker*, const std::string& prefix) {
            calls_.push_back(Json{{"study", "TorqueSpeedCurve"}, {"file", filename}, {"prefix", prefix},
                                  {"open", femm::default_client().is_open()}});
            femm::closefemm();  // a failing close afterwards must not spoil the record
            return Json{{"ok", 1}};
        };
        table_.EfficiencyMap = [this](Json&, const std::string& filename, const infra::ProgressCallback& cb,
                                      const infra::StopCheck&, infra::ProgressTracker*) {
            calls_.push_back(Json{{"study", "EfficiencyMap"}, {"file", filename}, {"callback", bool(cb)},
                                  {"open", femm::default_client().is_open()}});
            return map_record_;
        };
        // Builds one combiner per study. The name is captured by value because the returned lambda
        // outlives this call, and the slice count in the record shows that every slice's result
        // reached the combiner.
        const auto combine = [this](const char* name) {
            return [this, name](const std::vector<Json>& slices, const std::string& filename) {
                return Json{{"combined", name}, {"file", filename}, {"n", slices.size()}};
            };
        };
        table_.combine_skewed_bemf = combine("bemf");
        table_.combine_skewed_CurrentStepping = combine("torque");
        table_.combine_skewed_TorqueSpeedCurve = combine("tsc");
    }

    Json run() {
        // The override lives only as long as this call. The data goes in by reference, so whatever
        // a run changes in data_ is still there for a second run in the same test.
        pmsm::StudyOverride o(table_);
        Json r;
        out_ = captured([&] { r = pmsm::SimulatePMSM(data_, [](auto...) {}, dir()); });
        return r;
    }

    Json data_ = pmsmtest::example_design();
    pmsm::StudyTable table_;
    Json calls_ = Json::array();
    Json bemf_record_ = Json::object();
    // The default grid covers the cell kinds: 95.5 is the peak, the null is skipped, and 90.0 lies
    // on the limit and still counts, which gives the 2 points the summary is expected to print.
    Json map_record_ = Json{{"efficiency_pct", Json::array({Json::array({95.5, nullptr}), Json::array({0.0, 90.0})})}};
    std::string out_;
};

TEST_F(Sequence, EachStudyPreparesItsModelFromTheAssembledOneAndRunsItUnskewed) {
    for (const char* k : {"BackEMF_Enabled", "TorqueRipple_Enabled", "TorqueSpeedCurve_Enabled", "EfficiencyMap_Enabled"})
        data_[k] = true;
    // Without these two keys the back-EMF study must still get usable arguments: an empty winding
    // array and "Inner Rotor".
    data_.erase("WindingTable");
    data_.erase("Inner_Outer");
    bemf_record_ = Json{{"core_loss_NL", {{"stator_core_loss_W", 1.23456}, {"rotor_core_loss_W", 0.5},
                                          {"total_core_loss_W", 1.73456}, {"electrical_freq_Hz", 100}}}};
    const Json r = run();

    // The expected preparation is recorded from the modelprep functions themselves, so this test
    // pins the order (open, initial angle, boundary condition, save) and not the commands inside
    // each step.
    std::vector<std::string> prep = {"open(\"temp_wdg.FEM\")"};
    for (const auto& c : commands_of([] { modelprep::SetInitialAngle(15); })) prep.push_back(c);
    for (const auto& c : commands_of([this] { modelprep::AddBoundaryCondition(data_); })) prep.push_back(c);
    const auto conns = connections();
    // weights; then per study: preparation and a reopen.
    ASSERT_EQ(conns.size(), 8u);
    const char* files[] = {"temp_Bemf.FEM", "temp_TorqueRipple.FEM", "temp_TSCurve.FEM"};
    // Connection 0 belongs to the weights, so study k prepares on 1 + 2k and reopens on 2 + 2k:
    // the torque-speed curve, k = 2, uses 5 and 6. Element 0 of each is the opening command and is
    // left out.
    for (int k = 0; k < 3; ++k) {
        auto expected = prep;
        expected.push_back(std::string("mi_saveas(\"") + files[k] + "\")");
        EXPECT_EQ(std::vector<std::string>(conns[1 + 2 * k].begin() + 1, conns[1 + 2 * k].end()), expected) << k;
        EXPECT_EQ(conns[2 + 2 * k].at(1), std::string("open(\"") + files[k] + "\")");
    }
    // The map has no reopen, hence 1 + 3 * 2 + 1 = 8 connections.
    auto map_prep = prep;
    map_prep.push_back("mi_saveas(\"temp_EffMap.FEM\")");
    EXPECT_EQ(std::vector<std::string>(conns[7].begin() + 1, conns[7].end()), map_prep);  // the map works on it

    ASSERT_EQ(calls_.size(), 4u);
    EXPECT_EQ(calls_[0]["args"], Json::array({"temp_Bemf.FEM", 1, 10, false, "Inner Rotor", Json::array(), 3000.0, 1}));
    EXPECT_EQ(calls_[0]["prefix"], "");
    EXPECT_TRUE(calls_[0]["open"].get<bool>());
    EXPECT_TRUE(calls_[0]["same_data"].get<bool>());
    EXPECT_TRUE(calls_[0]["tracker"].get<bool>());
    EXPECT_EQ(calls_[1]["file"], "temp_TorqueRipple.FEM");
    EXPECT_EQ(calls_[2]["file"], "temp_TSCurve.FEM");
    EXPECT_EQ(calls_[3], (Json{{"study", "EfficiencyMap"}, {"file", "temp_EffMap.FEM"}, {"callback", true}, {"open", true}}));
    EXPECT_EQ(r["torque_speed_curve"], (Json{{"ok", 1}}));
    EXPECT_FALSE(femm::default_client().is_open());

    // Core losses print with three decimals (1.23456 becomes 1.235), magnet losses with four and
    // frequencies with one.
    for (const char* line : {"  Back-EMF simulation complete.\n",
                             "  Core Loss NL: stator=1.235 W  rotor=0.500 W  total=1.735 W  @ 100.0 Hz\n",
                             "  Torque-ripple simulation complete.\n", "  Magnet Loss L: 0.2500 W  @ 50.0 Hz\n",
                             "  Torque-Speed Curve complete.\n",
                             "  Peak \u03b7 = 95.50%  |  Points above 90% = 2\n  Efficiency Map complete.\n"})
        EXPECT_NE(out_.find(line), std::string::npos) << line << "\n---\n" << out_;
    // The back-EMF record carries no magnet loss, so no line may appear for it.
    EXPECT_EQ(out_.find("Magnet Loss NL"), std::string::npos);
    EXPECT_EQ(out_.find("Core Loss L"), std::string::npos);  // its record holds an error
}

// The run log's summary names a loss the study could not resolve, never a figure for it.
TEST_F(Sequence, ALossNotResolvedIsNamedSoInTheSummary) {
    data_["BackEMF_Enabled"] = true;
    const std::string note = "not resolved at 10 steps; 144 steps resolve it";
    // Each null figure has a note under its own key in not_resolved, while the stator keeps its
    // number. One line therefore mixes "1.235 W" with two notes, which take no unit.
    bemf_record_ = Json{{"core_loss_NL", {{"stator_core_loss_W", 1.23456}, {"rotor_core_loss_W", nullptr},
                                          {"total_core_loss_W", nullptr}, {"electrical_freq_Hz", 100},
                                          {"not_resolved", {{"rotor_core_loss_W", note}, {"total_core_loss_W", note}}}}},
                        {"magnet_loss_NL", {{"total_magnet_loss_W", nullptr}, {"electrical_freq_Hz", 100},
                                            {"not_resolved", {{"total_magnet_loss_W", note}}}}}};
    run();
    for (const std::string& line : {"  Core Loss NL: stator=1.235 W  rotor=" + note + "  total=" + note + "  @ 100.0 Hz\n",
                                   "  Magnet Loss NL: " + note + "  @ 100.0 Hz\n"})
        EXPECT_NE(out_.find(line), std::string::npos) << line << "\n---\n" << out_;
}

TEST_F(Sequence, SkewWithOneSliceOrNoAngleRunsUnskewed) {
    data_["BackEMF_Enabled"] = true;
    data_["Skew"] = "1";
    // Either value alone turns the skew off: one slice at 10 degrees, or three slices at 0
    // degrees.
    for (const auto& [slices, angle] : {std::pair<const char*, const char*>{"1", "10"}, {"3", "0"}}) {
        data_["Number of Slices"] = slices;
        data_["Skew Angle (degrees)"] = angle;
        // The stubs only append, so the second pass would otherwise count the first one's call
        // too.
        calls_ = Json::array();
        run();
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0]["args"][0], "temp_Bemf.FEM");
        for (const auto& c : connections()) EXPECT_FALSE(holds(c, "mi_saveas(\"temp_Bemf_Slice")) << slices;
    }
}

TEST_F(Sequence, ThreeSlicesOnOneWorkerRunOneAfterAnotherAndCombine) {
    // One core keeps the slices in order on one thread. The stubs write to calls_ without a lock,
    // and the indexes below rely on that order.
    pmsmtest::ScopedCores cores(1);
    for (const char* k : {"BackEMF_Enabled", "TorqueRipple_Enabled", "TorqueSpeedCurve_Enabled"}) data_[k] = true;
    data_["Skew"] = "1";
    data_["Number of Slices"] = "3";
    data_["Skew Angle (degrees)"] = "15";
    data_["Skew Type"] = "continuous skew";
    data_["Stator/Rotor"] = "rotor skew";
    data_["Inductance_NoLoad_Enabled"] = true;
    const Json r = run();
    EXPECT_NE(out_.find("[parallel] skew bemf: Cores set to 1 \u2192 running serially\n"), std::string::npos) << out_;
    EXPECT_NE(out_.find("[parallel] skew torque: Cores set to 1 \u2192 running serially\n"), std::string::npos);
    EXPECT_EQ(out_.find("[Inductance NL]"), std::string::npos);  // none on a skewed rotor
    ASSERT_EQ(calls_.size(), 9u);
    // The calls come study by study: 0 to 2 back-EMF, 3 to 5 torque ripple, 6 to 8 torque-speed
    // curve.
    for (int j = 0; j < 3; ++j) {
        const std::string n = std::to_string(j + 1), prefix = "(slice " + n + "/3) ";
        EXPECT_EQ(calls_[j]["args"][0], "temp_Bemf_Slice" + n + ".FEM");
        EXPECT_EQ(calls_[j]["prefix"], prefix);
        EXPECT_EQ(calls_[3 + j]["file"], "temp_TorqueRipple_Slice" + n + ".FEM");
        EXPECT_EQ(calls_[3 + j]["prefix"], prefix);
        EXPECT_EQ(calls_[6 + j]["file"], "temp_TSCurve_Slice" + n + ".FEM");
        // The stub closes the connection at the end of each slice, so slices 2 and 3 find one open
        // only if the sequence opens it again.
        EXPECT_TRUE(calls_[6 + j]["open"].get<bool>());
    }
    // The combiner gets the name without a slice suffix.
    EXPECT_EQ(r["back_emf"], (Json{{"combined", "bemf"}, {"file", "temp_Bemf.FEM"}, {"n", 3}}));
    EXPECT_EQ(r["torque_ripple"], (Json{{"combined", "torque"}, {"file", "temp_TorqueRipple.FEM"}, {"n", 3}}));
    EXPECT_EQ(r["torque_speed_curve"], (Json{{"combined", "tsc"}, {"file", "temp_TSCurve.FEM"}, {"n", 3}}));
    bool wrote_slices = false;
    for (const auto& c : connections()) wrote_slices |= holds(c, "mi_saveas(\"temp_Bemf_Slice3.FEM\")");
    EXPECT_TRUE(wrote_slices);
}

TEST_F(Sequence, NoLoadInductanceGetsTheSortedPhasesAndKeepsItsErrorRecord) {
    data_["BackEMF_Enabled"] = true;
    data_["Inductance_NoLoad_Enabled"] = "0";  // a non-empty text is on
    // Six rows reduce to three phases: the second "Phase A", the empty name and the row without a
    // phase must all drop out, and B before A shows the sorting.
    Json rows = Json::array();
    for (const char* p : {"Phase B", "Phase A", "Phase A", "", "Phase C"}) rows.push_back(Json{{"Phase", p}, {"Turns", 1}});
    rows.push_back(Json{{"Turns", 1}});
    data_["WindingTable"] = rows;
    data_["Num Steps_BEMF"] = "2";
    run();
    // The sweep's own connection reads the three circuits in sorted order.
    std::vector<std::string> circuits;
    const auto conns = connections();
    // The sweep reads the circuits again at later positions, so only the first three reads are
    // kept.
    for (const auto& c : conns.back())
        if (c.rfind("mo_getcircuitproperties", 0) == 0 && circuits.size() < 3) circuits.push_back(c);
    EXPECT_EQ(circuits, (std::vector<std::string>{"mo_getcircuitproperties(\"Phase A\")",
                                                  "mo_getcircuitproperties(\"Phase B\")",
                                                  "mo_getcircuitproperties(\"Phase C\")"}));

    // Two phases cannot give d/q values. The error lands inside the back-EMF record and the run
    // still returns normally.
    data_["WindingTable"] = Json::array({Json{{"Phase", "Phase A"}, {"Turns", 1}}, Json{{"Phase", "Phase B"}, {"Turns", 1}}});
    const Json r = run();
    EXPECT_EQ(r["back_emf"]["inductance"]["error"], "d/q inductance requires a 3-phase winding");
    EXPECT_NE(out_.find("[Inductance NL] d/q inductance requires a 3-phase winding\n"), std::string::npos) << out_;
}

TEST_F(Sequence, EfficiencyGridWithoutAValidCellPrintsNoPeak) {
    data_["EfficiencyMap_Enabled"] = 1;
    // Zero, null and a negative value: no cell qualifies as a peak, yet the completion line must
    // still appear.
    map_record_ = Json{{"efficiency_pct", Json::array({Json::array({0.0, nullptr, -3.0})})}};
    run();
    EXPECT_EQ(out_.find("Peak"), std::string::npos);
    EXPECT_NE(out_.find("  Efficiency Map complete.\n"), std::string::npos);
    // A map that reports its own failure is stored as it is; as the only study, it fails the run.
    map_record_ = Json{{"error", "LUT is empty \u2014 all FEA points failed"}, {"efficiency_pct", {{99.0}}}};
    // The record also holds a 99.0, so a missing peak line below shows that the error alone
    // suppresses it.
    std::string failure;
    {
        pmsm::StudyOverride o(table_);
        out_ = captured([&] {
            try {
                // Caught inside the captured body, so that captured returns normally and out_
                // receives the text of the failing run.
                pmsm::SimulatePMSM(data_, {}, dir());
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
        });
    }
    EXPECT_EQ(failure, "Every enabled study failed\nEfficiency Map: LUT is empty \u2014 all FEA points failed");
    EXPECT_EQ(out_.find("Peak"), std::string::npos);
    EXPECT_EQ(out_.find("SimulatePMSM Complete"), std::string::npos);
    // The failure came back as a record and was not thrown by the study, so the line for a thrown
    // error must not appear.
    EXPECT_EQ(out_.find("ERROR in Efficiency Map"), std::string::npos);
    // The results are written even though the run ends in an exception.
    EXPECT_EQ(infra::read_json(results_bytes())["efficiency_map"]["error"], "LUT is empty \u2014 all FEA points failed");
}

}  // namespace
