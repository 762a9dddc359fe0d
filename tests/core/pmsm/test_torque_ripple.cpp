#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;
using pmsmtest::ScopedEnv;

Json three_phases() {
    return Json::array({Json{{"Phase", "Phase A"}}, Json{{"Phase", "Phase B"}}, Json{{"Phase", "Phase C"}}});
}

Json design() {
    return Json{{"NumPoles", 8},
                {"Num Steps_TorqueSim", 10},
                {"WindingTable", three_phases()},
                {"Drive_Method", "0deg advanced angle"},
                {"Current (A)", 10},
                {"Speed_RPM", 3000},
                {"phase_resistance", "Phase A: 0.5, Phase B: 0.5, Phase C: 0.5"},
                {"Inner_Outer", "Inner Rotor"}};
}

// An on-load run on a scripted connection: the circuits answer the balanced fluxes
// 0.04, -0.02 and -0.02 Wb, the band a torque of 2.0, and the mesh three elements in
// groups 1, 2 and 21.
struct RippleCall {
    Json data = design();
    infra::StopCheck stop;
    std::vector<std::string> commands;  // the study's own connection
    std::vector<std::vector<std::string>> others;
    std::vector<std::string> labels;
    Json record;
    std::string out;

    void run() {
        femm::ScopedRecording rec([](femm::RecordingEndpoint& ep) {
            ep.answer_text("mo_getcircuitproperties(\"Phase A\")", "[1 0 0.04]");
            ep.answer_name("mo_getcircuitproperties", "[1 0 -0.02]");
            ep.answer_name("mo_gapintegral", "[2.0]");
            ep.answer_name("mo_numelements", "[3]");
            ep.answer_text("mo_getelement(1)", "[1 2 3 10 0 1.5 1]");
            ep.answer_text("mo_getelement(2)", "[1 2 3 20 0 1.5 2]");
            ep.answer_text("mo_getelement(3)", "[1 2 3 30 0 1.5 21]");
            ep.answer_name("mo_getpointvalues", "[0.001 0.6 0.8 480 640 1000 1000 0 0]");
        });
        femm::openfemm(1);
        infra::ProgressTracker tracker(100, [this](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
        const auto collect = [&] {
            const auto eps = rec.endpoints();
            const auto all = eps.front()->commands();
            commands.assign(all.begin() + 1, all.end());
            for (std::size_t k = 1; k < eps.size(); ++k) others.push_back(eps[k]->commands());
        };
        try {
            out = captured([&] { record = pmsm::CurrentStepping(data, "temp_TorqueRipple.FEM", stop, &tracker); });
        } catch (...) {
            collect();
            throw;
        }
        collect();
    }
    std::size_t count(const std::string& c) const { return std::count(commands.begin(), commands.end(), c); }
};

TEST(TorqueRipple, StepsTurnSetSolveAndReadAndTheRecordHasItsKeys) {
    RippleCall call;
    call.data["Drive_Method"] = "custom";
    call.data["Current Phase Phase A (A)"] = "t";
    call.data["Current Phase Phase B (A)"] = "0";
    call.data["Current Phase Phase C (A)"] = "0";
    call.run();
    EXPECT_EQ(call.count("mi_analyze(1)"), 10u);
    EXPECT_EQ(call.commands.at(0), "mi_modifyboundprop(\"SlidingBand\",10,0)");
    EXPECT_EQ(call.commands.at(4), "mi_analyze(1)");  // after three currents
    ASSERT_EQ(call.labels.size(), 10u);
    EXPECT_EQ(call.labels.back(), "Torque-ripple \u2014 step 10/10");
    const Json& r = call.record;
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"simulation_parameters", "angles_degrees", "phase_currents_A",
                                              "flux_linkages_Wb", "torque_Nm", "torque_statistics", "copper_loss",
                                              "core_loss_L", "magnet_loss_L", "nvh_L", "Bx_L", "By_L", "Bn_L", "Bt_L",
                                              "Bmag_L", "Bn_rms_L", "Bt_rms_L", "Bmag_avg_L", "Bmax_L", "Bs_tooth_L",
                                              "Bs_yoke_L", "Br_yoke_L", "inductance", "drive_voltage", "warnings"}));
    // Ten steps of eight poles: nine places take the winding's 18th harmonic for the mean.
    EXPECT_EQ(r["warnings"].size(), 2u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_DOUBLE_EQ(r["angles_degrees"][i].get<double>(), 10.0 * i);
        EXPECT_DOUBLE_EQ(r["phase_currents_A"]["Phase A"][i].get<double>(), 10.0 * i / 18000);  // step time
    }
    EXPECT_EQ(r["flux_linkages_Wb"]["Phase A"][3], 0.04);
    EXPECT_EQ(r["flux_linkages_Wb"]["Phase C"][3], -0.02);
    EXPECT_EQ(r["simulation_parameters"]["Drive_Method"], "custom");
    EXPECT_EQ(r["simulation_parameters"]["Step_Angle"], 10.0);
    EXPECT_EQ(r["simulation_parameters"]["RPM"], 3000.0);  // the speed its losses and step times are for
    EXPECT_EQ(r["torque_statistics"]["ripple_percent"], 0.0);
    EXPECT_EQ(r["inductance"], Json::object());
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(TorqueRipple, AnImportedWaveformDrivesThePhasesOverOneElectricalPeriod) {
    RippleCall call;
    call.data["Drive_Method"] = "custom";
    call.data["Excitation_Mode"] = "waveform";
    // A triangle of 10 A over the cycle; phases B and C are left out of the record.
    call.data["CustomWaveform"] = Json{{"phases", {{"Phase A", {{"time", {0, 1, 2, 3, 4}}, {"current", {0, 10, 0, -10, 0}}}}}}};
    ScopedEnv debug("VELDARO_DEBUG", "1");
    call.run();
    EXPECT_NE(call.out.find("[Waveform] imported waveform resampled to 10 steps for phases: ['Phase A']\n"),
              std::string::npos)
        << call.out;
    // 8 poles, 10° a step: a ninth of the cycle per step.
    EXPECT_NEAR(call.record["phase_currents_A"]["Phase A"][1].get<double>(), 40.0 / 9, 1e-12);
    EXPECT_NEAR(call.record["phase_currents_A"]["Phase A"][9].get<double>(), 0.0, 1e-12);
    EXPECT_EQ(call.record["phase_currents_A"]["Phase B"][1], 0.0);

    RippleCall broken;
    broken.data = call.data;
    broken.data["CustomWaveform"] = Json{{"phases", "not a map"}};
    broken.data["Current Phase Phase A (A)"] = "3";
    broken.data["Current Phase Phase B (A)"] = "0";
    broken.data["Current Phase Phase C (A)"] = "0";
    broken.run();
    EXPECT_NE(broken.out.find("[Waveform] resample failed: "), std::string::npos) << broken.out;
    EXPECT_NE(broken.out.find("; falling back to expression/zero\n"), std::string::npos);
    EXPECT_EQ(broken.record["phase_currents_A"]["Phase A"][1], 3.0);
}

