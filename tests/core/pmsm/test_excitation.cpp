/*
 * Checks how SetCurrent turns a drive method, rotor angle and step number into phase currents, and
 * what it sends to FEMM. The current-angle scan runs against an analytic machine that counts its
 * solves; the other paths mostly run through Excite, which records the commands. The JSON data is
 * both input and memory: step 0 of MTPA stores _Id_best and _Iq_best in it, and later steps read
 * them back, so the order of calls on one object matters. Bad drive values must be refused before
 * a current goes out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/excitation.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;

constexpr double kDeg = std::numbers::pi / 180;

// Deliberately untidy: out of order, with Phase A twice and one row without a phase. The tests
// expect three currents from it, in the order A, B, C.
Json three_phases() {
    return Json::array({Json{{"Phase", "Phase C"}}, Json{{"Phase", "Phase A"}}, Json{{"Phase", "Phase B"}},
                        Json{{"Phase", "Phase A"}}, Json{{"Turns", 1}}});
}

// The currents SetCurrent sends, parsed from the transcript in order.
std::vector<std::pair<std::string, double>> sent_currents(const std::vector<std::string>& commands) {
    // A command such as mi_modifycircprop("Phase A",1,10) gives the pair Phase A and 10: the name
    // ends at the next quote, and the value follows the last comma, less the closing bracket.
    std::vector<std::pair<std::string, double>> out;
    const std::string head = "mi_modifycircprop(\"";
    for (const auto& c : commands) {
        if (c.rfind(head, 0) != 0) continue;
        const auto q = c.find('"', head.size());
        const std::string value = c.substr(c.rfind(',') + 1);
        out.emplace_back(c.substr(head.size(), q - head.size()), num::parse_real(value.substr(0, value.size() - 1)).value());
    }
    return out;
}

// One SetCurrent call against a recorded FEMM session. The data member outlives a run, so a test
// can change a key and run again, and whatever SetCurrent stored is still there.
struct Excite {
    Json data;
    std::vector<double> torques;  // scan replies in order
    std::vector<std::string> commands;
    std::vector<double> currents;
    std::string out;
    std::string error;  // what SetCurrent refused with

    void run(double angle, long long i, double time = 0.0,
             const std::optional<pmsm::WaveformSteps>& steps = std::nullopt) {
        femm::ScopedRecording rec([this](femm::RecordingEndpoint& ep) {
            for (double t : torques) ep.answer_name("mo_gapintegral", "[" + infra::format_real(t) + "]", femm::RecordingEndpoint::Times::Once);
        });
        femm::openfemm(1);
        error.clear();
        out = captured([&] {
            try {
                // Assigned when SetCurrent returns normally; after a refusal the vector still
                // holds what it held before, so check error first.
                currents = pmsm::SetCurrent(data, angle, i, time, steps);
            } catch (const std::invalid_argument& e) {
                error = e.what();
            }
        });
        // Taken before closefemm so that closing adds nothing to the list; the first command
        // precedes SetCurrent's own and is dropped.
        const auto all = rec.last()->commands();
        commands.assign(all.begin() + 1, all.end());
        femm::closefemm();
    }
};

// The scan at step 0 on a linear interior-magnet machine finds the classical MTPA angle,
// maximum of 1.5·p·(ψpm·iq + (Ld − Lq)·id·iq); later steps reuse it without solving.
TEST(SetCurrent, MtpaFindsTheAngleOfMostTorqueAtStepZero) {
    efftest::MachineParams m;
    m.psi_pm = 0.08;
    m.Ld = 1e-3;
    m.Lq = 3e-3;
    const double I = 10;
    double classical = 90;
    auto torque = [&](double g) {
        const double id = I * std::cos(g * kDeg), iq = I * std::sin(g * kDeg);
        return m.psi_pm * iq + (m.Ld - m.Lq) * id * iq;
    };
    // Brute-force reference from pure q-axis current (90°) to pure negative d-axis current (180°).
    // With these values the peak lies near 103°, about -2.25 A on d and 9.74 A on q. The factor
    // 1.5·p is left out of torque because it does not move the peak.
    for (double g = 90; g <= 180; g += 1e-4)
        if (torque(g) > torque(classical)) classical = g;
    efftest::ScopedAnalyticMachine machine(m);
    Json data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"NumPoles", 8}, {"Current (A)", "10"}};
    femm::openfemm(1);
    std::vector<double> currents;
    captured([&] { currents = pmsm::SetCurrent(data, 0, 0); });
    EXPECT_EQ(machine.solves(), 14);
    const double best = std::atan2(data["_Iq_best"].get<double>(), data["_Id_best"].get<double>()) / kDeg;
    EXPECT_NEAR(best, classical, 0.1);
    // The scan turns the current vector without changing its length.
    EXPECT_NEAR(std::hypot(data["_Id_best"].get<double>(), data["_Iq_best"].get<double>()), I, 1e-12);
    // 10° mechanical is 40° electrical; no further solve.
    captured([&] { currents = pmsm::SetCurrent(data, 10, 3); });
    EXPECT_EQ(machine.solves(), 14);
    const double id = data["_Id_best"].get<double>(), iq = data["_Iq_best"].get<double>(), th = 40 * kDeg;
    ASSERT_EQ(currents.size(), 3u);
    // Phase A comes first although the winding table lists Phase C first.
    EXPECT_NEAR(currents[0], id * std::cos(th) - iq * std::sin(th), 1e-12);

    // A current given for the whole stack (the slices of a skewed machine) is taken as it is.
    Json given = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"Current (A)", "10"},
                  {"_Id_best", -3.0}, {"_Iq_best", 4.0}, {"_MTPA_fixed", true}};
    captured([&] { currents = pmsm::SetCurrent(given, 0, 0); });
    // Still 14 at step 0: the fixed point is used without a scan, even though its length is 5 A
    // and Current (A) says 10.
    EXPECT_EQ(machine.solves(), 14);
    EXPECT_EQ(given["_Id_best"], -3.0);
    // At angle 0 the phase A current is the d-current itself: -3·cos 0 - 4·sin 0 = -3.
    EXPECT_NEAR(currents[0], -3.0, 1e-12);
    femm::closefemm();
}

TEST(SetCurrent, MtpaWithoutPositiveTorqueKeepsNinetyAndLaterStepsNeedThePoint) {
    efftest::MachineParams m;
    m.psi_pm = -0.1;  // a reversed magnet: every angle brakes
    // Equal inductances remove the reluctance torque, so no current angle can make up for the
    // reversed magnet.
    m.Ld = m.Lq = 1e-3;
    efftest::ScopedAnalyticMachine machine(m);
    Json none = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"NumPoles", 8}, {"Current (A)", 2}};
    femm::openfemm(1);
    captured([&] { pmsm::SetCurrent(none, 0, 0); });
    femm::closefemm();
    EXPECT_DOUBLE_EQ(none["_Iq_best"].get<double>(), 2.0);
    // The cosine of 90° in floating point is about 6e-17, not zero, hence the tolerance.
    EXPECT_NEAR(none["_Id_best"].get<double>(), 0.0, 1e-15);
    Excite missing;
    missing.data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"Current (A)", 2}};
    // Step 2 on data that never went through step 0: the call must refuse, not scan late or assume
    // an angle.
    missing.run(5, 2);
    EXPECT_NE(missing.error.find("'_Id_best' is missing"), std::string::npos) << missing.error;
}

TEST(SetCurrent, QAxisDriveAndTheCircuitDivisor) {
    Excite q;
    q.data = {{"Drive_Method", "0deg advanced angle"}, {"WindingTable", three_phases()}, {"Current (A)", 10}};
    q.run(0, 4);
    // Ten amperes on q at angle 0: A is -10·sin 0 = 0, B is -10·sin(-120°) = 8.66 and C is the
    // opposite of B.
    EXPECT_EQ(q.currents, (std::vector<double>{0.0, 8.660254037844386, -8.660254037844386}));
    EXPECT_TRUE(q.commands.size() == 3u);

    Excite delta;
    delta.data = {{"Drive_Method", "custom"}, {"WindingTable", Json::array({Json{{"Phase", "Phase A"}}})},
                  {"Current Phase Phase A (A)", "10"}, {"Connection", " delta "}, {"Parallel_Paths", 2}};
    delta.run(0, 0);
    // The returned value stays the phase current; the divisor applies to what is sent to the
    // circuit: 10 / (√3 · 2 paths) = 2.887 A. The connection is recognised despite the blanks
    // around it.
    EXPECT_EQ(delta.currents, std::vector<double>{10.0});
    EXPECT_NEAR(sent_currents(delta.commands).at(0).second, 2.886751345948129, 1e-12);
    delta.data["Parallel_Paths"] = 0;  // counts as one path
    delta.data["Connection"] = "Y";
    delta.run(0, 0);
    EXPECT_EQ(sent_currents(delta.commands).at(0).second, 10.0);
}

TEST(SetCurrent, CustomFormulasAndWaveforms) {
    struct Case {
        Json formula;
        double expected;
    };
    // Formulas may be text or plain JSON numbers. The last case shows that t, Time and time are
    // the same instant: 3 · 0.25 = 0.75.
    for (const Case& c : {Case{"7.07", 7.07}, Case{"sign(-3)*2", -2.0}, Case{"sign(0)", 0.0}, Case{"0", 0.0},
                          Case{3.5, 3.5}, Case{"t + Time + time", 0.75}}) {
        Excite e;
        e.data = {{"Drive_Method", "custom"}, {"WindingTable", Json::array({Json{{"Phase", "Phase A"}}})},
                  {"Current Phase Phase A (A)", c.formula}};
        e.run(0, 1, 0.25);
        EXPECT_EQ(e.currents.at(0), c.expected) << c.formula;
        EXPECT_EQ(e.out, "") << c.formula;
    }

    pmsm::WaveformSteps steps{{"Phase A", std::vector<double>(36, 4.0)}};
    // Step 5 lies inside the 36 values; step 40 lies past them and gives 0, so the table does not
    // wrap round. Phases without a waveform also get 0, with no refusal for their missing
    // formulas.
    for (long long i : {5LL, 40LL}) {
        Excite w;
        w.data = {{"Drive_Method", "custom"}, {"WindingTable", three_phases()}};
        w.run(0, i, 0.0, steps);
        EXPECT_EQ(w.currents, (std::vector<double>{i < 36 ? 4.0 : 0.0, 0.0, 0.0}));
    }
}

// A drive value that is not there or not a number stops the step before any current is
// sent: no phase runs on a made-up value.
TEST(SetCurrent, UnreadableDriveValuesAreRefusedNamingTheirKey) {
    struct Case {
        const char* method;
        Json value;  // discarded: key absent
        const char* message_part;
    };
    const Json absent = Json::value_t::discarded;
    // Near misses matter here: a decimal comma is not a number, nan parses but is not finite,
    // capital T is not a known name although t is, and 1e400 overflows a double. A line break in a
    // formula is shown escaped, keeping the message on one line.
    for (const Case& c : {Case{"MTPA", "abc", "Current (A) must be a number, not 'abc'"},
                          Case{"0deg advanced angle", "", "Current (A) must not be empty"},
                          Case{"0deg advanced angle", absent, "Current (A) must not be empty"},
                          Case{"0deg advanced angle", "1,5", "Current (A) must be a number, not '1,5'"},
                          Case{"0deg advanced angle", "nan", "Current (A) must be a finite number"},
                          Case{"custom", absent, "Current Phase Phase A (A): empty"},
                          Case{"custom", "   ", "Current Phase Phase A (A): empty"},
                          Case{"custom", "T", "Current Phase Phase A (A): could not evaluate 'T' (time=0.25s): "},
                          Case{"custom", "1e400", "Current Phase Phase A (A): could not evaluate '1e400'"},
                          Case{"custom", "__import__('os')", "Current Phase Phase A (A): could not evaluate"},
                          Case{"custom", "1+\nq", "could not evaluate '1+\\nq'"}}) {
        SCOPED_TRACE(std::string(c.method) + " " + c.value.dump());
        Excite e;
        e.data = {{"Drive_Method", c.method}, {"WindingTable", Json::array({Json{{"Phase", "Phase A"}}})}};
        if (!c.value.is_discarded()) e.data[std::string(c.method) == "custom" ? "Current Phase Phase A (A)" : "Current (A)"] = c.value;
        e.run(0, 0, 0.25);
        EXPECT_NE(e.error.find(c.message_part), std::string::npos) << e.error;
        // Checked along with the solve count, since an MTPA scan at step 0 would otherwise set
        // currents and solve before the bad value came to light.
        EXPECT_TRUE(sent_currents(e.commands).empty());
        EXPECT_EQ(std::count(e.commands.begin(), e.commands.end(), "mi_analyze(1)"), 0);
    }
}

TEST(SetCurrent, AnEmptyPhaseListSendsNothingAndSolvesNothing) {
    Excite e;
    e.data = {{"WindingTable", Json::array()}, {"Current (A)", "5"}};
    e.run(0, 0);  // Drive_Method absent: MTPA
    EXPECT_TRUE(e.currents.empty());
    EXPECT_EQ(std::count(e.commands.begin(), e.commands.end(), "mi_analyze(1)"), 0);
    EXPECT_TRUE(sent_currents(e.commands).empty());
    // The operating point is still stored, at the 90° start: the full 5 A on q.
    EXPECT_DOUBLE_EQ(e.data["_Iq_best"].get<double>(), 5.0);
}

}  // namespace
