// The machine model on two real permanent-magnet motors against hand calculations from
// the textbook closed forms: the star of slots for the winding factor, Carter's
// coefficient, the magnet's load line, the first harmonic of the gap field, the
// magnetising inductance of the phase MMF and the d-q torque.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/back_emf.hpp"
#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/torque_ripple.hpp"
#include "core/analytic/pmsm/weights.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "mec_fixture.hpp"

using namespace analytic::mec;
using std::numbers::pi;

namespace {

constexpr double kMu0 = 4e-7 * pi;

struct Motor {
    Json data;
    int Q, P, coils_per_phase, coil_span_slots, turns;
    double D, g, Lm, L, b0, embrace, slot_top, body_depth;
};

// Phase A's coils of a winding as (go slot, return slot), slots from 0.
using Coils = std::vector<std::pair<int, int>>;

// Fundamental winding factor from the star of slots: the phasor sum of phase A's coil
// sides over the sum of their magnitudes.
double star_of_slots(const Coils& coils, int Q, int P) {
    std::complex<double> sum = 0;
    const double slot_angle = pi * P / Q;
    for (const auto& [go, back] : coils) sum += std::polar(1.0, go * slot_angle) - std::polar(1.0, back * slot_angle);
    return std::abs(sum) / (2.0 * static_cast<double>(coils.size()));
}

Json table(int coils_per_phase, int turns) { return mec_test::coil_table(mec_test::kAbc, coils_per_phase, turns); }

// A 12-slot 10-pole surface-magnet motor with tooth coils (double layer, 4 coils of 30
// turns per phase), 60 mm bore, 1 mm gap, 3 mm N42 magnets.
Motor tooth_coil() {
    Motor m{Json{{"NumSlots", "12"},   {"NumPoles", "10"},  {"StatorOD", "110"}, {"StatorID", "60"},
                 {"RotorOD", "58"},    {"RotorID", "20"},   {"Corelength", "40"}, {"MagThickness", "3"},
                 {"Embrace", "0.85"},  {"Bs0", "2"},        {"Hs0", "1"},         {"Hs1", "1"},
                 {"Hs2", "15"},        {"Bs1", "7"},        {"Bs2", "9"},         {"Magnet", "N42"},
                 {"Winding", "Copper"}, {"Speed_RPM", "3000"}, {"Current (A)", "10"}, {"Wire Diameter", "0.9"},
                 {"Drive_Method", "0deg advanced angle"}, {"WindingTable", table(4, 30)}},
            12, 10, 4, 1, 30, 0.060, 0.001, 0.003, 0.040, 0.002, 0.85, 0.007, 0.002};
    return m;
}

// The 36-slot 6-pole benchmark motor's dimensions with a full-pitch single-layer winding
// (6 coils of 20 turns per phase), 100 mm bore, 0.75 mm gap, 4 mm magnets.
Motor distributed() {
    Motor m{Json{{"NumSlots", "36"},   {"NumPoles", "6"},   {"StatorOD", "150"},  {"StatorID", "100"},
                 {"RotorOD", "98.5"},  {"RotorID", "30"},   {"Corelength", "100"}, {"MagThickness", "4"},
                 {"Embrace", "0.7"},   {"Bs0", "2.5"},      {"Hs0", "1"},          {"Hs1", "0"},
                 {"Hs2", "11"},        {"Bs1", "5"},        {"Bs2", "8"},          {"Magnet", "N42"},
                 {"Winding", "Copper"}, {"Speed_RPM", "1500"}, {"Current (A)", "10"}, {"Wire Diameter", "0.9"},
                 {"Drive_Method", "0deg advanced angle"}, {"WindingTable", table(6, 20)}},
            36, 6, 6, 6, 20, 0.100, 0.00075, 0.004, 0.100, 0.0025, 0.7, 0.005, 0.001};
    return m;
}

struct Hand {
    double kw, Kc, B_g, Phi, psi, Ld, E, T, B_tooth, turn_len;
};

// The textbook values for a motor with the shipped N42 (1.3 T, recoil permeability 1.05).
Hand hand(const Motor& m, double kw) {
    const double Br = 1.3, mu_r = 1.05;
    const int p = m.P / 2;
    const double N = m.coils_per_phase * m.turns;
    const double tau_s = pi * m.D / m.Q, tau_p = pi * m.D / m.P;
    const double gamma = std::pow(m.b0 / m.g, 2) / (5 + m.b0 / m.g);
    const double Kc = tau_s / (tau_s - gamma * m.g);
    const double B_g = Br / (1 + mu_r * m.g * Kc / m.Lm);
    // First harmonic of the square wave of height B_g over the pole arc, and its flux per pole.
    const double B1 = 4 / pi * B_g * std::sin(m.embrace * pi / 2);
    const double Phi = 2 / pi * B1 * tau_p * m.L;
    const double psi = N * kw * Phi;
    // Magnetising inductance: fundamental MMF (4/π)·N·kw/(2p)·i across the d-axis gap
    // (gap plus magnet over its recoil permeability), linked by N·kw.
    const double g_d = m.g + m.Lm / mu_r;
    const double B_per_amp = kMu0 * (4 / pi) * N * kw / (2 * p) / g_d;
    const double L_main = N * kw * (2 / pi) * tau_p * m.L * B_per_amp;
    const double Ld = 1.5 * L_main * 1.12;
    const double rpm = m.data["Speed_RPM"].get<std::string>() == "3000" ? 3000 : 1500;
    const double E = p * rpm * 2 * pi / 60 * psi;
    const double T = 1.5 * p * psi * 10;
    // One slot pitch of gap flux through the tooth where the slot body starts.
    const double B_tooth = B_g * tau_s / (pi * (m.D + 2 * m.body_depth) / m.Q - m.slot_top);
    const double turn_len = 2 * (m.L + 0.02 + m.coil_span_slots * tau_s);
    return {kw, Kc, B_g, Phi, psi, Ld, E, T, B_tooth, turn_len};
}

void check_motor(const Motor& m, const Coils& phase_a, double kw_tolerance) {
    mec_test::LibraryFolder folder;
    folder.library(mec_test::lib(Json::array({Json{{"name", "N42"}, {"Br", 1.3}, {"Hc", 985245.0},
                                                   {"conductivity", 0.667}, {"density", 7500.0}}})));
    const Json& d = m.data;
    const double kw_true = star_of_slots(phase_a, m.Q, m.P);
    const double kw = _calc_winding_factor(d);
    EXPECT_NEAR(kw, kw_true, kw_tolerance * kw_true) << "model " << kw << ", star of slots " << kw_true;
    // The rest against the hand values with the model's own winding factor.
    const Hand h = hand(m, kw);
    const AirgapFlux gap = mec_test::quiet([&] { return _calc_peak_airgap_flux(d); });
    EXPECT_NEAR(gap.Kc, h.Kc, 1e-12);
    EXPECT_NEAR(gap.B_g, h.B_g, 1e-12);
    EXPECT_NEAR(gap.Phi_pole, h.Phi, 1e-12 * h.Phi);

    const double N = _get_turns_per_phase(d).front().second;
    EXPECT_EQ(N, m.coils_per_phase * m.turns);
    const DqParams dq = mec_test::quiet([&] { return _calc_inductances(d, kw, N); });
    EXPECT_NEAR(dq.psi_pm, h.psi, 1e-12 * h.psi);
    EXPECT_NEAR(dq.Ld, h.Ld, 1e-9 * h.Ld);
    EXPECT_GT(dq.Lq, dq.Ld);

    const Json emf = mec_test::quiet([&] { return _calc_back_emf(d); });
    EXPECT_NEAR(emf["back_emf_analysis"]["Phase B"]["Max_V"].get<double>(), h.E, 1e-9 * h.E);
    EXPECT_NEAR(emf["Bs_tooth_NL"].get<double>(), h.B_tooth, 1e-12);

    const Json ripple = mec_test::quiet([&] { return _calc_torque_ripple(d, dq.psi_pm, dq.Ld, dq.Lq, m.P / 2); });
    const double T_avg = ripple["torque_statistics"]["average_Nm"].get<double>();
    EXPECT_NEAR(T_avg, h.T, 0.002 * h.T);

    const Json w = mec_test::quiet([&] { return _calc_material_weights(d); });
    const double wire = pi * 0.45e-3 * 0.45e-3;
    const double turns = 3.0 * m.coils_per_phase * m.turns;
    EXPECT_NEAR(w["winding_weight"].get<double>(), turns * wire * h.turn_len * 8960, 1e-12);
}

TEST(MecRealMotors, TwelveSlotTenPoleToothCoil) {
    // A −A −B B C −C −A A B −B −C C round the teeth; tooth k lies between slots k and k + 1.
    const Coils a = {{0, 1}, {2, 1}, {7, 6}, {7, 8}};
    check_motor(tooth_coil(), a, 0.005);
}

TEST(MecRealMotors, ThirtySixSlotSixPoleDistributed) {
    // Phase A: go sides in slots 0, 1 and returns 6 slots on, under each pole pair.
    const Coils a = {{0, 6}, {1, 7}, {12, 18}, {13, 19}, {24, 30}, {25, 31}};
    check_motor(distributed(), a, 1e-9);
}

}  // namespace
