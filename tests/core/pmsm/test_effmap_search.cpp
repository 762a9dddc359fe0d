// The operating-point search on synthetic tables and on an analytic machine, and the
// efficiency_map record as the results file holds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <numbers>

#include "core/infra/json/writer.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "effmap_fixture.hpp"
#include "support/checkout_paths.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::printed_lines;

Json lut_point(double torque, double I_d, double I_q, double loss_W = 0.0) {
    return Json{{"I_mag", std::hypot(I_d, I_q)}, {"gamma_deg", 90.0}, {"I_d", I_d}, {"I_q", I_q},
                {"torque", torque},              {"psi_d", 0.0},      {"psi_q", 0.0}, {"psi_total", 0.0},
                {"base_losses", {{"P_hyst_stator_base_W", loss_W}, {"freq_base_Hz", 100.0}}}};
}

// One speed (n_rpm) and the torque axis {0, T...}; R_dc 0, so only the base losses
// (hysteresis, in proportion to speed: freq_base = n·8/120) and friction count.
pmsm::EffMapTables tables(double n_rpm, std::vector<double> torques, std::vector<Json> lut) {
    pmsm::EffMapTables t;
    t.all_data = efftest::map_data();
    t.I_max = 100;
    t.V_max = 1000;
    t.NumPoles = 8;
    t.pole_pairs = 4;
    t.freq_base = n_rpm * 8 / 120;
    t.phases = {"Phase A", "Phase B", "Phase C"};
    t.speed_steps = static_cast<std::int64_t>(torques.size());
    t.speed_rpm_vec = std::vector<double>(torques.size(), n_rpm);
    t.torque_vec = std::move(torques);
    t.lut = std::move(lut);
    t.Id_axis = {-100, 0};
    t.Iq_axis = {0, 100};
    t.T_max_lut = 10;
    return t;
}

Json search(const pmsm::EffMapTables& t) {
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    Json out;
    printed_lines([&] { out = pmsm::efficiency_map_record(t); });
    return out;
}

TEST(EffMapSearch, ACellByHand) {
    // 300 rpm, 10 N·m, the best point losing 50 W (friction at its rated speed).
    auto t = tables(300, {0.0, 10.0}, {lut_point(0, 0, 0), lut_point(10, 0, 20)});
    t.P_fw_rated = 50;
    t.all_data["Rated_Speed"] = "300";
    const Json out = search(t);
    EXPECT_NEAR(out["P_out_W"][0][1].get<double>(), 314.16, 0.005);
    EXPECT_NEAR(out["P_in_W"][0][1].get<double>(), 364.16, 0.005);
    EXPECT_NEAR(out["efficiency_pct"][0][1].get<double>(), 86.27, 0.005);
    EXPECT_EQ(out["P_loss_W"][0][1], 50.0);
    // The zero-torque cell: the zero-current point, losing friction alone here.
    EXPECT_EQ(out["efficiency_pct"][0][0], 0.0);
    EXPECT_EQ(out["P_out_W"][0][0], 0.0);
    EXPECT_EQ(out["P_loss_W"][0][0], 50.0);
    EXPECT_EQ(out["P_in_W"][0][0], 50.0);
    EXPECT_EQ(out["P_cu_W"][0][0], 0.0);
    EXPECT_EQ(out["op_I_d_A"][0][0], 0.0);
    EXPECT_EQ(out["op_I_q_A"][0][0], 0.0);
    EXPECT_EQ(out["op_gamma_deg"][0][0], 90.0);
    // A table without a point of no torque leaves it empty.
    EXPECT_TRUE(search(tables(300, {0.0, 10.0}, {lut_point(10, 0, 20)}))["P_loss_W"][0][0].is_null());

    // Friction grows with speed: 100 W at 3000 rpm is 50 W at 1500.
    auto half = tables(1500, {0.0, 10.0}, {lut_point(0, 0, 0), lut_point(10, 0, 20)});
    half.P_fw_rated = 100;
    half.all_data["Rated_Speed"] = "3000";
    EXPECT_EQ(search(half)["P_loss_W"][0][0], 50.0);
}

