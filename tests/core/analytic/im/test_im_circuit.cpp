// The circuit stages of the analytical induction-motor parameters: the saturation
// iteration, the leakage reactances, the cage and stator resistances and the masses.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "core/analytic/im/cage.hpp"
#include "core/analytic/im/dimensions.hpp"
#include "core/analytic/im/leakage.hpp"
#include "core/analytic/im/masses.hpp"
#include "core/analytic/im/saturation.hpp"
#include "core/analytic/im/stator_resistance.hpp"
#include "core/infra/text_form.hpp"
#include "im_fixture.hpp"

using namespace analytic::mec_im;
using namespace im_param_test;
using mec_test::expect_rel;
using std::numbers::pi;

namespace {

// The leakage stage's worked record: 36/28 slots, 4 poles, 100 mm stack and pole pitch.
Dimensions leakage_geom() {
    // Value-initialised, so whatever is not set below stays at its default. Lengths here mix
    // units: L_stk and tau_p are in metres, the slot heights and widths in millimetres, which
    // cancel in the permeance ratios.
    Dimensions g{};
    g.L_stk = 0.1;
    g.p_pairs = 2;
    g.NumPoles = 4;
    g.NumSlots = 36;
    g.NumSlots_r = 28;
    g.tau_p = 0.1;
    g.Hs0 = 0.5, g.Hs1 = 1.0, g.Hs2 = 10.0, g.Bs0 = 2.0, g.Bs1 = 4.0, g.Bs2 = 6.0;
    g.Hs0_r = 0.5, g.Hs1_r = 1.0, g.Hs2_r = 15.0, g.Bs0_r = 1.0, g.Bs1_r = 5.0, g.Bs2_r = 3.0;
    return g;
}

// Angular frequency at 50 Hz, about 314.16 rad/s; the reactance formulas below use it, so it must
// match the 50.0 passed to the solver calls.
constexpr double kW = 2 * pi * 50;

}  // namespace

