#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/excitation.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;

constexpr double kDeg = std::numbers::pi / 180;

Json three_phases() {
    return Json::array({Json{{"Phase", "Phase C"}}, Json{{"Phase", "Phase A"}}, Json{{"Phase", "Phase B"}},
                        Json{{"Phase", "Phase A"}}, Json{{"Turns", 1}}});
}

// The currents SetCurrent sends, parsed from the transcript in order.
std::vector<std::pair<std::string, double>> sent_currents(const std::vector<std::string>& commands) {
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
                currents = pmsm::SetCurrent(data, angle, i, time, steps);
            } catch (const std::invalid_argument& e) {
                error = e.what();
            }
        });
        const auto all = rec.last()->commands();
        commands.assign(all.begin() + 1, all.end());
        femm::closefemm();
    }
};

TEST(SetCurrent, MtpaScansTwelveAnglesAtStepZeroAndKeepsTheBest) {
    Excite e;
    e.data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"NumPoles", 8}, {"Current (A)", "10"}};
    for (int g = 90; g < 150; g += 5) e.torques.push_back(10 - std::fabs(g - 115.0) / 10);
    e.run(0, 0);
    int solves = 0;
    for (const auto& c : e.commands) solves += c == "mi_analyze(1)";
    EXPECT_EQ(solves, 12);
    EXPECT_DOUBLE_EQ(e.data["_Id_best"].get<double>(), 10 * std::cos(115 * kDeg));
    EXPECT_DOUBLE_EQ(e.data["_Iq_best"].get<double>(), 10 * std::sin(115 * kDeg));
    // Later steps reuse the point without solving; 10° mechanical is 40° electrical.
    e.torques.clear();
    e.run(10, 3);
    EXPECT_EQ(std::count(e.commands.begin(), e.commands.end(), "mi_analyze(1)"), 0);
    const double id = 10 * std::cos(115 * kDeg), iq = 10 * std::sin(115 * kDeg), th = 40 * kDeg;
    EXPECT_NEAR(e.currents.at(0), id * std::cos(th) - iq * std::sin(th), 1e-12);
    ASSERT_EQ(e.currents.size(), 3u);
    const auto sent = sent_currents(e.commands);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].first, "Phase A");
    EXPECT_EQ(sent[2].first, "Phase C");
}

TEST(SetCurrent, MtpaTiesKeepTheSmallerAngleAndNoPositiveTorqueKeepsNinety) {
    Excite tie;
    tie.data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"Current (A)", 2}};
    tie.torques = {1, 3, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0};
    tie.run(0, 0);
    EXPECT_DOUBLE_EQ(tie.data["_Iq_best"].get<double>(), 2 * std::sin(95 * kDeg));
    Excite none;
    none.data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"Current (A)", 2}};
    none.torques = std::vector<double>(12, -1.0);
    none.run(0, 0);
    EXPECT_DOUBLE_EQ(none.data["_Iq_best"].get<double>(), 2.0);
    EXPECT_NEAR(none.data["_Id_best"].get<double>(), 0.0, 1e-15);
    Excite missing;
    missing.data = {{"Drive_Method", "MTPA"}, {"WindingTable", three_phases()}, {"Current (A)", 2}};
    missing.run(5, 2);
    EXPECT_NE(missing.error.find("'_Id_best' is missing"), std::string::npos) << missing.error;
}

TEST(SetCurrent, QAxisDriveAndTheCircuitDivisor) {
    Excite q;
    q.data = {{"Drive_Method", "0deg advanced angle"}, {"WindingTable", three_phases()}, {"Current (A)", 10}};
    q.run(0, 4);
    EXPECT_EQ(q.currents, (std::vector<double>{0.0, 8.660254037844386, -8.660254037844386}));
    EXPECT_TRUE(q.commands.size() == 3u);

    Excite delta;
    delta.data = {{"Drive_Method", "custom"}, {"WindingTable", Json::array({Json{{"Phase", "Phase A"}}})},
                  {"Current Phase Phase A (A)", "10"}, {"Connection", " delta "}, {"Parallel_Paths", 2}};
    delta.run(0, 0);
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
    for (const Case& c : {Case{"MTPA", "abc", "Current (A) must be a number, not 'abc'"},
                          Case{"MTPA", "", "Current (A) is empty"},
                          Case{"0deg advanced angle", absent, "Current (A) is empty"},
                          Case{"0deg advanced angle", "1,5", "Current (A) must be a number, not '1,5'"},
                          Case{"0deg advanced angle", "nan", "Current (A) must be a number"},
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
        EXPECT_TRUE(sent_currents(e.commands).empty());
        EXPECT_EQ(std::count(e.commands.begin(), e.commands.end(), "mi_analyze(1)"), 0);
    }
}

TEST(SetCurrent, AnEmptyPhaseListSendsNothingButMtpaStillScans) {
    Excite e;
    e.data = {{"WindingTable", Json::array()}, {"Current (A)", "5"}};
    e.torques = std::vector<double>(12, 1.0);
    e.run(0, 0);  // Drive_Method absent: MTPA
    EXPECT_TRUE(e.currents.empty());
    EXPECT_EQ(std::count(e.commands.begin(), e.commands.end(), "mi_analyze(1)"), 12);
    EXPECT_TRUE(sent_currents(e.commands).empty());
}

}  // namespace
