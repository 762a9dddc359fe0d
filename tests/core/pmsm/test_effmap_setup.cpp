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
    const Case cases[] = {{"100", "", {}, 11, 90},
                          {"100", "-5", {}, 11, 90},
                          {"25", "10", {-25, -12.5, 0}, 3, 6},
                          {"100", "30", {}, 4, 11}};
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
            // (−60, 80) lies on the circle; (−70, 80) outside it.
            EXPECT_FALSE(out["flux_lut"]["psi_d_map"][4][8].is_null());
            EXPECT_TRUE(out["flux_lut"]["psi_d_map"][3][8].is_null());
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
        EXPECT_EQ(solves, 1 + 90 * steps);
    }
}

TEST(EffMapSetup, SpeedLimitFromTheSmallestFluxLinkage) {
    losstest::DebugSwitch debug;
    efftest::MachineParams p;
    p.psi_pm = 0.5;
    p.Ld = p.Lq = 0.0;  // |ψ| = 0.5 Wb at every point
    std::vector<std::string> lines;
    const Json out = run_map(map_data(), p, &lines);
    const auto& sp = out["simulation_parameters"];
    EXPECT_NEAR(sp["V_max"].get<double>(), 173.205, 1e-3);
    EXPECT_NEAR(sp["n_max_rpm"].get<double>(), 826.99, 0.005);
    EXPECT_NEAR(sp["speed_max_rpm"].get<double>(), 909.69, 0.005);
    EXPECT_EQ(out["speed_rpm_axis"][0], 0.01);
    EXPECT_EQ(out["speed_rpm_axis"].back(), sp["speed_max_rpm"]);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  Derived n_max = 827.0 RPM  (ω_max_elec = 346.4 rad/s,  |ψ|_min = 0.50000 Wb)"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  psi_pm (psi_d at zero current) ≈ 0.500000 Wb"), lines.end());
}

// Deep field weakening cancels the magnets' flux at zero torque (ψ_pm = Ld·I_max here), so
// the smallest flux of the whole table would stretch the speed axis far past the last speed
// that carries load; the limit comes from the points that make the map's torques, and the
// loaded speeds fill the axis but for its last tenth.
TEST(EffMapSetup, SpeedAxisEndsWhereTheLoadEnds) {
    losstest::DebugSwitch debug(false);
    Json data = map_data();
    data["Speed Step"] = "40";
    const Json out = run_map(data);
    ASSERT_FALSE(out.contains("error")) << out.dump();
    const auto& sp = out["simulation_parameters"];

    // The points that make the map's smallest torque step; those at Iq = 0 make none.
    const double least_torque = 0.99 * out["torque_Nm_axis"][1].get<double>();
    double psi_loaded = 1e300;
    for (const Json& pt : out["lut"])
        if (pt["torque"].get<double>() >= least_torque)
            psi_loaded = std::min(psi_loaded, std::hypot(pt["psi_d"].get<double>(), pt["psi_q"].get<double>()));
    ASSERT_NEAR(psi_loaded, std::hypot(0.01, 0.02), 1e-9);  // Id = −90 A, Iq = 10 A
    const double n_max = sp["V_max"].get<double>() / psi_loaded * 60.0 / (2.0 * std::numbers::pi * 4.0);
    EXPECT_NEAR(sp["n_max_rpm"].get<double>(), n_max, 1e-6 * n_max);

    const Json& speed = out["speed_rpm_axis"];
    const Json& torque = out["torque_Nm_axis"];
    const Json& eff = out["efficiency_pct"];
    double last_loaded = 0.0;
    for (std::size_t i = 0; i < speed.size(); ++i)
        for (std::size_t j = 0; j < torque.size(); ++j)
            if (torque[j].get<double>() > 0.0 && eff[i][j].is_number()) last_loaded = speed[i].get<double>();
    EXPECT_LE(last_loaded, n_max);
    EXPECT_GE(last_loaded, 0.85 * sp["speed_max_rpm"].get<double>());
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
    // The (0, 0) cell is the first of the last row: count the valid cells before it.
    int before = 0;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j <= 10; ++j) before += std::hypot(-100 + 10 * i, 10 * j) <= 100 + 1e-9;
    efftest::MachineParams p;
    p.fail_analyze = 1 + 5 * before + 1;
    const Json out = run_map(map_data(), p);
    EXPECT_TRUE(out["flux_lut"]["psi_d_map"][10][0].is_null());
    double mean = 0;
    for (const auto& pt : out["lut"]) mean += pt["psi_d"].get<double>() / static_cast<double>(out["lut"].size());
    EXPECT_NEAR(out["flux_lut"]["psi_pm_Wb"].get<double>(), mean, 1e-15);
    EXPECT_EQ(out["lut"].size(), 89u);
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