TEST_F(MecImLib, SaturationSettlesAndReports) {
    // NL has a five-point B-H table, so its permeability depends on the flux density; Lin has one
    // constant relative permeability of 3000.
    const Json steels = Json::array(
        {{{"name", "NL"}, {"bh_curve_type", "Nonlinear B-H Curve"}, {"bh_data", Json::parse("[[0.5,80],[1.0,200],[1.5,1000],[1.8,5000],[2.0,15000]]")}},
         {{"name", "Lin"}, {"ux", 3000}}});
    lib_.library(mec_test::lib({}, steels));
    // The first load prints the library's path. Loading here under quiet keeps that line out of
    // the output indexed further down.
    quiet([] { return _load_material_lib(); });
    const Dimensions g = _extract_geometry(worked_entries());
    // Both cores get the same steel; 240 turns and a winding factor of 0.945 are fixed, and only
    // the supply and the stopping rule vary.
    const auto run = [&](const char* steel, double V, double f, std::int64_t max_iter = 20, double tol = 0.01) {
        const Json d{{"StatorSteel", steel}, {"RotorSteel", steel}};
        return quiet([&] { return _solve_saturation(g, d, V, f, 240.0, 0.945, kReluctancePhaseMult, max_iter, tol); });
    };
    // With constant permeability a new flux density changes nothing, so one pass settles it. An
    // unknown steel is also taken as constant (relative permeability 2000) and behaves alike.
    SaturationRecord s = run("Lin", 160.0, 50.0);
    EXPECT_TRUE(s.converged);
    EXPECT_EQ(s.iterations, 1);
    s = run("Unknown", 160.0, 50.0);
    EXPECT_EQ(s.iterations, 1);
    s = run("NL", 160.0, 50.0);
    EXPECT_TRUE(s.converged);
    EXPECT_EQ(s.iterations, 2);
    // A zero tolerance is not met for this curve: the solver spends all 20 passes and reports
    // converged as false instead of throwing.
    s = run("NL", 160.0, 50.0, 20, 0.0);
    EXPECT_FALSE(s.converged);
    EXPECT_EQ(s.iterations, 20);
    // A limit of no passes at all is refused, since there would be no result to report.
    EXPECT_THROW(run("NL", 160.0, 50.0, 0), std::invalid_argument);

    // The flux per pole from E = 4.44·f·N·k_w·Φ; a sinusoidal gap field of crest B carries
    // (2/π)·B·τp·L, and each tooth the crest flux of its slot pitch at the gap.
    s = run("Lin", 160.0, 50.0);
    // 160 / (4.44·50·240·0.945) = 160 / 50349.6, about 3.178 mWb.
    const double Phi = 160.0 / (4.44 * 50 * 240.0 * 0.945);
    expect_rel(s.Phi_pole, Phi, 1e-12);
    // The mean of a half sine is 2/π of its crest: 0.003178 / (0.6366·0.0703·0.1) gives a crest
    // near 0.710 T.
    expect_rel(s.B_airgap_peak_T, Phi / ((2 / pi) * g.tau_p * g.L_stk), 1e-12);
    // The tooth carries the flux of a whole slot pitch: 0.710·7.854/3.163 is about 1.76 T. The
    // rotor tooth, with 9.986/3.966, comes to about 1.79 T.
    expect_rel(s.B_stator_tooth_T, s.B_airgap_peak_T * g.tau_s / g.b_ts, 1e-12);
    expect_rel(s.B_rotor_tooth_T, s.B_airgap_peak_T * g.tau_r / g.b_tr, 1e-12);
    // The pole's flux splits into two halves in the yoke: 0.001589 / (0.0165·0.1) is about 0.963
    // T.
    expect_rel(s.B_stator_yoke_T, Phi / 2 / (g.h_sy * g.L_stk), 1e-12);
    // Nearly linear iron: Xm is the textbook m·μ0·D·L·(N·k_w)²·ω/(π·p²·g_eff) over a
    // gap widened by the iron's share, and the reluctance method says the same.
    const double D = 2 * (g.r_s_ag + g.r_r_ag) / 2 / 1000.0;
    const double g_eff = s.effective_airgap_mm / 1000.0;
    // The two saturation factors are shares of the total magnetising demand, so the gap's own
    // share is what remains. Shares of 0.1 and 0.1, for instance, would widen the gap by 1/0.8 =
    // 1.25.
    const double k_sat = 1.0 / (1.0 - s.saturation_factor_tooth - s.saturation_factor_yoke);
    // The leading 3 is the number of phases and the 4 is p² for two pole pairs, not the number of
    // poles.
    expect_rel(s.Xm, 3 * MU_0 * D * g.L_stk * std::pow(240.0 * 0.945, 2) * kW / (pi * 4 * g_eff * k_sat), 1e-9);
    const auto lines = stdout_lines([&] {
        _solve_saturation(g, Json{{"StatorSteel", "Lin"}, {"RotorSteel", "Lin"}}, 160.0, 50.0, 240.0, 0.945,
                          kReluctancePhaseMult);
    });
    // ASSERT, not EXPECT, because the fixed indices below would read past the end of a shorter
    // output.
    ASSERT_GE(lines.size(), 7u);
    const std::string xm = infra::format_fixed(s.Xm, 4) + " \u03a9";
    EXPECT_EQ(lines[3], "[MEC_IM] Xm (reluctance method) = " + xm);
    EXPECT_EQ(lines[5], "[MEC_IM] Using: " + xm + " (analytical primary)");

    // No frequency: nothing to magnetise, the fallback warning, and the "Using" line as ever.
    const auto f0 = stdout_lines([&] { s = _solve_saturation(g, Json::object(), 160.0, 0.0, 240.0, 0.945); });
    // Zero frequency would put a zero in the divisor of the flux formula; the expected outcome is
    // an Xm of exactly 0 and a warning, not an exception.
    EXPECT_EQ(s.Xm, 0.0);
    EXPECT_EQ(f0[0], "[MEC_IM] WARNING: Analytical Xm invalid \u2014 falling back to reluctance method.");
    EXPECT_TRUE(has_line(f0, "[MEC_IM] Using: 0.0000 \u03a9 (analytical primary)"));
}

