// The analytical stage on two real cage motors, against hand calculations from the
// textbook closed forms (distribution and pitch factors, the air-gap field of the phase
// MMF, the power balance of the cage) and against the per-unit ranges of such machines.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/im/context.hpp"
#include "core/im/precompute.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::quiet_precompute;
using im_test::WorkFolder;

namespace {

using std::numbers::pi;

struct Hand {
    double k_w1, sigma_d, Lm;
};

// Textbook values: k_w = k_d·k_p; σ_d summed over every order 6k±1 up to 20000 from the
// closed-form harmonic factors; Lm = (m/2)·L_main with L_main from the flux per pole of
// the fundamental MMF, (4/π)·N·k_w/(2p)·i over g_eff.
Hand hand(int Q_s, int p, int turns_per_phase, double pitch_slots, double D, double L, double g_eff) {
    const double q = Q_s / (2.0 * p * 3.0), gamma = p * 2.0 * pi / Q_s, y = pitch_slots / (Q_s / (2.0 * p));
    const auto k = [&](double nu) {
        return std::sin(nu * q * gamma / 2) / (q * std::sin(nu * gamma / 2)) * std::sin(nu * y * pi / 2);
    };
    double sigma = 0.0;
    for (int nu = 5; nu < 20000; nu += 2)
        if (nu % 3 != 0) sigma += std::pow(k(nu) / (nu * k(1)), 2);
    const double tau_p = pi * D / (2.0 * p), nk = turns_per_phase * k(1);
    const double B_per_amp = _MU0 * (4.0 / pi) * nk / (2.0 * p) / g_eff;
    const double L_main = nk * (2.0 / pi) * tau_p * L * B_per_amp;
    return {k(1), sigma, 1.5 * L_main};
}


}  // namespace

TEST(ImRealMotors, FourKilowattDoubleLayerShortPitch) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_4kw_data();
    const Json r = quiet_precompute(d);
    const double g_eff = r["lm_analytical"]["g_eff"].get<double>();
    const Hand h = hand(36, 2, 228, 7, 0.110, 0.125, g_eff);
    EXPECT_EQ(r["N_s"], 228);
    EXPECT_NEAR(r["k_ws"].get<double>(), h.k_w1, 1e-12);
    EXPECT_NEAR(r["k_ws"].get<double>(), 0.9019, 1e-4);
    // The harmonic series is cut at max(Q_s/2p, 20) pairs: within 10 % of the whole series.
    EXPECT_NEAR(r["stator_leakage"]["sigma_d"].get<double>(), h.sigma_d, 0.1 * h.sigma_d);
    EXPECT_NEAR(r["Lm"].get<double>(), h.Lm, 1e-9 * h.Lm);

    // The cage referred by its power balance: a bar carries (2·m·N·k_w/Q_r)·i of the
    // referred current i, a ring segment that over 2·sin(πp/Q_r).
    const Json& rr = r["rotor_resistance"];
    const double nk = 228 * h.k_w1, Q_r = 28;
    const double i_bar = 2.0 * 3.0 * nk / Q_r, i_ring = i_bar / (2.0 * std::sin(pi * 2.0 / Q_r));
    const double loss = Q_r * i_bar * i_bar * rr["R_bar_DC"].get<double>() + 2.0 * Q_r * i_ring * i_ring * rr["R_seg"].get<double>();
    EXPECT_NEAR(r["R_r_ref"].get<double>(), loss / 3.0, 1e-9 * loss);

    // Per unit of the rated point (4 kW, 230 V, about 8.2 A: Z_base ≈ 28 Ω), as such motors have.
    const double z = 230.0 / 8.2, w = 2 * pi * 50;
    EXPECT_GT(w * r["Lm"].get<double>() / z, 3.0) << "unsaturated magnetising reactance";
    EXPECT_LT(w * r["Lm"].get<double>() / z, 6.0);
    EXPECT_GT(w * r["L_ls"].get<double>() / z, 0.05);
    EXPECT_LT(w * r["L_ls"].get<double>() / z, 0.15);
    EXPECT_GT(w * r["L_lr"].get<double>() / z, 0.05);
    EXPECT_LT(w * r["L_lr"].get<double>() / z, 0.2);
    EXPECT_GT(r["R_r_ref"].get<double>() / z, 0.03);
    EXPECT_LT(r["R_r_ref"].get<double>() / z, 0.08);
    EXPECT_GT(r["R_s"].get<double>() / z, 0.03);
    EXPECT_LT(r["R_s"].get<double>() / z, 0.1);
    // At rated voltage the gap field of that inductance is a normal 0.6–0.8 T.
    const double i_m = 230.0 / (w * r["Lm"].get<double>()) * std::sqrt(2.0);
    const double B = _MU0 * 3.0 / pi * nk / 2.0 * i_m / g_eff;
    EXPECT_GT(B, 0.6);
    EXPECT_LT(B, 0.8);
}

TEST(ImRealMotors, ReferenceSmallMotorSingleLayer) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_reference_data();
    const Json r = quiet_precompute(d);
    const Hand h = hand(24, 2, 520, 6, 0.0902, 0.060, r["lm_analytical"]["g_eff"].get<double>());
    EXPECT_NEAR(r["k_ws"].get<double>(), h.k_w1, 1e-12);
    EXPECT_NEAR(r["stator_leakage"]["sigma_d"].get<double>(), h.sigma_d, 0.1 * h.sigma_d);
    EXPECT_NEAR(r["Lm"].get<double>(), h.Lm, 1e-9 * h.Lm);
    // Q_r = 28 bars on 2 pole pairs: the cage's zigzag series closes to (x/sin x)² − 1.
    const double x = pi * 2.0 / 28.0;
    EXPECT_NEAR(r["rotor_leakage"]["sigma_dr"].get<double>(), x * x / std::pow(std::sin(x), 2) - 1.0, 3e-4);
    // A 1 kW-class motor: Z_base = 230 V / 2.6 A.
    const double z = 230.0 / 2.6, w = 2 * pi * 50;
    EXPECT_GT(w * r["Lm"].get<double>() / z, 1.5);
    EXPECT_LT(w * r["Lm"].get<double>() / z, 4.0);
    EXPECT_GT(r["R_r_ref"].get<double>() / z, 0.04);
    EXPECT_LT(r["R_r_ref"].get<double>() / z, 0.12);
}
