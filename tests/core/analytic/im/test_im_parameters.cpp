// The parameter set of the analytical induction-motor parameters end to end, and the
// slip-dependent corrections that work on it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "core/analytic/im/dimensions.hpp"
#include "core/analytic/im/parameters.hpp"
#include "core/analytic/im/slip_corrections.hpp"
#include "core/infra/text_form.hpp"
#include "im_fixture.hpp"

using namespace analytic::mec_im;
using namespace im_param_test;
using mec_test::expect_rel;
using std::numbers::pi;

namespace {

// Both loops over the diagnostics compare the n-th key with the n-th entry here, so the order
// counts as much as the names. A key added to the set has to be added here at the same place, and
// the count of 28 in the fallback test raised with it.
const char* kDiagKeys[] = {"B_airgap_peak_T", "B_stator_yoke_T", "B_stator_tooth_T", "B_rotor_yoke_T",
                           "B_rotor_tooth_T", "saturation_factor_yoke", "saturation_factor_tooth",
                           "carter_coefficient", "effective_airgap_mm", "winding_factor", "turns_per_phase",
                           "stator_yoke_mass_kg", "stator_teeth_mass_kg", "rotor_yoke_mass_kg",
                           "rotor_teeth_mass_kg", "rotor_bar_mass_kg", "end_ring_mass_kg", "stator_kh", "stator_kc",
                           "stator_n", "rotor_kh", "rotor_kc", "rotor_n", "iterations", "converged", "_Hs2_r_m",
                           "_rotor_bar_mat", "_Motor_Temp"};

// The worked design with "Test NL" steel, "Alu Test" bars, 75 °C, a user R1 of 0.5 Ω and
// twelve 20-turn coils of phase A from slot 1 to 9.
Json end_to_end_data() {
    Json d = worked_entries();
    d["StatorSteel"] = "Test NL";
    d["RotorSteel"] = "Test NL";
    d["RotorBar"] = "Alu Test";
    // 75 °C is 55 K above the 20 °C reference, so the user's 0.5 Ω becomes 0.5·(1 + 0.00393·55) =
    // 0.608075 Ω.
    d["Motor_Temperature"] = "75";
    d["phase_resistance"] = "0.5";
    d["de_overhang"] = "15";
    d["nde_overhang"] = "15";
    // 12 coils of 20 turns give the 240 turns that the end-to-end test takes as N and expects in
    // `turns_per_phase`.
    d["WindingTable"] = coils(12, "Phase A", 20);
    return d;
}

// The record names must match the StatorSteel, RotorSteel and RotorBar entries of
// `end_to_end_data`; the bar material sits in the winding list.
Json end_to_end_library() {
    // At 50 Hz these coefficients make the loss per kilogram B^1.9 + 0.125·B², or 1.125 W/kg at 1
    // T. Density times fill factor gives the 7315 kg/m³ used for the iron masses.
    const Json steel = {{"name", "Test NL"},
                        {"bh_curve_type", "Nonlinear B-H Curve"},
                        {"bh_data", Json::parse("[[0,0],[0.5,80],[1.0,200],[1.5,1000],[1.8,5000],[2.0,15000]]")},
                        {"kh", 0.02},
                        {"kc", 5e-05},
                        {"n", 1.9},
                        {"density", 7700},
                        {"lam_fill_factor", 0.95}};
    // Conductivity is in MS/m: the checks use 34.0 as 34e6 S/m.
    const Json alu = {{"name", "Alu Test"}, {"conductivity", 34.0}, {"temp_coeff_resistance", 0.0039}, {"density", 2700}};
    return mec_test::lib({}, Json::array({steel}), Json::array({alu}));
}

}  // namespace