TEST(MecImLeakage, WorkedCaseAndSkew) {
    // Opening, wedge and body in series: 0.5/2 + 1/(0.5·(2+4)) + 2·10/(3·(4+6)) = 0.25 + 0.3333 +
    // 0.6667 = 1.25.
    expect_rel(_slot_leakage_permeance(0.5, 1.0, 10.0, 2.0, 4.0, 6.0), 1.25, 1e-12);
    // A closed slot has its opening raised to 1e-6 mm, so the first term becomes 500000 instead of
    // a division by zero.
    expect_rel(_slot_leakage_permeance(0.5, 1.0, 10.0, 0.0, 4.0, 6.0), 0.5 / 1e-6 + 1.0 / (0.5 * (1e-6 + 4.0)) + 10.0 / 15.0,
               1e-12);
    const Dimensions g = leakage_geom();
    Leakage lk{};
    // After the frequency come the turns (20), the winding factor (0.9), the parallel paths (1),
    // Xm (20) and the pitch factor (0.95). Turns and Xm are both 20.0, so swapping them would go
    // unnoticed here.
    const auto lines = stdout_lines([&] { lk = _compute_leakage_reactances(g, Json::object(), 50.0, 20.0, 0.9, 1, 20.0, 0.95); });
    // Textbook: X_slot = 2·μ0·ω·L·N²·λ/(p·q), X_ew the same with λ_ew = 0.34·q·(l_ew − 0.64·τp)/L.
    const double q = 3.0, N = 20.0;
    // q is 36 slots / (4 poles · 3 phases) = 3, and the 2 beside it is the pole pairs. The result
    // is about 0.0066 Ω, the figure in the printed line.
    const double X1_slot = 2 * MU_0 * kW * 0.1 * N * N * 1.25 / (2 * q);
    // λ_ew = 0.34·3·(0.12 − 0.064)/0.1 = 0.5712, which gives about 0.0030 Ω.
    const double X1_ew = 2 * MU_0 * kW * 0.1 * N * N * (0.34 * q * (0.12 - 0.064) / 0.1) / (2 * q);
    // Taken from the library's own function, so this case checks how the coefficient is applied;
    // DifferentialCoefficients checks its value.
    const double sd = stator_differential_coefficient(36, 4, 0.95);
    const double x = pi * 2 / 28;
    // x is π·p/N2, about 0.2244 rad, so the coefficient is about 0.01695 and the rotor's
    // differential part 0.339 Ω at Xm = 20.
    const double sdr = std::pow(x / std::sin(x), 2) - 1;
    // Refers rotor quantities to the stator: 12·18²/28 = 138.857, the K_e of the printed line.
    const double K_e = 12 * std::pow(N * 0.9, 2) / 28;
    const double X2_slot = K_e * kW * MU_0 * 0.1 * (0.5 + 1.0 / 3.0 + 15.0 / 12.0);
    expect_rel(lk.X1, X1_slot + X1_ew + sd * 20.0, 1e-12);
    // The rotor's slot part counts with a 5 % surcharge in the total, while X2_prime_slot and the
    // printed slot figure (0.0114) hold it without.
    expect_rel(lk.X2_prime, 1.05 * X2_slot + sdr * 20.0, 1e-12);
    expect_rel(lk.X2_prime_slot, X2_slot, 1e-12);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[MEC_IM] Leakage: X1=" + infra::format_fixed(lk.X1, 4) + "\u03a9 (slot=0.0066, ew=0.0030, diff=" +
                             infra::format_fixed(sd * 20.0, 4) + ")",
                         "[MEC_IM] Leakage: X2'=" + infra::format_fixed(lk.X2_prime, 4) + "\u03a9 (slot=0.0114, diff=" +
                             infra::format_fixed(sdr * 20, 4) + ", skew=0.0000), K_e=138.8571"}));
    // Paths change nothing; Xm 0 leaves slot and end winding.
    const Leakage four = quiet([&] { return _compute_leakage_reactances(g, Json::object(), 50.0, 20.0, 0.9, 4, 20.0, 0.95); });
    // Exact equality: the path count must not enter X1 at all, not even through rounding.
    EXPECT_EQ(four.X1, lk.X1);
    // Leaving out Xm and the pitch factor takes their defaults; with Xm at 0 the differential
    // part, a multiple of it, disappears.
    const Leakage no_xm = quiet([&] { return _compute_leakage_reactances(g, Json::object(), 50.0, 20.0, 0.9, 1); });
    expect_rel(no_xm.X1, X1_slot + X1_ew, 1e-12);

    // 10° of continuous rotor skew, and a 3-step stator skew.
    const Json cont{{"SkewCheckbox", "1"}, {"SkewAngle", "10"}};
    // 10° mechanical times two pole pairs is 20° electrical. The factor is sin 10°/0.17453 =
    // 0.9949, and 20·(1 − 0.9949²) = 0.2023 Ω. With no side named, the term goes to the rotor.
    const auto skew = stdout_lines([&] { lk = _compute_leakage_reactances(g, cont, 50.0, 20.0, 0.9, 1, 20.0, 0.95); });
    EXPECT_EQ(skew[0], "[MEC_IM] Skew: \u03b2=10.00\u00b0, \u03c3_el=20.00\u00b0, k_skew=0.9949, X_skew=0.2023 \u03a9 (rotor)");
    const double s_el = 20 * pi / 180, k_cont = std::sin(s_el / 2) / (s_el / 2);
    expect_rel(lk.X2_prime, 1.05 * X2_slot + sdr * 20.0 + 20.0 * (1 - k_cont * k_cont), 1e-12);
    const Json step{{"SkewCheckbox", true}, {"SkewAngle", 10}, {"SkewType", "Step Skew"}, {"NumSlices", "3"},
                    {"Stator_Rotor", "stator skew"}};
    // Three slices give sin 10°/(3·sin 3.33°) = 0.9955, hence 0.1799 Ω. Naming the stator moves
    // the term into X1, and X2' returns to its unskewed value.
    const auto st = stdout_lines([&] { lk = _compute_leakage_reactances(g, step, 50.0, 20.0, 0.9, 1, 20.0, 0.95); });
    EXPECT_EQ(st[0], "[MEC_IM] Skew: \u03b2=10.00\u00b0, \u03c3_el=20.00\u00b0, k_skew=0.9955, X_skew=0.1799 \u03a9 (stator)");
    const double k_step = std::sin(s_el / 2) / (3 * std::sin(s_el / 6));
    expect_rel(lk.X1, X1_slot + X1_ew + sd * 20.0 + 20.0 * (1 - k_step * k_step), 1e-12);
    expect_rel(lk.X2_prime, 1.05 * X2_slot + sdr * 20.0, 1e-12);
    // Skew ticked with no angle is no skew.
    EXPECT_EQ(stdout_lines([&] { _compute_leakage_reactances(g, Json{{"SkewCheckbox", "1"}}, 50.0, 20.0, 0.9, 1, 20.0); }).size(),
              2u);
}

