// The torque-speed curve: what it sends, its envelope on an analytic machine and on
// scripted candidates, and the skew combination.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::printed_lines;

Json motor_data() {
    Json table = Json::array();
    for (const char* p : {"Phase B", "Phase A", "Phase C", "Phase A"}) table.push_back(Json{{"Phase", p}});
    return Json{{"WindingTable", table}, {"Current (A)", "10"}, {"DC Bus Voltage (V)", "300"},
                {"NumPoles", "8"},       {"phase_resistance", "Phase A: 0.5, Phase B: 0.5, Phase C: 0.5"},
                {"Winding", "Copper"}};
}

// A connection whose twelve solves answer the given torques and d-q flux linkages
// (phase a = ψd, b = (√3ψq − ψd)/2 at angle 0).
struct ScriptedCandidates {
    std::vector<double> torque, psi_d, psi_q;
    void operator()(femm::RecordingEndpoint& e) const {
        for (std::size_t k = 0; k < torque.size(); ++k) {
            e.answer_name("mo_gapintegral", std::string("[").append(femm::format_number(torque[k])).append("]"),
                          femm::RecordingEndpoint::Times::Once);
            const double a = psi_d[k], b = (std::sqrt(3.0) * psi_q[k] - psi_d[k]) / 2, c = -a - b;
            for (auto [name, v] : {std::pair{"Phase A", a}, std::pair{"Phase B", b}, std::pair{"Phase C", c}}) {
                std::string cmd = "mo_getcircuitproperties(\"";
                cmd.append(name).append("\")");
                e.answer_text(cmd, std::string("[0 0 ").append(femm::format_number(v)).append("]"),
                              femm::RecordingEndpoint::Times::Once);
            }
        }
    }
};