// One design passes through the three sources of R1 in their order of precedence. Each run keeps
// the edits of the run before it, so the blocks cannot be reordered.
TEST_F(MecImLib, StatorResistanceSources) {
    lib_.library(mec_test::lib());
    Json d = worked_entries();
    d["phase_resistance"] = "0.5";
    d["Motor_Temperature"] = "75";
    // Without StatorOD the geometry step fails, but only after R1 is settled. Each run therefore
    // returns the fallback set with the R1 under test in it, and the line about R1 is always the
    // second one.
    d.erase("StatorOD");
    Json r;
    auto lines = stdout_lines([&] { r = compute_im_parameters(d, 230.0, 50.0); });
    EXPECT_NEAR(r["R1"].get<double>(), 0.5 * (1 + 0.00393 * 55), 1e-15);
    EXPECT_EQ(lines[1], "[MEC_IM] R1 from user override: 0.500000 \u03a9 at 20\u00b0C, 0.608075 \u03a9 at 75.0\u00b0C");

    // No user value: the winding design's first phase, 1.0 for an empty table.
    d.erase("phase_resistance");
    // The 1.0 comes back exactly, although the temperature is still 75 °C: this value is not
    // scaled by the copper coefficient.
    lines = stdout_lines([&] { r = compute_im_parameters(d, 230.0, 50.0); });
    EXPECT_EQ(lines[1], "[MEC_IM] R1 from WindingDesign: 1.000000 \u03a9  (T=75.0\u00b0C)");
    EXPECT_EQ(r["R1"], 1.0);
    // A failing winding design hands over to the inline estimate.
    d["parallel_paths"] = "2.5";
    // 12 coils of 10 turns make the 120 turns of the estimate below. A turn has two sides of 0.12
    // m plus an arc of 8 of the 36 slots on the 0.09 m bore, about 0.183 m each, which brings R1
    // to about 0.293 Ω.
    d["WindingTable"] = coils(12, "Phase A", 10);
    lines = stdout_lines([&] { r = compute_im_parameters(d, 230.0, 50.0); });
    // Only the start and the end of the line are pinned; the reason between the brackets is free
    // to change.
    EXPECT_EQ(lines[1].rfind("[MEC_IM] WindingDesign.GetResistance failed (", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("); using inline R1 estimate."), std::string::npos);
    expect_rel(r["R1"].get<double>(), 1.724e-08 * (1 + 0.00393 * 55) * 120 * 2 * (0.12 + pi * 0.09 * 8 / 36) /
                                          (pi * 0.25e-6) / 4.0,
               1e-12);
}

TEST_F(MecImLib, FallbackSet) {
    Json d = worked_entries();
    d.erase("StatorOD");
    // The 75 °C here and the bar material below are set so that the 20.0 and the empty name found
    // in the diagnostics prove that the fallback does not read them from the design.
    d["Motor_Temperature"] = "75";
    d["RotorBar"] = "Cu";
    d["phase_resistance"] = "0.3";
    Json r;
    const auto lines = stdout_lines([&] { r = compute_im_parameters(d, 230.0, 50.0); });
    // An assertion that ends the test, because the lines are indexed next. The three are the
    // heading, the source of R1 and the failed geometry.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "=== MEC_IM: compute_im_parameters ===");
    EXPECT_EQ(lines[2], "[MEC_IM] Geometry extraction failed: [MEC_IM] Required geometry parameter 'StatorOD' (Stator outer "
                        "diameter) is zero or missing in all_data. Please fill it in on Page 2.");
    const char* keys[] = {"R1", "R2_prime_dc", "X1", "X2_prime", "X2_prime_slot", "Xm", "Rc", "diagnostics"};
    std::size_t i = 0;
    for (const auto& [k, v] : r.items()) EXPECT_EQ(k, keys[i++]);
    EXPECT_EQ(r["R2_prime_dc"], 0.8);
    EXPECT_EQ(r["X2_prime_slot"], 1.8);
    EXPECT_EQ(r["Xm"], 50.0);
    EXPECT_EQ(r["Rc"], 500.0);
    const Json& diag = r["diagnostics"];
    i = 0;
    for (const auto& [k, v] : diag.items()) EXPECT_EQ(k, kDiagKeys[i++]);
    EXPECT_EQ(i, 28u);
    // The fallback holds an integer and a completed run a floating-point number, so the type is
    // checked apart from the value.
    EXPECT_TRUE(diag["turns_per_phase"].is_number_integer());
    EXPECT_EQ(diag["turns_per_phase"], 100);
    EXPECT_EQ(diag["_Motor_Temp"], 20.0);
    EXPECT_EQ(diag["_rotor_bar_mat"], "");
    // Each call has to hand out a set of its own: after 7 is written into this copy, a fresh set
    // still says 0.
    Json changed = _fallback_params(1.0);
    changed["diagnostics"]["iterations"] = 7;
    EXPECT_EQ(_fallback_params(1.0)["diagnostics"]["iterations"], 0);
}

TEST_F(MecImLib, NumbersTheFormulasCannotTakeAreRefusedNotReplaced) {
    // The fallback set stands for a design without dimensions, not for one whose numbers
    // would fill the set with infinities.
    const struct {
        const char* key;
        // A Json rather than a string, since the RotorOD case holds an empty object that must be
        // quoted as '{}' in the refusal.
        Json value;
        const char* refusal;
    } cases[] = {
        {"Corelength", "Infinity", "[MEC_IM] Corelength must be a finite number, not 'Infinity'."},
        {"StatorOD", "1e308", "[MEC_IM] StatorOD must not exceed 100000 mm."},
        {"RotorOD", Json::object(), "[MEC_IM] RotorOD must be a number, not '{}'."},
        {"NumSlots_r", "2.5", "[MEC_IM] NumSlots_r must be a whole number, not '2.5'."},
    };
    // Each case spoils one entry of a fresh worked design, so the refusal can only come from that
    // entry. 1e308 is finite and is caught by the upper limit instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Json d = worked_entries();
        d[c.key] = c.value;
        testing::internal::CaptureStdout();
        try {
            compute_im_parameters(d, 230.0, 50.0);
            ADD_FAILURE() << "ran";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.refusal);
        }
        // Not even the heading may appear: the input is checked before the first console line.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    Json d = worked_entries();
    // The supply voltage is held to the same rule as the entries of the design. `quiet` gives the
    // streams back while the exception passes through it.
    EXPECT_THROW(mec_test::quiet([&] { return compute_im_parameters(d, std::nan(""), 50.0); }), std::invalid_argument);
}