TEST(MecImLeakage, DifferentialCoefficients) {
    // The 60° belt series for whole q and full pitch: the classic 0.0965, 0.0284, 0.0141;
    // fractional q takes the belt of its numerator (27 slots, 4 poles: q = 9/4).
    EXPECT_NEAR(stator_differential_coefficient(12, 4, 1.0), 0.0966, 1e-4);
    // 24 slots over 4 poles and 3 phases is q = 2; 36 slots is q = 3. The harmonic leakage falls
    // as q grows.
    EXPECT_NEAR(stator_differential_coefficient(24, 4, 1.0), 0.0284, 1e-4);
    EXPECT_NEAR(stator_differential_coefficient(36, 4, 1.0), 0.0141, 1e-4);
    // q = 9/4 acts like a belt of nine slots, so it lies below q = 3 although 2.25 is the smaller
    // number.
    EXPECT_LT(stator_differential_coefficient(27, 4, 1.0), stator_differential_coefficient(36, 4, 1.0));
    // Chording by 7/9 damps the 5th and 7th: a fifth less.
    EXPECT_NEAR(stator_differential_coefficient(36, 4, std::sin(pi / 2 * 7 / 9)), 0.01108, 1e-5);
    const double x = pi * 2 / 28;
    EXPECT_NEAR(rotor_differential_coefficient(28, 2), x * x / std::pow(std::sin(x), 2) - 1, 1e-15);
    // Here x = π·2/2 = π, where the sine vanishes; the function gives 0 instead of a huge
    // quotient.
    EXPECT_EQ(rotor_differential_coefficient(2, 2), 0.0);
}

