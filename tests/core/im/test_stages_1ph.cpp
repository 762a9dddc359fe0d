/*
 * Checks the single-phase stages one at a time: the rotor curves, the core-loss resistance
 * estimate, the slip sweep and the printed benchmark table. Two kinds of input feed them: a
 * project run through the real precompute, and a small hand-made record with constant rotor
 * curves, whose sweep can be solved again on paper. Most sweep tests go through one helper that
 * returns the table, the console text and the progress labels together. Row numbers carry meaning
 * throughout: row 11 is full load and row 186 is standstill on the 206-point slip grid. Tests that
 * read a steel library set up a work folder before the stage runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <sstream>

#include "core/im/console_text.hpp"
#include "core/im/single_phase/benchmark_1ph.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/single_phase/rc_estimate_1ph.hpp"
#include "core/im/single_phase/rotor_curves_1ph.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::WorkFolder;
using std::numbers::pi;

namespace {

// Runs the real precompute with the debug switch unset and drops its console text, so a test's own
// captures hold just what it prints itself. The project goes in by reference, and callers go on
// using the same object for the stages that follow.
Json fixture_precompute(Json& d) {
    Json rec;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        rec = precompute_all_1ph(d);
    });
    return rec;
}

// A 4-pole capacitor-run circuit of about 200 W, the rotor without skin effect.
Json sweep_precomp(const std::string& drive = "PSC", double a_eff = 1.03) {
    // An a_eff of 0 stands for a motor without an auxiliary winding. The sw_speed of 75 is a
    // percentage of synchronous speed, so a centrifugal switch opens at slip 1 - 0.75 = 0.25. The
    // reactances hold at 50 Hz, which is why omega is 100·pi; changing f_s alone would break the
    // match with the circuit solved by hand below.
    return Json{{"f_s", 50.0},      {"omega", 100 * pi},     {"V_phase", 230.0},   {"a_eff", a_eff},
                {"R1_main", 12.0},  {"X1_main", 9.0},        {"R1_aux", 18.0},     {"X1_aux", 10.0},
                {"drive_type", drive},
                {"drive_params", {{"C_run_F", 8e-06}, {"C_start_F", 6e-05}, {"R_split", 5.0}, {"R_cap", 0.0025}}},
                {"sw_speed", 75.0}};
}

// Both curves ignore the frequency they are asked for. The leakage is given as an inductance, 9 /
// (100·pi) H, so that it comes to 9 Ohm at the record's omega. The hand-solved circuit relies on
// these two numbers: it uses 14 / 2 and 9 / 2 = 4.5 Ohm for each revolving field.
RotorCurves1ph constant_curves() {
    RotorCurves1ph c;
    c.R_r_main_curve = [](double) { return 14.0; };
    c.L_lr_main_curve = [](double) { return 9.0 / (100 * pi); };
    return c;
}

// What one sweep leaves behind: the result table, everything it printed, and the progress labels
// in the order they came.
struct SweepOut {
    Json ts;
    std::string out;
    std::vector<std::string> labels;
};

// The 250.0 handed to the sweep must stay in step with hand_line_current, which works with half of
// it, 125 Ohm, per field. By default there is 4 W of stator iron loss, no rotor iron and no
// friction, so the power balances have few terms. An exception from the sweep passes through to
// the caller, and the tests for missing fields depend on that.
SweepOut run_sweep(const Json& pre, const Json& d = Json{{"NumPoles", "4"}}, double P_iron = 4.0,
                   const Json& rotor_iron = Json(), const infra::StopCheck& stop = {}) {
    SweepOut s;
    // The switch is unset inside the capture, so whatever lands in `out` is text the sweep prints
    // without debugging.
    s.out = console_of([&] {
        DebugSwitch off(std::nullopt);
        s.ts = _drf_slip_sweep_1ph(d, pre, 250.0, 3000.0, constant_curves(), P_iron, rotor_iron,
                                   [&](std::int64_t, std::int64_t, const std::string& l) { s.labels.push_back(l); },
                                   stop);
    });
    return s;
}

// Splits on newlines and drops them. A leading empty line is kept as "", while the newline that
// ends the text adds no extra entry: "\nab\n" gives "" and "ab".
std::vector<std::string> lines_of(const std::string& out) {
    std::vector<std::string> v;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

}  // namespace

TEST(Im1phRotorCurves, GridEndsAndSkinEffect) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_1ph_data();
    Json pre = fixture_precompute(d);
    // Set before the curves are built, because the 0 Hz leakage checked below contains sigma_dr
    // times this value. The factor 0.8 keeps it apart from the analytical inductance: a curve
    // built on that one instead would have this term 1.25 times too large and miss the 1e-15
    // tolerance.
    pre["Lm_FEMM"] = pre["Lm_main_analytical"].get<double>() * 0.8;
    RotorCurves1ph c;
    console_of([&] { c = _build_rotor_curves_1ph(d, pre); });
    const Json& rr = pre["rotor_referred"];
    EXPECT_NEAR(c.R_r_main_curve(0.0), rr["R2_prime_main"].get<double>(), 1e-12);
    // Outside 0 to 100 Hz the curves hold their end values, hence exact equality. The range suits
    // a 50 Hz sweep: the largest slip of either field is 1.999, which is 99.95 Hz in the rotor.
    EXPECT_EQ(c.R_r_main_curve(-1.0), c.R_r_main_curve(0.0));
    EXPECT_EQ(c.R_r_main_curve(150.0), c.R_r_main_curve(100.0));
    EXPECT_EQ(c.L_lr_main_curve(150.0), c.L_lr_main_curve(100.0));
    EXPECT_NEAR(c.L_lr_main_curve(0.0),
                rr["L2_slot_end_main"].get<double>() + rr["sigma_dr"].get<double>() * pre["Lm_FEMM"].get<double>(), 1e-15);
    // A 20 mm deep bar: resistance up, leakage down with frequency.
    Json deep = d;
    // The precompute has to run again after this change, since the bar depth enters through its
    // record as well as through the project. All project dimensions are strings, as in the input
    // form.
    deep["Hs2_r"] = "20";
    Json dpre = fixture_precompute(deep);
    RotorCurves1ph dc;
    console_of([&] { dc = _build_rotor_curves_1ph(deep, dpre); });
    EXPECT_GT(dc.R_r_main_curve(100.0), 1.2 * dc.R_r_main_curve(0.0));
    EXPECT_LT(dc.L_lr_main_curve(100.0), dc.L_lr_main_curve(0.0));
    EXPECT_GT(dc.R_r_main_curve(50.0), dc.R_r_main_curve(25.0));
    // No supply frequency: every slip is 0, the curves hold their 0 Hz values.
    Json still = dpre;
    still["f_s"] = 0.0;
    RotorCurves1ph sc;
    console_of([&] { sc = _build_rotor_curves_1ph(deep, still); });
    // Asked at 30 Hz, the curve must still answer with the 0 Hz resistance. The comparison is
    // exact because a flat curve leaves nothing to interpolate.
    EXPECT_EQ(sc.R_r_main_curve(30.0), dc.R_r_main_curve(0.0));
    EXPECT_THROW(_build_rotor_curves_1ph(d, Json{{"f_s", 50.0}}), std::invalid_argument);
}

// The estimate is V² / P_core. For 50 kg at 1.2 T and 50 Hz the loss is 50 · (0.02 · 50 · 1.44 +
// 4e-05 · 2500 · 1.44) = 50 · 1.584 = 79.2 W, and 230² / 79.2 gives 667.9 Ohm. Wherever an input
// is absent the answer is 5000 Ohm instead of an exception.
TEST(Im1phRc, EstimateAndFallbacks) {
    WorkFolder wf;
    const Json pre = {{"f_s", 50.0}, {"V_phase", 230.0}};
    // Runs the estimate with the debug switch on, because the lines compared below are debug text.
    // The text is handed back just when a pointer is passed; calls without one leave the earlier
    // contents of `out` as they were.
    const auto rc = [&](const Json& d, const Json& mw, std::string* out = nullptr) {
        double r = 0.0;
        const std::string o = console_of([&] {
            DebugSwitch on("1");
            r = _estimate_Rc_1ph(d, pre, mw);
        });
        if (out) *out = o;
        return r;
    };
    const Json steel = {{"StatorSteel", "Test Steel"}};
    std::string out;
    // Has to come before write_library: this is the case where the work folder holds no material
    // library yet.
    EXPECT_EQ(rc(steel, Json{{"stator_iron_kg", 50.0}}, &out), 5000.0);
    EXPECT_EQ(out, "[1ph Rc] material_lib not found -- using Rc = 5000 Ohm\n");
    // Three entries for three lookups: a name that differs from the project's in case and outer
    // spaces, one that spells its coefficients kh and kc, and one whose k_h is 0, which counts as
    // absent.
    wf.write_library(R"({"steel": [{"name": " test steel ", "k_h": 0.02, "k_e": 4e-05},
                                   {"name": "Dialog Steel", "kh": 0.02, "kc": 4e-05, "n": 2.0},
                                   {"name": "Bare Steel", "k_h": 0, "k_e": 4e-05}], "winding": []})");
    EXPECT_NEAR(rc(steel, Json{{"stator_iron_kg", 50.0}}, &out), 230.0 * 230.0 / 79.2, 1e-9);
    EXPECT_EQ(out, "[1ph Rc]  P_core=79.2 W  Rc=667.9 Ohm  (Bpeak=1.2T, m_s=50.000 kg, kh=0.02, ke=4e-05)\n");
    // With 2 kg the loss is 3.168 W and the quotient about 16698 Ohm, so the result is held at the
    // upper limit of 10000.
    EXPECT_EQ(rc(steel, Json{{"stator_iron_kg", 2.0}}), 10000.0);
    EXPECT_NEAR(rc(Json{{"StatorMaterial", "Dialog Steel"}}, Json{{"stator_iron_kg", 50.0}}), 667.9, 0.05);
    EXPECT_EQ(rc(Json{{"StatorSteel", "Bare Steel"}}, Json{{"stator_iron_kg", 50.0}}, &out), 5000.0);
    EXPECT_EQ(out, "[1ph Rc] k_h/k_e absent for 'Bare Steel' -- using Rc = 5000 Ohm\n");
    EXPECT_EQ(rc(steel, Json::object()), 5000.0);
    // A project that names no steel gets the fallback silently, even with the switch on.
    EXPECT_EQ(rc(Json::object(), Json{{"stator_iron_kg", 50.0}}, &out), 5000.0);
    EXPECT_EQ(out, "");
    double r = 0.0;
    out = console_of([&] {
        DebugSwitch off(std::nullopt);
        // The empty precompute record makes the estimate fail inside. It must swallow that, return
        // 5000 and print its warning although the switch is off.
        r = _estimate_Rc_1ph(steel, Json::object(), Json{{"stator_iron_kg", 50.0}});
    });
    EXPECT_EQ(r, 5000.0);
    EXPECT_EQ(out.rfind("[1ph Rc] WARNING: Rc estimation failed (", 0), 0u) << out;
}

// Fixes the grid first, then the table's layout, then the power balance in every row. The grid
// runs past standstill to 1.999 and stops short of 2, where the backward field's slip 2 - s would
// be 0 and its rotor resistance would divide by it.
TEST(Im1phSlipSweep, GridPointsAndPowers) {
    const std::vector<double> g = drf_slip_grid();
    ASSERT_EQ(g.size(), 206u);
    EXPECT_EQ(g.front(), 0.001);
    EXPECT_EQ(g[186], 1.0);
    EXPECT_EQ(g.back(), 1.999);
    EXPECT_NEAR(g[11], 0.0293684, 1e-7);
    for (std::size_t i = 1; i < g.size(); ++i) EXPECT_LT(g[i - 1], g[i]);

    const SweepOut s = run_sweep(sweep_precomp());
    // The names are compared as an array, so their order counts too: a column added, renamed or
    // moved fails here.
    EXPECT_EQ(im_test::keys_of(s.ts),
              Json::array({"slip", "speed_rpm", "torque_Nm", "current_rms_A", "I_main_A", "I_aux_A", "I_line_A",
                           "power_factor", "power_factor_line", "power_factor_main", "P_forward_W", "P_backward_W", "P_mech_W", "P_in_W", "P_input_W", "P_out_W",
                           "P_cu_main_W", "P_cu_aux_W", "P_cu_rotor_W", "P_core_W", "P_fw_W", "efficiency",
                           "aux_disconnected", "breakdown", "starting", "full_load", "rated_operating_point"}));
    ASSERT_EQ(s.labels.size(), 206u);
    EXPECT_EQ(s.labels[0], "DRF sweep 1/206 s=0.001");
    const Json& t = s.ts;
    for (std::size_t i = 0; i < 206; ++i) {
        // Takes off the 4 W of stator iron, the whole core loss in this run. What remains must
        // equal the two windings' copper loss plus the power both fields carry across the air gap.
        const double in = t["P_in_W"][i].get<double>() - 4.0;
        const double parts = t["P_cu_main_W"][i].get<double>() + t["P_cu_aux_W"][i].get<double>() +
                             t["P_forward_W"][i].get<double>() + t["P_backward_W"][i].get<double>();
        EXPECT_NEAR(in, parts, 1e-9 * std::abs(in)) << i;
        EXPECT_EQ(t["P_out_W"][i].get<double>(), t["P_mech_W"][i].get<double>()) << "no friction given";
        // The rotor's copper of both fields and the shaft's power make up the two air-gap powers.
        EXPECT_NEAR(t["P_cu_rotor_W"][i].get<double>() + t["P_mech_W"][i].get<double>(),
                    t["P_forward_W"][i].get<double>() + t["P_backward_W"][i].get<double>(), 1e-9 * std::abs(in))
            << i;
        // The line's power factor: the whole input, core loss included, over the supply
        // voltage times both windings' current.
        EXPECT_NEAR(t["power_factor"][i].get<double>(),
                    t["P_in_W"][i].get<double>() / (230.0 * t["I_line_A"][i].get<double>()), 1e-12)
            << i;
        EXPECT_EQ(t["power_factor_line"][i], t["power_factor"][i]);
    }
    // With the capacitor's leading current beside it, the main winding's alone differs.
    EXPECT_GT(std::abs(t["full_load"]["power_factor_main"].get<double>() - t["full_load"]["power_factor"].get<double>()),
              0.01);
    EXPECT_EQ(t["rated_operating_point"]["rated_power_factor"], t["full_load"]["power_factor"]);
    EXPECT_EQ(t["rated_operating_point"]["rated_power_factor_main"], t["full_load"]["power_factor_main"]);
    // The capacitor motor starts and breaks down between standstill and synchronism.
    EXPECT_GT(t["starting"]["torque_Nm"].get<double>(), 0.0);
    // Breakdown has to lie below slip 1 although the grid goes on to 1.999; a search over the rows
    // past standstill must not win.
    const double s_bd = t["breakdown"]["slip"].get<double>();
    EXPECT_GT(s_bd, 0.0);
    EXPECT_LT(s_bd, 1.0);
    // 1400 rpm is not given: the rated slip is 0.03, the twelfth row.
    EXPECT_EQ(t["full_load"]["slip"], g[11]);
    EXPECT_EQ(t["rated_operating_point"]["rated_input_power_W"], t["P_in_W"][11]);
    // Row 186 is slip 1.0 exactly, so the starting figures are read from the table and not
    // interpolated.
    EXPECT_EQ(t["starting"]["current_A"], t["current_rms_A"][186]);

    // The thirteen summary lines reach the console with the debug switch off.
    const auto lines = lines_of(s.out);
    // Compares the start of each line, so the figures behind a heading may change without failing
    // the test.
    const auto has = [&](const std::string& head) {
        for (const auto& l : lines)
            if (l.rfind(head, 0) == 0) return true;
        return false;
    };
    for (const char* head : {"[1ph Stage4] DRF T-s sweep: 206 points", "  T_start   = ", "  T_pullout = ",
                             "  T_on-load = ", "  I_line FL = ", "  eff FL    = ", "  Rated-point loss breakdown (1ph, s=",
                             "    P_in       = ", "    P_out      = ", "    P_iron     = ", "    P_cu_main  = ",
                             "    P_cu_aux   = ", "    P_total_loss = "})
        EXPECT_TRUE(has(head)) << head;
}

// The line current of the double-revolving-field circuit with a core-loss branch across the
// terminals (V²/P_iron), solved here in the field currents I_f, I_b: the main winding sees
// both fields' EMFs, the referred auxiliary winding ±j of them.
namespace {
// An independent solution to hold the sweep against. Each revolving field gets half the
// magnetising reactance (250 / 2) and half the rotor's impedance, at slip s for the forward field
// and 2 - s for the backward one. The supply voltage is taken as real, so the real part of the
// returned current is its share in phase with the supply.
std::complex<double> hand_line_current(double s, double C_run, double a, double P_iron) {
    using C = std::complex<double>;
    const C j(0.0, 1.0);
    const double V = 230.0, f = 50.0;
    const C jXm2(0.0, 125.0);
    const auto field = [&](double slip) {
        const C rotor(14.0 / (2.0 * slip), 4.5);
        return jXm2 * rotor / (jXm2 + rotor);
    };
    const C Zf = field(s), Zb = field(2.0 - s), Z1(12.0, 9.0);
    // The core loss branch is purely resistive and draws P_iron / V in phase: 4 W at 230 V adds 4
    // / 230 = 0.0174 A to the real part.
    const C I_core(P_iron / V, 0.0);
    // Must return before the next step, which divides by a² and by C_run, both 0 in this case.
    // With one winding the two field currents are equal, so the impedances simply add in series.
    if (a == 0.0) return V / (Z1 + Zf + Zb) + I_core;
    // The auxiliary branch is referred to the main winding by a². For 8 µF the capacitor has about
    // -397.9 Ohm, which outweighs the winding's 10 Ohm and makes the branch current lead.
    const C Za = (C(18.0, 10.0) + C(0.0, -1.0 / (2 * pi * f * C_run))) / (a * a);
    // V = Z1·(I_f + I_b)/2 + Zf·I_f + Zb·I_b;  V/a = Za·j(I_f − I_b)/2 + j·Zf·I_f − j·Zb·I_b.
    const C m11 = 0.5 * Z1 + Zf, m12 = 0.5 * Z1 + Zb;
    const C m21 = j * (0.5 * Za + Zf), m22 = -j * (0.5 * Za + Zb);
    // Cramer's rule for the two voltage equations above, with V and V/a on the right-hand side.
    const C det = m11 * m22 - m12 * m21;
    const C I_f = (V * m22 - m12 * (V / a)) / det, I_b = (m11 * (V / a) - m21 * V) / det;
    // The referred auxiliary current is j(I_f - I_b)/2; the further division by a turns it back
    // into the current the winding really carries, which is what adds to the main current in the
    // line.
    const C I_main = 0.5 * (I_f + I_b), I_aux = j * (I_f - I_b) / (2.0 * a);
    return I_main + I_aux + I_core;
}
}  // namespace

TEST(Im1phSlipSweep, OneLineCurrentCarriesTheCoreLoss) {
    // Run capacitors doubling from 2 to 32 µF (the larger ones bring the line's power factor
    // through 1 near breakdown), no auxiliary winding, and iron losses of 0, 4 and 40 W.
    const std::vector<double> g = drf_slip_grid();
    for (const double C_run : {2e-06, 4e-06, 8e-06, 16e-06, 32e-06, 0.0}) {
        for (const double P_iron : {0.0, 4.0, 40.0}) {
            SCOPED_TRACE(testing::Message() << "C_run " << C_run << " F, P_iron " << P_iron << " W");
            // The last capacitor value, 0 F, marks the motor without an auxiliary winding: a
            // becomes 0 and the record keeps its usual capacitance, which then has no effect.
            const double a = C_run > 0.0 ? 1.03 : 0.0;
            Json pre = sweep_precomp("PSC", a);
            if (C_run > 0.0) pre["drive_params"]["C_run_F"] = C_run;
            const Json t = run_sweep(pre, Json{{"NumPoles", "4"}}, P_iron).ts;
            for (std::size_t i = 0; i < g.size(); ++i) {
                const double pf = t["power_factor"][i].get<double>(), I = t["I_line_A"][i].get<double>();
                const double P_in = t["P_in_W"][i].get<double>();
                EXPECT_LE(pf, 1.0) << "slip " << g[i];
                // The tolerance scales with P_in itself, so a row with negative input would fail
                // as well.
                EXPECT_NEAR(P_in, 230.0 * I * pf, 1e-9 * P_in) << "slip " << g[i];
                // The whole input: both windings' and the core loss.
                const double parts = t["P_cu_main_W"][i].get<double>() + t["P_cu_aux_W"][i].get<double>() +
                                     t["P_forward_W"][i].get<double>() + t["P_backward_W"][i].get<double>() + P_iron;
                EXPECT_NEAR(P_in, parts, 1e-9 * P_in) << "slip " << g[i];
            }
            // The table is held against the hand solution at four rows: full load, two in between
            // and standstill. The rest are covered by the balances above.
            for (const std::size_t i : {std::size_t{11}, std::size_t{60}, std::size_t{120}, std::size_t{186}}) {
                const std::complex<double> I_line = hand_line_current(g[i], C_run, a, P_iron);
                EXPECT_NEAR(t["I_line_A"][i].get<double>(), std::abs(I_line), 1e-9 * std::abs(I_line)) << g[i];
                EXPECT_NEAR(t["power_factor"][i].get<double>(), I_line.real() / std::abs(I_line), 1e-9) << g[i];
                EXPECT_NEAR(t["P_in_W"][i].get<double>(), 230.0 * I_line.real(), 1e-9 * 230.0 * std::abs(I_line))
                    << g[i];
            }
        }
    }
}

TEST(Im1phSlipSweep, DrivesSwitchAndReaders) {
    // No auxiliary winding and no core loss: open everywhere, line current = main current, no
    // starting torque.
    const SweepOut none = run_sweep(sweep_precomp("PSC", 0.0), Json{{"NumPoles", "4"}}, 0.0);
    // Without the second winding the open flag must be set in every row, also at standstill, where
    // a start switch would be closed.
    for (std::size_t i = 0; i < 206; ++i) {
        EXPECT_TRUE(none.ts["aux_disconnected"][i].get<bool>());
        EXPECT_NEAR(none.ts["I_line_A"][i].get<double>(), none.ts["I_main_A"][i].get<double>(), 1e-12);
    }
    // At slip 1 both fields see the same rotor slip, so their torques cancel to exactly 0.
    EXPECT_EQ(none.ts["starting"]["torque_Nm"], 0.0);

    // Capacitor start at 75 %: the start capacitor only above slip 0.25.
    const SweepOut cs = run_sweep(sweep_precomp("Capacitor Start"));
    const std::vector<double> g = drf_slip_grid();
    for (std::size_t i = 0; i < 206; ++i)
        EXPECT_EQ(cs.ts["aux_disconnected"][i].get<bool>(), !(g[i] > 0.25)) << g[i];
    EXPECT_GT(cs.ts["starting"]["torque_Nm"].get<double>(), 0.0);

    // Friction: P_fw over Pfw, at the rated speed (0.97 of synchronism without one) and in
    // proportion to the speed's size; rotor iron at the forward frequency, drawn from the
    // supply with the stator's. Every watt of the input is the shaft's or a loss, standstill
    // and the rotor driven backwards included.
    const Json props = {{"mass_kg", 1.5}, {"B_rms_T", 0.9}};
    const SweepOut fw = run_sweep(sweep_precomp(), Json{{"NumPoles", "4"}, {"P_fw", "50"}, {"Pfw", "120"}}, 4.0, props);
    const Json& t = fw.ts;
    const auto at = [&](const char* key, std::size_t i) { return t[key][i].get<double>(); };
    for (std::size_t i = 0; i < 206; ++i) {
        const double f = g[i] * 50.0, fB = f * 0.9;
        // At standstill f is 50 Hz and fB is 45, so the terms are 0.81, 0.081 and 0.0302 W/kg;
        // times 1.5 kg that is about 1.38 W on top of the stator's 4 W.
        const double p_fe = std::max(0.0, (0.02 * f * std::pow(0.9, 2.0) + 4e-05 * fB * fB + 0.0001 * std::pow(fB, 1.5)) * 1.5);
        EXPECT_NEAR(at("P_core_W", i), 4.0 + p_fe, 1e-12) << i;
        // 1455 rpm is 0.97 of the 1500 rpm of a 4-pole motor at 50 Hz. The factor 50 also shows
        // that P_fw wins over the 120 in Pfw. The absolute speed matters past standstill, where a
        // signed one would turn friction into a gain.
        EXPECT_NEAR(at("P_fw_W", i), 50.0 * std::abs(at("speed_rpm", i)) / 1455.0, 1e-12) << i;
        EXPECT_EQ(at("P_out_W", i), at("P_mech_W", i) - at("P_fw_W", i)) << i;
        EXPECT_NEAR(at("P_in_W", i) - at("P_core_W", i),
                    at("P_cu_main_W", i) + at("P_cu_aux_W", i) + at("P_forward_W", i) + at("P_backward_W", i),
                    1e-9 * at("P_in_W", i))
            << i;
        EXPECT_NEAR(at("P_in_W", i), at("P_out_W", i) + at("P_cu_main_W", i) + at("P_cu_aux_W", i) +
                                         at("P_cu_rotor_W", i) + at("P_core_W", i) + at("P_fw_W", i),
                    1e-9)
            << i;
        EXPECT_GE(at("efficiency", i), 0.0) << i;
    }
    // Zero exactly, not nearly: 1 - s is 0 at this row, which removes both the shaft power and the
    // friction.
    EXPECT_EQ(at("P_out_W", 186), 0.0) << "standstill";
    EXPECT_EQ(at("P_fw_W", 186), 0.0);
    // Row 205 is slip 1.999, or -1498.5 rpm, so the friction there is 50 · 1498.5 / 1455, about
    // 51.5 W.
    EXPECT_GT(at("P_fw_W", 205), 0.0) << "driven backwards, the bearings still take their loss";
    EXPECT_EQ(t["full_load"]["P_fw_W"], t["P_fw_W"][11]);

    // The rotor iron element by element: its loss sums at each forward frequency.
    const Json sums = {{"hysteresis", 1.2}, {"eddy", 1.1}, {"excess", 1.3}};
    const SweepOut el = run_sweep(sweep_precomp(), Json{{"NumPoles", "4"}}, 4.0,
                                  Json{{"mass_kg", 1.5}, {"B_rms_T", 0.9}, {"loss_sums", sums}});
    for (const std::size_t i : {std::size_t{11}, std::size_t{186}}) {
        const double f = g[i] * 50.0;
        EXPECT_NEAR(el.ts["P_core_W"][i].get<double>(), 4.0 + 0.02 * f * 1.2 + 4e-05 * f * f * 1.1 + 0.0001 * std::pow(f, 1.5) * 1.3,
                    1e-12);
    }

    // Rated speed at or above synchronism: the first row. No poles: 2 in the circuit, 4 for the rated slip.
    EXPECT_EQ(run_sweep(sweep_precomp(), Json{{"NumPoles", "4"}, {"Rated_Speed_RPM", "1500"}}).ts["full_load"]["slip"],
              0.001);
    const SweepOut np = run_sweep(sweep_precomp(), Json::object());
    EXPECT_NEAR(np.ts["speed_rpm"][0].get<double>(), 3000.0 * 0.999, 1e-9);
    EXPECT_EQ(np.ts["full_load"]["slip"], g[11]);

    // A stop before point 7: six progress calls, no table.
    int polls = 0;
    std::vector<std::string> labels;
    EXPECT_THROW(
        console_of([&] {
            // The stop is polled once per point, ahead of that point's progress call. The seventh
            // poll ends the run with six labels recorded; with the order reversed there would be
            // seven.
            _drf_slip_sweep_1ph(Json::object(), sweep_precomp(), 250.0, 3000.0, constant_curves(), 0.0, Json(),
                                [&](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); },
                                [&] { return ++polls == 7; });
        }),
        infra::SimulationAborted);
    EXPECT_EQ(labels.size(), 6u);

    Json missing = sweep_precomp();
    // The switch speed is required even for the PSC drive used here, so a record without it is
    // refused.
    missing.erase("sw_speed");
    EXPECT_THROW(run_sweep(missing), std::invalid_argument);
    RotorCurves1ph no_curve = constant_curves();
    // Calling an empty std::function would throw std::bad_function_call. The sweep has to notice
    // the empty curve beforehand and throw invalid_argument, before a single progress call goes
    // out.
    no_curve.L_lr_main_curve = nullptr;
    std::size_t calls = 0;
    EXPECT_THROW(_drf_slip_sweep_1ph(Json::object(), sweep_precomp(), 250.0, 3000.0, no_curve, 0.0, Json(),
                                     [&](std::int64_t, std::int64_t, const std::string&) { ++calls; }),
                 std::invalid_argument);
    EXPECT_EQ(calls, 0u);
}

// The table compares computed values with fixed reference figures, and the exact strings below pin
// its column widths, rounding and signs.
TEST(Im1phBenchmark, TableOnlyWithTheSwitch) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_1ph_data();
    const Json pre = fixture_precompute(d);
    const Json ts = run_sweep(sweep_precomp()).ts;
    const auto table = [&](const Json& p, const Json& s2, const Json& t) {
        return console_of([&] { _print_benchmark_table_1ph(p, s2, t); });
    };
    // Neither word switches the table on. The empty records make the check stronger: with the
    // switch on, a missing field throws, so the table must return before it reads them.
    for (const char* off : {"2", "enabled"}) {
        DebugSwitch sw(std::string{off});
        EXPECT_EQ(table(Json::object(), Json(), Json()), "") << off;
    }
    // Case and outer spaces in the switch's value do not matter.
    DebugSwitch on(std::string(" On "));
    const auto lines = lines_of(table(pre, Json{{"Xm_main", 300.0}}, ts));
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], std::string(72, '='));
    EXPECT_EQ(lines[4].size(), 72u);
    for (const std::string& l : lines) {
        // Picks rows that show dashes in a late column and leaves out the ruled lines, which start
        // further left. Such rows end at 72 columns, while rows with a deviation end one later, at
        // the percent sign.
        if (l.find("---") != std::string::npos && l.find("---") > 40) {
            EXPECT_EQ(im::text_width(l), 72u) << l;
        }
        if (!l.empty() && l.back() == '%' && l.rfind("  Parameter", 0) != 0) {
            EXPECT_EQ(im::text_width(l), 73u) << l;
        }
    }
    const std::string all = table(pre, Json{{"Xm_main", 300.0}}, ts);
    const std::string pad(15, ' ');
    // The deviation is relative to the reference: (300 - 932.4) / 932.4 = -67.8 %. The same rule
    // gives 1.1 / 1.043 - 1 = +5.5 % for a_eff below.
    EXPECT_NE(all.find("  Xm_main_sat (Ohm)" + pad + "      300.0000      932.4000     -67.8%\n"), std::string::npos)
        << all;
    EXPECT_NE(all.find("  X1_aux (Ohm)"), std::string::npos);
    Json a = pre;
    a["a_eff"] = 1.1;
    EXPECT_NE(table(a, Json(), Json()).find("  a_eff" + std::string(27, ' ') + "        1.1000        1.0430      +5.5%\n"),
              std::string::npos);
    Json ts0 = ts;
    // A sweep table without its starting point prints as 0, and so as -100 %, instead of throwing.
    ts0.erase("starting");
    EXPECT_NE(table(pre, Json(), ts0).find("  T_start (Nm)" + std::string(20, ' ') + "        0.0000        0.1640    -100.0%\n"),
              std::string::npos);
    Json noaux = pre;
    // A null auxiliary leakage means no auxiliary winding, and its row disappears. A missing
    // Lls_main, by contrast, is an error, as the last check shows.
    noaux["Lls_aux"] = nullptr;
    const std::string na = table(noaux, Json(), Json());
    EXPECT_EQ(na.find("X1_aux"), std::string::npos);
    EXPECT_NE(na.find("  Xm_main_analytical (Ohm)"), std::string::npos);
    EXPECT_EQ(na.find("T-s curve operating points"), std::string::npos);
    Json broken = pre;
    broken.erase("Lls_main");
    EXPECT_THROW(table(broken, Json(), Json()), std::invalid_argument);
}