TEST(EffMapSearch, WhichPointQualifiesAndWins) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At 10 N·m a point off the grid qualifies within 1 % (9.89 does not, 9.9 does) and
    // the cell's output is the torque it makes; of equal totals the earlier stays; a NaN
    // total never wins.
    const Json out = search(tables(300, {0.0, 10.0, 30.0}, {lut_point(9.89, -50, 1, 0.0), lut_point(9.9, -40, 1, 1.0),
                                                            lut_point(30.0, -30, 1, 1.0), lut_point(30.0, -20, 1, 1.0),
                                                            lut_point(30.0, -10, 1, nan)}));
    EXPECT_EQ(out["op_I_d_A"][0][1], -40.0);
    EXPECT_NEAR(out["P_out_W"][0][1].get<double>(), 9.9 * 300 * 2 * std::numbers::pi / 60, 1e-9);
    EXPECT_EQ(out["op_I_d_A"][0][2], -30.0);
    const Json only_nan =
        search(tables(300, {0.0, 30.0, 9.9}, {lut_point(30.0, -20, 1, nan), lut_point(9.9, -40, 1)}));
    EXPECT_TRUE(only_nan["efficiency_pct"][0][1].is_null());
    EXPECT_TRUE(only_nan["P_loss_W"][0][1].is_null());
    EXPECT_EQ(only_nan["op_I_d_A"][0][2], -40.0);

    // Between two neighbours on the current grid: the point that makes the torque, its
    // currents and losses in proportion; a torque above every point stays empty.
    const Json mid = search(tables(300, {0.0, 15.0, 25.0}, {lut_point(10, 0, 0, 2.0), lut_point(20, 0, 100, 4.0)}));
    EXPECT_NEAR(mid["op_I_q_A"][0][1].get<double>(), 50.0, 1e-12);
    EXPECT_NEAR(mid["P_out_W"][0][1].get<double>(), 15 * 300 * 2 * std::numbers::pi / 60, 1e-9);
    EXPECT_NEAR(mid["P_core_W"][0][1].get<double>(), 3.0, 1e-12);
    EXPECT_TRUE(mid["efficiency_pct"][0][2].is_null());

    // A table without positive torque: no cell above 0 %.
    auto none = tables(300, {0.0, -1.0}, {lut_point(-2, 0, 10)});
    none.T_max_lut = -2;
    try {
        search(none);
        ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No cell of the efficiency map has an efficiency above 0: the table makes no positive "
                               "torque (largest table torque -2.0 N·m).");
    }
}

// A point whose rotor side its sweep could not resolve loses only what its base losses
// hold: the cells it serves have no magnet figure, and the record says what is left out.
TEST(EffMapSearch, AnUnresolvedRotorSideIsLeftOutAndSaidSo) {
    const std::string note = "not resolved at 5 rotor sweep steps; no count up to 10 resolves it";
    Json marked = lut_point(10, 0, 20, 30.0);
    marked["base_losses"]["P_mag_base_W"] = 0.0;
    marked[pmsm::kRotorSideNotResolved] = note;
    const Json out = search(tables(300, {0.0, 10.0}, {marked}));
    EXPECT_TRUE(out["P_mag_W"][0][1].is_null());
    EXPECT_EQ(out["P_core_W"][0][1], 30.0);
    EXPECT_EQ(out["P_loss_W"][0][1], 30.0);
    const std::string left_out = "rotor iron and magnet loss left out: " + note;
    EXPECT_EQ(out["not_resolved"], (Json{{"P_mag_W", note}, {"P_core_W", left_out}, {"P_loss_W", left_out},
                                         {"efficiency_pct", left_out}}));
    EXPECT_EQ(out["lut"][0][pmsm::kRotorSideNotResolved], note);
    EXPECT_FALSE(search(tables(300, {0.0, 10.0}, {lut_point(10, 0, 20, 30.0)})).contains("not_resolved"));
}