TEST(MecImCage, BarAndEndRing) {
    Dimensions g{};
    g.A_bar = 5e-05;
    g.L_stk = 0.1;
    g.A_ring = 1e-4;
    g.D_ring_mean = 0.1;
    g.NumSlots_r = 28;
    g.p_pairs = 2;
    mec_test::LibraryFolder none;
    // The reset is static, not tied to the folder above, so a library held from an earlier test
    // cannot supply a bar record.
    Library::reset();
    double R = 0.0;
    // No record: aluminium, 2.65e-08 Ω·m at 20 °C with 0.00403/K, as the run's cage.
    auto lines = stdout_lines([&] { R = _rotor_bar_dc_resistance(Json::object(), g); });
    EXPECT_EQ(lines, (std::vector<std::string>{"[MEC_IM] RotorBar '' not found \u2014 using aluminium fallback.",
                                               "[MEC_IM] Bar: \u03c1=2.650e-08\u03a9\u00b7m, A=5.000e-05m\u00b2, L=0.100m, R_bar=0.000053\u03a9"}));
    // 0.1/5e-05·2.65e-08 = 5.3e-05 Ω, with no temperature given and so at 20 °C.
    expect_rel(R, 0.1 / 5e-05 * 2.65e-08, 1e-12);
    lines = stdout_lines([&] { R = _end_ring_contribution(Json::object(), g); });
    EXPECT_EQ(lines, std::vector<std::string>{"[MEC_IM] EndRing: R_seg=0.000003\u03a9, R_end_contrib=0.000030\u03a9"});
    // One ring segment between bars is about 2.97e-06 Ω; dividing by 2·sin²(π·2/28) = 0.0990
    // refers it to the bar and gives about 3.0e-05 Ω.
    const double seg = pi * 0.1 * 2.65e-08 / (28 * 1e-4);
    expect_rel(R, seg / (2 * std::pow(std::sin(pi * 2 / 28), 2)), 1e-12);
    // With p equal to the number of bars the sine is that of π and the divisor vanishes: the ring
    // then counts for nothing and prints nothing.
    g.p_pairs = 28;
    EXPECT_TRUE(stdout_lines([&] { R = _end_ring_contribution(Json::object(), g); }).empty());
    EXPECT_EQ(R, 0.0);
    g.p_pairs = 2;
    const Json hot{{"Motor_Temperature", "75"}};
    // 2.65e-08·(1 + 0.00403·55) = 3.237e-08. Index 1 skips the fallback notice, and the 26 bytes
    // end just after the resistivity, ρ taking two in UTF-8.
    EXPECT_EQ(stdout_lines([&] { _rotor_bar_dc_resistance(hot, g); })[1].substr(0, 26), "[MEC_IM] Bar: \u03c1=3.237e-08");

    // No reset is needed before this: the earlier lookups found no file, and a failed load is
    // tried again.
    none.library(mec_test::lib({}, {}, Json::array({{{"name", "Al"}, {"conductivity", 35}}, {{"name", "Zero"}, {"conductivity", "0"}}})));
    // A record without a coefficient takes the one of the metal its name makes plain.
    lines = stdout_lines([&] { _rotor_bar_dc_resistance(Json{{"RotorBar", "Al"}, {"Motor_Temperature", 75}}, g); });
    EXPECT_EQ(lines.back().substr(0, 26), "[MEC_IM] Bar: \u03c1=3.490e-08");
    // A conductivity of "0" tells nothing: the aluminium fallback, not a division by zero.
    R = quiet([&] { return _rotor_bar_dc_resistance(Json{{"RotorBar", "Zero"}}, g); });
    expect_rel(R, 0.1 / 5e-05 * 2.65e-08, 1e-12);
    // The name alone picks the fallback metal when no record matches.
    lines = stdout_lines([&] { _rotor_bar_dc_resistance(Json{{"RotorBar", "Copper bar"}}, g); });
    EXPECT_EQ(lines.front(), "[MEC_IM] RotorBar 'Copper bar' not found \u2014 using copper fallback.");
}

