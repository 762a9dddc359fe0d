// The efficiency map's set-up: current grid, rotor steps, speed limit, ψ_pm, inductance
// tables, and the inputs it refuses before anything is solved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/infra/femm/recording.hpp"
#include "effmap_fixture.hpp"

namespace {

using efftest::map_data;
using efftest::run_map;

TEST(EffMapSetup, CurrentGrid) {
    losstest::DebugSwitch debug(false);
    struct Case {
        const char* i_max;
        const char* step;
        std::vector<double> id_axis;  // empty: not checked
        std::size_t axis, valid;
    };
    // The nodes of every cell that reaches within the current limit.
    const Case cases[] = {{"100", "", {}, 11, 109},
                          {"100", "-5", {}, 11, 109},
                          {"25", "10", {-25, -12.5, 0}, 3, 9},
                          {"100", "30", {}, 4, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.i_max) + " / " + c.step);
        Json data = map_data();
        data["Max Current (A)"] = c.i_max;
        data["Current Step"] = c.step;
        const Json out = run_map(data);
        ASSERT_FALSE(out.contains("error")) << out.dump();
        EXPECT_EQ(out["simulation_parameters"]["grid_n_id"], c.axis);
        EXPECT_EQ(out["flux_lut"]["Iq_axis"].size(), c.axis);
        EXPECT_EQ(out["lut"].size(), c.valid);
        if (!c.id_axis.empty()) {
            EXPECT_EQ(out["flux_lut"]["Id_axis"], Json(c.id_axis));
        }
        if (c.axis == 11) {
            // (−60, 80) lies on the circle; (−70, 80) beyond it is a corner of the cell whose
            // corner (−60, 70) lies within; (−90, 80) closes no such cell.
            EXPECT_FALSE(out["flux_lut"]["psi_d_map"][4][8].is_null());
            EXPECT_FALSE(out["flux_lut"]["psi_d_map"][3][8].is_null());
            EXPECT_TRUE(out["flux_lut"]["psi_d_map"][1][8].is_null());
        }
    }
    EXPECT_EQ(pmsm::current_axis_steps(35, 10), 4);  // 3.5 goes to the even neighbour
    EXPECT_EQ(pmsm::current_axis_steps(25, 10), 2);
}

TEST(EffMapSetup, RotorStepsAreReadCutAndClamped) {
    losstest::DebugSwitch debug(false);
    for (const auto& [text, steps] : {std::pair{"abc", 5}, std::pair{"1", 2}, std::pair{"15", 10}, std::pair{"3.7", 3}}) {
        SCOPED_TRACE(text);
        Json data = map_data();
        data["Max Current (A)"] = "10";
        data["Eff_Rotor_Steps"] = text;
        int solves = 0;
        const Json out = run_map(data, {}, nullptr, &solves);
        EXPECT_EQ(out["simulation_parameters"]["rotor_sweep_steps"], steps);
        EXPECT_EQ(solves, 1 + 109 * steps);
    }
}

// With Ld = Lq = 0 every point has ψ = (0.5, 0) Wb and makes T = 1.5·4·0.5·i_q: the map's
// smallest torque T1 = 1.05·300/9 = 35 N·m needs i_q = 35/3 A, least voltage at i_d = 0,
// where v = R·i_q + ω·0.5 along q reaches V_max at ω = 2·(V_max − R·i_q).
TEST(EffMapSetup, SpeedLimitWhereTheSmallestTorqueNeedsTheWholeVoltage) {
    losstest::DebugSwitch debug;
    efftest::MachineParams p;
    p.psi_pm = 0.5;
    p.Ld = p.Lq = 0.0;
    std::vector<std::string> lines;
    const Json out = run_map(map_data(), p, &lines);
    const auto& sp = out["simulation_parameters"];
    EXPECT_NEAR(sp["V_max"].get<double>(), 173.205, 1e-3);
    EXPECT_NEAR(out["torque_Nm_axis"][1].get<double>(), 35.0, 1e-9);
    const double omega = 2 * (300 / std::sqrt(3.0) - 0.05 * 35.0 / 3);
    const double n_max = omega * 60 / (2 * std::numbers::pi * 4);
    EXPECT_NEAR(sp["n_max_rpm"].get<double>(), n_max, 1e-9 * n_max);
    EXPECT_EQ(sp["speed_max_rpm"], sp["n_max_rpm"]);
    EXPECT_EQ(out["speed_rpm_axis"][0], 0.0);
    EXPECT_EQ(out["speed_rpm_axis"].back(), sp["speed_max_rpm"]);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  Derived n_max = 824.2 RPM  (ω_max_elec = 345.2 rad/s,  |ψ|_min = 0.50000 Wb)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  psi_pm (psi_d at zero current) ≈ 0.500000 Wb"), lines.end());
}