// A rotor-side loss whose fit the held-out sweeps do not trust is said on each figure its
// miss could move by more than a hundredth: the magnet loss on its own, the rotor iron on the
// iron it is summed in, either on the total loss and the efficiency (here a magnet loss of
// 0.02 W beside 30 W, then of 3 W).
TEST(EffMapSearch, ARotorSideFitThatMissesIsSaidWhereItMatters) {
    const Json miss{{pmsm::kMagnetFit, {{"miss", 1.27}, {"held_out", 5.268}, {"I_d_A", 0.0}, {"I_q_A", 0.0}}}};
    const auto with_magnet = [&](double magnet_W) {
        Json pt = lut_point(10, 0, 20, 30.0);
        pt["base_losses"]["P_mag_base_W"] = magnet_W;
        pt[pmsm::kRotorFitMisses] = miss;
        return search(tables(300, {0.0, 10.0}, {pt}));
    };
    const Json small = with_magnet(0.02);
    const std::string note = "magnet loss between the rotor sweeps off by about 127 %: fitted without the sweep at I_d 0.0 "
                             "A, I_q 0.0 A, the quadratic misses it by 527 % (at most 0.08 % of a cell's total loss)";
    EXPECT_EQ(small["not_resolved"], (Json{{"P_mag_W", note}}));
    EXPECT_NEAR(small["P_mag_W"][0][1].get<double>(), 0.02, 1e-12);  // the figure stays, marked
    const Json large = with_magnet(3.0);
    const std::string big = "magnet loss between the rotor sweeps off by about 127 %: fitted without the sweep at I_d 0.0 "
                            "A, I_q 0.0 A, the quadratic misses it by 527 % (at most 11.55 % of a cell's total loss)";
    EXPECT_EQ(large["not_resolved"], (Json{{"P_mag_W", big}, {"P_loss_W", big}, {"efficiency_pct", big}}));
    Json below = lut_point(10, 0, 20, 30.0);
    below["base_losses"]["P_mag_base_W"] = 0.02;
    below[pmsm::kRotorFitMisses] =
        Json{{pmsm::kMagnetFit, {{"miss", 1.0}, {"below_zero", true}, {"I_d_A", 0.0}, {"I_q_A", 9.0}}}};
    EXPECT_EQ(search(tables(300, {0.0, 10.0}, {below}))["not_resolved"]["P_mag_W"],
              "magnet loss between the rotor sweeps below zero at I_d 0.0 A, I_q 9.0 A, where the map takes it as 0 W (at "
              "most 0.07 % of a cell's total loss)");
    // The rotor iron's note goes on the iron figure.
    Json pt = lut_point(10, 0, 20, 30.0);
    pt["base_losses"]["P_eddy_rotor_base_W"] = 10.0;
    pt[pmsm::kRotorFitMisses] = Json{{pmsm::kRotorIronFit, {{"miss", 0.2}, {"held_out", 0.5}, {"I_d_A", -20.0}, {"I_q_A", 0.0}}}};
    const Json iron = search(tables(300, {0.0, 10.0}, {pt}));
    EXPECT_EQ(iron["not_resolved"]["P_core_W"].get<std::string>().rfind("rotor iron loss between the rotor sweeps off by "
                                                                        "about 20 %: fitted without the sweep at I_d -20.0 A",
                                                                        0),
              0u)
        << iron["not_resolved"];
    EXPECT_TRUE(iron["not_resolved"].contains("P_loss_W"));
    // A rotor iron loss a three-hundredth of the iron's moves no figure: printed only.
    pt["base_losses"]["P_eddy_rotor_base_W"] = 0.1;
    Json quiet;
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    const auto lines = printed_lines([&] { quiet = pmsm::efficiency_map_record(tables(300, {0.0, 10.0}, {pt})); });
    EXPECT_FALSE(quiet.contains("not_resolved")) << quiet["not_resolved"];
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("  Rotor iron loss between the rotor sweeps off by about 20 %", 0) == 0; }),
              lines.end());
}

