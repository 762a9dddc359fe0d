// The parameter set on real motors against hand calculations from the textbook closed
// forms (the star of slots, the MMF staircase's harmonic energy, the magnetising
// inductance of the fundamental MMF, the cage's power balance), against the per-unit
// ranges of such machines, and beside the induction-motor engine's analytical stage for
// the same 4 kW motor.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <numbers>

#include "core/analytic/im/leakage.hpp"
#include "core/analytic/im/parameters.hpp"
#include "core/analytic/im/permeability.hpp"
#include "core/analytic/im/winding.hpp"
#include "core/im/precompute.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"
#include "support/checkout_paths.hpp"

using namespace analytic::mec_im;
using namespace im_param_test;
using std::numbers::pi;

namespace {

// Coil sides of the table: (slot from 1, conductors signed by direction) per phase name.
struct Sides {
    std::vector<std::pair<int, double>> a, b, c;
};

Sides sides_of(const Json& table) {
    Sides s;
    for (const Json& row : table) {
        const std::string ph = row["Phase"];
        auto& v = ph == "Phase A" ? s.a : ph == "Phase B" ? s.b : s.c;
        const double t = std::stod(row["Turns"].get<std::string>());
        v.push_back({std::stoi(row["in slot"].get<std::string>()), t});
        v.push_back({std::stoi(row["Out slot"].get<std::string>()), -t});
    }
    return s;
}

// Fundamental winding factor of phase A from the star of slots.
double star_of_slots(const Sides& s, int Q, int p) {
    std::complex<double> sum = 0;
    double turns = 0;
    for (const auto& [slot, t] : s.a) {
        sum += t * std::polar(1.0, p * 2 * pi * (slot - 1) / Q);
        turns += std::fabs(t);
    }
    return std::abs(sum) / turns;
}

// Differential leakage by Parseval: the gap MMF staircase of i_A = 1, i_B = i_C = −½ has
// mean square Σ_n |F_n|² over all its harmonics; its working wave is the p-th.
double staircase_sigma(const Sides& s, int Q, int p) {
    std::vector<double> c(Q, 0.0);
    for (const auto& [slot, t] : s.a) c[slot - 1] += t;
    for (const auto& [slot, t] : s.b) c[slot - 1] -= 0.5 * t;
    for (const auto& [slot, t] : s.c) c[slot - 1] -= 0.5 * t;
    std::vector<double> F(Q);
    double run = 0, mean = 0;
    for (int k = 0; k < Q; ++k) mean += (F[k] = run += c[k]) / Q;
    double mean_sq = 0;
    for (double f : F) mean_sq += (f - mean) * (f - mean) / Q;
    // dF/dθ is the conductor comb Σ c_k δ(θ − θ_k), so |F_n| = |Σ c_k e^{−jnθ_k}|/(2π·n)
    // and mean(F²) = 2·Σ_{n≥1} |F_n|².
    std::complex<double> cp = 0;
    for (int k = 0; k < Q; ++k) cp += c[k] * std::polar(1.0, -p * 2 * pi * k / Q);
    const double working = 2 * std::norm(cp) / std::pow(2 * pi * p, 2);
    return mean_sq / working - 1;
}

}  // namespace