Json run_curve(Json data, const ScriptedCandidates& s, std::vector<std::string>* lines = nullptr) {
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::ScopedRecording rec(s);
    femm::openfemm(1);
    Json out;
    const auto printed = printed_lines([&] { out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM"); });
    if (lines) *lines = printed;
    femm::closefemm();
    return out;
}

TEST(TorqueSpeedCurve, SendsTwelveSolvesAndClosesTheView) {
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    for (bool delta : {false, true}) {
        SCOPED_TRACE(delta);
        femm::ScopedRecording rec([](femm::RecordingEndpoint& e) {
            e.answer_name("mo_gapintegral", "[1.5]");
            e.answer_name("mo_getcircuitproperties", "[0 0 0.1]");
        });
        femm::openfemm(1);
        Json data = motor_data();
        data["Parallel_Paths"] = "2";
        if (delta) data["Connection"] = " delta ";
        const Json out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM");
        const auto cmds = rec.last()->commands();
        femm::closefemm();
        ASSERT_EQ(cmds.size(), 1 + 12 * 9 + 1u);  // setcurrentdirectory first
        for (int k = 0; k < 12; ++k) {
            const auto at = [&](int i) { return cmds[1 + 9 * k + i]; };
            for (int i = 0; i < 3; ++i) EXPECT_EQ(at(i).rfind("mi_modifycircprop(", 0), 0u) << at(i);
            EXPECT_EQ(at(3), "mi_analyze(1)");
            EXPECT_EQ(at(4), "mi_loadsolution()");
            EXPECT_EQ(at(5), "mo_gapintegral(\"SlidingBand\",0)");
            EXPECT_EQ(at(6), "mo_getcircuitproperties(\"Phase A\")");
        }
        EXPECT_EQ(cmds.back(), "mo_close()");
        // γ = 90: (≈0, +√3/2·I, −√3/2·I) per path and connection factor.
        const double cf = delta ? std::sqrt(3.0) : 1.0, b = std::sqrt(3.0) / 2 * 10 / (2 * cf);
        EXPECT_EQ(cmds[2], "mi_modifycircprop(\"Phase B\",1," + femm::format_number(-0.5 * 10 * std::cos(M_PI / 2) / (2 * cf) + b) + ")");
        EXPECT_EQ(out["simulation_parameters"]["V_max"], delta ? 300.0 : 300 / std::sqrt(3.0));
        EXPECT_EQ(out["simulation_parameters"]["parallel_paths"], 2);
        EXPECT_EQ(out["mtpa_candidates"].size(), 12u);
    }
}

TEST(TorqueSpeedCurve, AStopBeforeTheFirstAngleSendsNothing) {
    femm::ScopedRecording rec;
    femm::openfemm(1);
    Json data = motor_data();
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    EXPECT_THROW(pmsm::TorqueSpeedCurve(data, "x.FEM", [] { return true; }), infra::SimulationAborted);
    EXPECT_EQ(rec.last()->commands().size(), 1u);
    femm::closefemm();
}

// Ld = Lq: every angle past 90 trades torque for voltage, so field weakening starts at
// the speed where pure q current needs the whole voltage.
TEST(TorqueSpeedCurve, EnvelopeOfALinearMachine) {
    DebugSwitch debug(false);
    efftest::MachineParams p;
    p.psi_pm = 0.1;
    p.Ld = p.Lq = 1e-3;
    efftest::ScopedAnalyticMachine machine(p);
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::openfemm(1);
    Json data = motor_data();
    const Json out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM");
    femm::closefemm();
    EXPECT_EQ(machine.solves(), 12);

    const double V_max = 300 / std::sqrt(3.0), R = 0.5, I = 10;
    // γ = 90 at speed n needs |(R·I, ω·Lq·I... )|: v_d = −ω·Lq·I, v_q = R·I + ω·ψpm.
    const double pp = 4;
    auto v90 = [&](double n) {
        const double w = n * 2 * M_PI * pp / 60;
        return std::hypot(-w * p.Lq * I, R * I + w * p.psi_pm);
    };
    double lo = 0, hi = 1e5;
    for (int it = 0; it < 200; ++it) (v90((lo + hi) / 2) < 0.95 * V_max ? lo : hi) = (lo + hi) / 2;
    const auto& speeds = out["speed_rpm"];
    double expected_base = 0;
    for (const auto& s : speeds)
        if (s.get<double>() >= hi) {
            expected_base = s.get<double>();
            break;
        }
    EXPECT_EQ(out["base_speed_rpm"].get<double>(), expected_base);
    const auto& torque = out["torque_Nm"];
    const auto& gamma = out["gamma_deg"];
    const double t0 = torque[0].get<double>();
    EXPECT_NEAR(t0, 1.5 * pp * p.psi_pm * I, 1e-12);
    for (std::size_t k = 0; k < speeds.size(); ++k) {
        const double n = speeds[k].get<double>();
        if (n < expected_base) {
            EXPECT_EQ(torque[k].get<double>(), t0) << n;
            EXPECT_EQ(gamma[k].get<double>(), 90.0);
        } else if (k > 0 && speeds[k - 1].get<double>() >= expected_base) {
            EXPECT_LE(torque[k].get<double>(), torque[k - 1].get<double>()) << n;
            EXPECT_GE(gamma[k].get<double>(), gamma[k - 1].get<double>()) << n;
        }
        EXPECT_LE(out["power_W"][k].get<double>(), 1.5 * V_max * I);
        EXPECT_LE(out["voltage_V"][k].get<double>(), V_max);
    }
    EXPECT_GT(gamma.back().get<double>(), 90.0);
}

TEST(TorqueSpeedCurve, EdgesOfTheSweep) {
    DebugSwitch debug;
    const std::vector<double> flat(12, 0.1), zero(12, 0.0);
    std::vector<double> torque(12);
    for (int k = 0; k < 12; ++k) torque[k] = 10 - 0.5 * k;
    torque[1] = torque[0];  // equal greatest torque at 90 and 95: the smaller angle wins
    const Json a = run_curve(motor_data(), {torque, flat, zero});
    EXPECT_EQ(a["gamma_deg"][0], 90.0);
    EXPECT_EQ(a["speed_rpm"][0], 0.0);
    EXPECT_TRUE(a["gamma_deg"][0].is_number_float());
    EXPECT_TRUE(a["mtpa_candidates"][0]["gamma"].is_number_integer());

    // Standstill already at 0.95·V_max (R·I = 0.96·V_max): the base speed is 0.
    Json hot = motor_data();
    const double V_max = 300 / std::sqrt(3.0);
    hot["phase_resistance"] = "Phase A: " + infra::format_real(0.96 * V_max / 10);
    const Json b = run_curve(hot, {torque, flat, zero});
    EXPECT_EQ(b["base_speed_rpm"], 0.0);
    ASSERT_FALSE(b["voltage_V"].empty());
    EXPECT_LE(b["voltage_V"][0].get<double>(), V_max);

    // R·I above the limit: nothing is feasible, not even standstill.
    Json burnt = motor_data();
    burnt["phase_resistance"] = "Phase A: " + infra::format_real(1.01 * V_max / 10);
    std::vector<std::string> lines;
    const Json c = run_curve(burnt, {torque, flat, zero}, &lines);
    EXPECT_TRUE(c["speed_rpm"].empty());
    EXPECT_TRUE(c["torque_Nm"].empty());
    EXPECT_EQ(c["max_speed_rpm"], 0.0);
    EXPECT_EQ(c["base_speed_rpm"], 0.0);
    EXPECT_EQ(c["mtpa_candidates"].size(), 12u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Max torque: 0.0000 Nm"), lines.end());
}

TEST(TorqueSpeedCurve, PolePairsAndFailures) {
    struct Case {
        Json pole_pairs;
        std::int64_t expected;
    };
    const std::vector<double> flat(12, 0.1), zero(12, 0.0), torque(12, 1.0);
    for (const Case& c : {Case{"", 4}, Case{"abc", 4}, Case{"3", 3}, Case{nullptr, 4}}) {
        SCOPED_TRACE(c.pole_pairs.dump());
        Json data = motor_data();
        if (!c.pole_pairs.is_null()) data["Pole_Pairs"] = c.pole_pairs;
        EXPECT_EQ(run_curve(data, {torque, flat, zero})["simulation_parameters"]["pole_pairs"], c.expected);
    }
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::ScopedRecording rec;
    femm::openfemm(1);
    Json one_pole = motor_data();
    one_pole["NumPoles"] = "1";
    EXPECT_THROW(pmsm::TorqueSpeedCurve(one_pole, "x.FEM"), std::invalid_argument);
    Json one_phase = motor_data();
    one_phase["WindingTable"] = Json{{{"Phase", "Phase A"}}};
    EXPECT_THROW(pmsm::TorqueSpeedCurve(one_phase, "x.FEM"), std::invalid_argument);
    EXPECT_EQ(rec.last()->commands().size(), 1u);  // nothing solved for either
    femm::closefemm();
}

TEST(TorqueSpeedCurve, SkewSlicesAreSummedAndAveraged) {
    auto slice = [](double scale, std::size_t points) {
        Json s{{"simulation_parameters", {{"filename", "f"}, {"I_max", 10.0}}}};
        for (const char* key : {"speed_rpm", "torque_Nm", "power_W", "I_d", "I_q", "gamma_deg", "voltage_V"}) {
            Json v = Json::array();
            for (std::size_t k = 0; k < points; ++k) v.push_back(scale * static_cast<double>(k + 1));
            s[key] = v;
        }
        s["base_speed_rpm"] = 100.0 * scale;
        s["max_speed_rpm"] = scale * static_cast<double>(points);
        s["mtpa_candidates"] = Json::array({Json{{"gamma", 90}}});
        return s;
    };
    const Json c = pmsm::combine_skewed_TorqueSpeedCurve({slice(1, 3), slice(2, 3), slice(3, 2)}, "base");
    EXPECT_EQ(c["torque_Nm"], Json({6.0, 12.0, 9.0}));  // the third slice ends after two points
    EXPECT_EQ(c["power_W"], Json({6.0, 12.0, 9.0}));
    EXPECT_EQ(c["I_d"][0], 2.0);
    EXPECT_NEAR(c["I_d"][2].get<double>(), 3.0, 1e-15);  // slices 1 and 2 only: (3 + 6)/3
    EXPECT_EQ(c["speed_rpm"], slice(1, 3)["speed_rpm"]);
    EXPECT_EQ(c["base_speed_rpm"], 200.0);
    EXPECT_EQ(std::prev(c["simulation_parameters"].end()).key(), "num_slices");
    EXPECT_EQ(c["simulation_parameters"]["num_slices"], 3);
    EXPECT_EQ(c["max_speed_rpm"], 3.0);
    EXPECT_EQ(pmsm::combine_skewed_TorqueSpeedCurve({}, "base"),
              (Json{{"error", "skew combine received no slice results"}}));
}

TEST(TorqueSpeedCurve, RecordAsTheGoldenFile) {
    DebugSwitch debug(false);
    efftest::ScopedAnalyticMachine machine;
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::openfemm(1);
    Json data = motor_data();
    const Json out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM");
    femm::closefemm();
    const std::string text = infra::write_json(out, 4);
    if (std::getenv("QVL_WRITE_GOLDEN"))
        std::ofstream(std::string(QVL_TEST_DATA_DIR) + "/pmsm/torque_speed_curve.json", std::ios::binary) << text;
    EXPECT_EQ(text, losstest::golden("torque_speed_curve.json"));
}

}  // namespace