// Sweep steps that fold the slotting's harmonic onto their mean: the record and the run
// log say so and name the count that resolves it; a count that resolves it says nothing.
TEST(EffMapSearch, SweepStepsThatFoldTheSlottingAreSaidSo) {
    auto t = tables(300, {0.0, 10.0}, {lut_point(10, 0, 20)});
    t.all_data["NumSlots"] = "9";
    t.n_rotor = 3;
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    Json out;
    const auto lines = printed_lines([&] { out = pmsm::efficiency_map_record(t); });
    const std::string note = "not resolved at 3 rotor sweep steps; 4 rotor sweep steps resolve it";
    EXPECT_EQ(out["not_resolved"], (Json{{"rotor_sweep_steps", "torque ripple " + note}}));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "  Torque ripple " + note + "; the flux linkages, torque and top speed read its slot harmonic."),
              lines.end());
    t.n_rotor = 4;
    EXPECT_FALSE(search(t).contains("not_resolved"));
}

TEST(EffMapSearch, CopperOnlyPicksTheLeastCurrent) {
    losstest::DebugSwitch debug(false);
    efftest::MachineParams p;
    p.Ld = p.Lq = 1e-3;  // no reluctance torque: torque rises with Iq alone
    const Json out = efftest::run_map(efftest::map_data(), p);
    const auto& lut = out["lut"];
    // The first speed row (0.01 rpm) is far from any voltage limit.
    std::size_t reached = 0;
    for (std::size_t is = 0; is < 1; ++is)
        for (std::size_t it = 1; it < out["torque_Nm_axis"].size(); ++it) {
            if (out["op_I_d_A"][is][it].is_null()) continue;
            ++reached;
            const double T = out["torque_Nm_axis"][it];
            // Torque in proportion to I_q on the d-axis line: the q current of exactly T.
            double per_amp = 0;
            for (const auto& pt : lut)
                if (pt["I_d"] == 0.0 && pt["I_q"].get<double>() > 0) per_amp = pt["torque"].get<double>() / pt["I_q"].get<double>();
            EXPECT_NEAR(out["op_I_d_A"][is][it].get<double>(), 0.0, 1e-12) << is << " " << it;
            EXPECT_NEAR(out["op_I_q_A"][is][it].get<double>(), T / per_amp, 1e-9 * T / per_amp) << is << " " << it;
        }
    // Every torque of the axis up to the table's largest.
    std::size_t below = 0;
    for (std::size_t it = 1; it < out["torque_Nm_axis"].size(); ++it)
        below += out["torque_Nm_axis"][it].get<double>() <= out["simulation_parameters"]["T_max_lut"].get<double>();
    EXPECT_EQ(reached, below);
}

