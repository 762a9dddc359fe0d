/*
 * Checks the no-load back-EMF study in two ways. The BemfStudy tests mostly run it through
 * BemfCall, which scripts the answers of a recorded FEMM connection, calls pmsm::getbemf and keeps
 * the commands, progress labels, printed text and record for comparison, step_commands giving the
 * sequence expected of one step. The remaining tests need no solver: they pass synthetic waveforms
 * to the metric functions, or a hand-filled pmsm::BemfRun to pmsm::bemf_record with its flux
 * sampling stubbed. FEMM's replies are consumed in order, so an added or dropped circuit read
 * shifts the flux linkages as well as the command list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;

// One winding row per phase name, in the order given. The turns are text, as in a project's
// winding table.
Json table_of(std::initializer_list<const char*> phases) {
    Json t = Json::array();
    for (const char* p : phases) t.push_back(Json{{"Phase", p}, {"Turns", "10"}});
    return t;
}

// A no-load run on a scripted connection: circuit k of a phase answers psi0 + k·dpsi.
struct BemfCall {
    // Eight poles make an electrical period of 720/8 = 90 mechanical degrees, so ten steps are 9°
    // apart; many expected angles below rest on these defaults.
    std::int64_t poles = 8, steps = 10, paths = 1;
    // Handed to getbemf as an argument of its own, apart from the entry of the same meaning in
    // `data`; a test may change one and leave the other.
    Json inner_outer = "Inner Rotor";
    Json table = table_of({"Phase A", "Phase B", "Phase C"});
    double rpm = 1000.0;
    std::string prefix;
    infra::StopCheck stop;
    // Flux linkage gained per step, in Wb. A constant rise gives the same back-EMF at every
    // position, which makes the expected voltage a single number.
    double dpsi = 0.001;
    Json data = Json{{"Inner_Outer", "Inner Rotor"}};
    std::function<void(femm::RecordingEndpoint&)> script;  // rules tried before the run's own

    std::vector<std::string> commands;  // the study's own connection, its opening left out
    std::vector<std::string> labels;
    // Assigned when getbemf returns, so it stays null after a run that throws, whereas `commands`
    // is filled either way.
    Json record;
    std::string out;

    void run() {
        // The recording must outlive the whole run: openfemm below connects to it, and its
        // endpoints are read after the study ends.
        femm::ScopedRecording rec([this](femm::RecordingEndpoint& ep) {
            if (script) script(ep);
            // There are steps + 1 positions, both ends of the period included. Each answer serves
            // once, so successive reads of a phase give 0, dpsi, 2·dpsi and so on; a read outside
            // the steps would use up an answer and shift those after it.
            for (int k = 0; k <= steps; ++k)
                for (const char* p : {"Phase A", "Phase B", "Phase C"})
                    ep.answer_text(std::string("mo_getcircuitproperties(\"") + p + "\")",
                                   "[0 0 " + infra::format_real(k * dpsi) + "]", femm::RecordingEndpoint::Times::Once);
            ep.answer_name("mo_gapintegral", "[0.25]");
            // A mesh of one element in each of the stator, rotor and magnet groups.
            ep.answer_name("mo_numelements", "[3]");
            // The reply lists three nodes, the centroid, the area and last the group, which is
            // what assigns the element to stator, rotor or magnet.
            ep.answer_text("mo_getelement(1)", "[1 2 3 10 0 1.5 1]");
            ep.answer_text("mo_getelement(2)", "[1 2 3 20 0 1.5 2]");
            ep.answer_text("mo_getelement(3)", "[1 2 3 30 0 1.5 21]");
            ep.answer_name("mo_getpointvalues", "[0.001 0.6 0.8 480 640 1000 1000 0 0]");
        });
        femm::openfemm(1);
        // Keeps the label text and ignores the two counts, so tests see the wording and number of
        // the progress reports.
        infra::ProgressTracker tracker(100, [this](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
        try {
            out = captured([&] {
                record = pmsm::getbemf("temp_Bemf.FEM", poles, steps, false, inner_outer, table, rpm, paths, data,
                                       stop, &tracker, prefix);
            });
        } catch (...) {
            // Copied before rethrowing, because `rec` is destroyed as the exception leaves run()
            // and the tests of stopped and refused runs still compare the commands. The first
            // endpoint is the study's own connection; begin() + 1 skips its opening command.
            const auto all = rec.endpoints().front()->commands();
            commands.assign(all.begin() + 1, all.end());
            throw;
        }
        const auto all = rec.endpoints().front()->commands();
        commands.assign(all.begin() + 1, all.end());
    }
};

// A number as the client writes it: the shortest text that reads back.
std::string num(double x) {
    // to_chars without a format writes 9.0 as "9" and 2.5 as "2.5". The longest shortest-form
    // double takes 24 characters, so 32 are enough.
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
}

// The commands of one step: turn the band, solve, load, read each phase in the order given, then
// the torque. With three phases that is seven commands. `band` is the property number of the angle
// being turned, 10 for the inner and 11 for the outer.
std::vector<std::string> step_commands(int band, double angle, const std::vector<std::string>& phases) {
    std::vector<std::string> c = {"mi_modifyboundprop(\"SlidingBand\"," + std::to_string(band) + "," + num(angle) + ")",
                                  "mi_analyze(1)", "mi_loadsolution()"};
    for (const auto& p : phases) c.push_back("mo_getcircuitproperties(\"" + p + "\")");
    c.emplace_back("mo_gapintegral(\"SlidingBand\",0)");
    return c;
}

TEST(BemfStudy, EachStepTurnsSolvesAndReadsThePhasesAndTheTorque) {
    BemfCall call;
    call.run();
    std::vector<std::string> expected;
    for (int k = 0; k <= 10; ++k)
        for (const auto& c : step_commands(10, 9.0 * k, {"Phase A", "Phase B", "Phase C"})) expected.push_back(c);
    // Comparing the whole list also proves that nothing else is sent on this connection; the
    // flux-density samplings that follow the steps do not appear in it.
    EXPECT_EQ(call.commands, expected);
    ASSERT_EQ(call.labels.size(), 11u);
    EXPECT_EQ(call.labels.front(), "Back-EMF \u2014 step 1/11");
    EXPECT_EQ(call.labels.back(), "Back-EMF \u2014 step 11/11");

    const Json& r = call.record;
    std::vector<std::string> keys;
    for (const auto& [k, v] : r.items()) keys.push_back(k);
    // A comparison of lists, so the order of the record's sections is held fixed as well as their
    // presence.
    EXPECT_EQ(keys, (std::vector<std::string>{"simulation_parameters", "angles_degrees", "flux_linkages_Wb", "torque_Nm",
                                              "back_emf_V", "back_emf_analysis", "core_loss_NL", "magnet_loss_NL",
                                              "nvh_NL", "Bx_NL", "By_NL", "Bn_NL", "Bt_NL", "Bmag_NL", "Bn_rms_NL",
                                              "Bt_rms_NL", "Bmag_avg_NL", "Bmax_NL", "Bs_tooth_NL", "Bs_yoke_NL",
                                              "Br_yoke_NL", "warnings"}));
    EXPECT_EQ(r["simulation_parameters"],
              (Json{{"filename", "temp_Bemf.FEM"}, {"NumPoles", 8}, {"NumSteps", 10}, {"RPM", 1000.0},
                    {"Total_Angle", 90.0}, {"Step_Angle", 9.0}, {"Inner_Outer", "Inner Rotor"},
                    {"CoreLoss_Enabled", false}, {"MagnetEddyLoss_Enabled", false}, {"Pfw_W", nullptr}}));
    EXPECT_EQ(r["angles_degrees"].size(), 11u);
    EXPECT_EQ(r["angles_degrees"][10], 90.0);
    EXPECT_EQ(r["torque_Nm"], Json(std::vector<double>(11, 0.25)));
    // ψ rising 0.001 Wb per 9° at 1000 rpm: 0.001/9·6000 V everywhere, ends included.
    for (const Json& e : r["back_emf_V"]["Phase B"]) EXPECT_NEAR(e.get<double>(), 0.001 / 9 * 6000, 1e-12);
    EXPECT_EQ(r["Bx_NL"].size(), 1000u);
    // With the losses not enabled, their sections are still there as empty objects, so a reader of
    // the record need not test for a missing key.
    EXPECT_EQ(r["core_loss_NL"], Json::object());
    EXPECT_EQ(r["nvh_NL"], Json::object());
    EXPECT_FALSE(femm::default_client().is_open());  // the samplings replaced and closed it
}

// 12 slots and 8 poles: the rotor sees the slotting pass every 30°, a third of the
// electrical period, which its iron and magnet loss take at twelve places 2.5° apart. Of
// the steps 9° apart only the first is one of them; the other eleven places are solved
// after it, without current, and never after the last step, whose solution the
// flux-density samplings read.
TEST(BemfStudy, TheRotorSidesPlacesAreSolvedAfterTheFirstStep) {
    BemfCall call;
    call.data["NumSlots"] = 12;
    call.data["CoreLoss_Enabled"] = true;
    call.data["MagnetEddyLoss_Enabled"] = true;
    call.run();
    std::vector<std::string> bands;
    for (const auto& c : call.commands)
        if (c.rfind("mi_modifyboundprop", 0) == 0) bands.push_back(c);
    std::vector<std::string> expected{"mi_modifyboundprop(\"SlidingBand\",10,0)"};
    // Starts at 1 because place 0° is the first step itself; the others run from 2.5° to 27.5°.
    for (int q = 1; q < 12; ++q) expected.push_back("mi_modifyboundprop(\"SlidingBand\",10," + num(2.5 * q) + ")");
    for (int k = 1; k <= 10; ++k) expected.push_back("mi_modifyboundprop(\"SlidingBand\",10," + num(9.0 * k) + ")");
    EXPECT_EQ(bands, expected);
    // Eleven steps and eleven extra places are solved, but the circuits are read at the steps
    // alone, which keeps the flux linkages at one value per step.
    EXPECT_EQ(std::count(call.commands.begin(), call.commands.end(), "mi_analyze(1)"), 22);
    EXPECT_EQ(std::count(call.commands.begin(), call.commands.end(), "mo_getcircuitproperties(\"Phase A\")"), 11);
    ASSERT_EQ(call.labels.size(), 22u);
    EXPECT_EQ(call.labels.at(1), "Back-EMF \u2014 rotor-side position 1/11");
    EXPECT_EQ(call.labels.at(11), "Back-EMF \u2014 rotor-side position 11/11");
    EXPECT_EQ(call.labels.back(), "Back-EMF \u2014 step 11/11");
    // One per-step figure a step, whichever of them the rotor side sampled.
    EXPECT_EQ(call.record["core_loss_NL"]["per_step_rotor_loss_W"].size(), 11u);
    EXPECT_EQ(call.record["magnet_loss_NL"]["per_step_loss_W"].size(), 11u);
    EXPECT_NE(call.out.find("[RotorSide NL] 11 extra rotor positions"), std::string::npos) << call.out;

    // The mesh unread at step 0: its place is solved with the others after step 1.
    BemfCall late;
    late.data = call.data;
    // This rule is tried first and serves once: the first element count fails, and later ones fall
    // through to the run's own answer of three elements.
    late.script = [](femm::RecordingEndpoint& ep) {
        ep.answer_text("mo_numelements()", "error: the mesh is busy", femm::RecordingEndpoint::Times::Once);
    };
    late.run();
    bands.clear();
    for (const auto& c : late.commands)
        if (c.rfind("mi_modifyboundprop", 0) == 0) bands.push_back(c);
    expected = {"mi_modifyboundprop(\"SlidingBand\",10,0)", "mi_modifyboundprop(\"SlidingBand\",10,9)"};
    // Starts at 0 this time: step 0 was solved but gave no sample, so its position is solved
    // again, making twelve extra places instead of eleven.
    for (int q = 0; q < 12; ++q) expected.push_back("mi_modifyboundprop(\"SlidingBand\",10," + num(2.5 * q) + ")");
    for (int k = 2; k <= 10; ++k) expected.push_back("mi_modifyboundprop(\"SlidingBand\",10," + num(9.0 * k) + ")");
    EXPECT_EQ(bands, expected);
    EXPECT_NE(late.out.find("[CoreLoss NL] Mesh sampling failed at step 0: "), std::string::npos) << late.out;
}

TEST(BemfStudy, OuterRotorTurnsTheOuterAngleAndPrefixesAndPathsApply) {
    // The lower-case spelling takes the outer branch too: the match with "Inner Rotor" is exact.
    // `data` still says "Inner Rotor", so it is the argument that decides.
    for (const char* arrangement : {"Outer Rotor", "inner rotor"}) {
        BemfCall call;
        call.inner_outer = arrangement;
        call.steps = 2;
        call.prefix = "(slice 2/3) ";
        call.paths = 2;
        call.run();
        EXPECT_EQ(call.commands.at(0), "mi_modifyboundprop(\"SlidingBand\",11,0)") << arrangement;
        EXPECT_EQ(call.labels.at(2), "(slice 2/3) Back-EMF \u2014 step 3/3");
        EXPECT_EQ(call.record["flux_linkages_Wb"]["Phase A"][2], 0.001);  // 0.002 over 2 paths
        // Two steps over 90° are 45° apart and each path links half of 0.001 Wb per step; 1000 rpm
        // is 6000° per second, hence 0.0005/45·6000 ≈ 0.067 V.
        EXPECT_NEAR(call.record["back_emf_V"]["Phase A"][0].get<double>(), 0.0005 / 45 * 6000, 1e-12);
    }
}

TEST(BemfStudy, PhasesComeSortedFromTheTableAndAnEmptyTableStillSolves) {
    BemfCall call;
    call.steps = 1;
    // Covers rows out of order, a repeated phase, an empty name and a row with no phase at all;
    // what remains is A and B, each read once per step.
    call.table = Json::array({Json{{"Phase", "Phase B"}}, Json{{"Phase", "Phase A"}}, Json{{"Phase", "Phase B"}},
                              Json{{"Phase", ""}}, Json{{"Turns", 3}}});
    call.run();
    EXPECT_EQ(call.commands, (std::vector<std::string>{
                                 "mi_modifyboundprop(\"SlidingBand\",10,0)", "mi_analyze(1)", "mi_loadsolution()",
                                 "mo_getcircuitproperties(\"Phase A\")", "mo_getcircuitproperties(\"Phase B\")",
                                 "mo_gapintegral(\"SlidingBand\",0)", "mi_modifyboundprop(\"SlidingBand\",10,90)",
                                 "mi_analyze(1)", "mi_loadsolution()", "mo_getcircuitproperties(\"Phase A\")",
                                 "mo_getcircuitproperties(\"Phase B\")", "mo_gapintegral(\"SlidingBand\",0)"}));
    EXPECT_EQ(call.record["back_emf_analysis"].size(), 2u);

    BemfCall empty;
    empty.steps = 1;
    empty.table = Json::array();
    // Without phases the steps are still solved and the torque read at both positions, while the
    // per-phase sections come out as empty objects.
    empty.run();
    EXPECT_EQ(empty.record["flux_linkages_Wb"], Json::object());
    EXPECT_EQ(empty.record["back_emf_V"], Json::object());
    EXPECT_EQ(empty.record["back_emf_analysis"], Json::object());
    EXPECT_EQ(empty.record["torque_Nm"], Json::array({0.25, 0.25}));
}

TEST(BemfStudy, AStopIsSeenAtTheStartOfAStep) {
    BemfCall call;
    int polls = 0;
    // True on the fifth poll alone, so the expected command count also proves that the study polls
    // once per step: a further poll within a step would stop it earlier.
    call.stop = [&polls] { return ++polls == 5; };  // the poll of step 4
    EXPECT_THROW(call.run(), infra::SimulationAborted);
    EXPECT_EQ(call.commands.size(), 4u * 7u);  // steps 0 to 3, nothing of step 4
    EXPECT_EQ(call.commands.back(), "mo_gapintegral(\"SlidingBand\",0)");
}

TEST(BemfStudy, ImpossibleSetUpsAreRefusedBeforeAnyCommand) {
    struct Case {
        std::int64_t poles, steps;
        double rpm;
        const char* says;
    };
    for (const Case& c : {Case{0, 10, 1000, "NumPoles is 0"}, Case{8, 0, 1000, "at least 1, not 0"},
                          Case{8, -3, 1000, "at least 1, not -3"}, Case{8, 10, NAN, "speed nan rpm"}}) {
        BemfCall call;
        call.poles = c.poles;
        call.steps = c.steps;
        call.rpm = c.rpm;
        // Caught by hand instead of with EXPECT_THROW because the message is checked too: it has
        // to name the offending value.
        try {
            call.run();
            ADD_FAILURE() << "nothing raised";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
        EXPECT_TRUE(call.commands.empty());
    }
}

// n samples of a sine with period_samples to the period, plus a fifth harmonic of amplitude h5 in
// volts, not relative to amp. With n = period_samples + 1 the last sample repeats the first
// position, as in the study's own lists.
std::vector<double> sine(int n, double amp, int period_samples, double h5 = 0.0) {
    std::vector<double> x;
    for (int k = 0; k < n; ++k) {
        const double t = 2 * std::numbers::pi * k / period_samples;
        x.push_back(amp * std::sin(t) + h5 * std::sin(5 * t));
    }
    return x;
}

TEST(BackEmfMetrics, ThdOverOnePeriodTable) {
    // Too few samples, or a constant with no fundamental to divide by, give 0 rather than NaN or
    // an exception.
    EXPECT_EQ(pmsm::calculate_thd({1.0, 2.0}), 0.0);
    EXPECT_EQ(pmsm::calculate_thd({1.0, 2.0, 3.0}), 0.0);
    EXPECT_EQ(pmsm::calculate_thd(std::vector<double>(12, 3.0)), 0.0);
    EXPECT_LT(pmsm::calculate_thd(sine(10, 1, 10)), 1e-9);
    // The study's layout repeats the first position at the end: one period is taken.
    for (int steps : {10, 36}) {
        const Json m = pmsm::calculate_back_emf_matrics(sine(steps + 1, 2.0, steps));
        EXPECT_LT(m["THD_percent"].get<double>(), 1e-9) << steps;
        // The tolerance is for samples that miss the crest: ten steps come no nearer than 72° and
        // 108°, where the sine reaches 1.902, while 36 steps hit 90° exactly.
        EXPECT_NEAR(m["Max_V"].get<double>(), 2.0, 0.1);
    }
    const Json m5 = pmsm::calculate_back_emf_matrics(sine(37, 1.0, 36, 0.05));
    EXPECT_NEAR(m5["THD_percent"].get<double>(), 5.0, 1e-9);
    // The last sample repeats the first position and is left out.
    const std::vector<double> x = {1.0, -3.0, 2.0, 1.0};
    const Json m = pmsm::calculate_back_emf_matrics(x);
    // The mean square is (1 + 9 + 4)/3 over the three samples kept. Max_V is the largest
    // magnitude, 3 from the sample -3, and the peak-to-peak is 2 - (-3) = 5.
    EXPECT_EQ(m["RMS_V"], std::sqrt(14.0 / 3));
    EXPECT_EQ(m["Max_V"], 3.0);
    EXPECT_EQ(m["Peak_to_Peak_V"], 5.0);
    EXPECT_THROW(pmsm::calculate_back_emf_matrics({}), std::invalid_argument);
}

// ψ = Ψ·cos θ + Ψ5·cos 5θ over one electrical period: the back-EMF, its RMS and THD are
// those of the continuous waveform at any step count that resolves the fifth harmonic,
// the Nyquist one of ten steps included.
TEST(BackEmfMetrics, ExactForAFluxLinkageTheStepsResolve) {
    const double psi1 = 0.05, psi5 = 0.004, rpm = 1000, total = 180;  // 4 poles
    const double w = 2 * std::numbers::pi / total * rpm * 6.0;        // electrical rad/s
    // At ten steps the fifth harmonic of the flux alternates in sign from sample to sample, and
    // its back-EMF, going as sin(πk), is zero at every one. An RMS taken from the voltage samples
    // would miss it, so the figures must come from the flux linkage's harmonics.
    for (int steps : {10, 12, 36}) {
        SCOPED_TRACE(steps);
        pmsm::BemfRun run;
        run.filename = "temp_Bemf.FEM";
        run.NumPoles = 4;
        run.NumSteps = steps;
        run.RPM = rpm;
        run.Total_Angle = total;
        run.Step_Angle = total / steps;
        run.phases = {"Phase A"};
        for (int k = 0; k <= steps; ++k) {
            const double th = 2 * std::numbers::pi * k / steps;
            run.angles.push_back(run.Step_Angle * k);
            run.flux_linkages["Phase A"].push_back(psi1 * std::cos(th) + psi5 * std::cos(5 * th));
            run.torques.push_back(0);
        }
        // An empty result in place of the flux-density samplings, so the record is built without a
        // FEMM connection.
        run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
        Json r;
        captured([&] { r = pmsm::bemf_record(Json::object(), run); });
        const Json& m = r["back_emf_analysis"]["Phase A"];
        // Differentiating multiplies the fifth harmonic by five, hence the 25 in the mean square;
        // the THD is likewise 100·5·0.004/0.05 = 40 %.
        const double rms = w * std::sqrt(psi1 * psi1 / 2 + 25 * psi5 * psi5 / 2);
        EXPECT_NEAR(m["RMS_V"].get<double>(), rms, 1e-9 * rms);
        EXPECT_NEAR(m["THD_percent"].get<double>(), 500 * psi5 / psi1, 1e-9);
        const Json& e = r["back_emf_V"]["Phase A"];
        ASSERT_EQ(e.size(), static_cast<std::size_t>(steps + 1));
        for (int k = 0; k <= steps; ++k) {
            const double th = 2 * std::numbers::pi * k / steps;
            const double exact = -w * (psi1 * std::sin(th) + 5 * psi5 * std::sin(5 * th));
            EXPECT_NEAR(e[k].get<double>(), exact, 1e-9 * w * psi1) << k;
        }
    }
    // Positions that are no whole period: central differences, one-sided at the ends.
    const std::vector<double> psi = {0.0, 1.0, 4.0, 9.0};
    // With a step of 2 and a rate of 10: (1-0)/2·10 = 5 at the start, (4-0)/4·10 = 10 and
    // (9-1)/4·10 = 20 inside, (9-4)/2·10 = 25 at the end.
    const auto e = pmsm::back_emf_of(psi, 2.0, 10.0, false);
    EXPECT_EQ(e, (std::vector<double>{5.0, 10.0, 20.0, 25.0}));
}

}  // namespace

namespace {

// The cogging period is 360°/lcm(slots, poles): 6° on 12 slots and 10 poles, twelve of them
// per 72° electrical period, so 96 steps give the 8 samples per period it needs.
TEST(BemfStudy, WarnsWhenItsStepsSampleTheCoggingTooCoarsely) {
    struct Case {
        std::int64_t slots, poles, steps;
        bool warns;
    };
    // 95 and 96 steps stand on either side of the limit. For 36 slots and 6 poles the cogging
    // period is 10° in an electrical period of 120°, again twelve, so 96 steps are needed there
    // too. No slots means no cogging period and no warning.
    for (const Case& c : {Case{12, 10, 10, true}, Case{12, 10, 95, true}, Case{12, 10, 96, false},
                          Case{36, 6, 36, true}, Case{36, 6, 96, false}, Case{0, 10, 10, false}}) {
        SCOPED_TRACE(std::to_string(c.slots) + "/" + std::to_string(c.poles) + "/" + std::to_string(c.steps));
        EXPECT_EQ(!pmsm::cogging_warning(c.slots, c.poles, c.steps).empty(), c.warns);
    }
    EXPECT_EQ(pmsm::cogging_warning(12, 10, 36),
              "Cogging torque is read from 36 steps: 3.0 per cogging period of 6.00\u00b0 (360\u00b0/lcm(slots, poles)), "
              "fewer than the 8 its shape and peak-to-peak need; use at least 96 steps.");

    pmsm::BemfRun run;
    run.NumPoles = 10;
    run.NumSteps = 2;
    run.Total_Angle = 72;
    run.Step_Angle = 36;
    run.angles = {0, 36, 72};
    run.torques = {0, 0, 0};
    run.sample_flux = [](const Json&, const std::string&) { return pmsm::StudyFlux{}; };
    Json r;
    // The slot count is given as text here and as a number in the rotor-side test; both forms have
    // to be read.
    const std::string out = captured([&] { r = pmsm::bemf_record(Json{{"NumSlots", "12"}}, run); });
    ASSERT_EQ(r["warnings"].size(), 1u);
    EXPECT_EQ(r["warnings"][0], pmsm::cogging_warning(12, 10, 2));
    EXPECT_NE(out.find("[BEMF] Warning: Cogging torque is read from 2 steps"), std::string::npos) << out;
    // Only the step count changes, the lists keep their three samples: the warning follows
    // NumSteps, not the length of the data.
    run.NumSteps = 96;
    captured([&] { r = pmsm::bemf_record(Json{{"NumSlots", "12"}}, run); });
    EXPECT_TRUE(r["warnings"].empty());
}

}  // namespace