TEST(TorqueRipple, WithEverythingOffOnlyTheCopperLossLineShows) {
    ScopedEnv quiet("VELDARO_DEBUG", std::nullopt);
    RippleCall call;
    call.run();
    EXPECT_EQ(call.out.rfind("[CopperLoss] R_dc=", 0), 0u) << call.out;
    // Beside it only the study's word on the figures its ten steps do not resolve.
    std::istringstream lines(call.out);
    std::string line;
    std::getline(lines, line);
    int warnings = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("[TorqueRipple] Warning: ", 0), 0u) << line;
        ++warnings;
    }
    EXPECT_EQ(warnings, 2) << call.out;
}

TEST(TorqueRipple, DeltaCopperLossAndTheMagnetFluxAtEachStepForApparentInductance) {
    RippleCall call;
    call.data["Connection"] = "Delta";
    call.data["Parallel_Paths"] = 2;
    call.data["Inductance_Enabled"] = true;
    call.data["Inductance_Type"] = "Apparent";
    call.run();
    // After each step's solve and reads, its field frozen without current under a name of
    // its own, the study going on under its own name with no previous solution: one
    // unticked solve a step.
    const auto step0 = std::find(call.commands.begin(), call.commands.end(), "mi_saveas(\"temp_TorqueRipple_magnets.FEM\")");
    ASSERT_NE(step0, call.commands.end());
    ASSERT_GE(call.commands.end() - step0, 12);
    const std::vector<std::string> frozen(step0, step0 + 12);
    EXPECT_EQ(frozen[1].rfind("mi_setprevious(\"", 0), 0u) << frozen[1];
    EXPECT_NE(frozen[1].find("temp_TorqueRipple.ans\",2)"), std::string::npos) << frozen[1];
    EXPECT_EQ(std::vector<std::string>(frozen.begin() + 2, frozen.end()),
              (std::vector<std::string>{"mi_modifycircprop(\"Phase A\",1,0)", "mi_modifycircprop(\"Phase B\",1,0)",
                                        "mi_modifycircprop(\"Phase C\",1,0)", "mi_analyze(1)", "mi_loadsolution()",
                                        "mo_getcircuitproperties(\"Phase A\")",
                                        "mo_getcircuitproperties(\"Phase B\")",
                                        "mo_getcircuitproperties(\"Phase C\")", "mi_setprevious(\"\",0)",
                                        "mi_saveas(\"temp_TorqueRipple.FEM\")"}));
    EXPECT_EQ(call.count("mi_analyze(1)"), 20u);
    EXPECT_EQ(call.count("mi_setprevious(\"\",0)"), 10u);
    EXPECT_EQ(call.labels.size(), 10u);
    const Json& r = call.record;
    // Phase A over two paths on the d-axis at angle 0.
    EXPECT_DOUBLE_EQ(r["inductance"]["psi_m_d_Wb"][0].get<double>(), 0.02);
    EXPECT_EQ(r["inductance"]["psi_m_d_Wb"].size(), 10u);
    EXPECT_EQ(r["inductance"]["type"], "Apparent");
    const double r_ac = r["copper_loss"]["R_ac_per_phase_Ohm"].get<double>();
    const double i0 = r["phase_currents_A"]["Phase B"][0].get<double>();
    EXPECT_NEAR(r["copper_loss"]["per_phase_per_step_copper_loss_W"]["Phase B"][0].get<double>(),
                (i0 / std::sqrt(3.0)) * (i0 / std::sqrt(3.0)) * r_ac, 1e-12);
    EXPECT_EQ(r["copper_loss"]["parallel_paths"], 2);
    EXPECT_EQ(r["copper_loss"]["R_eff_per_phase_Ohm"], r_ac);
    // The incremental method, a type spelled otherwise, and a rotor without magnets: no
    // magnet solves.
    for (const auto& [type, family] : {std::pair{"incremental", "PMSM"}, std::pair{"Apparent ", "PMSM"},
                                       std::pair{"Apparent", "SynRM"}}) {
        RippleCall other;
        other.data["Inductance_Enabled"] = 1;
        other.data["Inductance_Type"] = type;
        other.data["Mot_Family"] = family;
        other.run();
        EXPECT_EQ(other.count("mi_analyze(1)"), 10u) << type << " " << family;
        EXPECT_EQ(other.record["inductance"]["type"], "Apparent") << type;
        EXPECT_EQ(other.record["inductance"]["psi_m_Wb"], 0.0) << type << " " << family;
        EXPECT_FALSE(other.record["inductance"].contains("psi_m_d_Wb")) << type << " " << family;
    }
}

