#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "core/im/iron_loss.hpp"
#include "core/im/torque_slip.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"

using namespace im;
using im_test::console_of;
using im_test::error_of;

namespace {

using std::numbers::pi;
using Complex = std::complex<double>;

Json precomp() {
    return Json{{"f_s", 50.0},
                {"omega", 2 * pi * 50},
                {"p", 2},
                {"n_s", 1500.0},
                {"R_s", 1.0},
                {"L_ls", 0.005},
                {"Lm_rated", 0.15},
                {"V_phase", 230.0},
                {"P_iron_stator_W", 100.0},
                {"P_iron_rotor_W_rated", 2.0},
                {"iron_loss_props", {{"k_h", 0.03}, {"k_e", 5e-05}, {"k_exc", 0.0002}, {"alpha", 1.8}}},
                {"rotor_iron_B_rms_T", 0.9},
                {"rotor_iron_mass_kg", 3.0},
                {"skin_rated", {{"slip_rated", 0.04}}}};
}

const RotorCurve kR = [](double) { return 0.9; };
const RotorCurve kL = [](double) { return 0.008; };

TorqueSlip sweep(const Json& d, const Json& pre, const RotorCurve& R = kR, const RotorCurve& L = kL) {
    TorqueSlip ts;
    console_of([&] { ts = EquivalentCircuitCurve(d, pre, R, L); });
    return ts;
}

std::vector<double> column(const TorqueSlip& ts, const char* key) { return ts.ts_curve.at(key).get<std::vector<double>>(); }

}  // namespace

TEST(ImTorqueSlip, GridCircuitAndPowerBalance) {
    const std::vector<double> g = slip_grid();
    ASSERT_EQ(g.size(), 200u);
    EXPECT_EQ(g[0], 0.001);
    EXPECT_EQ(g[139], 0.15);
    EXPECT_NEAR(g[140], 0.15 + 0.85 / 60, 1e-15);
    EXPECT_EQ(g[199], 1.0);
    for (std::size_t i = 1; i < g.size(); ++i) EXPECT_LT(g[i - 1], g[i]) << i;

    // Against the Thevenin equivalent of the stator and magnetising branches.
    TCircuit c;
    c.V_phase = 230;
    c.R_s = 1.0;
    c.X_ls = 2 * pi * 50 * 0.005;
    c.X_m = 2 * pi * 50 * 0.15;
    c.omega_line = 2 * pi * 50;
    c.p = 2;
    const Complex Zs(c.R_s, c.X_ls), Zm(0, c.X_m);
    const Complex V_th = 230.0 * Zm / (Zs + Zm), Z_th = Zs * Zm / (Zs + Zm);
    const double X_2 = 2 * pi * 50 * 0.008;
    for (double s : {0.02, 0.1, 1.0}) {
        const double T = 3 * std::norm(V_th) * (0.9 / s) / (c.omega_line / 2 * std::norm(Z_th + Complex(0.9 / s, X_2)));
        EXPECT_NEAR(solve_t_circuit(c, s, 0.9, X_2).torque, T, 1e-9 * T) << s;
    }

    Json d = im_test::minimal_project();
    d["Pfw"] = "400";
    const TorqueSlip ts = sweep(d, precomp());
    EXPECT_EQ(ts.ts_curve.size(), 22u);
    const auto P_in = column(ts, "P_in_W"), P_cu_s = column(ts, "P_cu_stator_W"), P_gap = column(ts, "P_gap_W");
    const auto P_mech = column(ts, "P_mech_W"), P_cu_r = column(ts, "P_cu_rotor_W"), T = column(ts, "torque_Nm");
    const auto I = column(ts, "current_rms_A"), PF = column(ts, "power_factor"), P_core = column(ts, "P_core_W");
    const auto P_out = column(ts, "P_out_W"), P_fw = column(ts, "P_fw_W");
    for (std::size_t i = 0; i < 200; ++i) {
        const double scale = std::max(1.0, std::abs(P_in[i]));
        // Every watt of the input is the shaft's or a loss, at standstill too.
        EXPECT_NEAR(P_in[i], P_out[i] + P_cu_s[i] + P_cu_r[i] + P_core[i] + P_fw[i], 1e-9) << i;
        // The supply pays the core loss, the 100 W of stator iron and the rotor's.
        EXPECT_NEAR(P_in[i] - P_core[i], P_cu_s[i] + P_gap[i], 1e-9 * scale) << i;
        // The power factor of the whole input, the core loss included.
        EXPECT_NEAR(3 * 230.0 * I[i] * PF[i], P_in[i], 1e-9 * scale) << i;
        EXPECT_NEAR(P_gap[i], P_mech[i] + P_cu_r[i], 1e-9 * scale) << i;
        EXPECT_NEAR(T[i] * (2 * pi * 50 / 2), P_gap[i], 1e-9 * scale) << i;
        // One line current: the circuit's with the core loss's own, in phase with the supply.
        const Complex I_line = solve_t_circuit(c, g[i], 0.9, X_2).I_s + P_core[i] / (3 * 230.0);
        EXPECT_NEAR(I[i], std::abs(I_line), 1e-9 * I[i]) << i;
        EXPECT_LE(PF[i], 1.0) << i;
    }
    EXPECT_EQ(column(ts, "P_stator_cu_W"), P_cu_s);
    EXPECT_EQ(column(ts, "P_input_W"), P_in);
    EXPECT_EQ(column(ts, "P_eddy_bar_W"), std::vector<double>(200, 0.0));
    const Json& start = ts.ts_curve["starting"];
    EXPECT_EQ(start["torque_Nm"], T.back());
    EXPECT_EQ(P_out.back(), 0.0) << "no output at standstill";
    EXPECT_EQ(P_fw.back(), 0.0) << "nor friction";
    EXPECT_EQ(column(ts, "efficiency").back(), 0.0);
    // Near synchronism friction takes more than the rotor gives: the shaft must be driven.
    EXPECT_LT(P_out.front(), 0.0);
    EXPECT_EQ(column(ts, "efficiency").front(), 0.0);
    const Json& bd = ts.ts_curve["breakdown"];
    EXPECT_EQ(bd["torque_Nm"], *std::max_element(T.begin(), T.end()));
    EXPECT_GT(bd["slip"].get<double>(), 0.001);
    EXPECT_LT(bd["slip"].get<double>(), 1.0);
    // Rotor iron at slip frequency by the three-term law of the stator steel.
    const double f = g[50] * 50, fb = f * 0.9;
    EXPECT_NEAR(P_core[50], 100.0 + (0.03 * f * std::pow(0.9, 1.8) + 5e-05 * fb * fb + 0.0002 * std::pow(fb, 1.5)) * 3.0,
                1e-12);
}