TEST_F(MecImLib, StatorResistance) {
    // An empty want means that the stored value gives no usable resistance. Text "0" is a real
    // zero while the number 0 counts as unset; labelled phases are averaged, (0.48 + 0.50 +
    // 0.52)/3 = 0.50, and Main is taken without Aux whatever the order or letter case.
    struct Text {
        Json stored;
        std::optional<double> want;
    } texts[] = {{" 0.4821 ", 0.4821},
                 {"0", 0.0},
                 {0, std::nullopt},
                 {"Phase A: 0.48, Phase B: 0.50, Phase C: 0.52,", 0.50},
                 {"Main: 0.82, Aux: 1.1", 0.82},
                 {"Aux: 1.1, MAIN winding: 0.82", 0.82},
                 {"0.5, 0.6", std::nullopt},
                 {"Phase A: 0.5, Phase B: x", std::nullopt},
                 {"N/A", std::nullopt},
                 {"inf", std::nullopt},
                 {"nan", std::nullopt},
                 {"   ", std::nullopt}};
    for (const Text& t : texts) EXPECT_EQ(_read_user_resistance(Json{{"phase_resistance", t.stored}}), t.want) << t.stored;
    EXPECT_EQ(_read_user_resistance(Json::object()), std::nullopt);

    lib_.library(mec_test::lib());
    // Copper at 20 °C, 100 mm stack, 10 mm overhangs, 100 mm bore, one 1.0 mm wire, twelve
    // coils of 10 turns spanning 8 of 36 slots: each turn 2·(0.12 + π·0.1·8/36) long.
    Json d{{"WindingTable", coils(12, "Phase A", 10)}};
    // 0.12 m is the stack plus an overhang at both ends, so a turn is about 0.3796 m long.
    const double turn = 2 * (0.12 + pi * 0.1 * 8 / 36), area = pi * 0.25e-6;
    // This comes to 0.99997 Ω, very close to the 1.0 that is returned without a winding table; the
    // tight tolerance is what tells the two apart.
    const double R20 = 1.724e-08 * 120 * turn / area;
    expect_rel(quiet([&] { return _estimate_stator_resistance(d, 20.0); }), R20, 1e-12);
    // Two paths halve the turns in series and double the copper beside them, so the resistance
    // drops to a quarter.
    d["parallel_paths"] = "2";
    expect_rel(_estimate_stator_resistance(d, 20.0), R20 / 4, 1e-12);
    d.erase("parallel_paths");
    expect_rel(_estimate_stator_resistance(d, 75.0), R20 * (1 + 0.00393 * 55), 1e-12);
    // A row without slots spans a pole pitch; the first row's phase counts.
    Json rows = mec_test::coil_table({"Phase B", "Phase A"}, 1, 10);
    // 10 turns, not 20: the Phase A row is left out because Phase B comes first. With 4 poles the
    // pole pitch is a quarter of the bore's circumference.
    expect_rel(_estimate_stator_resistance(Json{{"WindingTable", rows}}, 20.0), 1.724e-08 * 10 * 2 * (0.12 + pi * 0.1 / 4) / area,
               1e-12);
    EXPECT_EQ(_estimate_stator_resistance(Json{{"wire_size", "0.3"}}, 20.0), 1.0);
    // Bad wire text is refused even without a winding table, so the size is read before the 1.0
    // fallback applies.
    EXPECT_THROW(_estimate_stator_resistance(Json{{"wire_size", "x"}}, 20.0), std::invalid_argument);
    EXPECT_THROW(_estimate_stator_resistance(Json{{"wire_size", "0"}, {"WindingTable", rows}}, 20.0), std::invalid_argument);
}

