/*
 * Checks the closed-form precomputation of single-phase induction motors, from the reading of a
 * project to the finished record. The tests follow the calculation's own order: inputs, winding
 * factor, differential leakage, resistances, stator leakage, rotor referral, then the whole stage.
 * Expected values are worked out beside the code from small windings whose factors are known by
 * hand, and two motors of realistic size are compared with the same closed forms. Each test opens
 * a WorkFolder first, so material data comes from a library only where the test ships or writes
 * one. Console text is captured around the calls, with the debug switch set for a scope, because
 * the wording printed depends on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/im/single_phase/differential_leakage_1ph.hpp"
#include "core/im/single_phase/inputs_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/single_phase/resistance_1ph.hpp"
#include "core/im/single_phase/rotor_referral_1ph.hpp"
#include "core/im/single_phase/stator_leakage_1ph.hpp"
#include "core/im/single_phase/winding_factor_1ph.hpp"
#include "core/im/context.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/inputs/run_inputs.hpp"
#include "im_fixture.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::coil;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::keys_of;
using im_test::WorkFolder;
using std::numbers::pi;

namespace {

// The least single-phase project the inputs accept: 24 slots, 4 poles, "Main" 1→7 and 2→8.
Json small_1ph(int main_turns = 10) {
    // A pole spans 24/4 = 6 slots and a slot is 2·360/24 = 30 electrical degrees. Both coils are
    // therefore full pitch and lie 30° apart, which is where the cos(π/12) and sin(π/12) expected
    // below come from.
    return Json{{"NumPoles", "4"},
                {"NumSlots", "24"},
                {"NumSlots_r", "30"},
                {"Corelength", "100"},
                {"StatorID", "100"},
                {"Line_Voltage_V", "230"},
                {"Supply_Frequency_Hz", "50"},
                {"Drive_Type", "Split Phase"},
                {"WindingTable", Json::array({coil("Main", 1, 7, main_turns), coil("Main", 2, 8, main_turns)})}};
}

// small_1ph with what the whole stage needs: diameters, openings, resistances, end rings.
Json precompute_project(bool aux) {
    // Two Main coils of 200 turns give the 400 turns that the referral and inductance checks count
    // on.
    Json d = small_1ph(200);
    // A 99 mm rotor in the 100 mm bore leaves a gap of (100 − 99)/2 = 0.5 mm, written as 0.0005 in
    // the expected formulas.
    d["RotorOD"] = "99";
    d["Bs0"] = "2";
    d["Bs0_r"] = "1.5";
    d["Drive_Type"] = "PSC";
    d["Run_Capacitance_uF"] = "8";
    // The auxiliary resistance is given even when no Aux coils follow, so a record without that
    // winding can still be checked for the value.
    d["phase_resistance"] = "Main: 3.45, Aux: 11.2";
    d["EndRingHeight"] = "10";
    d["EndRingThickness"] = "8";
    if (aux) {
        // The Aux coils start three slots, or 90 electrical degrees, after the Main ones and have
        // the same turns and pitch, so the effective turns ratio is 1.
        d["WindingTable"].push_back(coil("Aux", 4, 10, 200));
        d["WindingTable"].push_back(coil("Aux", 5, 11, 200));
    }
    return d;
}

// Runs `f` with debugging off and its output discarded, and hands back its result. An exception
// passes through with the capture already ended by console_of, so error_of can wrap this call.
template <class F>
auto quiet(F&& f) {
    DebugSwitch off(std::nullopt);
    // The result is created empty and assigned inside the callback, since console_of returns the
    // text and not the value. `f` must therefore return a type that can be default-constructed and
    // assigned; decltype does not call it.
    decltype(f()) out;
    console_of([&] { out = f(); });
    return out;
}

// Takes the project by reference and passes that same object on, so a caller can compare it
// afterwards with a copy made before the run.
Json precompute_quiet(Json& d) {
    return quiet([&] { return precompute_all_1ph(d); });
}

}  // namespace

// Each case edits a fresh small_1ph project, so no edit reaches the next one. Drive names must
// match exactly apart from surrounding blanks, while a phase named " Main" with a leading blank is
// not taken as Main.
TEST(Im1phInputs, ChecksAndMessages) {
    WorkFolder wf;
    const std::string list = "['Capacitor Start', 'Capacitor Start Capacitor Run', 'PSC', 'Split Phase']";
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        std::string message;  // "" = accepted
    };
    // The order of checks shows in the cases: with both capacitances missing, the run capacitor is
    // reported first. A total of −5 Main turns is reported as 0. The turns of a Phase A row are
    // not read at all, so 12.5 there is accepted although it is refused in a Main row.
    const Case cases[] = {
        {"blanks around PSC", [](Json& d) { d["Drive_Type"] = " PSC "; d["Run_Capacitance_uF"] = "8"; }, ""},
        {"lower case", [](Json& d) { d["Drive_Type"] = "psc"; },
         "[SimulateIM 1ph] Drive_Type='psc' invalid. Must be one of: " + list + "."},
        {"abbreviation", [](Json& d) { d["Drive_Type"] = "CSCR"; },
         "[SimulateIM 1ph] Drive_Type='CSCR' invalid. Must be one of: " + list + "."},
        {"no drive", [](Json& d) { d.erase("Drive_Type"); },
         "[SimulateIM 1ph] Drive_Type='' invalid. Must be one of: " + list + "."},
        {"PSC without capacitor", [](Json& d) { d["Drive_Type"] = "PSC"; },
         "[SimulateIM 1ph] 'Run_Capacitance_uF' (Run Capacitance (µF)) required for Drive_Type='PSC'."},
        {"PSC zero", [](Json& d) { d["Drive_Type"] = "PSC"; d["Run_Capacitance_uF"] = "0"; },
         "[SimulateIM 1ph] 'Run_Capacitance_uF' must be >0; got 0.0."},
        {"PSC negative", [](Json& d) { d["Drive_Type"] = "PSC"; d["Run_Capacitance_uF"] = -5; },
         "[SimulateIM 1ph] 'Run_Capacitance_uF' must be >0; got -5.0."},
        {"PSC text", [](Json& d) { d["Drive_Type"] = "PSC"; d["Run_Capacitance_uF"] = "abc"; },
         "[SimulateIM 1ph] 'Run_Capacitance_uF' must be numeric; got 'abc'."},
        {"CSCR both missing", [](Json& d) { d["Drive_Type"] = "Capacitor Start Capacitor Run"; },
         "[SimulateIM 1ph] 'Run_Capacitance_uF' (Run Capacitance (µF)) required for Drive_Type='Capacitor Start "
         "Capacitor Run'."},
        {"start capacitor blank", [](Json& d) { d["Drive_Type"] = "Capacitor Start"; d["Start_Capacitance_uF"] = ""; },
         "[SimulateIM 1ph] 'Start_Capacitance_uF' (Start Capacitance (µF)) required for Drive_Type='Capacitor "
         "Start'."},
        {"only ' Main'", [](Json& d) { d["WindingTable"] = Json::array({coil(" Main", 1, 7, 10)}); },
         "[SimulateIM 1ph] WindingTable has no Phase='Main' rows."},
        {"negative Main turns", [](Json& d) { d["WindingTable"] = Json::array({coil("Main", 1, 7, -5)}); },
         "[SimulateIM 1ph] Total turns for Phase='Main' is 0."},
        {"12.5 in Main", [](Json& d) { d["WindingTable"][0]["Turns"] = "12.5"; },
         "[SimulateIM] WindingTable row 1, cell 'Turns': "},
        {"12.5 in Phase A", [](Json& d) { d["WindingTable"].push_back(coil("Phase A", 3, 9, 1)); d["WindingTable"][2]["Turns"] = "12.5"; }, ""},
    };
    for (const Case& c : cases) {
        Json d = small_1ph();
        c.edit(d);
        // error_of must stay outside quiet: the exception first leaves the capture and restores
        // the debug switch, and only then becomes text.
        const std::string got = error_of([&] { quiet([&] { return _gather_inputs_1ph(d); }); });
        if (c.message.empty()) {
            EXPECT_EQ(got, "(no error)") << c.what;
        } else {
            // Only the start is compared, because the message for an unreadable cell goes on after
            // the text given in the case. A message shorter than expected still fails, as substr
            // then returns all of it.
            EXPECT_EQ(got.substr(0, c.message.size()), c.message) << c.what;
        }
    }
}

TEST(Im1phInputs, RecordDefaultsAndWarning) {
    WorkFolder wf;
    Json d = small_1ph();
    d["Drive_Type"] = "Capacitor Start";
    // This drive needs no run capacitor, so an unreadable value is no error here and falls back to
    // 15 µF. The switch speed below falls back to 75 in the same way.
    d["Run_Capacitance_uF"] = "n/a";
    d["Start_Capacitance_uF"] = "60";
    d["Switch_Speed_Pct"] = "N/A";
    d["Skew"] = "1";  // a ticked box without an angle is no skew
    Json rec;
    const std::string out = console_of([&] {
        DebugSwitch off(std::nullopt);
        rec = _gather_inputs_1ph(d);
    });
    // The keys are compared as an array, so their order counts as well as their names.
    EXPECT_EQ(keys_of(rec),
              Json::array({"num_poles", "p", "Q_s", "Q_r", "L_core_mm", "L_core", "T_op", "f_s", "V_line", "StatorID",
                           "StatorOD", "RotorOD", "RotorID", "a_p", "bar_mat", "connection", "skew", "wt", "drive_type",
                           "drive_params", "N_main", "N_aux", "has_aux", "V_phase", "omega", "C_run_uF", "C_start_uF",
                           "R_cap_esr", "R_split", "sw_speed"}));
    for (const char* k : {"num_poles", "p", "Q_s", "Q_r", "a_p", "N_main", "N_aux"})
        EXPECT_TRUE(rec[k].is_number_integer()) << k;
    EXPECT_EQ(rec["skew"], 0.0);
    EXPECT_EQ(rec["C_run_uF"], 15.0);
    // The comparison is exact, so the expected capacitances are written as the product of
    // microfarads and 1e-06; a literal such as 15e-6 could differ in its last bit.
    EXPECT_EQ(rec["drive_params"],
              (Json{{"C_run_F", 15.0 * 1e-06}, {"C_start_F", 60.0 * 1e-06}, {"R_split", 5.0}, {"R_cap", 0.0025}}));
    EXPECT_EQ(rec["sw_speed"], 75.0);
    // Two coils of 10 turns each give 20.
    EXPECT_EQ(rec["N_main"], 20);
    EXPECT_FALSE(rec["has_aux"].get<bool>());
    // The angular frequency is 2π·50 = 100π rad/s.
    EXPECT_DOUBLE_EQ(rec["omega"].get<double>(), 100.0 * pi);
    EXPECT_NE(out.find("[SimulateIM 1ph] WARNING: Drive_Type='Capacitor Start' uses Aux winding but none found."),
              std::string::npos);

    // All-zero Aux rows: no auxiliary winding, the warning, a record all the same.
    Json z = small_1ph();
    z["Drive_Type"] = "PSC";
    z["Run_Capacitance_uF"] = "8";
    // The row names the Aux phase but has no turns, so it is the sum of turns, and not the
    // presence of rows, that decides whether the winding exists.
    z["WindingTable"].push_back(coil("Aux", 4, 10, 0));
    const std::string zout = console_of([&] {
        DebugSwitch off(std::nullopt);
        rec = _gather_inputs_1ph(z);
    });
    EXPECT_FALSE(rec["has_aux"].get<bool>());
    EXPECT_NE(zout.find("WARNING: Drive_Type='PSC' uses Aux"), std::string::npos);

    // Split phase: neither capacitance, no warning; an unreadable voltage gives the two defaults.
    Json s = small_1ph();
    s["Line_Voltage_V"] = "abc";
    const std::string sout = console_of([&] {
        DebugSwitch off(std::nullopt);
        rec = _gather_inputs_1ph(s);
    });
    EXPECT_EQ(sout, "");
    EXPECT_EQ(rec["V_line"], 400.0);
    // The phase voltage has a default of its own and is not derived from the line value: 400/√3
    // would give 230.9.
    EXPECT_EQ(rec["V_phase"], 230.0);
}

// A blank drive setting passes the entry checks and is the number the form's placeholder
// names; a typed one is the typed number.
TEST(Im1phInputs, ABlankDriveSettingIsTheNumberTheFormNames) {
    // The number for a blank setting has to agree in several places: the hint shown on the form,
    // the entry checks, value_of and the gathered record. A default changed in one of them alone
    // makes this test fail.
    WorkFolder wf;
    const struct {
        const inputs::Field* field;
        const char* drive;
        const char* record_key;
        double blank;
        const char* hint;
    } cases[] = {{&inputs::im::split_resistance, "Split Phase", "R_split", 5.0, "blank: 5.0"},
                 {&inputs::im::capacitor_esr, "PSC", "R_cap_esr", 0.0025, "blank: 0.0025"},
                 {&inputs::im::switch_speed, "Capacitor Start", "sw_speed", 75.0, "blank: 75"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field->label);
        EXPECT_EQ(inputs::blank_hint(*c.field), c.hint);
        // An empty text and one of blanks both count as not filled in; 7.5 differs from every
        // default in the table, so a typed value that was ignored would show.
        for (const char* text : {"", "  ", "7.5"}) {
            Json d = small_1ph();
            d["WindingTable"].push_back(coil("Aux", 4, 10, 12));
            d["Drive_Type"] = c.drive;
            d["Run_Capacitance_uF"] = "8";
            d["Start_Capacitance_uF"] = "60";
            d[c.field->key] = text;
            const double want = std::string(text) == "7.5" ? 7.5 : c.blank;
            EXPECT_EQ(inputs::im_run_refusals(d, true), std::vector<std::string>{}) << text;
            EXPECT_EQ(inputs::value_of(d, *c.field), want) << text;
            Json rec;
            console_of([&] {
                DebugSwitch off(std::nullopt);
                rec = _gather_inputs_1ph(d);
            });
            EXPECT_EQ(rec[c.record_key], want) << text;
        }
    }
}

TEST(Im1phWindingFactor, WorkedExampleAndEdges) {
    WorkFolder wf;
    Json d = small_1ph();
    Json wfr;
    std::string out = console_of([&] {
        DebugSwitch on("1");
        wfr = _compute_winding_factor_per_phase(d, "Main");
    });
    // Each coil is full pitch, so only the 30° between the two coils reduces the sum: the mean of
    // two unit vectors 30° apart has length cos 15° = 0.965926.
    EXPECT_NEAR(wfr["k_w1"].get<double>(), std::cos(pi / 12.0), 1e-15);
    EXPECT_EQ(wfr["k_skew"], 1.0);
    EXPECT_EQ(wfr["coil_pitches"], Json::array({6, 6}));
    EXPECT_EQ(wfr["avg_pitch"], 6.0);
    EXPECT_EQ(wfr["tau_p_slots"], 6.0);
    EXPECT_EQ(wfr["y_frac"], 1.0);
    // An entry holds the slot, the sign of the coil side and its electrical angle. The going side
    // counts −1 at 0° and the returning side +1 at 180°, so the two sides of a full-pitch coil add
    // up instead of cancelling.
    EXPECT_EQ(wfr["coil_side_log"][0], Json::array({1, -1, 0.0}));
    EXPECT_EQ(wfr["coil_side_log"][1], Json::array({7, 1, 180.0}));
    EXPECT_NE(out.find("[WF-1ph 'Main']  k_w1=0.965926  k_skew=1.000000  k_ws=0.965926\n"), std::string::npos);
    // The printed angles are in rising order, unlike the log, which goes coil by coil and would
    // give 0, 180, 30, 210.
    EXPECT_NE(out.find("  coil-side angles: [0.0, 30.0, 180.0, 210.0]\n"), std::string::npos);
    EXPECT_EQ(console_of([&] {
                  DebugSwitch off(std::nullopt);
                  _compute_winding_factor_per_phase(d, "Main");
              }),
              "");

    // The project is taken by value, so a variant can be passed without being touched. The result
    // is the whole winding-factor record and not just the number under that key.
    const auto k_w1 = [](Json p, const char* phase = "Main") {
        return quiet([&] { return _compute_winding_factor_per_phase(p, phase); });
    };
    Json opposed = small_1ph();
    // Writing the second coil as 8→2 reverses its current. The two coil vectors then nearly
    // cancel, and what remains is sin 15° = 0.2588 instead of cos 15°.
    opposed["WindingTable"][1] = coil("Main", 8, 2, 10);
    EXPECT_NEAR(k_w1(opposed)["k_w1"].get<double>(), std::sin(pi / 12.0), 1e-15);

    Json skewed = small_1ph();
    skewed["Skew"] = "1";
    skewed["Skew Angle (degrees)"] = "-1";
    // One mechanical degree is 2 electrical degrees with 4 poles. The factor is sin(1°) divided by
    // 1° in radians, 1 − 0.01745²/6 = 0.999949, and the sign of the angle makes no difference.
    EXPECT_NEAR(k_w1(skewed)["k_skew"].get<double>(), 0.999949, 5e-7);

    // Slot 25 is slot 1 again but logs 720°; a coil written 23→2 spans 3 slots the short way.
    Json wrapped = small_1ph();
    wrapped["WindingTable"] = Json::array({coil("Main", 25, 7, 10), coil("Main", 23, 2, 10)});
    const Json w = k_w1(wrapped);
    EXPECT_EQ(w["coil_side_log"][0], Json::array({25, -1, 720.0}));
    EXPECT_EQ(w["coil_pitches"], Json::array({6, 3}));

    // A phase without coils is an error here and not a factor of zero, so a caller must know that
    // the winding exists before asking for its factor.
    EXPECT_EQ(error_of([&] { k_w1(small_1ph(), "Aux"); }), "[SimulateIM 1ph] No valid coil sides for phase 'Aux'.");
    Json one_pole = small_1ph();
    one_pole["NumPoles"] = "1";
    EXPECT_EQ(error_of([&] { k_w1(one_pole); }),
              "[SimulateIM] Invalid input 'NumPoles' (number of poles): at least 2 poles are needed.");
}

TEST(Im1phWindingFactor, DifferentialLeakageSums) {
    WorkFolder wf;
    const Json unit = {{"k_w1", 1.0}};
    Json single = small_1ph();
    // A lone full-pitch coil has a winding factor of 1 for each odd harmonic, which leaves the
    // plain sum of 1/ν² to compare with.
    single["WindingTable"] = Json::array({coil("Main", 1, 7, 10)});
    const auto [s1, t1] = _compute_differential_leakage_1ph(single, "Main", unit);
    // The odd orders from 3 to 95 number (95 − 3)/2 + 1 = 47.
    ASSERT_EQ(t1.size(), 47u);
    EXPECT_EQ(t1.front().nu, 3);
    EXPECT_EQ(t1.back().nu, 95);
    double expect = 0.0;
    for (int nu = 3; nu <= 95; nu += 2) expect += 1.0 / (nu * nu);
    for (const HarmonicTerm& t : t1) EXPECT_NEAR(t.k_w, 1.0, 1e-12);
    EXPECT_NEAR(s1, expect, 1e-12);
    // With no upper limit the sum would be π²/8 − 1 = 0.2337; the cut after order 95 accounts for
    // the difference.
    EXPECT_NEAR(s1, 0.228492, 5e-7);

    Json two = small_1ph();
    const Json kw = quiet([&] { return _compute_winding_factor_per_phase(two, "Main"); });
    const auto [s2, t2] = _compute_differential_leakage_1ph(two, "Main", kw);
    // At the third harmonic the 30° between the coils becomes 90°, so the factor is cos 45° =
    // √0.5.
    EXPECT_NEAR(t2.front().k_w, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(s2, 0.099104, 5e-7);

    // The last order depends on the slots: 36 slots stop just below 4·36 = 144, as 24 slots do at
    // 95. With 12 slots the sum still runs to about 79, well past 4·12 = 48.
    for (const auto& [Q, last] : {std::pair{12, 79}, std::pair{36, 143}}) {
        Json q = small_1ph();
        q["NumSlots"] = std::to_string(Q);
        q["WindingTable"] = Json::array({coil("Main", 1, 2, 10)});
        const auto [s, t] = _compute_differential_leakage_1ph(q, "Main", unit);
        ASSERT_FALSE(t.empty());
        EXPECT_LE(t.back().nu, last);
        EXPECT_GE(t.back().nu, last - 2) << Q;
    }
    // Each term is divided by the fundamental factor, so a factor of zero must yield no terms and
    // a sum of 0 instead of a division by zero.
    const auto [s0, t0] = _compute_differential_leakage_1ph(two, "Main", Json{{"k_w1", 0.0}});
    EXPECT_EQ(s0, 0.0);
    EXPECT_TRUE(t0.empty());
}

TEST(Im1phResistance, TextsTemperatureAndLibrary) {
    WorkFolder wf;
    wf.ship_library();
    // Sets no debug switch of its own, because the printed text depends on it; the caller holds
    // one for the scope whenever the output is checked.
    const auto run = [](const Json& d, std::string* out = nullptr) {
        std::pair<double, std::optional<double>> r;
        const std::string o = console_of([&] { r = _parse_1ph_resistances(d); });
        if (out) *out = o;
        return r;
    };
    Json d = {{"phase_resistance", "Main: 3.45, Aux: 11.2"}, {"Motor_Temperature", "75"}};
    std::string out;
    {
        DebugSwitch on("1");
        const auto [m, a] = run(d, &out);
        // The given 3.45 Ω is a value at 20 °C. At 75 °C it becomes 3.45·(1 + 0.00393·55) =
        // 3.45·1.21615 = 4.195718.
        EXPECT_NEAR(m, 4.195718, 5e-7);
        EXPECT_NEAR(*a, 13.62088, 1e-12);
    }
    // The auxiliary value is printed at its natural length and without a unit, unlike the main one
    // with six decimals, because the same place shows None when there is no such value.
    EXPECT_EQ(out, "[1ph Rph]  T_op=75.0°C  α=0.00393  corr=1.216150\n  R1_main=4.195718 Ω  R1_aux=13.62088\n");
    {
        DebugSwitch off(std::nullopt);
        run(d, &out);
        EXPECT_EQ(out, "  R1_main=4.195718 Ω  R1_aux=13.62088\n");
    }
    const double corr = 1.0 + 0.00393 * 55.0;
    struct Same {
        const char* text;
        double main, aux;  // aux < 0: none
    };
    // The entries may come in either order and with or without blanks, and the last of two Main
    // entries wins. A comma separates entries, so a decimal comma leaves 3 and 11 from "3,45" and
    // "11,2".
    for (const Same& c : {Same{"Aux: 11.2, Main: 3.45", 3.45, 11.2}, Same{"Main:3.45,Aux:11.2", 3.45, 11.2},
                          Same{"Main: 1, Main: 2", 2.0, -1.0}, Same{"Main: 3,45, Aux: 11,2", 3.0, 11.0},
                          Same{"Main: 3.45", 3.45, -1.0}}) {
        Json x = d;
        x["phase_resistance"] = c.text;
        DebugSwitch off(std::nullopt);
        const auto [m, a] = run(x, &out);
        EXPECT_DOUBLE_EQ(m, c.main * corr) << c.text;
        EXPECT_EQ(a.has_value(), c.aux > 0) << c.text;
        if (a) {
            EXPECT_DOUBLE_EQ(*a, c.aux * corr) << c.text;
        } else {
            EXPECT_NE(out.find("R1_aux=None"), std::string::npos);
        }
    }
    // The name is case-sensitive, the colon is required and nothing may follow the number. A text
    // of blanks lands here too: it is reported as lacking Main, while an empty text or null below
    // is reported as empty.
    for (const char* bad : {"main: 3.45", "Main 3.45", "Main: 3.45 Ω", "   "}) {
        Json x = d;
        x["phase_resistance"] = bad;
        EXPECT_EQ(error_of([&] { run(x); }), std::string("[SimulateIM 1ph] 'Main' not found in phase_resistance='") +
                                                 bad + "'. Expected: 'Main: 3.45, Aux: 11.2'.");
    }
    for (const Json& empty : {Json(""), Json()}) {
        Json x = d;
        x["phase_resistance"] = empty;
        EXPECT_EQ(error_of([&] { run(x); }),
                  "[SimulateIM 1ph] 'phase_resistance' is empty. Set on Page 1 as 'Main: 3.45, Aux: 11.2'.");
    }

    // The library decides the coefficient; the first record of a name wins, untrimmed names miss.
    wf.write_library(R"({"steel": [], "winding": [
        {"name": " Aluminum 1100 ", "temp_coeff_resistance": 0.00403},
        {"name": "Copper", "density": 8900},
        {"name": "Copper", "temp_coeff_resistance": 0.005, "temp_coeff_ref_temp": 25}]})");
    Json al = d;
    al["Winding"] = "Aluminum 1100";
    // The blanks around the name in the library do not prevent the match: 1 + 0.00403·55 = 1.22165
    // shows that the aluminum coefficient was used.
    EXPECT_NEAR(run(al).first, 3.45 * 1.22165, 1e-12);
    Json cu = d;
    cu["Winding"] = "Copper";
    // The second "Copper" would give 1 + 0.005·(75 − 25) = 1.25, so the result also proves that a
    // later record does not fill in what the first one lacks.
    EXPECT_DOUBLE_EQ(run(cu).first, 3.45 * corr);  // the first "Copper" has no coefficient
    cu["Winding"] = "Copper ";
    EXPECT_DOUBLE_EQ(run(cu).first, 3.45 * corr);
    // A library that cannot be parsed must not stop the calculation: the copper coefficient is
    // used and the reason is printed even with debugging off.
    wf.write_library("{ not json");
    {
        DebugSwitch off(std::nullopt);
        const auto [m, a] = run(d, &out);
        EXPECT_DOUBLE_EQ(m, 3.45 * corr);
    }
    EXPECT_EQ(out.rfind("[1ph Rph] material_lib failed (material_lib.json is not valid JSON: ", 0), 0u) << out;
    EXPECT_NE(out.find(") — using copper α=0.00393\n"), std::string::npos);
}

TEST(Im1phStatorLeakage, PermeanceAndLeakageParts) {
    WorkFolder wf;
    Json d = small_1ph();
    std::string out;
    SlotPermeance sp;
    out = console_of([&] {
        DebugSwitch on("1");
        sp = _stator_slot_permeance_richter(d);
    });
    // The project names no slot sizes apart from the bore, so this line pins the default slot:
    // 0.25 + ln(2)/2 + 10/12 = 1.4299.
    EXPECT_EQ(out, "[1ph λ_slot_s]  lip=0.2500  taper=0.3466  body=0.8333  total=1.4299\n");
    EXPECT_NEAR(sp.taper, std::log(2.0) / 2.0, 1e-15);
    const auto perm = [](Json p) { return quiet([&] { return _stator_slot_permeance_richter(p); }); };
    // Swapping the widths Bs1 and Bs2 must not change the body's share, so a slot that narrows and
    // one that widens by the same amount are treated alike.
    Json narrowing = small_1ph(), widening = small_1ph();
    narrowing["Bs1"] = "5";
    narrowing["Bs2"] = "3";
    widening["Bs1"] = "3";
    widening["Bs2"] = "5";
    EXPECT_DOUBLE_EQ(perm(narrowing).body, perm(widening).body);
    Json closed = small_1ph();
    // An opening of zero would divide by zero in the lip and taper terms; both are set to 0 and
    // the body keeps its default 10/12.
    closed["Bs0"] = "0";
    EXPECT_EQ(perm(closed).lip, 0.0);
    EXPECT_EQ(perm(closed).taper, 0.0);
    EXPECT_DOUBLE_EQ(perm(closed).body, 10.0 / 12.0);

    // Coils of 10 and 20 turns, one wrapping past the last slot (34→2 of 36 spans 4).
    Json e = small_1ph();
    e["NumSlots"] = "36";
    e["de_overhang"] = "12";
    e["nde_overhang"] = "8";
    // The third coil has no valid return slot. Its 30 turns are part of the 60 passed below, but
    // it adds nothing to the end-winding sum.
    e["WindingTable"] = Json::array({coil("Main", 1, 10, 10), coil("Main", 34, 2, 20), coil("Main", 5, 0, 30)});
    const Json kw = quiet([&] { return _compute_winding_factor_per_phase(e, "Main"); });
    const auto leak = [&](double a_p) {
        return quiet([&] { return _compute_stator_leakage_1ph(e, "Main", 60, 0.9, kw, 0.2, a_p); });
    };
    const Json l1 = leak(1.0), l2 = leak(2.0), l27 = leak(2.7);
    const double arc = pi * 0.1 / 36.0;
    // Coils enter with their turns squared, 10² = 100 and 20² = 400, each times its own length: 9
    // or 4 slot pitches along the bore plus both overhangs, 12 + 8 = 20 mm.
    const double end = _MU0 * (100.0 * (9 * arc + 0.02) + 400.0 * (4 * arc + 0.02)) * 0.3;
    EXPECT_NEAR(l1["L_ls_end"].get<double>(), end, 1e-12 * end);
    // Two parallel paths halve the turns in series and so quarter these inductances. The
    // differential part stays as it is, because it is a share of the magnetising inductance handed
    // in by the caller.
    for (const char* k : {"L_ls_slot", "L_ls_tooth", "L_ls_end"})
        EXPECT_NEAR(l2[k].get<double>(), l1[k].get<double>() / 4.0, 1e-15) << k;
    EXPECT_EQ(l2["L_ls_diff"], l1["L_ls_diff"]);
    // A fractional number of paths is cut down to the whole number below it, so 2.7 gives exactly
    // the record of 2.
    EXPECT_EQ(l27, l2);
    const double omega = 100.0 * pi;
    // The record has no reactance for the tooth tips, so their share must be added as ω·L for the
    // parts to sum to X1.
    EXPECT_NEAR(l1["X1"].get<double>(),
                l1["X_slot"].get<double>() + l1["X_diff"].get<double>() + l1["X_end"].get<double>() +
                    omega * l1["L_ls_tooth"].get<double>(),
                1e-12);
    EXPECT_EQ(keys_of(l1), Json::array({"L_ls", "L_ls_slot", "L_ls_tooth", "L_ls_diff", "L_ls_end", "L_ls_inplane", "X1",
                                        "X_slot", "X_diff", "X_end", "lam_slot", "sigma_d", "tau_p", "k_cs"}));
    Json wide = e;
    wide["Bs0"] = "14";  // b²/(5g + b) = 10.3 mm beyond the 8.7 mm slot pitch
    // Carter's factor τ/(τ − b²/(5g + b)) would be 8.7/(8.7 − 10.3), which is negative, so it is
    // held at 1.
    EXPECT_EQ(quiet([&] { return _compute_stator_leakage_1ph(wide, "Main", 60, 0.9, kw, 0.2); })["k_cs"], 1.0);
}

TEST(Im1phRotorReferral, PermeancesRatiosAndScaling) {
    WorkFolder wf;
    Json d = precompute_project(false);
    const auto refer = [&](Json p, std::int64_t N_aux, double k_aux, double a_p = 1.0, std::string* out = nullptr) {
        Json r;
        const std::string o = console_of([&] { r = _compute_rotor_referred_1ph(p, 400, 0.965926, N_aux, k_aux, 0.5, a_p); });
        if (out) *out = o;
        return r;
    };
    std::string out;
    Json r;
    {
        DebugSwitch off(std::nullopt);
        r = refer(d, 0, 0.0, 1.0, &out);
    }
    // The terms are the lip, the taper and the body of the rotor slot. The 1.5 is the opening
    // Bs0_r of the project, and the other sizes are defaults: 0.3333 + 0.2118 + 0.7619 = 1.3071.
    EXPECT_NEAR(r["lam_slot_r"].get<double>(), 0.5 / 1.5 + 0.5 * std::log(3.5 / 1.5) / 2.0 + 8.0 / 10.5, 1e-15);
    EXPECT_NEAR(r["lam_slot_r"].get<double>(), 1.3071, 5e-5);
    // Without auxiliary turns the referred values are plain zeros and not null, so later
    // arithmetic on them stays valid.
    for (const char* k : {"transform_aux", "R2_prime_aux", "L2_slot_end_aux", "L2_prime_aux", "X2_prime_aux"})
        EXPECT_EQ(r[k], 0.0) << k;
    EXPECT_EQ(out.find("[1ph Rotor Referral]"), std::string::npos);
    // The benchmark motor's figures tell nothing of this one: only the debug log sets them beside.
    const std::string transform = "  transform_main=" + infra::format_fixed(r["transform_main"].get<double>(), 1);
    EXPECT_NE(out.find(transform + "  transform_aux=0.0\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Ω  R2'_aux=0.0000 Ω\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("target"), std::string::npos) << out;
    {
        DebugSwitch on("yes");
        refer(d, 0, 0.0, 1.0, &out);
    }
    EXPECT_NE(out.find(transform + " (target 1.081e5)  transform_aux=0.0 (target 2.941e4)\n"), std::string::npos);
    EXPECT_NE(out.find(" Ω (target 9.628)  R2'_aux=0.0000 Ω (target 2.619)\n"), std::string::npos);
    EXPECT_NE(out.find("\n[1ph Rotor Referral]  Q_r=30  R_bar_eff="), std::string::npos);
    EXPECT_NE(out.find("  λ_slot_r=1.3071  λ_end_r="), std::string::npos);

    const Json ra = refer(d, 420, 0.9);
    // The rotor resistance is referred by the square of the effective turns, so the two windings
    // differ by (378/386.4)² ≈ 0.957 whatever the bar and ring are made of.
    const double a_eff = 420 * 0.9 / (400 * 0.965926);
    EXPECT_NEAR(ra["R2_prime_aux"].get<double>() / ra["R2_prime_main"].get<double>(), a_eff * a_eff, 1e-12);
    const Json r2 = refer(d, 420, 0.9, 2.0);
    for (const char* k : {"transform_main", "transform_aux", "R2_prime_main", "R2_prime_aux", "L2_slot_end_main",
                          "L2_slot_end_aux"})
        EXPECT_NEAR(r2[k].get<double>(), ra[k].get<double>() / 4.0, 1e-12 * ra[k].get<double>()) << k;
    EXPECT_EQ(r2["sigma_dr"], ra["sigma_dr"]);
    // Going from 50 to 60 Hz scales the reactance by 1.2 and leaves the resistance alone, so no
    // skin effect enters the referral.
    Json f60 = d;
    f60["Supply_Frequency_Hz"] = "60";
    const Json r60 = refer(f60, 420, 0.9);
    EXPECT_NEAR(r60["X2_prime_main"].get<double>(), 1.2 * ra["X2_prime_main"].get<double>(), 1e-12);
    EXPECT_EQ(r60["R2_prime_main"], ra["R2_prime_main"]);

    Json thin = d;
    thin["EndRingThickness"] = "2";  // 4.7·2/10 = 0.94 ≤ 1.001
    const Json rt = refer(thin, 0, 0.0);
    const double D_ring = (99.0 - 10.0) * 0.001;
    // The logarithm's argument is not allowed below 1.001, since ln 0.94 would make the end-ring
    // permeance negative. The ring's diameter is the rotor's less one ring height, 99 − 10 = 89
    // mm.
    EXPECT_NEAR(rt["lam_end_r"].get<double>(), 2.3 * D_ring / (0.1 * 30) * std::log(1.001), 1e-15);
    Json no_ring = d;
    // The end ring has no default size: without it the bars have no closed circuit to refer, so a
    // missing thickness is an error.
    no_ring.erase("EndRingThickness");
    EXPECT_EQ(error_of([&] { refer(no_ring, 0, 0.0); }),
              "EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page.");
}

TEST(Im1phPrecompute, RecordCarterAndMagnetisingInductance) {
    WorkFolder wf;
    // The opening's equivalent width is 2²/(5·0.5 + 2) = 0.889 mm, hence 10/(10 − 0.889) =
    // 1.09756. In the third call that width is 8 mm against a pitch of 1 mm, and the factor is
    // held at 1.
    EXPECT_NEAR(_kc(0.01, 0.002, 0.0005), 1.09756, 5e-6);
    EXPECT_EQ(_kc(0.01, 0.0, 0.0005), 1.0);
    EXPECT_EQ(_kc(0.001, 0.01, 0.0005), 1.0);

    Json d = precompute_project(false);
    const Json rec = precompute_quiet(d);
    EXPECT_EQ(keys_of(rec),
              Json::array({"f_s", "omega", "V_phase", "T_op", "N_main", "N_aux", "a_p", "N_eff_main", "N_eff_aux",
                           "k_ws_main", "k_ws_aux", "a_eff", "R1_main", "R1_aux", "Lls_main", "Lls_aux", "L_ls_main",
                           "L_ls_main_inplane", "X1_main", "L_ls_aux", "X1_aux", "Lm_main_analytical",
                           "Xm_main_analytical", "Lm_FEMM", "rotor_referred", "R2_prime_main", "X2_prime_main",
                           "L2_prime_main", "R2_prime_aux", "X2_prime_aux", "drive_type", "drive_params", "sw_speed",
                           "winding_factor_main", "winding_factor_aux", "p", "Q_s", "Q_r"}));
    // Each factor uses the slot pitch on its own side of the gap: the 100 mm bore over 24 slots
    // and the 99 mm rotor over 30.
    const double k_cs = _kc(pi * 0.1 / 24.0, 0.002, 0.0005), k_cr = _kc(pi * 0.099 / 30.0, 0.0015, 0.0005);
    EXPECT_NEAR(k_cs, 1.072853, 5e-7);
    EXPECT_NEAR(k_cr, 1.057370, 5e-7);
    EXPECT_EQ(rec["Lls_main"]["k_cs"], k_cs);

    // The main winding's own inductance from its fundamental MMF: F = (4/π)·kN/(2p)·i, the gap
    // field μ0·F/g_eff, the flux per pole (2/π)·B·τp·L linked by kN turns.
    const double kN = 400.0 * std::cos(pi / 12.0), p = 2.0, g_eff = 0.0005 * k_cs * k_cr;
    const double tau_p = pi * 0.1 / 4.0, L = 0.1;
    const double F_per_A = 4.0 / pi * kN / (2.0 * p);
    const double psi_per_A = kN * 2.0 / pi * (_MU0 * F_per_A / g_eff) * tau_p * L;
    EXPECT_NEAR(rec["Lm_main_analytical"].get<double>(), psi_per_A, 1e-12 * psi_per_A);
    EXPECT_NEAR(rec["Lm_main_analytical"].get<double>(), 0.526381, 5e-7);
    EXPECT_NEAR(rec["Xm_main_analytical"].get<double>(), 100.0 * pi * psi_per_A, 1e-9);
    // This entry starts out equal to the analytical inductance, so a reader finds a usable number
    // in it before any field solution.
    EXPECT_EQ(rec["Lm_FEMM"], rec["Lm_main_analytical"]);
    EXPECT_EQ(rec["k_ws_aux"], 0.0);
    EXPECT_EQ(rec["a_eff"], 0.0);
    // A missing auxiliary winding shows as null for its records and leakages but as 0 for its
    // factor and ratio, so a reader must test for null before using the former.
    for (const char* k : {"winding_factor_aux", "Lls_aux", "L_ls_aux", "X1_aux"}) EXPECT_TRUE(rec[k].is_null()) << k;
    EXPECT_TRUE(rec["rotor_referred"].is_object());
    // The auxiliary resistance is still filled in, because it comes from the resistance text and
    // not from the winding table.
    EXPECT_NEAR(rec["R1_aux"].get<double>(), 11.2 * (1.0 + 0.00393 * 55.0), 1e-12);

    Json two = precompute_project(false);
    two["parallel_paths"] = "2";
    const Json r2 = precompute_quiet(two);
    // With two paths the series turns drop from 400 to 200 and the inductance, which goes with
    // their square, to a quarter.
    EXPECT_NEAR(r2["Lm_main_analytical"].get<double>(), psi_per_A / 4.0, 1e-12 * psi_per_A);
    EXPECT_EQ(r2["N_eff_main"], 200.0);

    Json a = precompute_project(true);
    const Json ra = precompute_quiet(a);
    EXPECT_NEAR(ra["a_eff"].get<double>(), 1.0, 1e-12);
    EXPECT_TRUE(ra["winding_factor_aux"].is_object());
    const double Lm = ra["Lm_main_analytical"].get<double>();
    // The auxiliary winding's differential leakage rests on the main inductance referred to it by
    // a_eff², and not on an inductance computed separately.
    EXPECT_NEAR(ra["Lls_aux"]["L_ls_diff"].get<double>(),
                ra["Lls_aux"]["sigma_d"].get<double>() * Lm * std::pow(ra["a_eff"].get<double>(), 2), 1e-15);
    const double a2 = ra["a_eff"].get<double>() * ra["a_eff"].get<double>();
    EXPECT_NEAR(ra["R2_prime_aux"].get<double>(), ra["R2_prime_main"].get<double>() * a2, 1e-12);
}

TEST(Im1phPrecompute, ConsoleAndRoundTrip) {
    WorkFolder wf;
    wf.ship_library();
    Json d = precompute_project(true);
    // Reduces the output to the lines with known beginnings, each cut at its first "=" or ":" and
    // closed with "|". Which lines appear and in what order can then be compared without pinning
    // their numbers. A last line without a newline is kept too, as substr cuts an overlong count.
    const auto own = [](const std::string& out) {
        std::string kept;
        std::size_t start = 0;
        while (start < out.size()) {
            const std::size_t end = out.find('\n', start);
            const std::string line = out.substr(start, end - start);
            for (const char* tag : {"[1ph", "[WF-1ph", "  R1_main=", "  Lm_main_", "  transform_", "  R2'_", "  coil-",
                                    "              N_aux", "  a_eff", "  λ_", "  X_slot"})
                if (line.rfind(tag, 0) == 0) kept += line.substr(0, line.find_first_of("=:")) + "|";
            start = end == std::string::npos ? out.size() : end + 1;
        }
        return kept;
    };
    Json rec;
    std::string quiet_out, debug_out;
    {
        DebugSwitch off(std::nullopt);
        quiet_out = console_of([&] { rec = precompute_all_1ph(d); });
    }
    EXPECT_EQ(own(quiet_out), "  R1_main|  Lm_main_analytical|  transform_main|  R2'_main|") << quiet_out;
    EXPECT_NE(quiet_out.find("  Lm_main_analytical=526.3809 mH  Xm_main_analytical=165.3675 Ω\n"), std::string::npos)
        << quiet_out;
    {
        // Blanks around the switch's value do not matter: " on " turns debugging on just as "1"
        // and "yes" do.
        DebugSwitch on(" on ");
        debug_out = console_of([&] { precompute_all_1ph(d); });
    }
    // The slot permeance appears twice because it is worked out again for the leakage of each
    // winding, Main before Aux.
    EXPECT_EQ(own(debug_out),
              "[1ph Rph]  T_op|  R1_main|[WF-1ph 'Main']  k_w1|  coil-side angles|[WF-1ph 'Aux']  k_w1|"
              "  coil-side angles|[1ph Stage1]  N_main|              N_aux|  a_eff|  Lm_main_analytical|"
              "[1ph λ_slot_s]  lip|[1ph Lls 'Main']  N_ph|  λ_slot|  X_slot|[1ph λ_slot_s]  lip|"
              "[1ph Lls 'Aux']  N_ph|  λ_slot|  X_slot|[1ph Rotor Referral]  Q_r|  λ_slot_r|  transform_main|"
              "  R2'_main|")
        << debug_out;

    const std::string text = infra::write_json(rec, 2);
    const Json back = infra::read_json(text);
    EXPECT_TRUE(im_test::same_json(back, rec));
    // same_json refuses an integer that came back as a float, but it cannot tell whether the
    // record held an integer to begin with. These lines settle that for the turns, slots and
    // pitches.
    EXPECT_TRUE(back["N_main"].is_number_integer());
    EXPECT_TRUE(back["winding_factor_main"]["coil_side_log"][0][0].is_number_integer());
    EXPECT_TRUE(back["winding_factor_main"]["coil_pitches"][0].is_number_integer());
}

TEST(Im1phPrecompute, BadInputThrowsAndKeepsTheProject) {
    WorkFolder wf;
    struct Case {
        const char* key;
        Json value;
        std::string message;
    };
    const Case cases[] = {
        {"NumPoles", "1", "[SimulateIM] Invalid input 'NumPoles' (number of poles): at least 2 poles are needed."},
        {"NumSlots", "0", "[SimulateIM] Invalid input 'NumSlots' (number of stator slots): at least 1 slot is needed."},
        {"NumSlots_r", "0", "[SimulateIM] Invalid input 'NumSlots_r' (number of rotor slots): at least 1 slot is needed."},
        {"WindingTable", Json::array(),
         "[SimulateIM] 'WindingTable' is empty or missing. Define the winding layout before running."},
    };
    for (const Case& c : cases) {
        Json d = precompute_project(true);
        d[c.key] = c.value;
        // The copy has to be taken after the bad value goes in, so that it shows only what the
        // failed run itself changed.
        const Json before = d;
        EXPECT_EQ(error_of([&] { precompute_quiet(d); }), c.message) << c.key;
        if (c.value.is_array()) {
            EXPECT_EQ(d, before);
        }
    }
}

// A real 4-pole capacitor-run motor (the fixture: 90.2 mm bore, 60 mm stack, 700 main turns
// of q = 2 coils a pole, 720 auxiliary turns in quadrature) against the closed forms.
TEST(Im1phPrecompute, RealCapacitorRunMotorByHand) {
    WorkFolder wf;
    wf.ship_library();
    Json d = test_support::im_1ph_data();
    const Json rec = precompute_quiet(d);
    // q = 2 slots of 30° a pole, full pitch: k_d = sin(2·15°)/(2·sin 15°), k_p = 1.
    const double k_d = std::sin(pi / 6.0) / (2.0 * std::sin(pi / 12.0));
    EXPECT_NEAR(rec["k_ws_main"].get<double>(), k_d, 1e-12);
    EXPECT_NEAR(rec["k_ws_aux"].get<double>(), k_d, 1e-12);
    // Both windings have the same factor, so it cancels and the ratio is that of the turns,
    // 720/700 = 1.0286.
    EXPECT_NEAR(rec["a_eff"].get<double>(), 720.0 / 700.0, 1e-12);
    // Harmonic factors of the same closed forms: k_dν = sin(ν·30°)/(2·sin(ν·15°)), k_pν = ±1.
    double sigma = 0.0;
    // The loop ends with order 95, the same limit as for the 24-slot winding above. The sign of
    // the pitch factor can be left out because each term is squared.
    for (int nu = 3; nu <= 96; nu += 2) {
        const double kd = std::sin(nu * pi / 6.0) / (2.0 * std::sin(nu * pi / 12.0));
        const double t = std::pow(kd / (nu * k_d), 2);
        if (t > 1e-14) sigma += t;
    }
    EXPECT_NEAR(rec["Lls_main"]["sigma_d"].get<double>(), sigma, 1e-12);
    // A motor of this size: unsaturated magnetising reactance of a few hundred ohms, so that
    // the no-load current at 230 V gives a 0.5–0.8 T gap field, and leakages of 3–15 %.
    const double Xm = rec["Xm_main_analytical"].get<double>();
    // This is the peak of the magnetising current, with resistance and leakage neglected, which is
    // enough for a range check.
    const double I_m = 230.0 / Xm * std::sqrt(2.0);
    // The gap is (90.2 − 89)/2 = 0.6 mm, and each side's slot openings lengthen it by their Carter
    // factor.
    const double g_eff = 0.0006 * _kc(pi * 0.0902 / 24, 0.0025, 0.0006) * _kc(pi * 0.089 / 28, 0.001, 0.0006);
    const double B = _MU0 * 4.0 / pi * 700.0 * k_d / 4.0 * I_m / g_eff;
    EXPECT_GT(B, 0.5);
    EXPECT_LT(B, 0.8);
    EXPECT_GT(rec["X1_main"].get<double>() / Xm, 0.03);
    EXPECT_LT(rec["X1_main"].get<double>() / Xm, 0.15);
    EXPECT_GT(rec["X2_prime_main"].get<double>() / Xm, 0.03);
    EXPECT_LT(rec["X2_prime_main"].get<double>() / Xm, 0.15);
    // The end turns: four coils of 175 turns, each a loop of its arc and both overhangs.
    const double l_end = 6 * pi * 0.0902 / 24 + 0.02;
    // Four coils of 175 turns make up the 700. The turns are squared coil by coil, so the same
    // winding in fewer, larger coils would have more end leakage.
    EXPECT_NEAR(rec["Lls_main"]["L_ls_end"].get<double>(), 4 * _MU0 * 175 * 175 * l_end * 0.3, 1e-15);
    const double end_share = rec["Lls_main"]["X_end"].get<double>() /
                             (rec["Lls_main"]["X_end"].get<double>() + rec["Lls_main"]["X_slot"].get<double>());
    EXPECT_GT(end_share, 0.1);
    EXPECT_LT(end_share, 0.5);
    for (const char* k : {"R1_main", "R1_aux", "L_ls_main", "L_ls_aux", "R2_prime_main", "R2_prime_aux",
                          "X2_prime_main", "X2_prime_aux", "Lm_main_analytical"}) {
        EXPECT_TRUE(std::isfinite(rec[k].get<double>())) << k;
        // Both checks are needed: an infinite value would pass as greater than 0, and a finite one
        // could still be negative.
        EXPECT_GT(rec[k].get<double>(), 0.0) << k;
    }
}

// A 16-pole outer-rotor ceiling-fan motor (32 slots, gap at the 120 mm stator outside,
// 25 mm stack, eight 500-turn full-pitch coils a winding, 2.5 µF): the gap quantities are
// the ones at the gap, not at the stator's shaft bore.
TEST(Im1phPrecompute, OuterRotorCeilingFanByHand) {
    WorkFolder wf;
    wf.ship_library();
    Json t = Json::array();
    // With 16 poles a pole spans 2 slots and one slot is 8·360/32 = 90 electrical degrees. An Aux
    // coil one slot further on is therefore in quadrature, and successive Main coils, four slots
    // apart, are in phase.
    for (int k = 0; k < 8; ++k) {
        t.push_back(coil("Main", 1 + 4 * k, 3 + 4 * k, 500));
        t.push_back(coil("Aux", 2 + 4 * k, 4 + 4 * k, 550));
    }
    // The rotor surrounds the stator, so the gap lies between StatorOD 120 and RotorID 121 and is
    // 0.5 mm. The 30 mm StatorID is only the shaft bore and must not enter the gap quantities.
    Json d = {{"Inner_Outer", "Outer Rotor"}, {"NumPoles", "16"},       {"NumSlots", "32"},
              {"NumSlots_r", "40"},           {"Corelength", "25"},     {"StatorID", "30"},
              {"StatorOD", "120"},            {"RotorID", "121"},       {"RotorOD", "140"},
              {"Bs0", "2"},                   {"Bs0_r", "1"},           {"EndRingHeight", "6"},
              {"EndRingThickness", "4"},      {"Line_Voltage_V", "230"}, {"Supply_Frequency_Hz", "50"},
              {"Drive_Type", "PSC"},          {"Run_Capacitance_uF", "2.5"},
              {"phase_resistance", "Main: 120, Aux: 160"}, {"WindingTable", t}};
    const Json rec = precompute_quiet(d);
    EXPECT_NEAR(rec["k_ws_main"].get<double>(), 1.0, 1e-12);
    // The coils add up to 8·550 = 4400 auxiliary and 8·500 = 4000 main turns, a ratio of 1.1 at
    // equal winding factors.
    EXPECT_NEAR(rec["a_eff"].get<double>(), 1.1, 1e-12);
    const double g = 0.0005, D = 0.120, p = 8.0, kN = 4000.0;
    const double g_eff = g * _kc(pi * D / 32, 0.002, g) * _kc(pi * 0.121 / 40, 0.001, g);
    // This fails if the slot pitch is taken at the shaft bore: 30 mm instead of 120 mm would make
    // it a quarter as wide.
    EXPECT_EQ(rec["Lls_main"]["k_cs"], _kc(pi * D / 32, 0.002, g));
    EXPECT_NEAR(rec["Lls_main"]["tau_p"].get<double>(), pi * D / (2 * p), 1e-15);
    const double F_per_A = 4.0 / pi * kN / (2.0 * p);
    const double L = kN * 2.0 / pi * (_MU0 * F_per_A / g_eff) * (pi * D / (2 * p)) * 0.025;
    EXPECT_NEAR(rec["Lm_main_analytical"].get<double>(), L, 1e-12 * L);
    // At 230 V the no-load current makes a gap field a fan motor runs at.
    const double I_m = 230.0 * std::sqrt(2.0) / rec["Xm_main_analytical"].get<double>();
    const double B = _MU0 * F_per_A * I_m / g_eff;
    EXPECT_GT(B, 0.5);
    EXPECT_LT(B, 0.8);
}