TEST(MecImRealMotors, FourKilowattDistributedWinding) {
    mec_test::LibraryFolder lib;
    Library::reset();
    std::filesystem::copy_file(checkout::source_dir() / "resources" / "material_lib.json",
                               lib.path() / "material_lib.json");
    Json d = test_support::im_4kw_data();
    d["RotorBar"] = "Aluminum 1100";
    d["StatorSteel"] = "M-19 Steel";
    d["RotorSteel"] = "M-19 Steel";
    const Json r = quiet([&] { return compute_im_parameters(d, 230.0, 50.0); });
    const Json& diag = r["diagnostics"];
    const Sides s = sides_of(d["WindingTable"]);
    const double kw = star_of_slots(s, 36, 2);
    EXPECT_NEAR(diag["winding_factor"].get<double>(), kw, 1e-12);
    EXPECT_NEAR(stator_differential_coefficient(36, 4, std::sin(pi / 2 * 7 / 9)), staircase_sigma(s, 36, 2), 1e-4);

    // The magnetising reactance is the fundamental MMF's, m·μ0·D·L·(N·k_w)²·ω/(π·p²·g_eff),
    // over a gap widened by the iron's share of the pole reluctance.
    const double w = 2 * pi * 50, NK = 228 * kw, g_eff = diag["effective_airgap_mm"].get<double>() / 1000.0;
    const double Xm_lin = 3 * MU_0 * (0.110 + 0.1093) / 2 * 0.125 * NK * NK * w / (pi * 4 * g_eff);
    const double k_sat = 1 / (1 - diag["saturation_factor_tooth"].get<double>() - diag["saturation_factor_yoke"].get<double>());
    EXPECT_NEAR(r["Xm"].get<double>() * k_sat, Xm_lin, 1e-9 * Xm_lin);
    // A sinusoidal gap field of 0.6-0.8 T crest, teeth and yokes below saturation.
    EXPECT_NEAR(diag["B_airgap_peak_T"].get<double>(), 230.0 / (4.44 * 50 * NK) / (2 / pi * 0.0861189 * 0.125), 1e-5);
    EXPECT_GT(diag["B_airgap_peak_T"].get<double>(), 0.6);
    EXPECT_LT(diag["B_airgap_peak_T"].get<double>(), 0.8);
    for (const char* k : {"B_stator_tooth_T", "B_rotor_tooth_T", "B_stator_yoke_T", "B_rotor_yoke_T"}) {
        EXPECT_GT(diag[k].get<double>(), 0.8) << k;
        EXPECT_LT(diag[k].get<double>(), 1.8) << k;
    }

    // The pole-centre flux line by hand: the gap at the crest density, each tooth at its
    // density, and each yoke over half a pole pitch at half the pole's flux (B = Φ/(2·h·L)),
    // H read from the steel's B-H data. The circuit's yoke and tooth shares are those drops
    // against the gap's.
    const double L = 0.125, phi = 230.0 / (4.44 * 50 * NK);
    const auto H = [](double B) { return B / _saturated_permeability(B, "M-19 Steel"); };
    const double F_gap = diag["B_airgap_peak_T"].get<double>() * g_eff / MU_0;
    const double h_sy = (87.5 - 55 - 16.3) / 1000, h_ry = (54.65 - 19 - 13.8) / 1000;
    const double path_sy = pi * (55 + 16.3 + 8.1) / 1000 / 2, path_ry = pi * (19 + 10.925) / 1000 / 2;
    const double B_sy = phi / (2 * h_sy * L), B_ry = phi / (2 * h_ry * L);
    EXPECT_NEAR(diag["B_stator_yoke_T"].get<double>(), B_sy, 1e-9);
    EXPECT_NEAR(diag["B_rotor_yoke_T"].get<double>(), B_ry, 1e-9);
    const double F_yokes = H(B_sy) * path_sy / 2 + H(B_ry) * path_ry / 2;
    const double F_teeth = H(diag["B_stator_tooth_T"].get<double>()) * 0.0163 +
                           H(diag["B_rotor_tooth_T"].get<double>()) * 0.0138;
    EXPECT_NEAR(diag["saturation_factor_yoke"].get<double>() * k_sat, F_yokes / F_gap, 1e-9);
    // The circuit's gap spans a pole at the mean gap radius, its teeth a slot pitch at the
    // bore: their ratio is off the path's by the two radii's (0.2 %).
    EXPECT_NEAR(diag["saturation_factor_tooth"].get<double>() * k_sat, F_teeth / F_gap, 2e-3 * F_teeth / F_gap);
    EXPECT_NEAR(k_sat, 1 + (F_yokes + F_teeth) / F_gap, 1e-3);

    // Per unit of the rated point (4 kW, 230 V, about 8.2 A: Z_base ≈ 28 Ω), as such motors have:
    // a magnetising current of a third of rated, leakages near a tenth.
    const double z = 230.0 / 8.2;
    EXPECT_GT(r["Xm"].get<double>() / z, 2.5);
    EXPECT_LT(r["Xm"].get<double>() / z, 4.0);
    EXPECT_GT(r["X1"].get<double>() / z, 0.05);
    EXPECT_LT(r["X1"].get<double>() / z, 0.15);
    EXPECT_GT(r["X2_prime"].get<double>() / z, 0.05);
    EXPECT_LT(r["X2_prime"].get<double>() / z, 0.2);
    EXPECT_GT(r["R2_prime_dc"].get<double>() / z, 0.03);
    EXPECT_LT(r["R2_prime_dc"].get<double>() / z, 0.1);
    // The core-loss resistance burns the stator's iron loss in three phases together.
    EXPECT_GT(3 * 230.0 * 230.0 / r["Rc"].get<double>(), 10.0);
    EXPECT_LT(3 * 230.0 * 230.0 / r["Rc"].get<double>(), 150.0);

    // Beside the engine's analytical stage for the same motor: the same unsaturated Lm
    // (its Carter form differs a little), R1 by the same rule, and leakages and cage of
    // the same size from its own slot and end models.
    Json d2 = test_support::im_4kw_data();
    d2["RotorBar"] = "Aluminum 1100";
    const Json rec = quiet([&] { return im::precompute_all(d2); });
    EXPECT_NEAR(r["Xm"].get<double>() * k_sat / (w * rec["Lm"].get<double>()), 1.0, 0.02);
    EXPECT_NEAR(r["R1"].get<double>(), rec["R_s"].get<double>(), 1e-12);
    EXPECT_NEAR(r["R2_prime_dc"].get<double>() / rec["R_r_ref"].get<double>(), 1.0, 0.1);
    EXPECT_NEAR(r["X1"].get<double>() / (w * rec["L_ls"].get<double>()), 1.0, 0.35);
    EXPECT_NEAR(r["X2_prime"].get<double>() / (w * rec["L_lr"].get<double>()), 1.0, 0.35);
}