TEST(TorqueRipple, IncrementalInductanceRunsOnItsOwnConnectionAndAStopThereEndsTheStudy) {
    RippleCall call;
    call.data["Inductance_Enabled"] = true;
    call.data["Inductance_Type"] = "Incremental";
    call.data["Num Steps_TorqueSim"] = 3;
    call.run();
    EXPECT_EQ(call.record["inductance"]["type"], "Incremental (perturbation)");
    ASSERT_EQ(call.others.size(), 3u);  // gap and iron samplings, then the sweep
    EXPECT_EQ(call.others[2].at(1), "open(\"temp_TorqueRipple.FEM\")");
    int polls = 0;
    RippleCall stopped;
    stopped.data = call.data;
    stopped.stop = [&polls] { return ++polls > 3; };  // the loop's three polls pass
    EXPECT_THROW(stopped.run(), infra::SimulationAborted);
    EXPECT_TRUE(stopped.record.is_null());
}

TEST(TorqueRipple, StepSavingSavesEachCopyAndGoesOnUnderTheStudyName) {
    RippleCall call;
    call.data["Save Steps_TorqueSim"] = "0";
    call.data["Num Steps_TorqueSim"] = 3;
    call.run();
    std::vector<std::string> saves;
    for (const auto& c : call.commands)
        if (c.rfind("mi_saveas", 0) == 0) saves.push_back(c);
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back("mi_saveas(\"temp_TorqueRipple_TorqueRipple_step" + std::to_string(i) + ".FEM\")");
        expected.emplace_back("mi_saveas(\"temp_TorqueRipple.FEM\")");
    }
    EXPECT_EQ(saves, expected);
}