// A cell of no torque is the motor spinning unloaded: below the speed at which the magnets
// alone need the whole voltage the zero-current point with its iron loss at that speed,
// above it the d-current that holds the voltage in (the least loss here, copper rising
// faster than iron falls), beyond the last such current none. Along Iq = 0: ψd = 0.5 +
// 0.004·Id Wb, hysteresis at the base speed 5, 10, 20 W at Id = −100, −50, 0 A.
TEST(EffMapSearch, ZeroTorqueCellsHoldTheSpinningMotorsLosses) {
    losstest::LibraryFolder lib(Json{{"winding", Json::array()}});
    auto node = [](double I_d, double I_q, double hyst) {
        Json pt = lut_point(0.0, I_d, I_q, hyst);
        pt["psi_d"] = 0.5 + 0.004 * I_d;
        return pt;
    };
    pmsm::EffMapTables t = tables(1000, {0.0}, {node(-100, 0, 5), node(-50, 0, 10), node(0, 0, 20)});
    t.freq_base = 1000.0 * 8 / 120;
    t.Id_axis = {-100, -50, 0};
    t.Iq_axis = {0, 50, 100};
    t.V_max = 100;
    t.R_dc = 0.05;
    t.speed_rpm_vec = {300, 900, 2500};
    t.speed_steps = 3;
    t.P_fw_rated = 30;
    t.all_data["Rated_Speed"] = "3000";
    Json out;
    printed_lines([&] { out = pmsm::efficiency_map_record(t); });
    const auto R_ac = [&](double n) { return pmsm::Resistance_at_freq(t.all_data, n, t.R_dc).first; };

    // 300 rpm: 0.3 of the base frequency, 62.8 V of the 100 V at zero current.
    EXPECT_EQ(out["op_I_d_A"][0][0], 0.0);
    EXPECT_EQ(out["P_cu_W"][0][0], 0.0);
    EXPECT_NEAR(out["P_core_W"][0][0].get<double>(), 20 * 0.3, 1e-12);
    EXPECT_NEAR(out["P_loss_W"][0][0].get<double>(), 20 * 0.3 + 30 * 0.1, 1e-12);
    EXPECT_EQ(out["P_out_W"][0][0], 0.0);
    EXPECT_EQ(out["efficiency_pct"][0][0], 0.0);

    // 900 rpm: (R·Id)² + (ω·ψd)² = V_max² between −100 and −50 A.
    const double w = 900 * 2 * std::numbers::pi / 60 * 4;
    const double a = 0.05 * 0.05 + w * w * 0.004 * 0.004, b = 2 * w * w * 0.5 * 0.004, c = w * w * 0.25 - 100.0 * 100.0;
    const double id = (-b + std::sqrt(b * b - 4 * a * c)) / (2 * a);
    ASSERT_GT(id, -100.0);
    ASSERT_LT(id, -50.0);
    EXPECT_NEAR(out["op_I_d_A"][1][0].get<double>(), id, 1e-9);
    EXPECT_EQ(out["op_I_q_A"][1][0], 0.0);
    EXPECT_NEAR(out["P_cu_W"][1][0].get<double>(), 1.5 * id * id * R_ac(900), 1e-9);
    EXPECT_NEAR(out["P_core_W"][1][0].get<double>(), 0.9 * (5 + 5 * (id + 100) / 50), 1e-9);
    EXPECT_EQ(out["P_out_W"][1][0], 0.0);

    // 2500 rpm: even −100 A leaves 105 V.
    EXPECT_TRUE(out["P_loss_W"][2][0].is_null());
}

// The least copper loss with which a linear machine makes torque T within the current
// limit, by a dense walk along its torque contour: 3·I_rms²·R = 1.5·|I|²·R.
double least_copper(const efftest::MachineParams& m, double R, double I_max, double T) {
    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k <= 400000; ++k) {
        const double id = -I_max * k / 400000.0;
        const double iq = T / (1.5 * m.pole_pairs * (m.psi_pm + (m.Ld - m.Lq) * id));
        if (std::hypot(id, iq) <= I_max) best = std::min(best, 1.5 * (id * id + iq * iq) * R);
    }
    return best;
}