TEST_F(MecImLib, TenPoleToothCoilWinding) {
    // 12 slots, 10 poles, one coil round each tooth: A+ A- B- B+ C+ C- A- A+ B+ B- C- C+.
    const char* phase[12] = {"Phase A", "Phase A", "Phase B", "Phase B", "Phase C", "Phase C",
                             "Phase A", "Phase A", "Phase B", "Phase B", "Phase C", "Phase C"};
    const int sign[12] = {1, -1, -1, 1, 1, -1, -1, 1, 1, -1, -1, 1};
    Json t = Json::array();
    for (int k = 1; k <= 12; ++k) {
        const int a = k, b = k % 12 + 1;
        t.push_back(Json{{"Phase", phase[k - 1]}, {"Turns", "40"}, {"in slot", std::to_string(sign[k - 1] > 0 ? a : b)},
                         {"Out slot", std::to_string(sign[k - 1] > 0 ? b : a)}});
    }
    const Json d{{"NumSlots", "12"}, {"NumPoles", "10"}, {"WindingTable", t}};
    const WindingRecord wf = quiet([&] { return _winding_factor(d); });
    // The star of slots: 0.933 (k_d = k_p = 0.966); sin(q·α/2)/(q·sin(α/2)) with q = 0.4
    // would say 1.29, a winding factor above one.
    const double star = star_of_slots(sides_of(t), 12, 5);
    EXPECT_NEAR(star, 0.9330, 5e-5);
    EXPECT_NEAR(wf.k_w, star, 1e-12);
    EXPECT_NEAR(wf.k_d, std::cos(pi / 12), 1e-12);
    EXPECT_EQ(wf.N_ph, 160);
}