TEST_F(MecImLib, EndToEndOnTheWorkedDesign) {
    lib_.library(end_to_end_library());
    Json d = end_to_end_data();
    Json r;
    const auto lines = stdout_lines([&] { r = compute_im_parameters(d, 160.0, 50.0); });
    const Json& diag = r["diagnostics"];
    std::size_t i = 0;
    for (const auto& [k, v] : diag.items()) EXPECT_EQ(k, kDiagKeys[i++]);

    // Independently of the code: winding, gap, Carter, cage, masses and the core loss.
    const double k_w = 0.5 / (3 * std::sin(pi / 18)) * std::sin(pi / 2 * 8 / 9), N = 240.0;
    // Three slots per pole and phase, 20 electrical degrees apart, give k_d = 0.5/(3·sin 10°) =
    // 0.9598. A coil pitch of 8 slots out of 9 gives k_p = sin 80° = 0.9848, and the product is
    // 0.9452.
    EXPECT_NEAR(diag["winding_factor"].get<double>(), k_w, 1e-12);
    EXPECT_TRUE(diag["turns_per_phase"].is_number_float());
    EXPECT_EQ(diag["turns_per_phase"], 240.0);
    EXPECT_EQ(diag["iterations"], 2);
    EXPECT_EQ(diag["converged"], true);
    EXPECT_EQ(diag["_Hs2_r_m"], 0.015);
    EXPECT_EQ(diag["_rotor_bar_mat"], "Alu Test");
    EXPECT_EQ(diag["_Motor_Temp"], 75.0);
    // Stator: u = 2.5/0.5 = 5, so 1.25 mm come off the 7.854 mm slot pitch, a factor of 1.1893.
    // Rotor: u = 3 takes 0.5625 mm off 9.986 mm, a factor of 1.0597. The two multiply to 1.2603.
    const auto carter = [](double tau, double b, double g) {
        const double u = b / g;
        return tau / (tau - u * u / (5 + u) * g);
    };
    const double kc = carter(pi * 0.09 / 36, 0.0025, 0.0005) * carter(pi * 0.089 / 28, 0.0015, 0.0005);
    EXPECT_NEAR(diag["carter_coefficient"].get<double>(), kc, 1e-12);
    // The plain number stands beside the formula so that a mistake shared by the code and the
    // lambda would still show.
    EXPECT_NEAR(diag["carter_coefficient"].get<double>(), 1.260271, 1e-6);
    EXPECT_NEAR(diag["effective_airgap_mm"].get<double>(), 0.5 * kc, 1e-12);
    EXPECT_NEAR(r["R1"].get<double>(), 0.608075, 1e-12);

    // Conductivity of the bars at 75 °C, about 2.80e7 S/m; bar, ring and skin depth all use it.
    const double sigma = 34e6 / (1 + 0.0039 * 55);
    const double R_bar = 0.1 / (15e-3 * 4e-3) / sigma;
    const double R_seg = pi * 0.079 / (28 * 8e-5) / sigma;
    // Refers the cage to the stator by 4·m·(N·k_w)²/Q_r with m = 3 and Q_r = 28, about 22055. Bar
    // and ring share of 5.95e-5 and 4.00e-5 Ω then give the 2.194 Ω below.
    const double K_e = 12 * std::pow(N * k_w, 2) / 28;
    expect_rel(r["R2_prime_dc"].get<double>(), K_e * (R_bar + R_seg / (2 * std::pow(std::sin(pi / 14), 2))), 1e-12);
    expect_rel(r["R2_prime_dc"].get<double>(), 2.194442, 1e-6);  // the cage is as the formulas had it
    // Specific permeance of the rotor slot, 1.891 in all. The last term is the bar height of 15 mm
    // over three times its 4 mm width. The slot reactance comes to about 1.65 Ω.
    const double lam_bar = 0.5 / 1.5 + 1.0 / (0.5 * 6.5) + 15.0 / 12.0;
    expect_rel(r["X2_prime_slot"].get<double>(), K_e * 2 * pi * 50 * MU_0 * 0.1 * lam_bar, 1e-12);

    const double rho_fe = 7700 * 0.95;
    // The yoke is a ring from 58.5 to 75 mm radius and 0.1 m long.
    const double m_sy = pi * (0.075 * 0.075 - 0.0585 * 0.0585) * 0.1 * rho_fe;
    expect_rel(diag["stator_yoke_mass_kg"].get<double>(), m_sy, 1e-12);
    expect_rel(diag["stator_yoke_mass_kg"].get<double>(), 5.062085, 1e-6);
    expect_rel(diag["end_ring_mass_kg"].get<double>(), 2 * pi * 0.079 * 8e-5 * 2700, 1e-12);
    const auto loss = [](double B, double m) { return (0.02 * 50 * std::pow(B, 1.9) + 5e-05 * 2500 * B * B) * m; };
    // Flux densities and the tooth mass are taken from the result, so this checks the step from
    // them to Rc alone. Only the stator's yoke and teeth enter; the rotor's iron loss is left out
    // of Rc.
    const double P = loss(diag["B_stator_yoke_T"].get<double>(), m_sy) +
                     loss(diag["B_stator_tooth_T"].get<double>(), diag["stator_teeth_mass_kg"].get<double>());
    expect_rel(r["Rc"].get<double>(), 3 * 160.0 * 160.0 / P, 1e-12);

    // Stage lines in their order; the summary line repeats the parameter set.
    const char* starts[] = {"=== MEC_IM: compute_im_parameters ===", "[MEC_IM] R1 from user override: ",
                            "[MEC_IM] Winding: k_d=0.9598, k_p=0.9848, k_w=0.9452, N_ph=240, q=3.000, pitch=8",
                            "[MEC_IM] Saturation: iter=2, converged=True, B_gap=", "[MEC_IM] R_gap=", "[MEC_IM] k_c=1.260,",
                            "[MEC_IM] Xm (reluctance method) = ", "[MEC_IM] Xm (analytical", "[MEC_IM] Using: ",
                            "[MEC_IM] Reluctance breakdown: gap=", "[MEC_IM] Leakage: X1=", "[MEC_IM] Leakage: X2'=",
                            "[MEC_IM] Bar: \u03c1=", "[MEC_IM] EndRing: R_seg=", "[MEC_IM] R2: R_bar=0.000060, R_er=0.000040",
                            "[MEC_IM CoreLoss Stator] 'Test NL': kh=0.02, kc=5e-05, n=1.9",
                            "[MEC_IM CoreLoss Rotor] 'Test NL': kh=0.02, kc=5e-05, n=1.9", "[MEC_IM] Core: P_core_s=",
                            "MEC_IM] Xm="};
    // `at` only moves forward, so each start must be found no earlier than the one before it.
    // Other lines in between are allowed.
    std::size_t at = 0;
    for (const char* s : starts) {
        while (at < lines.size() && lines[at].rfind(s, 0) != 0) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << s;
    }
    // The summary is rebuilt from the returned values at four decimals, so the printed and the
    // returned set cannot drift apart.
    EXPECT_EQ(lines.back(), "MEC_IM] Xm=" + infra::format_fixed(r["Xm"].get<double>(), 4) + "\u03a9, X1=" +
                                infra::format_fixed(r["X1"].get<double>(), 4) + "\u03a9, X2'=" +
                                infra::format_fixed(r["X2_prime"].get<double>(), 4) + "\u03a9, R1=0.608075\u03a9");

    // The skin correction at standstill on this cage.
    const auto [R2s, X2s] = compute_rotor_skin_effect(d, r["R2_prime_dc"].get<double>(), r["X2_prime"].get<double>(),
                                                      r["X2_prime_slot"].get<double>(), 1.0, 50.0);
    // At slip 1 the rotor sees the full 50 Hz: ξ is about 1.115 for the 15 mm bar at 75 °C.
    const double xi = 0.015 * std::sqrt(pi * MU_0 * sigma * 50.0);
    const auto [kR, kX] = deep_bar_factors(xi);
    expect_rel(R2s, r["R2_prime_dc"].get<double>() * kR, 1e-12);
    // Skin effect changes only the slot part of the leakage. The rest of X2' stays as it is, hence
    // kX − 1 on the slot reactance.
    expect_rel(X2s, r["X2_prime"].get<double>() + r["X2_prime_slot"].get<double>() * (kX - 1), 1e-12);

    // Zero volts: no flux, no iron loss, the placeholder Rc.
    const Json zero = quiet([&] { return compute_im_parameters(d, 0.0, 50.0); });
    // Without a loss the quotient 3·V²/P would be 0/0.
    EXPECT_EQ(zero["Rc"], 100000000.0);
}