// The highest speed at which a linear machine makes torque T within |I| ≤ I_max and
// |v| ≤ V_max, by a dense walk along its torque contour: for each i_d, the i_q of T, its
// flux linkages and the larger root of |v(ω)|² = V_max².
double top_speed_rpm(const efftest::MachineParams& m, double R, double V_max, double I_max, double T) {
    const double p = m.pole_pairs;
    double best = 0;
    for (int k = 0; k <= 400000; ++k) {
        const double id = -I_max * k / 400000.0;
        const double lever = 1.5 * p * (m.psi_pm + (m.Ld - m.Lq) * id);
        if (lever <= 0) continue;
        const double iq = T / lever;
        if (std::hypot(id, iq) > I_max) continue;
        const double pd = m.psi_pm + m.Ld * id, pq = m.Lq * iq;
        const double a = pd * pd + pq * pq, b = R * (iq * pd - id * pq), c = R * R * (id * id + iq * iq) - V_max * V_max;
        best = std::max(best, (-b + std::sqrt(b * b - a * c)) / a);
    }
    return best * 60 / (2 * std::numbers::pi * p);
}

// The map ends where its smallest torque can no longer be made, the same for a coarse and a
// fine current grid: with the magnets' flux cancelled inside the current limit (Ld·85 A =
// ψ_pm, a node of the 5 A grid only), where the speed comes from the torque contour between
// the grid's nodes, and with it cancelled beyond (Ld·200 A), where it comes from the limit
// between them.
TEST(EffMapSetup, TopSpeedFollowsTheMotorNotTheCurrentGrid) {
    losstest::DebugSwitch debug(false);
    for (double Ld : {0.1 / 85, 0.5e-3}) {
        efftest::MachineParams m;
        m.Ld = Ld;
        double tops[2] = {};
        for (int k = 0; k < 2; ++k) {
            const char* step = k == 0 ? "10" : "5";
            SCOPED_TRACE(std::to_string(Ld) + " H, step " + step);
            Json data = map_data();
            data["Current Step"] = step;
            data["Speed Step"] = "20";
            const Json out = run_map(data, m);
            ASSERT_FALSE(out.contains("error")) << out.dump();
            const auto& sp = out["simulation_parameters"];
            const double T1 = out["torque_Nm_axis"][1].get<double>();
            const double expected = top_speed_rpm(m, sp["R_dc_Ohm"], sp["V_max"], 100, T1);
            tops[k] = sp["n_max_rpm"].get<double>();
            EXPECT_NEAR(tops[k], expected, 2e-3 * expected);

            // The axis ends there, and the last speed holds its cell of the smallest torque.
            const Json& speed = out["speed_rpm_axis"];
            EXPECT_EQ(speed.back(), sp["n_max_rpm"]);
            EXPECT_TRUE(out["efficiency_pct"][speed.size() - 1][1].is_number());
            // Every torque the table makes within the current limit has a cell at standstill.
            const double T_max = sp["T_max_lut"];
            for (std::size_t j = 1; j < out["torque_Nm_axis"].size(); ++j)
                EXPECT_EQ(out["efficiency_pct"][0][j].is_number(), out["torque_Nm_axis"][j].get<double>() <= T_max) << j;
        }
        EXPECT_NEAR(tops[1], tops[0], 0.05 * tops[0]);
    }
}