TEST_F(MecImLib, MassesAndBertotti) {
    Dimensions g{};
    g.L_stk = 0.1;
    // Radii are in millimetres, heights in metres. The stator yoke runs from 50 + 20 = 70 mm out
    // to 80 mm.
    g.r_s_ag = 50, g.r_s_far = 80, g.h_ts = 0.02;
    g.r_r_ag = 49, g.r_r_far = 15, g.h_ry = 0.01;
    lib_.library(mec_test::lib({}, Json::array({{{"name", "S95"}, {"density", 0}, {"lam_fill_factor", 0.95}}}),
                               Json::array({{{"name", "Cu"}, {"density", 8900}}})));
    MassRecord m = quiet([&] { return _compute_masses(g, Json::object()); });
    // 7420.5 is the default density 7650 times the default fill factor 0.97, used when no steel is
    // named.
    expect_rel(m.stator_yoke_mass_kg, pi * (0.08 * 0.08 - 0.07 * 0.07) * 0.1 * 7420.5, 1e-12);
    EXPECT_NEAR(m.stator_yoke_mass_kg, 3.4968, 5e-5);
    expect_rel(m.rotor_yoke_mass_kg, pi * (0.025 * 0.025 - 0.015 * 0.015) * 0.1 * 7420.5, 1e-12);
    // Swapped radii describe an outer rotor; is_ir is left alone, so the order of the radii
    // decides the side of the yoke. The stator's now runs from 50 to 80 − 20 = 60 mm.
    g.r_s_ag = 80, g.r_s_far = 50;
    g.r_r_ag = 15, g.r_r_far = 60;
    EXPECT_NEAR(_compute_masses(g, Json::object()).stator_yoke_mass_kg, 2.5643, 5e-5);
    // The record's density of 0 counts as missing and gives 7650, while its own fill factor of
    // 0.95 is kept.
    m = _compute_masses(g, Json{{"StatorSteel", "S95"}, {"RotorSteel", "S95"}});
    expect_rel(m.stator_yoke_mass_kg, pi * (0.06 * 0.06 - 0.05 * 0.05) * 0.1 * 7650 * 0.95, 1e-12);
    expect_rel(m.rotor_yoke_mass_kg, pi * (0.06 * 0.06 - 0.05 * 0.05) * 0.1 * 7650 * 0.95, 1e-12);
    // Cage at its conductor's density; a region the slots eat away weighs nothing.
    g.A_bar = 6e-5, g.NumSlots_r = 28, g.A_ring = 8e-5, g.D_ring_mean = 0.079, g.h_ts = 0.05;
    m = _compute_masses(g, Json{{"RotorBar", "Cu"}});
    expect_rel(m.rotor_bar_mass_kg, 6e-5 * 0.1 * 28 * 8900, 1e-12);
    // The factor 2 is for the rings at both ends: about 0.353 kg in all.
    expect_rel(m.end_ring_mass_kg, 2 * pi * 0.079 * 8e-5 * 8900, 1e-12);
    EXPECT_EQ(m.stator_yoke_mass_kg, 0.0);
    EXPECT_EQ(_compute_masses(g, Json::object()).end_ring_mass_kg, 2 * pi * 0.079 * 8e-5 * 2700.0);

    // Hysteresis 0.0275·50·1.5^1.83 = 2.888 plus eddy 0.000183·50²·1.5² = 1.029 makes 3.917. The
    // next line sets the first coefficient to 0 and keeps the eddy part alone.
    EXPECT_NEAR(_bertotti(kM19, 50, 1.5, 1), 3.9171, 5e-5);
    EXPECT_NEAR(_bertotti({0.0, 0.000183, 1.83, 0, 0}, 50, 1.5, 1), 1.0294, 5e-5);
    // Any one factor at or below zero gives exactly 0; a negative B raised to the power 1.83 would
    // otherwise be NaN.
    for (const auto& [f, B, mass] : {std::tuple{0.0, 1.5, 1.0}, {50.0, 0.0, 1.0}, {50.0, -1.0, 1.0}, {50.0, 1.5, 0.0}})
        EXPECT_EQ(_bertotti(kM19, f, B, mass), 0.0);
}