TEST_F(MecImLib, SkinEffectTable) {
    // The three records differ in what they leave to the defaults: one has no temperature
    // coefficient, one has its own, and one has a negative conductivity that cannot be used.
    lib_.library(mec_test::lib({}, {}, Json::array({{{"name", "Al35"}, {"conductivity", 35}},
                                                    {{"name", "Al404"}, {"conductivity", 35}, {"temp_coeff_resistance", 0.004041}},
                                                    {{"name", "Neg"}, {"conductivity", -35}}})));
    const Json base{{"Hs2_r", "20"}, {"RotorBar", "Al35"}, {"Motor_Temperature", "20"}};
    // Works on a copy of `base`, so a change made for one case does not reach the others.
    const auto with = [&](const char* key, Json v) {
        Json d = base;
        d[key] = v;
        return d;
    };
    struct Case {
        Json data;
        double slip, f, R, X;
    } cases[] = {
        {base, 1.0, 50.0, 1.5283, 1.7774},
        {base, 0.05, 50.0, 1.0017, 1.9993},
        {base, 0.00005, 50.0, 1.0, 2.0},
        {base, 0.0, 50.0, 1.0, 2.0},
        {base, -1.0, 50.0, 1.0, 2.0},
        {base, 1.0, 0.0, 1.0, 2.0},
        {with("Hs2_r", "0.5"), 1.0, 50.0, 1.0, 2.0},
    };
    for (const Case& c : cases) {
        // With R2 = 1 the returned R is the resistance factor itself. With X2 = 2 and a slot part
        // of 1.5, X is 0.5 + 1.5·kX: the first row is 0.5 + 1.5·0.8516 = 1.7774. Standstill, zero
        // or negative slip, zero frequency and a thin bar are told apart by it, the last four
        // leaving 1 and 2 unchanged.
        const auto [R, X] = quiet([&] { return compute_rotor_skin_effect(c.data, 1.0, 2.0, 1.5, c.slip, c.f); });
        EXPECT_NEAR(R, c.R, 5e-5) << c.slip;
        EXPECT_NEAR(X, c.X, 5e-5) << c.slip;
    }
    // Textbook ξ = h·√(π·f·μ0·σ) at 75 °C with the record's coefficient, and aluminium
    // (2.65e-08 Ω·m at 20 °C, 0.00403/K) without a record or with an unusable one.
    const auto xi_of = [](double sigma) { return 0.02 * std::sqrt(pi * 50 * MU_0 * sigma); };
    for (const auto& [bar, sigma_20, alpha, xi_want] :
         {std::tuple{"Al404", 35e6, 0.004041, 1.5037}, std::tuple{"None", 1 / 2.65e-08, 0.00403, 1.5617},
          std::tuple{"Neg", 1 / 2.65e-08, 0.00403, 1.5617}}) {
        // For "Al404" the conductivity falls by 1 + 0.004041·55 = 1.2223, and ξ by its root, from
        // 1.6624 to 1.5037.
        const double xi = xi_of(sigma_20 / (1 + alpha * 55));
        EXPECT_NEAR(xi, xi_want, 5e-5);
        Json hot = with("RotorBar", bar);
        hot["Motor_Temperature"] = "75";
        const double R = compute_rotor_skin_effect(hot, 1.0, 2.0, 1.5, 1.0, 50.0).first;
        expect_rel(R, deep_bar_factors(xi).first, 1e-12);
    }
    // 1.6624 is ξ of the 20 mm bar at 20 °C and 50 Hz, which ties the factors to the first row of
    // the table.
    EXPECT_NEAR(deep_bar_factors(1.6624).first, 1.5283, 1e-4);
    EXPECT_NEAR(deep_bar_factors(1.6624).second, 0.8516, 1e-4);
    // Very deep bars take the limits rather than overflowing.
    for (const double h : {5000.0, 4253.0}) {
        // At 5000 mm 2ξ is about 831 and sinh(2ξ) overflows a double. At 4253 mm 2ξ is about 707:
        // sinh(2ξ) still fits, but ξ times it does not.
        const auto [R, X] = compute_rotor_skin_effect(with("Hs2_r", h), 1.0, 2.0, 1.5, 1.0, 50.0);
        const double xi = h / 1000.0 * std::sqrt(pi * 50 * MU_0 * 35e6);
        EXPECT_TRUE(std::isfinite(R) && std::isfinite(X)) << h;
        // For large ξ the factors tend to ξ and 3/(2ξ).
        expect_rel(R, xi, 1e-9);
        expect_rel(X - 0.5, 1.5 * 3 / (2 * xi), 1e-9);
    }
}