TEST(ImTorqueSlip, OperatingPointsAndLosses) {
    const Json d = im_test::minimal_project();
    const std::vector<double> g = slip_grid();
    // No rotor resistance: no torque anywhere, the first of the equal maxima is taken.
    const TorqueSlip flat = sweep(d, precomp(), [](double) { return 0.0; });
    EXPECT_EQ(flat.ts_curve["breakdown"]["slip"], 0.001);

    // Full load: the row nearest the rated slip; an exact tie takes the lower.
    std::size_t tie = 0;
    double mid = 0;
    for (std::size_t i = 0; i + 1 < 140 && !tie; ++i) {
        const double m = g[i] + (g[i + 1] - g[i]) / 2;
        if (std::abs(g[i] - m) == std::abs(g[i + 1] - m)) tie = i, mid = m;
    }
    ASSERT_GT(tie, 0u);
    Json pre = precomp();
    pre["skin_rated"]["slip_rated"] = mid;
    EXPECT_EQ(sweep(d, pre).rated_torque["slip"], g[tie]);
    Json no_skin = precomp();
    no_skin.erase("skin_rated");
    const TorqueSlip ns = sweep(d, no_skin);
    std::size_t near = 0;
    for (std::size_t i = 1; i < 200; ++i)
        if (std::abs(g[i] - 0.04) < std::abs(g[near] - 0.04)) near = i;
    EXPECT_EQ(ns.rated_torque["slip"], g[near]);
    EXPECT_EQ(ns.rated_operating_point["rated_slip"], g[near]);
    EXPECT_EQ(ns.ts_curve["full_load"]["slip"], g[near]);

    Json delta = d;
    delta["Connection"] = " delta ";
    const TorqueSlip dt = sweep(delta, precomp());
    EXPECT_DOUBLE_EQ(dt.rated_torque["I_line_A"].get<double>(), std::sqrt(3.0) * dt.rated_torque["I_phase_A"].get<double>());
    EXPECT_EQ(dt.rated_operating_point["rated_line_current_A"], dt.rated_torque["I_line_A"]);
    EXPECT_EQ(sweep(d, precomp()).rated_torque["I_line_A"], sweep(d, precomp()).rated_torque["I_phase_A"]);

    // Friction and windage: P_fw before Pfw, the figure at the rated speed (that of the rated
    // slip, 0.04 here: 1440 rpm) and in proportion to speed.
    Json both = d;
    both["P_fw"] = "50";
    both["Pfw"] = "120";
    Json only = d;
    only["Pfw"] = "120";
    const TorqueSlip base = sweep(d, precomp()), with50 = sweep(both, precomp()), with120 = sweep(only, precomp());
    const auto speed = column(base, "speed_rpm");
    for (const std::size_t i : {std::size_t{0}, std::size_t{60}, std::size_t{150}, std::size_t{199}}) {
        EXPECT_NEAR(column(base, "P_out_W")[i] - column(with50, "P_out_W")[i], 50.0 * speed[i] / 1440.0, 1e-9) << i;
        EXPECT_NEAR(column(base, "P_out_W")[i] - column(with120, "P_out_W")[i], 120.0 * speed[i] / 1440.0, 1e-9) << i;
        EXPECT_NEAR(column(with50, "P_fw_W")[i], 50.0 * speed[i] / 1440.0, 1e-12) << i;
    }
    EXPECT_EQ(column(base, "P_fw_W"), std::vector<double>(200, 0.0));
    // A rated slip on the grid: its row runs at the rated speed and takes the figure itself.
    Json on_grid = precomp();
    on_grid["skin_rated"]["slip_rated"] = g[near];
    const TorqueSlip r = sweep(both, on_grid);
    EXPECT_NEAR(r.rated_torque["P_fw_W"].get<double>(), 50.0, 1e-9);
    EXPECT_EQ(r.rated_torque["P_fw_W"], column(r, "P_fw_W")[near]);

    // Bertotti without k_exc and alpha: 0.0001 and 2.0.
    Json partial = precomp();
    partial["iron_loss_props"] = {{"k_h", 0.03}, {"k_e", 5e-05}};
    const double f = g[50] * 50, fb = f * 0.9;
    EXPECT_NEAR(column(sweep(d, partial), "P_core_W")[50],
                100.0 + (0.03 * f * 0.81 + 5e-05 * fb * fb + 0.0001 * std::pow(fb, 1.5)) * 3.0, 1e-12);
    Json no_mass = precomp();
    no_mass["rotor_iron_mass_kg"] = 0.0;
    EXPECT_EQ(column(sweep(d, no_mass), "P_core_W"), std::vector<double>(200, 100.0));

    Json missing = precomp();
    missing.erase("Lm_rated");
    EXPECT_EQ(error_of([&] { EquivalentCircuitCurve(d, missing, kR, kL); }),
              "[SimulateIM] pre-computation field 'Lm_rated' is missing");
}

TEST(ImTorqueSlip, LegacyCoreLossWithoutTheSolvedIron) {
    im_test::WorkFolder wf;
    wf.write_library(R"({"steel": [{"name": "S", "density": 7650.0, "k_h": 0.03, "k_e": 5e-05}], "winding": [], "magnet": []})");
    im_test::ScriptedSolver solver;  // nothing solved: the estimate takes 1.2 T
    Json d = im_test::cage_project();
    d["StatorSteel"] = "S";
    Json pre = precomp();
    pre.erase("P_iron_stator_W");
    pre.erase("P_iron_rotor_W_rated");
    double legacy = 0;
    console_of([&] { legacy = _compute_core_loss(d, pre); });
    ASSERT_GT(legacy, 0.0);
    const TorqueSlip ts = sweep(d, pre);
    const auto P_core = column(ts, "P_core_W");
    EXPECT_NEAR(P_core.back(), 2.0 * legacy, 1e-9 * legacy) << "the rotor iron at line frequency at standstill";
    const double s = slip_grid()[20];
    EXPECT_NEAR(P_core[20], legacy * (1.0 + s * s), 1e-9 * legacy);
}
