// The torque-speed curve: what it sends, its envelope on an analytic machine and on
// scripted candidates, and the skew combination.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "loss_fixture.hpp"
#include "support/checkout_paths.hpp"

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

Json run_machine(Json data, const efftest::MachineParams& p, int* solves = nullptr) {
    efftest::ScopedAnalyticMachine machine(p);
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::openfemm(1);
    Json out;
    printed_lines([&] { out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM"); });
    femm::closefemm();
    if (solves) *solves = machine.solves();
    return out;
}

// The classical d-q machine at the current limit: voltage and torque at angle γ and
// electrical speed ω, winding current I, resistance R.
struct Classical {
    efftest::MachineParams m;
    double I = 10, R = 0.5, V = 300 / std::sqrt(3.0);
    double id(double g) const { return I * std::cos(g * M_PI / 180); }
    double iq(double g) const { return I * std::sin(g * M_PI / 180); }
    double torque(double g) const {
        return 1.5 * m.pole_pairs * ((m.psi_pm + m.Ld * id(g)) * iq(g) - m.Lq * iq(g) * id(g));
    }
    double volt(double g, double w) const {
        return std::hypot(R * id(g) - w * m.Lq * iq(g), R * iq(g) + w * (m.psi_pm + m.Ld * id(g)));
    }
    // The speed (rpm) at which angle γ reaches the voltage limit, by bisection.
    double limit_rpm(double g) const {
        double lo = 0, hi = 1e6;
        for (int it = 0; it < 200; ++it) (volt(g, (lo + hi) / 2) <= V ? lo : hi) = (lo + hi) / 2;
        return lo * 60 / (2 * M_PI * m.pole_pairs);
    }
    double mtpa() const {
        double best = 90;
        for (double g = 90; g <= 180; g += 1e-4)
            if (torque(g) > torque(best)) best = g;
        return best;
    }
};

TEST(TorqueSpeedCurve, ScansSevenAnglesAtTwoRotorPositionsAndClosesTheView) {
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
        std::vector<std::string> labels;
        infra::ProgressTracker tracker(14, [&](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
        const Json out = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM", {}, &tracker);
        const auto cmds = rec.last()->commands();
        femm::closefemm();
        // Per solve: the turn, three currents, solve, load, torque, three flux linkages.
        ASSERT_EQ(cmds.size(), 1 + 14 * 10 + 2u);  // setcurrentdirectory first, the turn back and mo_close last
        for (int k = 0; k < 14; ++k) {
            const auto at = [&](int i) { return cmds[1 + 10 * k + i]; };
            // No slot count: half the 6·f ripple period of four pole pairs, 7.5°, apart.
            EXPECT_EQ(at(0), std::string("mi_modifyboundprop(\"SlidingBand\",10,") + (k % 2 ? "7.5" : "0") + ")");
            for (int i = 1; i < 4; ++i) EXPECT_EQ(at(i).rfind("mi_modifycircprop(", 0), 0u) << at(i);
            EXPECT_EQ(at(4), "mi_analyze(1)");
            EXPECT_EQ(at(5), "mi_loadsolution()");
            EXPECT_EQ(at(6), "mo_gapintegral(\"SlidingBand\",0)");
            EXPECT_EQ(at(7), "mo_getcircuitproperties(\"Phase A\")");
        }
        EXPECT_EQ(cmds[cmds.size() - 2], "mi_modifyboundprop(\"SlidingBand\",10,0)");
        EXPECT_EQ(cmds.back(), "mo_close()");
        // γ = 90 at the second position (30° electrical): phase A = −I·sin 30° per path and connection.
        const double cf = delta ? std::sqrt(3.0) : 1.0;
        const std::string a = "mi_modifycircprop(\"Phase A\",1,";
        ASSERT_EQ(cmds[12].rfind(a, 0), 0u) << cmds[12];
        const std::string value = cmds[12].substr(a.size(), cmds[12].size() - a.size() - 1);
        EXPECT_NEAR(num::parse_real(value).value(), -10 * std::sin(M_PI / 6) / (2 * cf), 1e-12);
        EXPECT_EQ(out["simulation_parameters"]["V_max"], delta ? 300.0 : 300 / std::sqrt(3.0));
        EXPECT_EQ(out["simulation_parameters"]["parallel_paths"], 2);
        ASSERT_EQ(out["mtpa_candidates"].size(), 7u);
        EXPECT_EQ(out["mtpa_candidates"][0]["gamma"], 90.0);
        EXPECT_EQ(out["mtpa_candidates"][6]["gamma"], 180.0);
        ASSERT_EQ(labels.size(), 14u);
        EXPECT_EQ(labels.back(), "Torque-speed curve \u2014 MTPA scan 14/14");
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

// A surface-magnet (Ld = Lq) and an interior-magnet (Ld < Lq) machine against the
// classical solution at the current limit: the MTPA torque from standstill to the base
// speed, where the MTPA angle needs the whole voltage, then field weakening up to the
// speed at which torque at the current limit is gone.
TEST(TorqueSpeedCurve, EnvelopeAgainstTheClassicalSolution) {
    DebugSwitch debug(false);
    efftest::MachineParams spm, ipm;
    spm.psi_pm = 0.1;
    spm.Ld = spm.Lq = 2e-3;
    ipm.psi_pm = 0.08;
    ipm.Ld = 1e-3;
    ipm.Lq = 3e-3;
    for (const auto& m : {spm, ipm}) {
        SCOPED_TRACE(m.Lq);
        Classical c{m};
        int solves = 0;
        const Json out = run_machine(motor_data(), m, &solves);
        EXPECT_EQ(solves, 14);
        const double g_mtpa = c.mtpa();
        EXPECT_NEAR(out["torque_Nm"][0].get<double>(), c.torque(g_mtpa), 1e-5 * c.torque(g_mtpa));
        EXPECT_NEAR(out["gamma_deg"][0].get<double>(), g_mtpa, 0.1);
        EXPECT_NEAR(out["base_speed_rpm"].get<double>(), c.limit_rpm(g_mtpa), 1e-3 * c.limit_rpm(g_mtpa));
        // The last angle to reach the voltage limit with torque left: 180° here.
        double top = 0;
        for (double g = 90; g <= 180; g += 0.01)
            if (c.torque(g) >= 0) top = std::max(top, c.limit_rpm(g));
        EXPECT_NEAR(out["max_speed_rpm"].get<double>(), top, 1e-3 * top);
        EXPECT_NEAR(out["torque_Nm"].back().get<double>(), 0.0, 0.02 * c.torque(g_mtpa));
        const auto& speeds = out["speed_rpm"];
        ASSERT_EQ(speeds.size(), 50u);
        for (std::size_t k = 0; k < speeds.size(); ++k) {
            const double n = speeds[k].get<double>(), w = n * 2 * M_PI * m.pole_pairs / 60;
            // The best angle the voltage allows at this speed, by brute force.
            double best = -1e9;
            for (double g = 90; g <= 180; g += 0.01)
                if (c.volt(g, w) <= c.V * (1 + 1e-9)) best = std::max(best, c.torque(g));
            EXPECT_NEAR(out["torque_Nm"][k].get<double>(), best, 2e-3 * c.torque(g_mtpa)) << n;
            EXPECT_LE(out["power_W"][k].get<double>(), 1.5 * c.V * c.I * (1 + 1e-9));
            // The voltage the point needs at its angle, which no point of the curve has above
            // the limit.
            const double v = out["voltage_V"][k].get<double>();
            EXPECT_NEAR(v, c.volt(out["gamma_deg"][k].get<double>(), w), 2e-3 * c.V) << n;
            EXPECT_LE(v, c.V * (1 + 1e-9)) << n;
        }
        // Standstill needs the resistive drop only; the last speed is where the voltage runs out.
        EXPECT_NEAR(out["voltage_V"][0].get<double>(), c.R * c.I, 1e-9 * c.V);
        EXPECT_NEAR(out["voltage_V"].back().get<double>(), c.V, 1e-9 * c.V);
    }
}

TEST(TorqueSpeedCurve, EdgesOfTheSweep) {
    DebugSwitch debug;
    const efftest::MachineParams m;
    const double V_max = 300 / std::sqrt(3.0);
    // Standstill already near the limit (R·I = 0.96·V_max): a short curve, its base speed
    // the MTPA angle's own limit.
    Json hot = motor_data();
    hot["phase_resistance"] = "Phase A: " + infra::format_real(0.96 * V_max / 10);
    const Json b = run_machine(hot, m);
    Classical c{m, 10, 0.96 * V_max / 10};
    EXPECT_NEAR(b["base_speed_rpm"].get<double>(), c.limit_rpm(c.mtpa()), 1e-3 * c.limit_rpm(c.mtpa()));
    EXPECT_EQ(b["speed_rpm"][0], 0.0);
    EXPECT_TRUE(b["gamma_deg"][0].is_number_float());
    EXPECT_NEAR(b["voltage_V"][0].get<double>(), 0.96 * V_max, 1e-9 * V_max);

    // R·I above the limit: nothing is feasible, not even standstill.
    Json burnt = motor_data();
    burnt["phase_resistance"] = "Phase A: " + infra::format_real(1.01 * V_max / 10);
    efftest::ScopedAnalyticMachine machine(m);
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::openfemm(1);
    Json cc;
    const auto lines = printed_lines([&] { cc = pmsm::TorqueSpeedCurve(burnt, "temp_TSCurve.FEM"); });
    femm::closefemm();
    EXPECT_TRUE(cc["speed_rpm"].empty());
    EXPECT_TRUE(cc["torque_Nm"].empty());
    EXPECT_EQ(cc["max_speed_rpm"], 0.0);
    EXPECT_EQ(cc["base_speed_rpm"], 0.0);
    EXPECT_EQ(cc["mtpa_candidates"].size(), 7u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  Max torque: 0.0000 Nm"), lines.end());
    // The empty curve ends as a failed study, for its reason.
    EXPECT_EQ(cc["error"], "no speed keeps within the voltage limit: at standstill the current limit needs " +
                               infra::format_general(1.01 * V_max, 4) + " V per phase, more than the " +
                               infra::format_general(V_max, 4) + " V the DC bus gives");
    // So at a million amperes or on a microvolt bus, the form's extremes.
    for (const auto& [key, text, needed, bus] :
         {std::tuple{"Current (A)", "1e6", 0.5e6, V_max}, std::tuple{"DC Bus Voltage (V)", "1e-6", 5.0, 1e-6 / std::sqrt(3.0)}}) {
        SCOPED_TRACE(key);
        Json d = motor_data();
        d[key] = text;
        const Json out = run_machine(d, m);
        EXPECT_TRUE(out["speed_rpm"].empty());
        EXPECT_EQ(out["error"], "no speed keeps within the voltage limit: at standstill the current limit needs " +
                                    infra::format_general(needed, 4) + " V per phase, more than the " +
                                    infra::format_general(bus, 4) + " V the DC bus gives");
    }
    // A curve with points has no error.
    EXPECT_FALSE(b.contains("error"));
}

TEST(TorqueSpeedCurve, PolePairsAndFailures) {
    struct Case {
        Json pole_pairs;
        std::int64_t expected;
    };
    efftest::MachineParams m;
    for (const Case& c : {Case{"", 4}, Case{"abc", 4}, Case{"3", 3}, Case{nullptr, 4}}) {
        SCOPED_TRACE(c.pole_pairs.dump());
        Json data = motor_data();
        if (!c.pole_pairs.is_null()) data["Pole_Pairs"] = c.pole_pairs;
        EXPECT_EQ(run_machine(data, m)["simulation_parameters"]["pole_pairs"], c.expected);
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

// Two slices of half the stack each (half the flux linkages and torque at every current)
// combine into the curve of the whole machine: one voltage check on the summed flux.
TEST(TorqueSpeedCurve, SkewSlicesMakeOneMachine) {
    DebugSwitch debug(false);
    efftest::MachineParams whole, half;
    whole.psi_pm = 0.1;
    whole.Ld = 1e-3;
    whole.Lq = 2e-3;
    half = whole;
    half.psi_pm /= 2;
    half.Ld /= 2;
    half.Lq /= 2;
    const Json full = run_machine(motor_data(), whole);
    const Json slice = run_machine(motor_data(), half);
    EXPECT_NEAR(slice["max_speed_rpm"].get<double>(), 2 * full["max_speed_rpm"].get<double>(),
                0.02 * full["max_speed_rpm"].get<double>());  // what a slice alone would claim
    const Json c = pmsm::combine_skewed_TorqueSpeedCurve({slice, slice}, "base");
    for (const char* key : {"base_speed_rpm", "max_speed_rpm"})
        EXPECT_NEAR(c[key].get<double>(), full[key].get<double>(), 1e-9 * full[key].get<double>()) << key;
    for (const char* key : {"speed_rpm", "torque_Nm", "power_W", "gamma_deg", "voltage_V"})
        for (std::size_t k = 0; k < full[key].size(); ++k)
            EXPECT_NEAR(c[key][k].get<double>(), full[key][k].get<double>(),
                        1e-9 * (1 + std::fabs(full[key][k].get<double>()))) << key << " " << k;
    EXPECT_EQ(std::prev(c["simulation_parameters"].end()).key(), "num_slices");
    EXPECT_EQ(c["simulation_parameters"]["num_slices"], 2);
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
        std::ofstream(checkout::test_data_dir().string() + "/pmsm/torque_speed_curve.json", std::ios::binary) << text;
    EXPECT_EQ(text, losstest::golden("torque_speed_curve.json"));
}

}  // namespace