// The record is written by hand and leaves out `rotor_n`, so the rotor regions show the default
// exponent of 2.
TEST(MecImRegionLosses, CoreAndBarLoss) {
    const Json diag{{"stator_yoke_mass_kg", 2.0}, {"B_stator_yoke_T", 1.5}, {"stator_kh", 0.0275}, {"stator_kc", 0.000183},
                    {"stator_n", 1.83}, {"rotor_yoke_mass_kg", 1.0}, {"B_rotor_yoke_T", 1.5}, {"rotor_kh", 0.02},
                    {"rotor_kc", 1e-4}, {"rotor_teeth_mass_kg", 1.0}, {"B_rotor_tooth_T", 1.5}};
    // Per kilogram: 0.0275·50·1.5^1.83 + 0.000183·2500·1.5² = 2.888 + 1.029 W.
    EXPECT_NEAR(compute_core_loss(diag, 50.0, "stator_yoke"), 2 * 3.9171, 1e-4);
    // Region names are matched by case, and an unknown or empty name yields zero instead of an
    // exception.
    EXPECT_EQ(compute_core_loss(diag, 50.0, "Stator_Yoke"), 0.0);
    EXPECT_EQ(compute_core_loss(diag, 50.0, ""), 0.0);
    EXPECT_EQ(compute_core_loss(diag, 0.0, "stator_yoke"), 0.0);
    expect_rel(compute_core_loss(diag, 50.0, "rotor_yoke"), 0.02 * 50 * 1.5 * 1.5 + 1e-4 * 2500 * 2.25, 1e-12);  // n 2.0
    Json no_kh = diag;
    no_kh.erase("rotor_kh");
    // Mass and flux density of the teeth are present, yet a missing coefficient makes the loss
    // zero.
    EXPECT_EQ(compute_core_loss(no_kh, 50.0, "rotor_teeth"), 0.0);
    const Json fallback = _fallback_params(1.0)["diagnostics"];
    for (const char* region : {"stator_yoke", "stator_teeth", "rotor_yoke", "rotor_teeth"})
        EXPECT_EQ(compute_core_loss(fallback, 50.0, region), 0.0) << region;

    // Only the part above the DC loss counts: 3·10²·1·(1.5283 − 1) = 158.49 W. A factor of 1
    // therefore gives zero.
    EXPECT_NEAR(compute_rotor_bar_eddy_loss(Json::object(), 10.0, 1.0, 1.5283), 158.49, 1e-9);
    EXPECT_EQ(compute_rotor_bar_eddy_loss(Json::object(), 10.0, 1.0, 1.0), 0.0);
    EXPECT_EQ(compute_rotor_bar_eddy_loss(Json::object(), 0.0, 1.0, 1.5), 0.0);
}
