// The efficiency map's set-up: current grid, rotor steps, speed limit, ψ_pm, inductance
// tables, and the inputs it refuses before anything is solved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/infra/femm/recording.hpp"
#include "core/infra/text_form.hpp"
#include "effmap_fixture.hpp"

namespace {

using efftest::map_data;
using efftest::run_map;

// The step asked for only sets how many equal steps an axis gets, so the last node falls on Max
// Current exactly. With 25 A and a step of 10, 2.5 rounds to 2 steps of 12.5 A; with 100 and 30,
// 3.33 rounds to 3 steps of 33.3 A. A blank or negative step gives ten steps.
TEST(EffMapSetup, CurrentGrid) {
    losstest::DebugSwitch debug(false);
    struct Case {
        const char* i_max;
        const char* step;
        std::vector<double> id_axis;  // empty: not checked
        // Nodes per current axis, and points in the table. Counting i and j steps from zero
        // current on the ten-step grid, a node is left out when even its cell's inner corner is
        // beyond the limit, (i-1)² + (j-1)² > 100. That drops 12 of the 121 nodes and leaves 109;
        // on the two coarse grids every node stays.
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
        // Fatal, because an error record has none of the tables read below.
        ASSERT_FALSE(out.contains("error")) << out.dump();
        EXPECT_EQ(out["simulation_parameters"]["grid_n_id"], c.axis);
        EXPECT_EQ(out["flux_lut"]["Iq_axis"].size(), c.axis);
        EXPECT_EQ(out["lut"].size(), c.valid);
        if (!c.id_axis.empty()) {
            // Compared exactly, which holds because -12.5 has an exact binary form.
            EXPECT_EQ(out["flux_lut"]["Id_axis"], Json(c.id_axis));
        }
        // Index i counts up from -100 A and j from 0 A, so [4][8] is I_d = -100 + 4·10 = -60 and
        // I_q = 80. For [1][8] the inner corner is (-80, 70), 106.3 A from zero and so outside.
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
    // Text that is no number gives 5, a fraction is cut rather than rounded (3.7 gives 3), and the
    // result is held between 2 and 10.
    for (const auto& [text, steps] : {std::pair{"abc", 5}, std::pair{"1", 2}, std::pair{"15", 10}, std::pair{"3.7", 3}}) {
        SCOPED_TRACE(text);
        Json data = map_data();
        data["Max Current (A)"] = "10";
        data["Eff_Rotor_Steps"] = text;
        int solves = 0;
        const Json out = run_map(data, {}, nullptr, &solves);
        EXPECT_EQ(out["simulation_parameters"]["rotor_sweep_steps"], steps);
        // Each of the 109 table points is solved once per rotor step, plus one solve for the whole
        // map: 3 steps make 1 + 327 = 328. A retry or a skipped point would change the count.
        EXPECT_EQ(solves, 1 + 109 * steps);
    }
}

// The top speed of linear machines (R 0.05 Ω, V_max 173.2 V, 4 pole pairs, 100 A): where
// 100 A on the −d axis needs the whole voltage, (R·I)² + (ω·ψd)² = V_max², when that comes
// before ten times the speed at which 100 A on the q axis does, (R·I + ω·ψd)² + (ω·ψq)² =
// V_max²; else the latter. The same figure at the largest and smallest current steps the form
// allows and at every speed step, each giving a map.
TEST(EffMapSetup, TopSpeedIsTheMotorsWhateverTheGrids) {
    losstest::DebugSwitch debug(false);
    // V is the phase voltage amplitude from a 300 V bus. Speeds below are electrical, in rad/s;
    // to_rpm divides by the 4 pole pairs to give shaft rpm.
    const double R = 0.05, I = 100, V = 300 / std::sqrt(3.0), to_rpm = 60 / (2 * std::numbers::pi * 4);
    struct Case {
        const char* name;
        double Ld;
        bool capped;
        // A rule that ends in a space is only the start of the expected text; the check appends
        // the end speed to it.
        std::string rule;
    };
    const std::string q_base = "10 times the speed at which Max Current on the q axis needs the whole bus voltage";
    const Case cases[] = {
        {"the end within ten q-axis speeds", 0.5e-3, false,
         "the speed at which Max Current on the -d axis needs the whole bus voltage, beyond which the motor makes no "
         "torque"},
        {"the d-axis flux linkage passing zero", 1.2e-3, true,
         q_base + ": at Max Current the d-axis flux linkage passes zero, so the motor weakens its field without end"},
        {"the end far beyond", 0.99e-3, true, q_base + ", short of the motor's end at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        efftest::MachineParams m;
        m.Ld = c.Ld;
        const double psi_end = m.psi_pm - c.Ld * I;
        // Zero or negative when the d-current cancels the magnets entirely. The end speed below
        // then has no meaning, and the capped branch keeps it out of the expected value.
        const double w_end = std::sqrt(V * V - R * I * R * I) / psi_end;
        // The q-axis voltage equation ordered by powers of ω, with ψd = psi_pm because I_d is 0.
        // Its constant term is 5² - 173.2² = -29975, so the roots have opposite signs and the one
        // with +sqrt is the speed.
        const double a = m.psi_pm * m.psi_pm + m.Lq * I * m.Lq * I, b = 2 * R * I * m.psi_pm, cq = R * I * R * I - V * V;
        const double w_q = (-b + std::sqrt(b * b - 4 * a * cq)) / (2 * a);
        const double expected = (c.capped ? 10 * w_q : w_end) * to_rpm;
        // Confirms that each machine really falls in the case it is listed under. The ψ test
        // stands apart because a negative w_end would never exceed 10·w_q.
        EXPECT_EQ(w_end > 10 * w_q || psi_end <= 0, c.capped);
        const auto check = [&](const char* step, const char* speeds, const char* sweep) {
            SCOPED_TRACE(std::string("Current Step ") + step + ", Speed Step " + speeds);
            Json data = map_data();
            data["Current Step"] = step;
            data["Speed Step"] = speeds;
            data["Eff_Rotor_Steps"] = sweep;
            const Json out = run_map(data, m);
            ASSERT_FALSE(out.contains("error")) << out.dump().substr(0, 300);
            const auto& sp = out["simulation_parameters"];
            // A relative tolerance this tight leaves no room for a speed interpolated on the grid
            // or rounded to a speed step.
            EXPECT_NEAR(sp["speed_max_rpm"].get<double>(), expected, 1e-12 * expected);
            EXPECT_EQ(sp["n_max_rpm"], sp["speed_max_rpm"]);
            // A far end is named by its own speed.
            const std::string far = c.rule.back() == ' '
                                        ? infra::format_fixed(w_end * to_rpm, 1) + " rpm, beyond which it makes no torque"
                                        : "";
            EXPECT_EQ(sp["top_speed_rule"], c.rule + far);
            EXPECT_EQ(out["speed_rpm_axis"].back(), sp["speed_max_rpm"]);
            // Speed Step is the number of points on the axis, not their spacing, and the top speed
            // is the last of them.
            EXPECT_EQ(out["speed_rpm_axis"].size(), static_cast<std::size_t>(std::stoi(speeds)));
        };
        // Step 100 leaves two nodes per axis and step 1 gives 101, the finest grid accepted. Both
        // hold the points (-100, 0) and (0, 100) that the top speed is read from, so it must not
        // move.
        for (const char* step : {"100", "1"}) check(step, "50", "2");
        for (const char* speeds : {"2", "3", "10", "200"}) check("10", speeds, "5");
    }
}

// A bus that cannot drive Max Current even at standstill leaves the map no speed to start
// from: refused in so many words.
TEST(EffMapSetup, ABusThatCannotDriveMaxCurrentIsRefused) {
    losstest::DebugSwitch debug(false);
    Json data = map_data();
    data["Max Current (A)"] = "10";
    // 10 A through 20 Ω takes 200 V, more than the 173.21 V available before any speed voltage is
    // added.
    data["phase_resistance"] = "Phase A: 20";
    try {
        run_map(data);
        // Without this a run that throws nothing would pass, since the message is compared only in
        // the handler.
        ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The bus cannot drive Max Current (A) 10 A even at standstill: the winding's resistance "
                               "takes 200.00 V of the 173.21 V the bus gives a phase.");
    }
}

// In a linear machine the flux linkage is a straight line in the current, so the chord (Apparent)
// and the slope (Incremental) both equal the machine's own inductance at every node.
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
                    // The last row is I_d = 0 and the first column I_q = 0. An apparent inductance
                    // divides by that current, so there it has no value and must be null.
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
        // Guards against tables of nulls, which would skip every comparison above. The Apparent
        // tables have at most 109 - 11 = 98 values each, so neither passes this alone.
        EXPECT_GT(checked, 100u);
        EXPECT_NEAR(f["psi_pm_Wb"].get<double>(), p.psi_pm, 1e-12);
    }
}

