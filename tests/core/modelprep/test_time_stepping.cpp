// The time-stepping solve against scripted recording connections: one connection per
// solved step.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/modelprep/expr/safe_eval.hpp"
#include "core/modelprep/time_stepping.hpp"

using modelprep::solve_time_stepping;
using modelprep::step_file_name;

namespace {

// Coil rows out of order, with Phase A twice, one empty name and one row without a Phase key. The
// tests expect the solve to reduce them to A, B, C in sorted order.
Json three_phases() {
    return Json::array({Json{{"Phase", "Phase B"}}, Json{{"Phase", "Phase A"}}, Json{{"Phase", ""}},
                        Json{{"Phase", "Phase C"}}, Json{{"Phase", "Phase A"}}, Json::object()});
}

// Replies: each circuit carries (index + 1) A and flux (step + 1) × 0.1 × (index + 1) Wb.
femm::ScopedRecording::Setup solver_replies() {
    // The shared pointer keeps the counter alive after this function returns and common to copies
    // of the lambda. The count equals the step index only while connections open in step order
    // within a single solve.
    auto step = std::make_shared<std::atomic<int>>(0);
    return [step](femm::RecordingEndpoint& ep) {
        const int j = step->fetch_add(1);
        const char* names[] = {"Phase A", "Phase B", "Phase C"};
        for (int k = 0; k < 3; ++k) {
            const double flux = (j + 1) * 0.1 * (k + 1);
            std::string reply = "[";
            reply += femm::format_number(k + 1.0);
            reply += " 0 ";
            reply += femm::format_number(flux);
            reply += "]";
            ep.answer_text(std::string("mo_getcircuitproperties(\"") + names[k] + "\")", reply);
        }
        ep.answer_name("mo_gapintegral", "[2.5]");
    };
}

// Index 0 is then the open command, 1 the sliding-band angle, and 2 either the first circuit
// current or the analysis. At least one command must have been recorded, or begin() + 1 is
// undefined.
std::vector<std::string> sent(const femm::RecordingEndpoint& ep) {
    auto c = ep.commands();
    return {c.begin() + 1, c.end()};  // without setcurrentdirectory
}

TEST(TimeStepping, DefaultsGiveHundredStepsOfSixDegrees) {
    femm::ScopedRecording rec(solver_replies());
    // Neither times nor speed are given: 100 steps of 0.001 s at 6 degrees amount to 1000 rpm, as
    // 1000 × 360 / 60 × 0.001 = 6.
    const Json data = {{"WindingTable", three_phases()}, {"Inner_Outer", "Inner Rotor"}};
    const Json out = solve_time_stepping(data);
    ASSERT_EQ(out.size(), 100u);
    ASSERT_EQ(rec.count(), 100u);
    for (std::size_t j = 0; j < out.size(); ++j) {
        EXPECT_DOUBLE_EQ(out[j]["time"].get<double>(), static_cast<double>(j) * 0.001);
        EXPECT_NEAR(out[j]["angle"].get<double>(), 6.0 * static_cast<double>(j), 1e-9);
    }
    EXPECT_NEAR(out[99]["angle"].get<double>(), 594.0, 1e-9);
    // Comparing the dumped text fixes the key order and the exact doubles too, such as
    // 0.30000000000000004 for 1 × 0.1 × 3. Step 0 has no predecessor, so its voltages are zero. IR
    // of 3.0 from Phase C's 3 A means R counts as 1 when omitted.
    EXPECT_EQ(out[0].dump(),
              R"({"time":0.0,"angle":0.0,"torque":2.5,"flux":{"Phase A":0.1,"Phase B":0.2,"Phase C":0.30000000000000004},)"
              R"("current":{"Phase A":1.0,"Phase B":2.0,"Phase C":3.0},"induced_voltage":{"Phase A":0.0,"Phase B":0.0,)"
              R"("Phase C":0.0},"IR":3.0})");
    // Backward difference over one step; IR is the last phase's current times R.
    EXPECT_NEAR(out[1]["induced_voltage"]["Phase B"].get<double>(), (0.4 - 0.2) / 0.001, 1e-9);
    // Endpoint 5 is the sixth step, at 5 × 6 degrees with the rounding error kept in the command.
    // Property 10 carries the angle for an inner rotor, 11 otherwise.
    EXPECT_EQ(sent(*rec.endpoints()[5]),
              (std::vector<std::string>{"open(\"temp.fem\")", "mi_modifyboundprop(\"SlidingBand\",10,30.000000000000004)",
                                        "mi_analyze(1)", "mi_loadsolution()",
                                        "mo_getcircuitproperties(\"Phase A\")", "mo_getcircuitproperties(\"Phase B\")",
                                        "mo_getcircuitproperties(\"Phase C\")", "mo_gapintegral(\"SlidingBand\",0)"}));
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(TimeStepping, StepCountAndEmptyRuns) {
    {
        femm::ScopedRecording rec(solver_replies());
        // In doubles 0.3 / 0.1 is 2.9999999999999996 and the count is truncated, so two steps run,
        // not three. The stop time may also be text.
        EXPECT_EQ(solve_time_stepping(Json{{"Stop_Time", "0.3"}, {"Step_Time", 0.1}}).size(), 2u);
        EXPECT_EQ(rec.count(), 2u);
    }
    {
        femm::ScopedRecording rec;
        EXPECT_EQ(solve_time_stepping(Json{{"Stop_Time", 0.0005}}), Json::array());
        EXPECT_EQ(solve_time_stepping(Json{{"Stop_Time", 1}, {"Step_Time", -1}}), Json::array());
        // A zero step cannot divide the stop time, and an infinite or NaN quotient has no integer
        // count. These errors come before a connection opens, as the zero count below confirms.
        EXPECT_THROW(solve_time_stepping(Json{{"Step_Time", 0}}), std::domain_error);
        EXPECT_THROW(solve_time_stepping(Json{{"Stop_Time", "inf"}}), std::overflow_error);
        EXPECT_THROW(solve_time_stepping(Json{{"Stop_Time", "nan"}}), std::invalid_argument);
        EXPECT_EQ(rec.count(), 0u);
    }
}

TEST(TimeStepping, SkewedRunPrintsAndOpensNothing) {
    femm::ScopedRecording rec;
    ::testing::internal::CaptureStdout();
    // The text "1" turns skew on. The step count is still 0.004 / 0.001 = 4, so the notice appears
    // four times, yet no record is added.
    const Json out = solve_time_stepping(Json{{"Skew", "1"}, {"Stop_Time", 0.004}});
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, Json::array());
    EXPECT_EQ(rec.count(), 0u);
    std::string want;
    for (int i = 0; i < 4; ++i) want += "Skewed time-stepping not yet implemented\n";
    EXPECT_EQ(printed, want);
}

TEST(TimeStepping, ExcitationFormulasAndFallbacks) {
    femm::ScopedRecording rec(solver_replies());
    Json data = {{"WindingTable", three_phases()},
                 {"Excitation_Type", "Current"},
                 {"Stop_Time", 0.006},
                 {"IPhase A", "10*1.414*sin(2*pi*50*time)"},
                 {"IPhase B", "inf"},
                 {"IPhase C", "2 amps\x01"}};
    ::testing::internal::CaptureStdout();
    const Json out = solve_time_stepping(data);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(out.size(), 6u);
    const auto step5 = sent(*rec.endpoints()[5]);
    EXPECT_EQ(step5[1], "mi_modifyboundprop(\"SlidingBand\",11,30.000000000000004)");  // no Inner_Outer: outer angle
    // Step 5 is at 0.005 s, where sin(2π × 50 × 0.005) = sin(π/2) = 1, leaving 10 × 1.414, which
    // is 14.139999999999999 in doubles.
    EXPECT_EQ(step5[2], "mi_modifycircprop(\"Phase A\",1,14.139999999999999)");
    // An unusable formula sets its circuit to 0 A and the run goes on. The message names the phase
    // and shows a control character as an escape.
    EXPECT_EQ(step5[3], "mi_modifycircprop(\"Phase B\",1,0)");
    EXPECT_EQ(step5[4], "mi_modifycircprop(\"Phase C\",1,0)");
    EXPECT_NE(printed.find("Error evaluating excitation for Phase B: 'inf' is not a finite number\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Error evaluating excitation for Phase C: could not read '2 amps\\x01' as a number\n"),
              std::string::npos)
        << printed;

    // A plain number beside the formulas, an evaluator-refused but readable "1_5", a stored
    // number and "1e400".
    data["IPhase A"] = "1_5";
    data["IPhase B"] = 2.5;
    data["IPhase C"] = "1e400";
    // A single step lets each message appear at most once. The reply counter carries on from the
    // first run, which is harmless because only commands are checked here.
    data["Stop_Time"] = 0.001;
    ::testing::internal::CaptureStdout();
    solve_time_stepping(data);
    const std::string printed2 = ::testing::internal::GetCapturedStdout();
    const auto one = sent(*rec.last());
    EXPECT_EQ(one[2], "mi_modifycircprop(\"Phase A\",1,15)");
    EXPECT_EQ(one[3], "mi_modifycircprop(\"Phase B\",1,2.5)");
    EXPECT_EQ(one[4], "mi_modifycircprop(\"Phase C\",1,0)");
    EXPECT_EQ(printed2, "Error evaluating excitation for Phase C: '1e400' is not a finite number\n");
}

TEST(TimeStepping, OtherExcitationTypesSendNoCurrent) {
    for (const Json& type : {Json(nullptr), Json("Voltage"), Json("current")}) {
        femm::ScopedRecording rec(solver_replies());
        Json data = {{"WindingTable", three_phases()}, {"Stop_Time", 0.001}, {"Inner_Outer", "Outer Rotor"},
                     {"VPhase A", "bad("}, {"IPhase A", "5"}};
        if (!type.is_null()) data["Excitation_Type"] = type;
        ::testing::internal::CaptureStdout();
        solve_time_stepping(data);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        const auto cmds = sent(*rec.last());
        EXPECT_EQ(cmds[1], "mi_modifyboundprop(\"SlidingBand\",11,0)");
        // The analysis follows the band angle directly, so no circuit current was set. Lower-case
        // "current" ends up here too, because the type is matched by case.
        EXPECT_EQ(cmds[2], "mi_analyze(1)") << type;
        // Every phase's formula is evaluated whatever the type.
        const bool v_keys = !type.is_string() || type != "current";
        // With the type absent or "Voltage", the VPhase formula is read, so "bad(" is reported
        // although its value is not sent.
        if (v_keys) {
            EXPECT_NE(printed.find("Error evaluating excitation for Phase A: could not read 'bad(' as a number"),
                      std::string::npos)
                << printed;
        }
        if (type == "Voltage") {
            EXPECT_NE(printed.find("Voltage excitation not yet implemented\nVoltage excitation not yet implemented\n"
                                   "Voltage excitation not yet implemented\n"),
                      std::string::npos)
                << printed;
        }
    }
}

TEST(TimeStepping, FailingStepClosesAndRaises) {
    auto n = std::make_shared<std::atomic<int>>(0);
    femm::ScopedRecording rec([n, replies = solver_replies()](femm::RecordingEndpoint& ep) {
        replies(ep);
        // The override is added after the normal replies and on the fourth connection only, so
        // steps 0 to 2 succeed and step 3 fails in its analysis.
        if (n->fetch_add(1) == 3) ep.answer_name("mi_analyze", "error: mi_analyze: the mesh failed");
    });
    try {
        solve_time_stepping(Json{{"Stop_Time", 0.01}});
        ADD_FAILURE() << "no error";
    } catch (const femm::FemmError& e) {
        EXPECT_NE(std::string(e.what()).find("the mesh failed"), std::string::npos);
    }
    // Ten steps were due; a count of 4 shows that the run stops at the failed step instead of
    // skipping it.
    EXPECT_EQ(rec.count(), 4u);
    EXPECT_FALSE(femm::default_client().is_open());

    // A stored phase name the connection refuses to send fails the step the same way.
    femm::ScopedRecording quoted(solver_replies());
    // Quotes inside the name would end the quoted argument of a command early. The refusal comes
    // once the first connection is open, hence the count of 1.
    const Json data = {{"WindingTable", Json::array({Json{{"Phase", "Phase \"A\""}}})},
                       {"Excitation_Type", "Current"},
                       {"Stop_Time", 0.002}};
    EXPECT_THROW(solve_time_stepping(data), std::invalid_argument);
    EXPECT_EQ(quoted.count(), 1u);
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(TimeStepping, ModelNameAndStepFiles) {
    // Names with a folder part, dot entries, an empty name and a non-string are refused before a
    // connection opens, which keeps the model in the working folder.
    for (const Json& name : {Json("../x.fem"), Json("/tmp/x.fem"), Json("a\\b.fem"), Json(".."), Json("."), Json(""),
                             Json(3)}) {
        femm::ScopedRecording rec;
        EXPECT_THROW(solve_time_stepping(Json{{"filename", name}, {"Stop_Time", 0.002}}), std::invalid_argument)
            << name;
        EXPECT_EQ(rec.count(), 0u);
    }
    {
        femm::ScopedRecording rec(solver_replies());
        // Save_FEMM as the text "0" still saves the step files, whereas the boolean false in the
        // next block leaves the torque query as the last command.
        solve_time_stepping(Json{{"filename", "temp_wdg.FEM"}, {"Stop_Time", 0.004}, {"Save_FEMM", "0"}});
        const auto cmds = rec.endpoints()[3]->commands();
        EXPECT_EQ(cmds[1], "open(\"temp_wdg.FEM\")");
        EXPECT_EQ(cmds.back(), "mi_saveas(\"temp_wdg_step3.FEM\")");
    }
    {
        femm::ScopedRecording rec(solver_replies());
        solve_time_stepping(Json{{"Stop_Time", 0.002}, {"Save_FEMM", false}});
        EXPECT_EQ(rec.last()->commands().back(), "mo_gapintegral(\"SlidingBand\",0)");
    }
    // The step goes in before ".fem" in either case, and at both places in "a.fem.fem". Another
    // extension is kept, while a name without one gains ".fem"; the leading dot of ".hidden" does
    // not start an extension.
    const struct {
        const char* name;
        int j;
        const char* want;
    } names[] = {{"temp.fem", 0, "temp_step0.fem"},     {"temp_wdg.FEM", 3, "temp_wdg_step3.FEM"},
                 {"a.fem.fem", 12, "a_step12.fem_step12.fem"}, {"model", 1, "model_step1.fem"},
                 {"m.Fem", 2, "m_step2.Fem"},          {".hidden", 4, ".hidden_step4.fem"},
                 {"a.b.txt", 5, "a.b_step5.txt"}};
    for (const auto& c : names) EXPECT_EQ(step_file_name(c.name, c.j), c.want);
}

TEST(TimeStepping, EnvironmentOverlaysDefaults) {
    const auto env = modelprep::excitation_env(0.25);
    EXPECT_EQ(env.size(), 18u);
    using modelprep::expr::safe_eval;
    EXPECT_DOUBLE_EQ(safe_eval("TIME * 4 + Time + time", env), 1.5);
    // The base is the second argument, so log(8, 2) is 3, and the remaining terms add up to zero.
    EXPECT_DOUBLE_EQ(safe_eval("log(8, 2) + SIN(0) + Pi - PI", env), 3.0);
    EXPECT_DOUBLE_EQ(safe_eval("max(time, 1) + floor(e)", env), 3.0);  // defaults stay available
}

TEST(TimeStepping, EmptyCoilTableStillReadsTorque) {
    femm::ScopedRecording rec(solver_replies());
    // Without a WindingTable there are no circuits to query: the phase objects stay empty rather
    // than null, and IR falls back to 0.0.
    const Json out = solve_time_stepping(Json{{"Stop_Time", 0.001}});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].dump(),
              R"({"time":0.0,"angle":0.0,"torque":2.5,"flux":{},"current":{},"induced_voltage":{},"IR":0.0})");
}

}  // namespace