TEST(TorqueRipple, TooFewStepsOrNoPolesAreRefusedBeforeAnyCommand) {
    for (const Json& steps : {Json(1), Json(0), Json("-4")}) {
        RippleCall call;
        call.data["Num Steps_TorqueSim"] = steps;
        EXPECT_THROW(call.run(), std::invalid_argument) << steps;
        EXPECT_TRUE(call.commands.empty());
    }
    RippleCall poles;
    poles.data["NumPoles"] = "0";
    EXPECT_THROW(poles.run(), std::invalid_argument);
    RippleCall speed;
    speed.data["Speed_RPM"] = "inf";
    EXPECT_THROW(speed.run(), std::invalid_argument);
    EXPECT_TRUE(speed.commands.empty());
}

TEST(TorqueRipple, LossesTakeTheirRowsAndMissingMagnetRowsAreAnError) {
    RippleCall call;
    call.data["CoreLoss_Enabled"] = true;
    call.data["MagnetEddyLoss_Enabled"] = "0";
    call.run();
    const Json& r = call.record;
    ASSERT_TRUE(r["core_loss_L"].contains("stator_detail")) << r["core_loss_L"];
    EXPECT_EQ(r["core_loss_L"]["per_step_total_loss_W"].size(), 10u);
    ASSERT_TRUE(r["magnet_loss_L"].contains("per_step_loss_W")) << r["magnet_loss_L"];
    EXPECT_EQ(r["magnet_loss_L"]["per_step_loss_W"].size(), 10u);  // one per step, the repeat at its place

    pmsm::RippleRun run;
    run.phases = {};
    run.angles = {0, 10};
    run.torques = {1, 1};
    run.samples.magnet_loss_enabled = true;
    run.samples.magnet_elements = {{30, 0, 1.5}};
    run.samples.B_r.add_step(0, {1.0}, {0.0});  // never a stand-in for the magnets
    run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
    Json rec;
    const std::string out = captured([&] { rec = pmsm::torque_ripple_record(Json::object(), run); });
    EXPECT_EQ(rec["magnet_loss_L"], (Json{{"error", "no magnet samples"}}));
    EXPECT_NE(out.find("[MagnetLoss L] Magnet loss calculation failed: no magnet samples\n"), std::string::npos);
}

