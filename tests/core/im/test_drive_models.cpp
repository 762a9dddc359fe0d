/*
 * Checks the circuits that give a motor's currents, powers and torque at one slip, for
 * single-phase motors with an auxiliary winding and for a three-phase motor on a volts-per-hertz
 * drive. On the single-phase path the drive type gives a series impedance, which joins the
 * auxiliary winding's own and is referred to the main winding before the two-field circuit is
 * solved. The pieces are checked first, by power balance, voltage equations and limiting cases,
 * and the complete solves are then compared with the same circuit assembled by hand. Many of those
 * comparisons are exact, so the hand-built values have to follow the solver's arithmetic. The two
 * tests that use the single-phase project data ship the library into a work folder before they
 * start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <stdexcept>
#include <tuple>

#include "core/analytic/im/slip_corrections.hpp"
#include "core/im/context.hpp"
#include "core/im/drive_models.hpp"
#include "core/im/torque_slip.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::coil;
using im_test::console_of;
using im_test::error_of;
using im_test::WorkFolder;
using C = std::complex<double>;
using std::numbers::pi;

namespace {

// A 4-pole motor of about 250 W: main 20 Ω, aux through an 8 µF capacitor.
DrfCircuit psc_circuit(double slip, double a = 1.1) {
    DrfCircuit c;
    c.V_supply = {230.0, 0.0};
    c.a = a;
    c.R1_m = 12.0;
    c.X1_m = 9.0;
    // The 8 µF capacitor is about -398 Ω at 50 Hz, in series with the winding's own 18 + j10 Ω:
    // the branch is about 18 - j388 Ω and strongly capacitive.
    const C Z_aux = C(18.0, 10.0) + C(0.0, -1.0 / (2.0 * pi * 50.0 * 8e-06));
    // Referring to the main winding divides ohms by the square of the turns ratio: with a = 1.1
    // this is about 14.9 - j321 Ω.
    c.Z_a_ref = Z_aux / (a * a);
    // Both fields get the same rotor values here, but they are separate members, so a test can
    // zero the forward field's alone.
    c.R2p_f = c.R2p_b = 14.0;
    c.X2p_f = c.X2p_b = 9.0;
    c.Xm = 250.0;
    c.Rc = 3000.0;
    c.slip = slip;
    c.f = 50.0;
    c.num_poles = 4;
    return c;
}

// Relative difference between the input power and the sum of both copper losses and both air-gap
// powers. Core loss is not among the parts, so a result near zero also shows that the input power
// leaves it out, even with Rc set. The input must not be zero.
double balance(const Json& r) {
    const double in = r["P_in_W"].get<double>();
    const double parts = r["P_cu_main_W"].get<double>() + r["P_cu_aux_W"].get<double>() +
                         r["P_forward_W"].get<double>() + r["P_backward_W"].get<double>();
    return std::abs(in - parts) / std::abs(in);
}

}  // namespace

TEST(ImDriveModels, DriveImpedanceSwitchAndReader) {
    const Json psc = {{"C_run_F", 1e-05}};
    // The last argument is the state of the starting switch. A run capacitor stays in circuit with
    // the switch open: 10 µF at 50 Hz is -1 / (2π × 50 × 1e-5) = -318.3 Ω.
    EXPECT_EQ(compute_aux_drive_impedance("PSC", psc, 50.0, false).imag(), -318.30988618379064);
    EXPECT_EQ(compute_aux_drive_impedance("PSC", psc, 50.0, true).real(), 0.0);
    // A capacitance that is zero, negative or absent is replaced by 1 µF, about -3183 Ω. The
    // padded type name also shows that outer spaces are ignored.
    const double x6 = -1.0 / (2.0 * pi * 50.0 * 1e-06);
    for (const Json& p : {Json{{"C_run_F", 0.0}}, Json{{"C_run_F", -1e-05}}, Json::object()})
        EXPECT_EQ(compute_aux_drive_impedance(" PSC ", p, 50.0, true).imag(), x6) << p.dump();
    // With the switch closed the two capacitors are in parallel and add up to 11 µF, -241 Ω at 60
    // Hz. With it open the 1 µF run capacitor remains, -2653 Ω.
    const Json cscr = {{"C_run_F", 1e-06}, {"C_start_F", 1e-05}};
    EXPECT_EQ(compute_aux_drive_impedance("Capacitor Start Capacitor Run", cscr, 60.0, true).imag(), -241.1438531695384);
    EXPECT_EQ(compute_aux_drive_impedance("CSCR", cscr, 60.0, false).imag(), -2652.5823848649225);
    // An open branch is a large finite resistance, so the complex arithmetic that follows needs no
    // infinity.
    const C open(1e9, 0.0);
    for (const char* t : {"Capacitor Start", "Split Phase"})
        EXPECT_EQ(compute_aux_drive_impedance(t, cscr, 50.0, false), open) << t;
    // Type names are matched with their exact capitals. An unknown or blank one gives an open
    // branch in either switch state.
    for (const char* t : {"psc", "Split phase", ""}) {
        EXPECT_EQ(compute_aux_drive_impedance(t, cscr, 50.0, true), open) << t;
        EXPECT_EQ(compute_aux_drive_impedance(t, cscr, 50.0, false), open) << t;
    }
    EXPECT_EQ(compute_aux_drive_impedance("Split Phase", Json::object(), 50.0, true), C(5.0, 0.0));
    // An explicit 0 Ω is kept, unlike a zero capacitance, and a resistor needs no frequency, so 0
    // Hz is accepted.
    EXPECT_EQ(compute_aux_drive_impedance("Split Phase", Json{{"R_split", 0.0}}, 0.0, true), C(0.0, 0.0));
    EXPECT_EQ(error_of([&] { compute_aux_drive_impedance("PSC", psc, 0.0, true); }),
              "[DriveModels_IM] supply frequency f is 0 Hz: a capacitor has no reactance to give");
    EXPECT_THROW(compute_aux_drive_impedance("Capacitor Start", cscr, 0.0, true), std::domain_error);
    // A key that is present with null is not treated as absent: it raises an error instead of
    // taking the default.
    EXPECT_THROW(compute_aux_drive_impedance("CSCR", Json{{"C_run_F", nullptr}}, 50.0, false), std::invalid_argument);

    // Slip 0.25 is exactly 75 % of synchronous speed. The switch is open at the threshold itself
    // and closes strictly below it.
    EXPECT_FALSE(compute_switch_engaged(0.25, 4, 50.0, 75.0));
    EXPECT_TRUE(compute_switch_engaged(0.2501, 4, 50.0, 75.0));
    EXPECT_TRUE(compute_switch_engaged(1.5, 4, 50.0, 75.0));
    EXPECT_FALSE(compute_switch_engaged(-0.1, 4, 50.0, 100.0));
    // Slip -0.1 would be 110 % speed, above the threshold of 100.5 %. The switch still counts as
    // engaged because the speed is held at 100 %.
    EXPECT_TRUE(compute_switch_engaged(-0.1, 4, 50.0, 100.5));
    EXPECT_FALSE(compute_switch_engaged(1.0, 4, 50.0, 0.0));
    // Zero frequency leaves no synchronous speed to compare with, and the switch is then reported
    // open.
    EXPECT_FALSE(compute_switch_engaged(1.0, 4, 0.0, 75.0));

    // The default applies to an absent key alone: null, 0 and 'No' read as false even where it is
    // true. The leading space in ' no' is not stripped, so that text reads as true.
    const Json d = {{"a", " no"}, {"b", "No"}, {"c", nullptr}, {"d", "yes"}, {"e", 0}, {"f", Json::array({1})}};
    EXPECT_TRUE(_bget(d, "a"));
    EXPECT_FALSE(_bget(d, "b"));
    EXPECT_FALSE(_bget(d, "c"));
    EXPECT_TRUE(_bget(d, "d", false));
    EXPECT_FALSE(_bget(d, "e"));
    EXPECT_TRUE(_bget(d, "f", false));
    EXPECT_TRUE(_bget(d, "absent"));
    EXPECT_FALSE(_bget(d, "absent", false));
}

TEST(ImDriveModels, CircuitPowerBalanceAndLimits) {
    // Connected, open and singular: the input is the copper losses plus both air-gap powers.
    const Json connected = _solve_drf_circuit_4r(psc_circuit(0.05));
    EXPECT_FALSE(connected["aux_disconnected"].get<bool>());
    EXPECT_GT(connected["I_aux_A"].get<double>(), 0.0);
    EXPECT_LT(balance(connected), 1e-9);
    DrfCircuit open = psc_circuit(0.05);
    open.Z_a_ref = {kOpenBranchOhm, 0.0};
    const Json o = _solve_drf_circuit_4r(open);
    EXPECT_TRUE(o["aux_disconnected"].get<bool>());
    // The current of an open branch is set to exactly zero, not left at the tiny value a 1e9 Ω
    // branch would carry, so its loss and phase are exact zeros too.
    EXPECT_EQ(o["I_aux_A"], 0.0);
    EXPECT_EQ(o["P_cu_aux_W"], 0.0);
    EXPECT_EQ(o["I_aux_phase_deg"], 0.0);
    EXPECT_LT(balance(o), 1e-9);
    DrfCircuit singular = psc_circuit(0.05);
    // Without magnetising reactance both half-machines are shorted, and a zero auxiliary impedance
    // then leaves that winding's equation with no unknown to solve for. The auxiliary current is
    // taken as 0 without marking the branch disconnected, and the main winding alone carries 230 /
    // |12 + j9| = 15.3 A.
    singular.Xm = 0.0;
    singular.Z_a_ref = {0.0, 0.0};
    const Json sg = _solve_drf_circuit_4r(singular);
    EXPECT_FALSE(sg["aux_disconnected"].get<bool>());
    EXPECT_EQ(sg["I_aux_ref_A"], 0.0);
    EXPECT_NEAR(sg["I_main_A"].get<double>(), 230.0 / std::abs(C(12.0, 9.0)), 1e-12);
    EXPECT_LT(balance(sg), 1e-9);

    // The currents satisfy both windings' voltage equations through the two half-machines:
    // V = Z1·Im + Zf·If + Zb·Ib and V/a = Z_a·Ia' + j·Zf·If − j·Zb·Ib, If,b = Im ∓ j·Ia'.
    {
        const DrfCircuit c = psc_circuit(0.05);
        const C jXm2(0.0, c.Xm / 2.0);
        // One field's half-machine: half the magnetising reactance in parallel with half the rotor
        // impedance at that field's slip. At slip 0.05 the backward field sees 2 - 0.05 = 1.95, so
        // its resistance is 14 / 3.9 ≈ 3.6 Ω against 14 / 0.1 = 140 Ω forward.
        const auto half = [&](double R, double X, double s) {
            const C rot(R / (2.0 * s), X / 2.0);
            return jXm2 * rot / (jXm2 + rot);
        };
        const C Zf = half(c.R2p_f, c.X2p_f, 0.05), Zb = half(c.R2p_b, c.X2p_b, 1.95), j(0.0, 1.0);
        const C Im = std::polar(connected["I_main_A"].get<double>(), connected["I_main_phase_deg"].get<double>() * pi / 180);
        // The record holds the winding's real current. The equations use the current referred to
        // the main winding, hence the factor a.
        const C Ia = c.a * std::polar(connected["I_aux_A"].get<double>(), connected["I_aux_phase_deg"].get<double>() * pi / 180);
        const C If = Im - j * Ia, Ib = Im + j * Ia;
        EXPECT_LT(std::abs(C(c.R1_m, c.X1_m) * Im + Zf * If + Zb * Ib - c.V_supply), 1e-9);
        EXPECT_LT(std::abs(c.Z_a_ref * Ia + j * Zf * If - j * Zb * Ib - c.V_supply / c.a), 1e-9);
        EXPECT_GT(connected["torque_Nm"].get<double>(), 0.0);
    }

    // The main winding alone at standstill: the two fields cancel, no starting torque.
    open.slip = 1.0;
    const Json st = _solve_drf_circuit_4r(open);
    // At slip 1 the backward slip 2 - 1 is also 1, so with equal rotor values the two air-gap
    // powers are identical and their difference is exactly zero.
    EXPECT_EQ(st["torque_Nm"], 0.0);
    EXPECT_EQ(st["P_mech_W"], 0.0);
    EXPECT_EQ(st["speed_rpm"], 0.0);
    // The divisor is the synchronous speed in rad/s, 2π × 50 over 2 pole pairs. With equal fields
    // the pulsating torque is twice that of one field.
    EXPECT_DOUBLE_EQ(st["T_pulsating_Nm"].get<double>(), 2.0 * st["P_forward_W"].get<double>() / (pi * 50.0));
    // With the capacitor branch the motor starts.
    EXPECT_GT(_solve_drf_circuit_4r(psc_circuit(1.0))["torque_Nm"].get<double>(), 0.0);

    // Synchronous speed: slip held at 1e-9, no forward power left, no forward torque.
    const Json s0 = _solve_drf_circuit_4r(psc_circuit(0.0));
    EXPECT_EQ(s0["slip"], 1e-09);
    EXPECT_LT(s0["P_forward_W"].get<double>(), 1e-6 * connected["P_forward_W"].get<double>());
    // The power left belongs to the backward field, which brakes, so the torque cannot be
    // positive.
    EXPECT_LE(s0["torque_Nm"].get<double>(), 0.0);
    EXPECT_LT(s0["speed_rpm"].get<double>(), 1500.0);

    // The limit for a disconnected branch is 5e5 Ω, and a branch of exactly that value still
    // counts as connected.
    DrfCircuit edge = psc_circuit(0.05);
    edge.Z_a_ref = {5e5, 0.0};
    EXPECT_FALSE(_solve_drf_circuit_4r(edge)["aux_disconnected"].get<bool>());
    edge.Z_a_ref = {5e5 + 1.0, 0.0};
    EXPECT_TRUE(_solve_drf_circuit_4r(edge)["aux_disconnected"].get<bool>());

    // Zero Xm alone can be solved, as above, because the rotor keeps the sum non-zero. With the
    // forward rotor values zero as well, the parallel formula would divide by zero.
    DrfCircuit zero = psc_circuit(0.05);
    zero.Xm = 0.0;
    zero.R2p_f = zero.X2p_f = 0.0;
    EXPECT_EQ(error_of([&] { _solve_drf_circuit_4r(zero); }),
              "[DriveModels_IM] the forward field's jXm/2 + rotor branch is zero: the circuit cannot be solved");
    DrfCircuit no_a = psc_circuit(0.05);
    // The supply voltage is referred to the auxiliary winding as V / a, so a zero ratio has to be
    // refused.
    no_a.a = 0.0;
    EXPECT_THROW(_solve_drf_circuit_4r(no_a), std::domain_error);
    // This copies the open-branch circuit, so no auxiliary path is left; with R1, X1 and Xm all
    // zero nothing limits the main current.
    DrfCircuit short_main = open;
    short_main.R1_m = short_main.X1_m = 0.0;
    short_main.Xm = 0.0;
    EXPECT_THROW(_solve_drf_circuit_4r(short_main), std::domain_error);
    EXPECT_EQ(_solve_drf_circuit_4r(psc_circuit(0.05))["power_factor"],
              connected["power_factor"]);  // pure: the same arguments give the same record
}

TEST(ImDriveModels, ParameterExtraction) {
    WorkFolder wf;
    wf.ship_library();
    // The project is taken by value because the extraction writes into the one it is given, and
    // the callers here reuse theirs. The console text is dropped unless a string is passed for it.
    const auto extract = [](Json d, const Json& mec, std::string* out = nullptr) {
        Json r;
        const std::string o = console_of([&] { r = extract_aux_main_params(d, mec); });
        if (out) *out = o;
        return r;
    };
    // With no coils both turn counts are 1, not 0, which keeps the ratio a defined. The default
    // slot part of X2' is 0.9 × 2.0 = 1.8 Ω.
    const Json none = extract(Json{{"WindingTable", Json::array()}}, Json::object());
    EXPECT_EQ(none["N_main"], 1);
    EXPECT_EQ(none["N_aux"], 1);
    EXPECT_EQ(none["a"], 1.0);
    for (const auto& [k, v] : std::initializer_list<std::pair<const char*, double>>{
             {"X1_main", 2.0}, {"X1_aux_ref", 2.0}, {"R2_prime", 0.8}, {"X2_prime", 2.0}, {"X2_prime_slot", 1.8},
             {"Xm", 50.0}, {"Rc", 500.0}})
        EXPECT_DOUBLE_EQ(none[k].get<double>(), v) << k;
    // The absent main winding still counts as 1 turn, so a = 60 / 1.
    const Json aux_only = extract(Json{{"WindingTable", Json::array({coil("Aux", 1, 7, 60)})}}, Json::object());
    EXPECT_EQ(aux_only["a"], 60.0);
    // Where both spellings are present the key ending in _ohm wins, 4.0 over 3.0. The plain key is
    // read when it stands alone, as for Xm.
    const Json mec = {{"X1", 3.0}, {"X1_ohm", 4.0}, {"R2_prime_ohm", 1.5}, {"Xm", 70.0}};
    const Json keyed = extract(Json{{"WindingTable", Json::array({coil(" Main ", 1, 7, 60)})}}, mec);
    EXPECT_EQ(keyed["X1_main"], 4.0);
    EXPECT_EQ(keyed["R2_prime"], 1.5);
    EXPECT_EQ(keyed["Xm"], 70.0);
    EXPECT_EQ(keyed["N_main"], 60);

    // A coil GetResistance cannot place: the fallback line, 1 Ω.
    Json bad = test_support::im_1ph_data();
    bad["WindingTable"][0]["in slot"] = "x";
    std::string out;
    const Json fb = extract(bad, Json::object(), &out);
    EXPECT_EQ(fb["R1_main"], 1.0);
    EXPECT_EQ(fb["R1_aux"], 1.0);
    EXPECT_NE(out.find("[DriveModels_IM] GetResistance failed: "), std::string::npos) << out;
    EXPECT_NE(out.find("; using fallback R1=1Ω\n"), std::string::npos);
    // Every row's turns are read, whatever its phase.
    EXPECT_THROW(extract(Json{{"WindingTable", Json::array({Json{{"Phase", "Phase A"}, {"Turns", "x"}}})}},
                         Json::object()),
                 std::invalid_argument);

    Json d = test_support::im_1ph_data();
    d["Motor_Temperature"] = "75";
    // Each route gets its own copy, so the columns one of them adds to the coil table cannot
    // affect the other.
    Json copy = d;
    testing::internal::CaptureStdout();
    // The temperature is passed as an argument here, while the extraction has to take it from the
    // project's Motor_Temperature cell. Equal resistances below show that it does.
    const Json res = winding::GetResistance(copy, 75.0);
    testing::internal::GetCapturedStdout();
    Json seen = d;
    const Json two = [&] {
        Json r;
        console_of([&] { r = extract_aux_main_params(seen, Json::object()); });
        return r;
    }();
    EXPECT_EQ(two["R1_main"], res["Main"]);
    EXPECT_EQ(two["R1_aux"], res["Aux"]);
    // The ratio is auxiliary turns over main turns, 720 / 700 ≈ 1.029.
    EXPECT_NEAR(two["a"].get<double>(), 720.0 / 700.0, 1e-15);
    // A lasting effect on the caller's record: the coil table it passed in has gained a resistance
    // column.
    EXPECT_TRUE(seen["WindingTable"][0].contains("Resistance_Coil"));
}

TEST(ImDriveModels, OneSlipSolves) {
    WorkFolder wf;
    wf.ship_library();  // the skin effect looks the bar material up
    Json d = test_support::im_1ph_data();
    const Json mec = {{"X1_ohm", 9.0}, {"R2_prime_ohm", 14.0}, {"X2_prime", 9.0}, {"Xm", 250.0}, {"Rc", 3000.0}};
    const Json drive = {{"C_run_F", 8e-06}};
    Json r;
    console_of([&] { r = solve_1ph_DRF(d, mec, 0.05, 230.0, 50.0, "PSC", drive, false); });
    // A fresh project, because the solve above was given d and may not leave it as it was.
    Json d2 = test_support::im_1ph_data();
    Json p;
    console_of([&] { p = extract_aux_main_params(d2, mec); });
    const double a = p["a"].get<double>();
    // X1_aux_ref is already referred to the main winding, while the drive impedance is in the
    // auxiliary winding's own ohms. The reactance is first multiplied back by a², the two are
    // added, and the whole branch is then referred once.
    const C Z_a = (C(p["R1_aux"].get<double>(), p["X1_aux_ref"].get<double>() * a * a) +
                   compute_aux_drive_impedance("PSC", drive, 50.0, false)) /
                  (a * a);
    // The cage's deep-bar correction at the slip frequency, on the record's X2' and its
    // 0.9 slot share; without it the record's values stand.
    const auto [R2s, X2s] = analytic::mec_im::compute_rotor_skin_effect(d2, 14.0, 9.0, 8.1, 0.05, 50.0);
    // This makes sure the correction is active at this slip; otherwise the comparison below would
    // also pass with uncorrected values.
    EXPECT_GT(R2s, 14.0);
    const Json by_hand = _solve_drf_circuit(C(230.0, 0.0), a, p["R1_main"].get<double>(), 9.0, Z_a, R2s, X2s, 250.0,
                                            3000.0, 0.05, 50.0, 4);
    // The complete records are compared without tolerance, so a reordering of the arithmetic above
    // can fail here by one last bit.
    EXPECT_EQ(r, by_hand);
    EngineFlags no_skin;
    no_skin.mec_skin = false;
    {
        // The scoped object lives for this one solve, so the change of flags is tied to the inner
        // block.
        ScopedEngineFlags scoped(no_skin);
        console_of([&] { r = solve_1ph_DRF(d, mec, 0.05, 230.0, 50.0, "PSC", drive, false); });
    }
    EXPECT_EQ(r, _solve_drf_circuit(C(230.0, 0.0), a, p["R1_main"].get<double>(), 9.0, Z_a, 14.0, 9.0, 250.0, 3000.0,
                                    0.05, 50.0, 4));
    // The long argument list and the struct must lead to the same solve, which catches two
    // arguments exchanged in the forwarding.
    DrfCircuit c = psc_circuit(0.05);
    EXPECT_EQ(_solve_drf_circuit(c.V_supply, c.a, c.R1_m, c.X1_m, c.Z_a_ref, c.R2p_f, c.X2p_f, c.Xm, c.Rc, c.slip, c.f,
                                 c.num_poles),
              _solve_drf_circuit_4r(c));
    EXPECT_TRUE(_MEC_SKIN_AVAILABLE());
}

TEST(ImDriveModels, VoltsPerHertzPoint) {
    const Json project = {{"NumPoles", "4"}};
    const Json mec = {{"R1", 0.5}, {"R2_prime_dc", 0.4}, {"X2_prime", 1.2}, {"Xm", 40.0}, {"X1", 1.1}, {"Rc", 400.0}};
    const Json doubled = solve_3ph_VFf(project, mec, 0.03, 230.0, 50.0, 100.0, 5.0);
    Circuit3ph c;
    // The voltage follows the frequency and the boost is added on top: 230 / 50 × 100 + 5 = 465 V.
    // It is not capped at the rated 230 V above rated frequency.
    c.V_phase = 230.0 / 50.0 * 100.0 + 5.0;
    EXPECT_NEAR(c.V_phase, 2.0 * 230.0 + 5.0, 1e-12);
    c.f = 100.0;
    c.slip = 0.03;
    c.R1 = 0.5;
    // The skin effect at the drive's slip frequency 0.03 × 100 Hz, on X2' and its 0.9 slot
    // share scaled to 100 Hz.
    std::tie(c.R2p, c.X2p) = analytic::mec_im::compute_rotor_skin_effect(project, 0.4, 2.4, 0.9 * 2.4, 0.03, 100.0);
    // A 50 Hz supply gives a different resistance, so the comparison below can tell which
    // frequency the correction used.
    EXPECT_NE(c.R2p, analytic::mec_im::compute_rotor_skin_effect(project, 0.4, 2.4, 0.9 * 2.4, 0.03, 50.0).first);
    // Reactances grow with frequency, here by 100 / 50 = 2: X1 goes from 1.1 to 2.2 Ω and Xm from
    // 40 to 80 Ω. R1 and Rc stay as given.
    c.X1 = 2.2;
    c.Xm = 80.0;
    c.Rc = 400.0;
    c.num_poles = 4;
    EXPECT_EQ(doubled, _solve_circuit_3ph(c));
    // With a rated frequency of 0 there is no ratio to scale by: the voltage stays at 230 V
    // without the boost, and the reactances keep their given values. The circuit and the skin
    // effect still run at 100 Hz.
    c.V_phase = 230.0;
    c.f = 100.0;
    c.X1 = 1.1;
    std::tie(c.R2p, c.X2p) = analytic::mec_im::compute_rotor_skin_effect(project, 0.4, 1.2, 0.9 * 1.2, 0.03, 100.0);
    c.Xm = 40.0;
    EXPECT_EQ(solve_3ph_VFf(project, mec, 0.03, 230.0, 0.0, 100.0, 5.0), _solve_circuit_3ph(c));
    EXPECT_EQ(solve_3ph_VFf(Json::object(), Json::object(), 0.03, 230.0, 50.0, 50.0, 0.0)["speed_rpm"],
              1500.0 * (1.0 - 0.03));  // 4 poles by default

    // The same circuit through the three-phase sweep gives the same row, bit for bit.
    const double omega = 2.0 * pi * 50.0;
    // The sweep takes inductances, so each reactance is divided by omega here.
    const Json precomp = {{"f_s", 50.0}, {"omega", omega}, {"p", 2.0}, {"n_s", 1500.0}, {"R_s", 0.5},
                          {"L_ls", 1.1 / omega}, {"Lm_rated", 40.0 / omega}, {"V_phase", 230.0},
                          {"P_iron_stator_W", 1.0}};
    TorqueSlip ts;
    console_of([&] {
        // Both rotor functions ignore their argument, which keeps R2' and X2' the same along the
        // curve and lets one fixed circuit stand for a row.
        ts = EquivalentCircuitCurve(project, precomp, [](double) { return 0.4; },
                                    [&](double) { return 1.2 / omega; });
    });
    const std::size_t k = 37;
    Circuit3ph row;
    row.V_phase = 230.0;
    row.f = 50.0;
    row.slip = ts.ts_curve["slip"][k].get<double>();
    row.R1 = 0.5;
    row.R2p = 0.4;
    // The reactances repeat the division and multiplication by omega instead of using 1.1, 1.2 and
    // 40 directly: the round trip may change the last bit, and the rows are compared exactly.
    row.X1 = omega * (1.1 / omega);
    row.X2p = omega * (1.2 / omega);
    row.Xm = omega * (40.0 / omega);
    row.num_poles = 4;
    const Json one = _solve_circuit_3ph(row);
    // Input power, line current and power factor are left out of this list because the curve's
    // include the 1 W core loss. They are checked separately below.
    for (const char* key : {"slip", "speed_rpm", "torque_Nm", "I_r_rms_A", "P_gap_W", "P_mech_W", "P_cu_stator_W",
                            "P_cu_rotor_W"})
        EXPECT_EQ(one[key], ts.ts_curve[key][k]) << key;
    EXPECT_NEAR(one["P_in_W"].get<double>() + 1.0, ts.ts_curve["P_in_W"][k].get<double>(), 1e-12 * 14017.7);
    const double VI = 3 * 230.0 * one["current_rms_A"].get<double>();
    EXPECT_NEAR(one["power_factor"].get<double>(), one["P_in_W"].get<double>() / VI, 1e-12);
    // The curve's line current carries its 1 W of core loss, in phase with the supply; the
    // circuit's alone does not. Its power factor is of that one current.
    const double pf = one["power_factor"].get<double>(), I = one["current_rms_A"].get<double>();
    // The core loss adds 1 / (3 × 230) ≈ 1.4 mA to the in-phase part of the current. The
    // quadrature part is unchanged, and the two combine at right angles.
    const double I_line = std::hypot(I * pf + 1.0 / (3 * 230.0), I * std::sqrt(1 - pf * pf));
    EXPECT_NEAR(ts.ts_curve["current_rms_A"][k].get<double>(), I_line, 1e-12 * I_line);
    EXPECT_NEAR(ts.ts_curve["power_factor"][k].get<double>(), (one["P_in_W"].get<double>() + 1.0) / (3 * 230.0 * I_line),
                1e-12);
}

// A split-phase motor at standstill: the auxiliary winding's higher R/X makes its current lead
// the main current, and the starting torque is the classical quadrature product
// T = 4·Re(Z_half)·|I_m|·|I_a'|·sin(θ_a − θ_m)/ω_s, both fields seeing the same half-machine.
TEST(ImDriveModels, SplitPhaseStartingTorqueByHand) {
    const double a = 0.8;
    // The closed switch puts the 4 Ω resistor in series, so the branch is 16 + j6 Ω. Its R/X of
    // about 2.7 against the main winding's 2 / 3.5 ≈ 0.57 is what separates the two currents in
    // phase.
    const C Z_aux = C(12.0, 6.0) + compute_aux_drive_impedance("Split Phase", Json{{"R_split", 4.0}}, 50.0, true);
    DrfCircuit c;
    c.V_supply = {115.0, 0.0};
    c.a = a;
    c.R1_m = 2.0;
    c.X1_m = 3.5;
    c.Z_a_ref = Z_aux / (a * a);
    c.R2p_f = c.R2p_b = 3.0;
    c.X2p_f = c.X2p_b = 3.5;
    c.Xm = 90.0;
    // The hand formula holds at slip 1, where forward and backward slip are equal and one
    // half-machine serves both fields.
    c.slip = 1.0;
    c.f = 50.0;
    c.num_poles = 4;
    const Json r = _solve_drf_circuit_4r(c);
    const double th_m = r["I_main_phase_deg"].get<double>() * pi / 180, th_a = r["I_aux_phase_deg"].get<double>() * pi / 180;
    EXPECT_GT(th_a, th_m);  // the auxiliary current leads
    // Half of each circuit value at slip 1: 90 / 2 = 45, 3 / 2 = 1.5 and 3.5 / 2 = 1.75 Ω.
    const C jXm2(0.0, 45.0), rot(1.5, 1.75);
    const double R_half = (jXm2 * rot / (jXm2 + rot)).real();
    // The auxiliary current is multiplied by a to refer it to the main winding, and the divisor is
    // the synchronous speed of a 4-pole motor, 2π × 50 / 2 rad/s.
    const double T = 4.0 * R_half * r["I_main_A"].get<double>() * (a * r["I_aux_A"].get<double>()) * std::sin(th_a - th_m) /
                     (2.0 * pi * 50.0 / 2.0);
    EXPECT_NEAR(r["torque_Nm"].get<double>(), T, 1e-9 * T);
    EXPECT_GT(T, 0.0);
    // There is torque but no speed, so the mechanical power is exactly zero.
    EXPECT_EQ(r["P_mech_W"], 0.0);
    // The split resistor's loss is part of the auxiliary branch.
    EXPECT_NEAR(r["P_cu_aux_W"].get<double>(), std::pow(r["I_aux_A"].get<double>(), 2) * 16.0, 1e-9);
}