// The zero-current point gives the magnets' flux linkage and the two at the current limit
// on the axes the top speed: a map that lost one of them, each tried twice, fails naming it.
TEST(EffMapSetup, AMapWithoutAPointItNeedsFails) {
    losstest::DebugSwitch debug(false);
    struct Case {
        double I_d, I_q;
        const char* text;
    };
    const Case cases[] = {
        {0, 0,
         "The efficiency map's zero-current point (Id=0.0, Iq=0.0), from which it reads its magnets' flux linkage, "
         "could not be solved, tried twice: error: cannot write the solution"},
        {-100, 0,
         "The efficiency map's point at the current limit on the -d axis (Id=-100.0, Iq=0.0), from which it reads "
         "its top speed, could not be solved, tried twice: error: cannot write the solution"},
        {0, 100,
         "The efficiency map's point at the current limit on the q axis (Id=0.0, Iq=100.0), from which it reads its "
         "top speed, could not be solved, tried twice: error: cannot write the solution"},
    };
    for (const Case& c : cases) {
        efftest::MachineParams p;
        // Fails by current rather than by call count, so the second try fails as well. The
        // tolerance allows for rounding in the grid's node values.
        p.fail_at = [&](double i_d, double i_q) { return std::fabs(i_d - c.I_d) < 1e-6 && std::fabs(i_q - c.I_q) < 1e-6; };
        std::vector<std::string> lines;
        // The whole record is compared: a failed map returns the error alone, with no partial
        // tables beside it.
        EXPECT_EQ(run_map(map_data(), p, &lines), (Json{{"error", c.text}}));
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("  Efficiency map failed: ") + c.text), lines.end());
    }
}

// All three refusals share one recording, so the single count at the end covers them together. A
// missing phase comes back as an error record, while a grid that is too fine throws.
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
        // A refusal must leave the caller's settings as they were, with no defaults or parsed
        // values written back.
        EXPECT_EQ(data, before);
    }
    EXPECT_EQ(rec.last()->commands().size(), 1u);  // setcurrentdirectory only
    femm::closefemm();
}

// Zero parallel paths fails every point for the same reason, so the message gives that reason once
// with its count instead of repeating it 109 times.
TEST(EffMapSetup, NoSolvedPointIsAnEmptyLut) {
    losstest::DebugSwitch debug(false);
    Json zero_paths = map_data();
    zero_paths["Max Current (A)"] = "10";
    zero_paths["Parallel_Paths"] = "0";
    std::vector<std::string> lines;
    EXPECT_EQ(run_map(zero_paths, {}, &lines),
              (Json{{"error", "LUT is empty — all FEA points failed: 109 of 109 table points, each tried twice "
                              "(parallel_paths is 0: the flux linkage cannot be divided by it (109 points))"}}));
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("parallel_paths is 0"), std::string::npos) << lines.back();
}

}  // namespace