// 12 slots and 8 poles on load: the slotting and the balanced currents repeat for the
// rotor every 30°, taken at twelve places 2.5° apart. Steps 0, 1 and 2 (0°, 10°, 20°) are
// three of them; the nine others are solved after step 0, each with the currents of its
// own rotor angle.
TEST(TorqueRipple, TheRotorSidesPlacesAreSolvedWithTheirOwnCurrents) {
    RippleCall call;
    call.data["NumSlots"] = 12;
    call.data["CoreLoss_Enabled"] = true;
    call.data["MagnetEddyLoss_Enabled"] = true;
    call.run();
    std::vector<double> angles{0, 2.5, 5, 7.5, 12.5, 15, 17.5, 22.5, 25, 27.5};
    for (int i = 1; i < 10; ++i) angles.push_back(10.0 * i);
    // Each band angle, then phase a's current: all 10 A on the q-axis at θe = 4·θ, −10·sin θe.
    std::vector<std::string> expected, got;
    for (const double a : angles) {
        expected.push_back("mi_modifyboundprop(\"SlidingBand\",10," + femm::format_number(a) + ")");
        expected.push_back("mi_modifycircprop(\"Phase A\",1," + femm::format_number(0.0 - 10 * std::sin(4 * a * M_PI / 180)) + ")");
    }
    for (const auto& c : call.commands)
        if (c.rfind("mi_modifyboundprop(\"SlidingBand\"", 0) == 0 || c.rfind("mi_modifycircprop(\"Phase A\"", 0) == 0)
            got.push_back(c);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(call.count("mi_analyze(1)"), 19u);
    EXPECT_EQ(call.labels.at(9), "Torque-ripple \u2014 rotor-side position 9/9");
    const Json& r = call.record;
    EXPECT_EQ(r["angles_degrees"].size(), 10u);
    EXPECT_EQ(r["phase_currents_A"]["Phase A"].size(), 10u);
    EXPECT_EQ(r["core_loss_L"]["per_step_rotor_loss_W"].size(), 10u);
    EXPECT_FALSE(r["core_loss_L"].contains("not_resolved"));
}

// An imported waveform is known at the steps only. With it the rotor sees the 90° of the
// electrical period as its field's period, 36 places, of which ten steps give nine: its
// iron and magnet loss are not resolved, say so and name the step count that resolves
// them; nothing is solved beyond the steps.
TEST(TorqueRipple, AnImportedWaveformLeavesTheRotorSideUnresolvedAndSaysSo) {
    RippleCall call;
    call.data["NumSlots"] = 12;
    call.data["CoreLoss_Enabled"] = true;
    call.data["MagnetEddyLoss_Enabled"] = true;
    call.data["Drive_Method"] = "custom";
    call.data["Excitation_Mode"] = "waveform";
    call.data["CustomWaveform"] = Json{{"phases", {{"Phase A", {{"time", {0, 1, 2}}, {"current", {0, 10, 0}}}}}}};
    call.run();
    EXPECT_EQ(call.count("mi_analyze(1)"), 10u);
    const std::string note = "not resolved at 10 steps; 37 steps resolve it";
    const Json& core = call.record["core_loss_L"];
    EXPECT_TRUE(core["stator_core_loss_W"].is_number());  // the scripted field is steady
    EXPECT_TRUE(core["rotor_core_loss_W"].is_null());
    EXPECT_TRUE(core["total_core_loss_W"].is_null());
    EXPECT_EQ(core["not_resolved"]["rotor_core_loss_W"], note);
    EXPECT_EQ(core["not_resolved"]["total_core_loss_W"], note);
    // Nor do nine places hold the stator's field shape, read without the symmetry that
    // imported currents need not have.
    EXPECT_EQ(core["not_resolved"]["stator_core_loss_W"], "not resolved at 10 steps; 16 steps resolve it");
    const Json& magnet = call.record["magnet_loss_L"];
    EXPECT_TRUE(magnet["total_magnet_loss_W"].is_null());
    EXPECT_EQ(magnet["not_resolved"], (Json{{"total_magnet_loss_W", note}}));
    const std::string why = ": the rotor-side field repeats every 90.00\u00b0 and needs 36 places of it; the steps give "
                            "9 and the 27 more positions cannot be solved: the currents are known at the steps only.\n";
    EXPECT_NE(call.out.find("[CoreLoss L] Rotor iron loss " + note + why), std::string::npos) << call.out;
    EXPECT_NE(call.out.find("[MagnetLoss L] Magnet loss " + note + why), std::string::npos) << call.out;
}

