/*
 * Checks the single-phase magnetostatic stage against a scripted solver: the building of its model
 * file, then the current sweep, the operating point found from it and the ways it can fail. A Main
 * object answers with the flux linkage, sweep() runs the stage in its own work folder and gathers
 * what came out in a Sweep, and index_of() places a command in the order sent. The inductance is a
 * flat 0.5 H in the sweeps, so the expected currents and reactances follow in closed form. Main
 * remembers the last current sent, so the circuit must be set before it is read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/im/context.hpp"
#include "core/im/single_phase/lm_sweep_1ph.hpp"
#include "core/infra/femm/command.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"

using namespace im;
using im_test::coil;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::ScriptedSolver;
using im_test::WorkFolder;

namespace {

using std::numbers::pi;

// 24 slots, 4 poles, 30 bars, a 0.5 mm gap; "Main" 1→7 and 2→8, "Aux" 4→10 when asked.
Json project(bool aux = true) {
    Json d = {{"NumPoles", "4"},        {"NumSlots", "24"},     {"NumSlots_r", "30"},   {"Corelength", "100"},
              {"StatorID", "100"},      {"RotorOD", "99"},      {"Line_Voltage_V", "230"},
              {"Supply_Frequency_Hz", "50"}, {"Drive_Type", "Split Phase"},
              {"WindingTable", Json::array({coil("Main", 1, 7, 200), coil("Main", 2, 8, 200)})}};
    if (aux) d["WindingTable"].push_back(coil("Aux", 4, 10, 200));
    return d;
}

// The leakage parts are all zero, so Lm equals L_d unless a test overwrites Lls_main or adds
// Lls_aux. R1_main and omega enter the voltage balance that fixes the rated current.
Json precomp(double a_p = 1.0) {
    return Json{{"omega", 2 * pi * 50}, {"V_phase", 230.0},     {"N_main", 400},
                {"a_p", a_p},           {"N_eff_main", 400.0},  {"k_ws_main", 0.965926},
                {"R1_main", 10.0},      {"p", 2},               {"Xm_main_analytical", 150.0},
                {"Lm_main_analytical", 0.45},
                {"Lls_main", {{"L_ls", 0.0}, {"L_ls_slot", 0.0}, {"L_ls_tooth", 0.0}, {"L_ls_diff", 0.0}, {"sigma_d", 0.0}}}};
}

// Answers the main circuit's flux linkage L(I)·I for the phase current I = a_p × the sent current.
struct Main {
    // Takes the phase current, not the current of one parallel path.
    std::function<double(double)> L;
    double a_p = 1.0;
    // A command that begins with this text is answered with an error; empty refuses nothing.
    std::string refuse = {};
    // The current last set in the circuit "Main", kept from one command to the next because the
    // later read carries no current of its own.
    double last = 0.0;
    // The returned function holds a pointer to this object, so the object has to outlive the
    // solver that calls it, and it must not be moved in between.
    ScriptedSolver::Answer answer() {
        return [this](const std::string& c) -> std::string {
            if (!refuse.empty() && c.rfind(refuse, 0) == 0) return "error: refused";
            const std::string set = "mi_modifycircprop(\"Main\",1,";
            // What stands between the prefix and the closing bracket is the current:
            // "mi_modifycircprop("Main",1,2.5)" leaves 2.5.
            if (c.rfind(set, 0) == 0) last = *num::parse_real(c.substr(set.size(), c.size() - set.size() - 1));
            if (c == "mo_getcircuitproperties(\"Main\")") {
                const double I = last * a_p;
                return "[" + femm::format_number(last) + " 0 " + femm::format_number(L(I) * a_p * I) + "]";
            }
            return "";
        };
    }
};

// What one run leaves behind. After a failure result stays null and error holds the message; after
// a success error reads "(no error)".
struct Sweep {
    Json result;
    std::string out, error;
    std::vector<std::string> labels, commands;
    std::string dir;
};

// Runs the stage once. The model file only has to exist, since the script answers in place of a
// real solver. The folder is gone from use when this returns, so dir is kept as text for comparing
// the paths in the commands.
Sweep sweep(Main& m, const Json& pre, Json d = project(), const infra::StopCheck& stop = {}) {
    WorkFolder wf;
    im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
    ScriptedSolver solver(m.answer());
    Sweep s;
    s.dir = wf.dir().string();
    s.out = console_of([&] {
        DebugSwitch off(std::nullopt);
        s.error = error_of([&] {
            try {
                // The progress callback keeps just the label, which is enough to count the points
                // begun.
                s.result = MagnetostaticLmMap_1ph(
                    d, pre, [&](std::int64_t, std::int64_t, const std::string& l) { s.labels.push_back(l); }, stop);
            } catch (const infra::SimulationAborted& a) {
                // A stop is passed on as a runtime_error with the same text, so that error_of
                // reports it like any other failure.
                throw std::runtime_error(a.what());
            }
        });
    });
    s.commands = solver.commands();
    // Checked after each run, so the connection has to be closed on success, on error and on a
    // stop alike.
    EXPECT_FALSE(femm::default_client().is_open());
    return s;
}

// Position of the first exact match, or -1. A test for order needs one for presence as well, as -1
// is less than every real position.
std::ptrdiff_t index_of(const std::vector<std::string>& v, const std::string& c) {
    const auto it = std::find(v.begin(), v.end(), c);
    return it == v.end() ? -1 : it - v.begin();
}

}  // namespace

TEST(Im1phLmSweep, ModelBuild) {
    WorkFolder wf;
    const std::string wdg = (wf.dir() / "temp_wdg.FEM").string();
    {
        // Nothing is in the folder yet: the stage has to name the missing file before it opens a
        // connection.
        ScriptedSolver solver;
        EXPECT_EQ(error_of([&] { _build_im_1ph_femm_magnetostatic(project()); }), "temp_wdg.FEM not found at " + wdg);
        EXPECT_EQ(solver.opened(), 0);
    }
    im_test::write_file(wdg, "model");
    // The refused material change must not end the build; the save is still expected after it.
    ScriptedSolver solver([](const std::string& c) { return c.rfind("mi_modifymaterial", 0) == 0 ? "error: none" : ""; });
    console_of([&] { _build_im_1ph_femm_magnetostatic(project()); });
    const auto cmds = solver.commands();
    const std::string target = "mi_saveas(\"" + (wf.dir() / "temp_IM1ph_magnetostatic.FEM").string() + "\")";
    const std::ptrdiff_t open = index_of(cmds, "open(\"" + wdg + "\")");
    // 45 degrees is half the 90 degree pole pitch of a 4-pole machine.
    const std::ptrdiff_t turn = index_of(cmds, "mi_moverotate(0,0,45)");
    const std::ptrdiff_t mat = index_of(cmds, "mi_modifymaterial(\"Aluminium\",5,0)");
    const std::ptrdiff_t save = index_of(cmds, target);
    // Without this, an open that was never sent would give -1 and pass the comparisons below.
    ASSERT_GE(open, 0) << ::testing::PrintToString(cmds);
    EXPECT_LT(open, turn);
    EXPECT_LT(turn, mat);
    EXPECT_LT(mat, save);
    // The rotation acts on what is selected, so each group has to be selected after the model
    // opens and before the turn.
    for (const char* g : {"mi_selectgroup(2)", "mi_selectgroup(21)", "mi_selectgroup(22)", "mi_selectgroup(23)"}) {
        const std::ptrdiff_t i = index_of(cmds, g);
        EXPECT_GT(i, open) << g;
        EXPECT_LT(i, turn) << g;
    }
    // The selection is dropped at once, so that later commands do not act on the turned parts.
    EXPECT_EQ(cmds[turn + 1], "mi_clearselected()");
    EXPECT_FALSE(femm::default_client().is_open());

    // Unlike the material change, a failed save has to reach the caller, and the connection must
    // still be closed.
    ScriptedSolver failing([](const std::string& c) { return c.rfind("mi_saveas", 0) == 0 ? "error: disk full" : ""; });
    EXPECT_NE(error_of([&] { console_of([&] { _build_im_1ph_femm_magnetostatic(project()); }); }).find("disk full"),
              std::string::npos);
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(Im1phLmSweep, SweepOperatingPointAndRatedSolution) {
    // The expected magnetising current, as a peak, for 0.7 T in the gap; 0.0006 m is 1.2 times the
    // 0.5 mm gap. The sweep is laid out around this value.
    const double est = std::sqrt(2.0) * 2 * 0.0006 * 0.7 / (_MU0 * 400 * 0.965926);
    EXPECT_NEAR(est, 2.446700, 1e-6);
    Main flat{[](double) { return 0.5; }};
    const Sweep s = sweep(flat, precomp());
    ASSERT_EQ(s.error, "(no error)");
    const Json& I = s.result["I_sweep"];
    ASSERT_EQ(I.size(), 15u);
    // The fifteen points run from 0.1 to 1.5 times the estimate: 0.24467 A and 3.67005 A.
    EXPECT_NEAR(I[0].get<double>(), 0.244670, 5e-7);
    EXPECT_NEAR(I[14].get<double>(), 3.670049, 5e-7);
    // 230·√2 = 325.27 V over the impedance hypot(10, 157.08) = 157.40 Ω gives 2.0665 A.
    EXPECT_NEAR(s.result["I_rated_peak"].get<double>(), 2.066544, 1e-6);
    EXPECT_DOUBLE_EQ(s.result["L_d_rated"].get<double>(), 0.5);
    EXPECT_DOUBLE_EQ(s.result["Xm_main"].get<double>(), 100 * pi * 0.5);
    EXPECT_EQ(im_test::keys_of(s.result), Json::array({"I_sweep", "L_d_sweep", "I_rated_peak", "L_d_rated", "Lm_rated",
                                                        "Xm_main", "X1_main", "X1_aux"}));
    EXPECT_EQ(s.labels.front(), "Lm sweep 1/15");
    EXPECT_EQ(s.labels.back(), "Lm sweep 15/15");

    EXPECT_TRUE(s.result["X1_aux"].is_null()) << "no auxiliary leakage in the record";

    // The differential leakage saturates with Lm: L_d = slot and tooth-tip + (1 + σ_d)·Lm,
    // and each winding's leakage reactance carries its differential part at Lm_rated.
    Json leaky_d = precomp();
    leaky_d["Lls_main"] = {{"L_ls", 0.05}, {"L_ls_slot", 0.01}, {"L_ls_tooth", 0.005}, {"L_ls_diff", 0.03},
                           {"sigma_d", 0.05}};
    leaky_d["Lls_aux"] = {{"L_ls", 0.02}, {"L_ls_diff", 0.01}};
    const Sweep sd = sweep(flat, leaky_d);
    ASSERT_EQ(sd.error, "(no error)");
    // Only the slot and tooth-tip parts, 0.01 + 0.005, come off L_d; the differential part is in
    // the divisor. Lm is 0.485 / 1.05 = 0.4619 H.
    const double Lm = (0.5 - 0.015) / 1.05;
    EXPECT_NEAR(sd.result["Lm_rated"].get<double>(), Lm, 1e-12);
    // The fixed part is 0.05 − 0.03 = 0.02 H; the differential 0.03 H is scaled by Lm over the
    // analytical 0.45 H, which gives about 15.96 Ω.
    EXPECT_NEAR(sd.result["X1_main"].get<double>(), 100 * pi * (0.02 + 0.03 * Lm / 0.45), 1e-10);
    EXPECT_NEAR(sd.result["X1_aux"].get<double>(), 100 * pi * (0.01 + 0.01 * Lm / 0.45), 1e-10);

    // One point: the main current, "Aux" at 0, every bar at 0, solve, read, close.
    const auto& c = s.commands;
    // The command is rebuilt with the same number formatting the stage uses, as the match is on
    // the exact text.
    const std::ptrdiff_t first = index_of(c, "mi_modifycircprop(\"Main\",1," + femm::format_number(I[0].get<double>()) + ")");
    ASSERT_GE(first, 0);
    EXPECT_EQ(c[first + 1], "mi_modifycircprop(\"Aux\",1,0)");
    EXPECT_EQ(c[first + 2], "mi_modifycircprop(\"Bar_0\",1,0)");
    // Thirty bars fill the places from first + 2 to first + 31.
    EXPECT_EQ(c[first + 31], "mi_modifycircprop(\"Bar_29\",1,0)");
    EXPECT_EQ(c[first + 32], "mi_analyze(1)");
    EXPECT_EQ(c[first + 33], "mi_loadsolution()");
    EXPECT_EQ(c[first + 34], "mo_getcircuitproperties(\"Main\")");
    EXPECT_EQ(c[first + 35], "mo_close()");
    // The rated model carries the operating current.
    const std::ptrdiff_t rated = index_of(c, "mi_saveas(\"" + s.dir + "/temp_IM1ph_rated.FEM\")");
    ASSERT_GT(rated, 0);
    // The current must be set just before the save, or the file would keep that of the last sweep
    // point.
    EXPECT_EQ(c[rated - 1],
              "mi_modifycircprop(\"Main\",1," + femm::format_number(s.result["I_rated_peak"].get<double>()) + ")");
    EXPECT_EQ(c[rated + 1], "mi_analyze(1)");
    // The script writes no solution file, so this warning is expected and the run still succeeds.
    EXPECT_NE(s.out.find("WARNING: temp_IM1ph_rated.ans not found after solve."), std::string::npos);

    // No auxiliary winding: never addressed. Two paths: half the current in the circuit.
    Main two{[](double) { return 0.5; }, 2.0};
    const Sweep s2 = sweep(two, precomp(2.0), project(false));
    EXPECT_EQ(index_of(s2.commands, "mi_modifycircprop(\"Aux\",1,0)"), -1);
    EXPECT_NE(index_of(s2.commands,
                       "mi_modifycircprop(\"Main\",1," + femm::format_number(s2.result["I_sweep"][0].get<double>() / 2) + ")"),
              -1);
    EXPECT_NEAR(s2.result["L_d_sweep"][3].get<double>(), 0.5, 1e-12);

    // A voltage past the swept range: solves are added 1.25 times apart until one takes it,
    // twelve here for the 44.9 A the flat 0.5 H needs.
    Json high = precomp();
    high["V_phase"] = 5000.0;
    const Sweep sh = sweep(flat, high);
    ASSERT_EQ(sh.error, "(no error)");
    const auto I_high = sh.result["I_sweep"].get<std::vector<double>>();
    // Fifteen planned points and twelve added. The eleventh added one reaches only 42.7 A, short
    // of the 44.9 A needed; the twelfth reaches 53.4 A.
    ASSERT_EQ(I_high.size(), 27u);
    EXPECT_NEAR(I_high.back(), 3.670049 * std::pow(1.25, 12), 1e-5);
    EXPECT_NEAR(sh.result["I_rated_peak"].get<double>(), 5000 * std::sqrt(2.0) / std::hypot(10.0, 100 * pi * 0.5), 1e-6);
    EXPECT_EQ(sh.labels.back(), "Lm sweep, added point 12");

    // Twenty added points and still short of the voltage: the stage's error, not a current
    // picked from the table; no rated model is saved.
    Json higher = precomp();
    // This voltage needs about 539 A, while twenty steps of 1.25 end near 318 A.
    higher["V_phase"] = 60000.0;
    const Sweep sx = sweep(flat, higher);
    EXPECT_EQ(sx.error, "[SimulateIM 1ph Stage2] No main-winding current from 0.2447 to " +
                            infra::format_fixed(3.670049 * std::pow(1.25, 20), 4) +
                            " A peak takes the phase voltage of 60000.00 V rms at no load: check V_phase, the winding "
                            "and the air gap.");
    EXPECT_EQ(index_of(sx.commands, "mi_saveas(\"" + sx.dir + "/temp_IM1ph_rated.FEM\")"), -1);

    // A leakage estimate above the model's inductance at a current below the expected one:
    // the stage ends naming that cause, not saturation, with no rated model saved.
    Json leaky = precomp();
    // 0.45 + 0.15 = 0.6 H of leakage against 0.5 H in all leaves −0.1 H. The current is still
    // 2.0665 A peak, or 1.461 A rms, below the expected 1.730 A.
    leaky["Lls_main"]["L_ls_slot"] = 0.45;
    leaky["Lls_main"]["L_ls_tooth"] = 0.15;
    const Sweep sl = sweep(flat, leaky);
    EXPECT_EQ(sl.error, "[1ph Stage2] The magnetising inductance at rated voltage is not positive: Lm_rated = "
                        "(L_d_rated 500.0000 mH less the slot and tooth-tip leakage 600.0000 mH) / (1 + σ_d 0.0000) "
                        "= -100.0000 mH. The no-load "
                        "balance needs a magnetising current of 1.461 A rms, 0.8 times the 1.730 A rms expected for a "
                        "0.7 T air-gap field, so saturation is not the cause: the leakage estimated from the slot "
                        "dimensions exceeds the model's inductance. Check the slot dimensions and the coil table; no "
                        "results were computed from it.");
    EXPECT_EQ(index_of(sl.commands, "mi_saveas(\"" + sl.dir + "/temp_IM1ph_rated.FEM\")"), -1);
}

TEST(Im1phLmSweep, StopErrorsAndMissingServices) {
    Main flat{[](double) { return 0.5; }};
    int polls = 0;
    // The fifth poll asks for the stop and four labels have been seen, so the poll comes before
    // the label of its point.
    const Sweep stopped = sweep(flat, precomp(), project(), [&] { return ++polls == 5; });
    EXPECT_EQ(stopped.error, "Simulation aborted by user");
    EXPECT_EQ(stopped.labels.size(), 4u);
    EXPECT_EQ(index_of(stopped.commands, "mi_saveas(\"" + stopped.dir + "/temp_IM1ph_rated.FEM\")"), -1);
    // The stop falls between points, with the fourth solution already closed.
    EXPECT_EQ(stopped.commands.back(), "mo_close()");

    Main refused{[](double) { return 0.5; }};
    // The very first current is refused, and the solver's own text has to appear in the error.
    refused.refuse = "mi_modifycircprop(\"Main\"";
    const Sweep r = sweep(refused, precomp());
    EXPECT_NE(r.error.find("refused"), std::string::npos) << r.error;

    EngineFlags flags;
    // With this flag off the stage prints a message and returns null instead of throwing, so a
    // caller has to test the result.
    flags.scientific = false;
    ScopedEngineFlags no_gsl(flags);
    Json d = project();
    Json res;
    const std::string out = console_of([&] { res = MagnetostaticLmMap_1ph(d, precomp()); });
    EXPECT_TRUE(res.is_null());
    EXPECT_EQ(out.rfind("[SimulateIM 1ph Stage2] ", 0), 0u);
}