TEST(EffMapSetup, InductanceTablesOfALinearMachine) {
    losstest::DebugSwitch debug(false);
    efftest::MachineParams p;
    for (const char* type : {"Apparent", "Incremental"}) {
        SCOPED_TRACE(type);
        Json data = map_data();
        data["Eff_Inductance_Type"] = type;
        const Json out = run_map(data, p);
        const auto& f = out["flux_lut"];
        EXPECT_EQ(f["inductance_type"], type);
        std::size_t checked = 0;
        for (std::size_t i = 0; i < 11; ++i)
            for (std::size_t j = 0; j < 11; ++j) {
                const Json& ld = f["Ld_map"][i][j];
                const Json& lq = f["Lq_map"][i][j];
                if (std::string(type) == "Apparent") {
                    if (i == 10) {
                        EXPECT_TRUE(ld.is_null());
                    }
                    if (j == 0) {
                        EXPECT_TRUE(lq.is_null());
                    }
                }
                if (!ld.is_null()) {
                    EXPECT_NEAR(ld.get<double>(), p.Ld, 1e-9);
                    ++checked;
                }
                if (!lq.is_null()) {
                    EXPECT_NEAR(lq.get<double>(), p.Lq, 1e-9);
                    ++checked;
                }
            }
        EXPECT_GT(checked, 100u);
        EXPECT_NEAR(f["psi_pm_Wb"].get<double>(), p.psi_pm, 1e-12);
    }
}

TEST(EffMapSetup, AFailedZeroCurrentCellTakesTheMeanFluxLinkage) {
    losstest::DebugSwitch debug(false);
    // The (0, 0) cell is the first of the last row: count the solved nodes before it, those
    // of the cells that reach within the limit (nearest corner one step nearer on each axis).
    int before = 0;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j <= 10; ++j) before += std::hypot(-90 + 10 * i, 10 * std::max(j - 1, 0)) <= 100 + 1e-9;
    efftest::MachineParams p;
    p.fail_analyze = 1 + 5 * before + 1;
    const Json out = run_map(map_data(), p);
    EXPECT_TRUE(out["flux_lut"]["psi_d_map"][10][0].is_null());
    double mean = 0;
    for (const auto& pt : out["lut"]) mean += pt["psi_d"].get<double>() / static_cast<double>(out["lut"].size());
    EXPECT_NEAR(out["flux_lut"]["psi_pm_Wb"].get<double>(), mean, 1e-15);
    EXPECT_EQ(out["lut"].size(), 108u);
}

TEST(EffMapSetup, RefusalsSendNothing) {
    losstest::DebugSwitch debug(false);
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    femm::ScopedRecording rec;
    femm::openfemm(1);
    Json no_phase = map_data();
    no_phase["WindingTable"] = Json{{{"Phase", ""}}, {{"Coil", "1"}}};
    EXPECT_EQ(pmsm::EfficiencyMap(no_phase, "temp_EffMap.FEM"), (Json{{"error", "No phases found in WindingTable"}}));

    struct Case {
        const char* key;
        const char* value;
        const char* text;
    };
    const Case cases[] = {
        {"Current Step", "0.001",
         "Current grid too fine: Max Current (A) 100 / Current Step 0.001 gives 100000 steps per axis (at most 100)."},
        {"Speed Step", "5000", "Speed grid too fine: Speed Step 5000 gives 5000 points per axis (at most 200)."},
    };
    for (const auto& c : cases) {
        Json data = map_data();
        data[c.key] = c.value;
        const Json before = data;
        try {
            pmsm::EfficiencyMap(data, "temp_EffMap.FEM");
            ADD_FAILURE() << "no failure for " << c.key;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        EXPECT_EQ(data, before);
    }
    EXPECT_EQ(rec.last()->commands().size(), 1u);  // setcurrentdirectory only
    femm::closefemm();
}

TEST(EffMapSetup, NoSolvedPointIsAnEmptyLut) {
    losstest::DebugSwitch debug(false);
    Json zero_paths = map_data();
    zero_paths["Max Current (A)"] = "10";
    zero_paths["Parallel_Paths"] = "0";
    std::vector<std::string> lines;
    EXPECT_EQ(run_map(zero_paths, {}, &lines), (Json{{"error", "LUT is empty — all FEA points failed"}}));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("parallel_paths is 0"), std::string::npos) << lines.back();
}

}  // namespace