TEST(EffMapSearch, StandstillCellsCarryTheCopperLossOfTheirCurrent) {
    losstest::DebugSwitch debug(false);
    const efftest::MachineParams m;  // Ld < Lq: the least current for a torque has i_d < 0
    Json data = efftest::map_data();
    data["Pfw"] = "50";
    data["Rated_Speed"] = "3000";
    const Json out = efftest::run_map(data, m);
    ASSERT_FALSE(out.contains("error")) << out.dump();
    const double R = out["simulation_parameters"]["R_dc_Ohm"], T_max = out["simulation_parameters"]["T_max_lut"];
    EXPECT_EQ(out["speed_rpm_axis"][0], 0.0);
    const Json& torque = out["torque_Nm_axis"];
    std::size_t loaded = 0;
    for (std::size_t j = 0; j < torque.size(); ++j) {
        const double T = torque[j];
        SCOPED_TRACE(T);
        const auto cell = [&](const char* key) { return out[key][0][j]; };
        if (T > T_max) {
            for (const char* key : {"efficiency_pct", "P_loss_W", "P_out_W", "P_in_W", "P_cu_W", "P_core_W", "P_mag_W",
                                    "op_I_d_A", "op_I_q_A", "op_gamma_deg"})
                EXPECT_TRUE(cell(key).is_null()) << key;
            continue;
        }
        // No output, no friction, no iron loss at zero frequency: efficiency 0.
        EXPECT_EQ(cell("efficiency_pct"), 0.0);
        EXPECT_EQ(cell("P_out_W"), 0.0);
        EXPECT_EQ(cell("P_core_W"), 0.0);
        EXPECT_EQ(cell("P_mag_W"), 0.0);
        if (T == 0.0) {
            EXPECT_EQ(cell("P_loss_W"), 0.0);
            continue;
        }
        ++loaded;
        ASSERT_TRUE(cell("op_I_d_A").is_number() && cell("op_I_q_A").is_number() && cell("op_gamma_deg").is_number());
        const double id = cell("op_I_d_A"), iq = cell("op_I_q_A"), cu = cell("P_cu_W");
        EXPECT_NEAR(cu, 1.5 * (id * id + iq * iq) * R, 1e-12 * cu);
        EXPECT_EQ(cell("P_loss_W"), cell("P_cu_W"));
        EXPECT_EQ(cell("P_in_W"), cell("P_cu_W"));
        const double least = least_copper(m, R, 100, T);
        EXPECT_GE(cu, least * (1 - 1e-9));
        EXPECT_LE(cu, least * 1.005);
    }
    EXPECT_GE(loaded, 8u);
}

TEST(EffMapSearch, OnlyTheCompletionLineShowsWithDebugOff) {
    losstest::DebugSwitch debug(false);
    std::vector<std::string> lines;
    Json data = efftest::map_data();
    data["Max Current (A)"] = "20";
    efftest::run_map(data, {}, &lines);
    bool complete = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("Building efficiency map"), std::string::npos);
        complete = complete || l.rfind("  Efficiency map complete. Max η = ", 0) == 0;
    }
    EXPECT_TRUE(complete);
}

TEST(EffMapSearch, RecordsAsTheGoldenFiles) {
    losstest::DebugSwitch debug(false);
    for (bool skew : {false, true}) {
        SCOPED_TRACE(skew);
        Json data = efftest::map_data();
        data["Max Current (A)"] = "20";
        data["Speed Step"] = "4";
        data["Eff_Rotor_Steps"] = "2";
        data["CoreLoss_Enabled"] = true;
        if (skew) {
            data["Skew"] = "1";
            data["Number of Slices"] = "2";
            data["Skew Angle (degrees)"] = "7.5";
        }
        const Json out = efftest::run_map(data);
        EXPECT_EQ(out["simulation_parameters"].size(), 22u);
        EXPECT_EQ(out["flux_lut"].size(), 10u);
        EXPECT_EQ(out["lut"][0].begin().key(), skew ? "I_d" : "I_mag");
        const std::string name = skew ? "efficiency_map_skewed.json" : "efficiency_map.json";
        const std::string text = infra::write_json(out, 4);
        if (std::getenv("QVL_WRITE_GOLDEN"))
            std::ofstream(checkout::test_data_dir().string() + "/pmsm/" + name, std::ios::binary) << text;
        EXPECT_EQ(text, losstest::golden(name));
    }
}

}  // namespace