TEST(TorqueRipple, BalancedCurrentsGiveEqualPhaseLossesOverOneWholePeriod) {
    // 15 A peak, balanced, at 11 steps from 0 to the period's end: each phase carries
    // (15/√2)² A² over the period's ten distinct steps, whichever phase the repeated end
    // favours; the total is their sum at every step.
    for (const char* drive : {"MTPA", "0deg advanced angle"}) {
        SCOPED_TRACE(drive);
        RippleCall call;
        call.data["Drive_Method"] = drive;
        call.data["Num Steps_TorqueSim"] = 11;
        call.data["Current (A)"] = 15;
        call.data["q-axis Current (A)"] = 15;
        call.run();
        ASSERT_EQ(call.record["angles_degrees"].size(), 11u);
        EXPECT_DOUBLE_EQ(call.record["angles_degrees"][10].get<double>(), 90.0) << "the period's end, 720°/8";
        const Json& cu = call.record["copper_loss"];
        const double R = cu["R_eff_per_phase_Ohm"].get<double>();
        const double each = 15.0 * 15.0 / 2.0 * R;
        for (const char* phase : {"Phase A", "Phase B", "Phase C"})
            EXPECT_NEAR(cu["per_phase_avg_copper_loss_W"][phase].get<double>(), each, 1e-12 * each) << phase;
        EXPECT_NEAR(cu["avg_total_copper_loss_W"].get<double>(), 3.0 * each, 1e-12 * each);
        // Each step's total is the balanced set's constant 3·(15/√2)²·R.
        for (const Json& step : cu["per_step_total_copper_loss_W"]) EXPECT_NEAR(step.get<double>(), 3.0 * each, 1e-9);
    }
}

TEST(TorqueStatistics, RippleTable) {
    struct Case {
        std::vector<double> torques;
        double avg, ripple;
    };
    // The mean over the period's distinct positions: the last repeats the first.
    for (const Case& c : {Case{{9, 10, 11, 10}, 10.0, 20.0}, Case{{9, 10, 11, 9}, 10.0, 20.0},
                          Case{{-3, -4, -2, -3}, -3.0, 200.0 / 3}, Case{{1, -1, 1}, 0.0, 0.0}, Case{{-2, -4}, -2.0, 100.0},
                          Case{{5, 5, 5}, 5.0, 0.0}, Case{{7}, 7.0, 0.0}}) {
        pmsm::RippleRun run;
        run.torques = c.torques;
        run.angles.assign(c.torques.size(), 0.0);
        run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
        Json rec;
        captured([&] { rec = pmsm::torque_ripple_record(Json::object(), run); });
        EXPECT_EQ(rec["torque_statistics"]["average_Nm"], c.avg);
        EXPECT_NEAR(rec["torque_statistics"]["ripple_percent"].get<double>(), c.ripple, 1e-12) << c.avg;
        EXPECT_EQ(rec["copper_loss"]["avg_total_copper_loss_W"], 0.0);
    }
    pmsm::RippleRun none;
    none.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
    EXPECT_THROW(captured([&] { pmsm::torque_ripple_record(Json::object(), none); }), std::invalid_argument);
}

}  // namespace
