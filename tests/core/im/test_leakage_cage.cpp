/*
 * Checks the analytical side of the induction motor model: stator and rotor leakage, cage
 * resistance, magnetising inductance and deep-bar factors. Two small example machines supply the
 * dimensions, and the expected values are hand figures or formulas written out again in the test.
 * Variants then change one or two dimensions to reach a limit, such as a closed slot, an
 * overpitched coil or a cage without ring current. The final test follows one bar resistivity
 * through the stages that use it, from the referred resistance to the FEMM material command.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/analytic/im/cage.hpp"
#include "core/im/cage_resistance.hpp"
#include "core/im/context.hpp"
#include "core/im/leakage.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/rotor_params.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::error_of;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::full_pitch_36_table;
using im_test::minimal_project;
using im_test::WorkFolder;

namespace {

using std::numbers::pi;

// The 36-slot example: bore 100 mm, 0.4 mm gap, 144 turns per phase at pitch 8 of 9.
Json stator_example() {
    Json d = minimal_project();
    // The 144 turns per phase are six coils of 24 turns; the first argument is the coil pitch in
    // slots, which the overpitch case below raises to 10.
    d["WindingTable"] = full_pitch_36_table(8, 24);
    // With the 100 mm bore this leaves (100 − 99.2)/2 = 0.4 mm of gap.
    d["RotorOD"] = "99.2";
    d["Hs2"] = "12";
    d["Bs1"] = "5";
    d["Bs2"] = "5";
    d["Hs0"] = "1";
    d["Bs0"] = "2.5";
    return d;
}

// The shared cage project, its bars "Aluminium" at 20 °C.
Json cage_project() {
    Json d = im_test::cage_project();
    d["RotorBar"] = "Aluminium";
    // 20 °C is the reference temperature of the resistivity, so no temperature correction enters
    // and 2.65e-08 can be compared exactly.
    d["Motor_Temperature"] = "20";
    return d;
}


}  // namespace

TEST(ImStatorLeakage, ThirtySixSlotExample) {
    const Json d = stator_example();
    Json sl;
    const std::string out = console_of([&] {
        DebugSwitch off(std::nullopt);
        sl = compute_stator_leakage_inductance(d, 0.9);
    });
    EXPECT_NEAR(sl["tau_s"].get<double>(), 0.008727, 1e-6);
    // With b/g = 2.5/0.4 = 6.25, γ = 6.25²/(5 + 6.25) = 3.472, and 8.727/(8.727 − 3.472·0.4) =
    // 1.1893. The slot permeance is 12/(3·5) + 1/2.5 = 1.2, and the tooth permeance is 0.3 times
    // this factor.
    EXPECT_NEAR(sl["k_cs"].get<double>(), 1.1893, 1e-4);
    EXPECT_NEAR(sl["lambda_slot_s"].get<double>(), 1.2, 1e-12);
    EXPECT_NEAR(sl["lambda_tooth_s"].get<double>(), 0.3568, 1e-4);
    EXPECT_NEAR(sl["tau_p"].get<double>(), 0.07854, 1e-5);
    // The end-winding term follows 0.34·q·(1 − (2/π)·y) with q = 3 and y = 8/9, which gives
    // 0.4428.
    EXPECT_NEAR(sl["lambda_end_s"].get<double>(), 0.4428, 1e-4);
    // Slot and tooth leakage share the factor 4·3·144²·μ0·0.1/36 = 0.8686 mH per unit of
    // permeance, so 1.2 gives 1.0423 mH. The total is the plain sum 1.0423 + 0.3099 + 0.7854.
    EXPECT_NEAR(sl["L_ls_slot"].get<double>() * 1e3, 1.0423, 1e-4);
    EXPECT_NEAR(sl["L_ls_tooth"].get<double>() * 1e3, 0.3099, 1e-4);
    EXPECT_NEAR(sl["L_ls_end"].get<double>() * 1e3, 0.7854, 1e-4);
    EXPECT_NEAR(sl["L_ls"].get<double>() * 1e3, 2.1376, 1e-4);
    EXPECT_EQ(out, "  L_ls total=2.1376 mH\n") << "only the total is shown without the debug switch";
    EXPECT_EQ(compute_stator_leakage_inductance(d, 0.5), sl) << "k_ws does not enter";

    Json closed = stator_example();
    // A zero opening would divide by zero in the neck term. That term is dropped instead, leaving
    // 12/15 = 0.8, and the gap factor becomes exactly 1.
    closed["Bs0"] = "0";
    const Json c = compute_stator_leakage_inductance(closed);
    EXPECT_EQ(c["k_cs"], 1.0);
    EXPECT_EQ(c["lambda_tooth_s"], 0.3);
    EXPECT_NEAR(c["lambda_slot_s"].get<double>(), 12.0 / 15.0, 1e-12);

    Json over = stator_example();
    over["WindingTable"] = full_pitch_36_table(10, 24);
    const std::string warn = console_of([&] {
        DebugSwitch off(std::nullopt);
        const Json o = compute_stator_leakage_inductance(over);
        // This is the end-winding formula at y = 1: the ratio 10/9 is cut back after the warning,
        // since a larger y would go on lowering the leakage.
        EXPECT_NEAR(o["lambda_end_s"].get<double>(), 0.34 * 3.0 * (1.0 - 2.0 / pi), 1e-12);
    });
    EXPECT_NE(warn.find("[SimulateIM] WARNING: y_frac=1.1111 > 1.0 (coil_pitch=10 tau_p=9.00) — clamping to 1.0 for "
                        "end-winding leakage (check winding table for overpitch)\n"),
              std::string::npos)
        << warn;
}

TEST(ImRotorLeakage, RichterPermeanceAndEndRing) {
    Json d = cage_project();
    const Json rl = compute_rotor_leakage_inductance(d, 0.95);
    EXPECT_NEAR(rl["lambda_neck"].get<double>(), 0.3333, 1e-4);
    EXPECT_EQ(rl["lambda_bridge"], 0.0);
    EXPECT_NEAR(rl["lambda_trans"].get<double>(), 0.2118, 1e-4);
    EXPECT_NEAR(rl["lambda_body"].get<double>(), 0.7619, 1e-4);
    // The slot value is the sum of the neck, bridge, transition and body terms checked above.
    EXPECT_NEAR(rl["lambda_slot_r"].get<double>(), 1.3071, 1e-4);
    // The ring's mean diameter is the 99 mm rotor less the 10 mm ring height, 89 mm.
    const double L = 0.1, N_r = 28, D_ring = 0.099 - 0.010;
    EXPECT_NEAR(rl["lambda_end_r"].get<double>(), 2.3 * D_ring / (L * N_r) * std::log(4.7 * 8.0 / 10.0), 1e-12);
    const double nk = 60.0 * 0.95;  // N_s 60: six 10-turn coils per phase
    const double pf = 4.0 * 3.0 * nk * nk * _MU0 * L / N_r;
    EXPECT_NEAR(rl["L_lr_slot"].get<double>(), pf * rl["lambda_slot_r"].get<double>(), 1e-15);
    EXPECT_NEAR(rl["L_lr"].get<double>(), rl["L_lr_slot"].get<double>() + rl["L_lr_end"].get<double>(), 1e-18);
    EXPECT_NEAR(rl["tau_r"].get<double>(), pi * 0.099 / 28.0, 1e-15);

    Json closed = cage_project();
    // Closing the slot removes the neck and transition terms, so the body term is all that is
    // left.
    closed["Bs0_r"] = "0";
    const Json c = compute_rotor_leakage_inductance(closed, 0.95);
    EXPECT_EQ(c["k_cr"], 1.0);
    EXPECT_EQ(c["lambda_neck"], 0.0);
    EXPECT_EQ(c["lambda_trans"], 0.0);
    EXPECT_EQ(c["lambda_slot_r"], c["lambda_body"]);

    Json flat_ring = cage_project();
    // A 2 mm ring makes the logarithm's argument 4.7·2/10 = 0.94, whose logarithm is negative. The
    // argument is held at 1.001 so that the ring leakage stays just above zero.
    flat_ring["EndRingThickness"] = "2";
    EXPECT_NEAR(compute_rotor_leakage_inductance(flat_ring, 0.95)["lambda_end_r"].get<double>(),
                2.3 * D_ring / (L * N_r) * std::log(1.001), 1e-15);
}

TEST(ImRotorLeakage, CageDifferentialLeakage) {
    Json d = cage_project();
    const auto [sigma, L_diff, table] = _compute_rotor_differential_leakage(d, 0.2);
    // The orders lie one below and one above each multiple of N_r/p = 28/2 = 14, starting with 13
    // and 15, and each adds 1/ν² to the sum.
    ASSERT_EQ(table.size(), 140u);
    EXPECT_EQ(table[0].nu, 13.0);
    EXPECT_EQ(table[0].term, 1.0 / 169.0);
    EXPECT_EQ(table[1].nu, 15.0);
    EXPECT_NEAR(sigma, 0.016811, 1e-6);
    // The closed form (πp/N_r)² / sin²(πp/N_r) − 1 of the whole series.
    const double x = pi * 2.0 / 28.0;
    // The table is a truncated series of positive terms, so it stays below the closed form, about
    // 0.01695 against 0.01681; the tolerance covers the tail.
    EXPECT_NEAR(sigma, x * x / (std::sin(x) * std::sin(x)) - 1.0, 3e-4);
    EXPECT_EQ(L_diff, sigma * 0.2);

    d["NumPoles"] = "16";
    EXPECT_EQ(std::get<2>(_compute_rotor_differential_leakage(d, 0.2)).size(), 60u);
    // With 14 pole pairs N_r/p is 2, so the first pair of orders would be 1 and 3. Order 1 is the
    // working field itself and would add a whole 1 to the leakage factor.
    d["NumPoles"] = "28";
    EXPECT_EQ(std::get<2>(_compute_rotor_differential_leakage(d, 0.2)).front().nu, 3.0) << "order 1 is left out";
    // Zero magnetising inductance, or a single pole that gives no pole pair, returns a factor of
    // zero.
    EXPECT_EQ(std::get<0>(_compute_rotor_differential_leakage(d, 0.0)), 0.0);
    d["NumPoles"] = "1";
    EXPECT_EQ(std::get<0>(_compute_rotor_differential_leakage(d, 0.2)), 0.0);
}

TEST(ImCageResistance, BarRingAndReferral) {
    WorkFolder wf;
    // A library without "Aluminium": the name takes 2.65e-08 Ω·m.
    wf.write_library(R"({"steel": [], "winding": [], "magnet": []})");
    Json d = cage_project();
    const Json rr = compute_rotor_bar_resistance(d);
    EXPECT_EQ(rr["rho_al"], 2.65e-08);
    EXPECT_NEAR(rr["R_bar_DC"].get<double>(), 2.65e-08 * 0.1 / 30e-6, 1e-18);
    const double R_seg = 2.65e-08 * (pi * 0.089 / 28.0) / 80e-6;
    EXPECT_NEAR(rr["R_seg"].get<double>(), R_seg, 1e-18);
    // Both rings are referred to the bar by 1/(2·sin²(πp/N_r)); with p = 2 and 28 bars that is
    // 1/(2·0.04952) = 10.098.
    EXPECT_NEAR(rr["R_end"].get<double>() / R_seg, 10.098, 1e-3);
    EXPECT_EQ(rr["R_ring_per_bar"], rr["R_end"]);
    // The distribution factor of three slots per pole and phase, 0.5/(3·0.17365) = 0.9598, leaves
    // 57.59 effective turns out of 60.
    const double nk = 60.0 * (std::sin(pi / 6) / (3 * std::sin(pi / 18)));
    EXPECT_NEAR(rr["R_r_analytical"].get<double>(), 4.0 * 3.0 * nk * nk / 28.0 * rr["R_bar_eff"].get<double>(), 1e-12);

    Json paths = cage_project();
    // Two parallel paths halve the turns in series, and the referral goes with their square, so
    // the resistance falls to a quarter.
    paths["parallel_paths"] = "2";
    EXPECT_NEAR(compute_rotor_bar_resistance(paths)["R_r_analytical"].get<double>() * 4.0,
                rr["R_r_analytical"].get<double>(), 1e-15);

    Json whole = cage_project();
    // Two bars on two pole pairs make sin(πp/N_r) zero, which would blow up the ring referral; the
    // ring share is returned as zero instead.
    whole["NumSlots_r"] = "2";
    const Json rw = compute_rotor_bar_resistance(whole);
    EXPECT_EQ(rw["R_end"], 0.0) << "p a multiple of the bar count: no ring current";
    EXPECT_EQ(rw["R_bar_eff"], rw["R_bar_DC"]);

    Json no_bar = cage_project();
    // With no width the bar has no area. The reported area stays 0, but the resistance is computed
    // on 1 mm², which keeps it finite.
    no_bar["Bs0_r"] = "0";
    no_bar["Bs1_r"] = "0";
    no_bar["Bs2_r"] = "0";
    const Json rn = compute_rotor_bar_resistance(no_bar);
    EXPECT_EQ(rn["A_bar_mm2"], 0.0);
    EXPECT_NEAR(rn["R_bar_DC"].get<double>(), 2.65e-08 * 0.1 / 1e-06, 1e-18);

    Json copper = cage_project();
    // The library here is empty, so the copper value comes from recognising the name. Brass
    // matches neither metal and has to be refused, not given a guessed resistivity.
    copper["RotorBar"] = "Cu-ETP";
    EXPECT_EQ(compute_rotor_bar_resistance(copper)["rho_al"], 1.72e-08);
    Json brass = cage_project();
    brass["RotorBar"] = "Brass";
    EXPECT_EQ(error_of([&] { compute_rotor_bar_resistance(brass); }),
              "[SimulateIM] Rotor bar material 'Brass': the material library holds no conductivity for it, and its "
              "name is neither aluminium nor copper. Choose a conductor of the library for the bars, or add this one "
              "with its conductivity.");

    Json bars0 = cage_project();
    bars0["NumSlots_r"] = "0";
    EXPECT_EQ(error_of([&] { compute_rotor_bar_resistance(bars0); }),
              "[SimulateIM] Invalid input 'NumSlots_r' (number of rotor slots): at least 1 slot is needed.");
    {
        EngineFlags f;
        f.winding_design = false;
        ScopedEngineFlags off(f);
        // The ring height is removed while the module is switched off, and the module's message is
        // the one expected, so that check has to come before the ring's dimensions are read.
        Json ringless = cage_project();
        ringless.erase("EndRingHeight");
        EXPECT_EQ(error_of([&] { compute_rotor_bar_resistance(ringless); }),
                  "[SimulateIM] WindingDesign module not available — cannot obtain rotor bar resistivity from material "
                  "library.");
    }
}

TEST(ImMagnetising, InductanceAndDeepBarFactors) {
    Json d = cage_project();
    const Json lm = compute_lm_analytical(d, 0.95, 1.1, 1.05);
    // The 0.5 mm gap is stretched by both factors to 0.5 · 1.1 · 1.05 = 0.5775 mm.
    const double g_eff = 0.0005 * 1.1 * 1.05, tau_p = pi * 0.1 / 4.0, nk = 60.0 * 0.95;
    EXPECT_NEAR(lm["g_eff"].get<double>(), g_eff, 1e-18);
    EXPECT_NEAR(lm["tau_p"].get<double>(), tau_p, 1e-15);
    EXPECT_NEAR(lm["Lm_analytical"].get<double>(), 6.0 * _MU0 * tau_p * 0.1 * nk * nk / (pi * pi * 2.0 * g_eff), 1e-15);
    Json eight = cage_project();
    eight["NumPoles"] = "8";
    EXPECT_NEAR(compute_lm_analytical(eight, 0.95, 1.1, 1.05)["Lm_analytical"].get<double>() * 4.0,
                lm["Lm_analytical"].get<double>(), 1e-15)
        << "the pole pitch halves and the pole pairs double";
    // A zero gap factor would put zero in the denominator. Both the inductance and the effective
    // gap come back as 0, while the pole pitch, which needs no gap, is still reported.
    const Json none = compute_lm_analytical(d, 0.95, 0.0, 1.05);
    EXPECT_EQ(none["Lm_analytical"], 0.0);
    EXPECT_EQ(none["g_eff"], 0.0);
    EXPECT_NEAR(none["tau_p"].get<double>(), tau_p, 1e-15);

    // A bar of depth h at slip 1 and 50 Hz, aluminium at 20 °C (2.65e-08 Ω·m, the bars'
    // resistivity without a library), has ξ = h·√(π·μ0·f/ρ).
    const auto at_xi = [](double xi) {
        const double h_mm = xi / std::sqrt(pi * _MU0 * 50.0 / 2.65e-08) * 1000.0;
        const Json bar = {{"Hs0_r", 0}, {"Hs1_r", 0}, {"Hs2_r", h_mm}, {"Motor_Temperature", 20}};
        return skin_effect_factors(1.0, bar);
    };
    const auto [kr1, kx1] = at_xi(1.0);
    EXPECT_NEAR(kr1, 1.0856, 5e-5);
    EXPECT_NEAR(kx1, 0.9756, 5e-5);
    const auto [kr2, kx2] = at_xi(2.0);
    EXPECT_NEAR(kr2, 1.8978, 5e-5);
    EXPECT_NEAR(kx2, 0.7523, 5e-5);
    // sinh(800) exceeds the range of a double and a direct quotient would be NaN. The limits are ξ
    // itself for the resistance factor and 3/(2ξ) for the reactance factor.
    const auto [kr_deep, kx_deep] = at_xi(400.0);
    EXPECT_NEAR(kr_deep, 400.0, 1e-9) << "no overflow far beyond the skin depth";
    EXPECT_NEAR(kx_deep, 3.0 / 800.0, 1e-15);
    // Without slip or supply frequency no alternating current flows in the bars, so both factors
    // are exactly 1. A negative slip counts by its magnitude.
    EXPECT_EQ(skin_effect_factors(0.0, d), (std::pair<double, double>{1.0, 1.0}));
    EXPECT_EQ(skin_effect_factors(-0.03, d), skin_effect_factors(0.03, d));
    EXPECT_EQ(skin_effect_factors(1.0, {{"Supply_Frequency_Hz", "0"}}), (std::pair<double, double>{1.0, 1.0}));
}

TEST(ImContext, MagneticConstantAndFlags) {
    EXPECT_EQ(_MU0, 4e-07 * std::numbers::pi);
    EXPECT_EQ(_MU0, 1.2566370614359173e-06);
    EXPECT_TRUE(_WINDING_DESIGN_AVAILABLE());
    {
        EngineFlags f;
        f.winding_design = false;
        ScopedEngineFlags off(f);
        EXPECT_FALSE(_WINDING_DESIGN_AVAILABLE());
        EXPECT_TRUE(_FEMM_AVAILABLE());
    }
    // The flags must be back to their earlier state once the scoped object is destroyed, or later
    // tests would inherit the switched-off module.
    EXPECT_TRUE(_WINDING_DESIGN_AVAILABLE());
}

// The reference motor's aluminium cage at 75 °C: the shipped library holds no "Aluminium",
// so 2.65e-08 Ω·m at 20 °C with 0.00403/K. Every stage that needs the bars' resistivity
// reads that one value: the referral of Stage 1, the deep-bar model, the conductivity
// Stage 3 gives the harmonic model, and the analytical parameter set.
TEST(ImCageResistance, OneResistivityForEveryStage) {
    WorkFolder wf;
    wf.ship_library();
    im_test::write_file(wf.dir() / "temp_IM_rated.ans", "solution");
    im_test::write_file(wf.dir() / "temp_IM_rated.FEM", "model");
    Json d = test_support::im_reference_data();
    // The 55 K rise multiplies the resistivity by 1.22165, giving about 3.237e-08 Ω·m.
    const double rho = 2.65e-08 * (1 + 0.00403 * (75 - 20));
    EXPECT_DOUBLE_EQ(bar_resistivity(d), rho);

    // Stage 1 against the cage's power balance from its dimensions: per ampere of referred
    // current a bar carries 2·m·N·k_w/Q_r, a ring segment that over 2·sin(πp/Q_r).
    Json pre = im_test::quiet_precompute(d);
    EXPECT_DOUBLE_EQ(pre["rotor_resistance"]["rho_al"].get<double>(), rho);
    // The bar is summed from a triangle and two trapezoids, 0.5 + 2.5 + 32.5 = 35.5 mm², and the
    // ring section is 12 · 8 = 96 mm².
    const double A_bar = (0.5 * 1 + 0.5 * (1 + 4) * 1 + 0.5 * (4 + 2.5) * 10) * 1e-6, A_ring = 12 * 8 * 1e-6;
    const double R_bar = rho * 0.06 / A_bar, R_seg = rho * pi * 0.077 / (28 * A_ring);
    const double nk = 520 * std::sin(pi / 6) / (2 * std::sin(pi / 12));
    const double i_bar = 2 * 3 * nk / 28, i_seg = i_bar / (2 * std::sin(pi * 2 / 28));
    // The loss in 28 bars and in 28 segments on each of two rings, at one ampere of referred phase
    // current, shared over three phases. This reaches the resistance without the referral formula,
    // so an error there cannot cancel out.
    const double R2_hand = (28 * i_bar * i_bar * R_bar + 2 * 28 * i_seg * i_seg * R_seg) / 3;
    EXPECT_NEAR(pre["R_r_ref"].get<double>(), R2_hand, 0.01 * R2_hand);

    // The deep-bar factors at standstill: ξ = h·√(π·μ0·f/ρ) over the bar's 11.5 mm.
    const double xi = 0.0115 * std::sqrt(pi * _MU0 * 50 / rho);
    const double k_r = xi * (std::sinh(2 * xi) + std::sin(2 * xi)) / (std::cosh(2 * xi) - std::cos(2 * xi));
    EXPECT_NEAR(skin_effect_factors(1.0, d).first, k_r, 1e-12);

    // Stage 3 sets the bars' conductivity (MS/m) of the harmonic model.
    pre["Lm_rated"] = 0.5;
    pre["I_m_rated"] = 1.0;
    im_test::ScriptedSolver solver([](const std::string& c) -> std::string {
        return c.rfind("mo_getcircuitproperties(", 0) == 0 ? "[1 1+10*I 0]" : "";
    });
    console_of([&] { HarmonicRotorParams(d, pre); });
    // FEMM takes conductivity in MS/m, hence the factor 1e-06: 1/3.237e-08 S/m is written as about
    // 30.89. The analytical set below keeps plain S/m.
    EXPECT_EQ(solver.starting("mi_modifymaterial(").front(),
              "mi_modifymaterial(\"Aluminium\",5," + femm::format_number(1e-06 / rho) + ")");

    // The analytical set's conductivity.
    EXPECT_DOUBLE_EQ(analytic::mec_im::bar_conductivity(d).sigma_T, 1.0 / rho);
}
