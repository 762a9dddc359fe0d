/*
 * Runs MagnetostaticLmMap against a scripted solver, so that each inductance curve has a no-load
 * current that can be worked out by hand. A test picks a curve L(I), LdSolver turns it into
 * circuit replies, and run_map carries out the stage in a fresh working folder and gathers its
 * result, console text, labels and solver commands. The numbers of precomp() and kEst belong
 * together: the sweep's currents are multiples of kEst, so a change to one needs the other. The
 * tests also watch the pre-computation passed in, which a finished run updates and a failed one
 * must leave untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/im/context.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/saturation_map.hpp"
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
// Peak magnetising current expected for a 0.7 T air-gap field, from the values of precomp(): √2 ·
// p 2 · gap 0.0005 m · 0.7 T / (μ0 · 100 turns · winding factor 0.95) = 8.2924 A, or 5.864 A rms
// as the stage prints it.
const double kEst = std::sqrt(2.0) * 2 * 0.0005 * 0.7 / (_MU0 * 100 * 0.95);

// 10 mH of slot and tooth-tip leakage, no differential part unless asked.
Json precomp(double a_p = 1, double sigma_d = 0.0) {
    // L_ls equals the slot and tooth parts together, 7 + 3 = 10 mH. Lm_FEMM starts at 0.123 H,
    // which no expected result equals, so a run that failed to overwrite it would show.
    return Json{{"omega", 2 * pi * 50}, {"V_phase", 230.0}, {"R_s", 1.0},        {"L_ls", 0.01},
                {"p", 2},               {"k_ws", 0.95},     {"N_eff", 100.0},    {"a_p", a_p},
                {"lm_analytical", {{"g_eff", 0.0005}}},     {"Lm_FEMM", 0.123},
                {"stator_leakage", {{"L_ls_slot", 0.007}, {"L_ls_tooth", 0.003}, {"sigma_d", sigma_d}}}};
}

Json project(const Json& table = im_test::full_pitch_36_table()) {
    Json d = im_test::minimal_project();
    d["WindingTable"] = table;
    d["RotorOD"] = "99";
    d["StatorOD"] = "200";
    return d;
}

// Answers phase A's flux linkage so that the sweep measures L(I) at the phase current I
// (the circuit carries I / a_p); `refuse` makes every command that starts with it fail.
struct LdSolver {
    explicit LdSolver(std::function<double(double)> l, double paths = 1) : L(std::move(l)), a_p(paths) {}
    // Inductance in henry as a function of the peak phase current, not of the circuit current.
    std::function<double(double)> L;
    double a_p = 1;
    std::string phase_a = "Phase A";
    std::string refuse;
    // Circuit current of the last command that set phase A; the next reading of the circuit is
    // answered from it.
    double last = 0;

    // The returned function holds `this`, so the LdSolver has to outlive the ScriptedSolver built
    // on it, and changes to `refuse` or `phase_a` still take effect afterwards.
    ScriptedSolver::Answer answer() {
        return [this](const std::string& c) -> std::string {
            if (!refuse.empty() && c.rfind(refuse, 0) == 0) return "error: no such circuit";
            const std::string set = "mi_modifycircprop(\"" + phase_a + "\",1,";
            // The number runs from the end of the prefix to just before the closing bracket, hence
            // the extra 1 taken off the length.
            if (c.rfind(set, 0) == 0) last = *num::parse_real(c.substr(set.size(), c.size() - set.size() - 1));
            if (c == "mo_getcircuitproperties(\"" + phase_a + "\")") {
                const double I = last * a_p;
                return "[" + femm::format_number(last) + " 0 " + femm::format_number(L(I) * a_p * I) + "]";
            }
            // Everything else, the analysis and the bar circuits included, succeeds with an empty
            // reply.
            return "";
        };
    }
};

struct MapRun {
    Json result;
    std::string out;
    std::vector<std::string> labels;
    std::vector<std::string> commands;
    std::string dir;  // the working folder the run had
};

// The scripted solver computes nothing and writes no solution, so the .ans file is put there
// beforehand; `ans` false gives the case where it is missing after the analysis. `pre` is updated
// in place, and exceptions from the stage pass through to the caller.
MapRun run_map(LdSolver& ld, Json& pre, const Json& d = project(), bool ans = true) {
    WorkFolder wf;
    im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
    if (ans) im_test::write_file(wf.dir() / "temp_IM_rated.ans", "solution");
    ScriptedSolver solver(ld.answer());
    MapRun r;
    r.dir = wf.dir().string();
    r.out = console_of([&] {
        DebugSwitch off(std::nullopt);
        r.result = MagnetostaticLmMap(d, pre, [&](std::int64_t, std::int64_t, const std::string& l) {
            r.labels.push_back(l);
        });
    });
    r.commands = solver.commands();
    // Checked while the scripted solver still exists: the stage itself has to close the client.
    EXPECT_FALSE(femm::default_client().is_open());
    return r;
}

// Whole commands are compared, so a current must be formatted with femm::format_number exactly as
// the stage does.
std::size_t count_of(const std::vector<std::string>& v, const std::string& s) {
    return static_cast<std::size_t>(std::count(v.begin(), v.end(), s));
}

}  // namespace

TEST(ImSaturationMap, FlatInductanceRatedCurrentAndMerge) {
    EXPECT_NEAR(kEst, 8.2924, 5e-5);
    LdSolver ld{[](double) { return 0.1; }};
    Json pre = precomp();
    const MapRun r = run_map(ld, pre);
    const Json& m = r.result;
    ASSERT_EQ(m["I_table"].size(), 15u);
    for (int k = 0; k < 15; ++k) {
        // Fifteen points from 0.1 to 1.5 estimates in steps of 0.1, that is 0.829 A to 12.44 A
        // peak.
        EXPECT_NEAR(m["I_table"][k].get<double>(), 0.1 * kEst + k * 0.1 * kEst, 1e-12);
        EXPECT_NEAR(m["Ld_table"][k].get<double>(), 0.1, 1e-12);
    }
    // 230·√2 = 325.27 V peak over |1 + j31.416| = 31.432 Ω gives 10.3484 A, about 1.25 estimates
    // and so inside the table.
    EXPECT_NEAR(m["I_m_rated"].get<double>(), 10.3484, 1e-4);
    // The tolerance is a current error of 1e-6 A times the impedance of about 31.4 Ω.
    EXPECT_NEAR(m["I_m_rated"].get<double>() * std::sqrt(1 + std::pow(2 * pi * 50 * 0.1, 2)), 230 * std::sqrt(2.0),
                1e-6 * 31.4);
    EXPECT_NEAR(m["L_d_rated"].get<double>(), 0.1, 1e-12);
    EXPECT_NEAR(m["Lm_rated"].get<double>(), 0.09, 1e-12);
    EXPECT_EQ(m["ans_path"], r.dir + "/temp_IM_rated.ans");
    for (const char* k : {"I_table", "Ld_table", "I_m_rated", "L_d_rated", "Lm_rated"}) EXPECT_EQ(pre[k], m[k]) << k;
    EXPECT_EQ(pre["Lm_FEMM"], m["Lm_rated"]);

    // Fifteen sweep points and one more solve at the rated current; only the sweep points report
    // progress, so there are 15 labels.
    EXPECT_EQ(count_of(r.commands, "mi_analyze(1)"), 16u);

    // End windings, which the 2-D model lacks, in the no-load balance; only the in-plane
    // leakage comes off the model's inductance. The differential part is σ_d of the rated
    // Lm: L_d = 10 mH + (1 + σ_d)·Lm. The circuit's leakage is set to match, so that
    // L_ls + Lm_rated = L_d_rated + L_ew.
    LdSolver ew{[](double) { return 0.1; }};
    Json with_ew = precomp(1, 0.025);
    with_ew["L_ew"] = 0.002;
    const Json e = run_map(ew, with_ew).result;
    // (100 − 10) / 1.025 = 87.805 mH. The end winding's 2 mH is not subtracted here, since it was
    // never in the model's 100 mH.
    EXPECT_NEAR(e["Lm_rated"].get<double>(), 0.09 / 1.025, 1e-12);
    EXPECT_NEAR(e["I_m_rated"].get<double>() * std::hypot(1.0, 2 * pi * 50 * 0.102), 230 * std::sqrt(2.0), 1e-5);
    // 10 mH plus 2.5 % of 87.805 mH makes 12.195 mH in the plane; with the end winding L_ls
    // becomes 14.195 mH, and adding Lm_rated gives the 102 mH of the next check.
    EXPECT_NEAR(with_ew["L_ls_inplane"].get<double>(), 0.01 + 0.025 * 0.09 / 1.025, 1e-12);
    EXPECT_NEAR(with_ew["L_ls"].get<double>() + e["Lm_rated"].get<double>(), 0.1 + 0.002, 1e-12);
    EXPECT_NEAR(pre["L_ls"].get<double>(), 0.01, 1e-15) << "no end windings, no differential part: as it was";
    EXPECT_EQ(r.labels.size(), 15u);
    EXPECT_EQ(r.labels.front(), "Lm saturation sweep 1/15");
    EXPECT_EQ(r.labels.back(), "Lm saturation sweep 15/15");
    EXPECT_NE(r.out.find("  Magnetizing inductance Lm_rated = 90.0000 mH\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[LmMap] I_m_est_peak"), std::string::npos) << "a diagnostic line";
    // Phase A along its axis, B and C half against it; the rated solve saved before it runs.
    EXPECT_EQ(count_of(r.commands, "mi_modifycircprop(\"Phase B\",1,-" + femm::format_number(0.1 * kEst / 2) + ")"), 1u);
    // The solver names its solution after the model file, so the save under the rated name must
    // come directly before the analysis for temp_IM_rated.ans to hold the rated point.
    const auto save = std::find(r.commands.begin(), r.commands.end(),
                                "mi_saveas(\"" + r.dir + "/temp_IM_rated.FEM\")");
    ASSERT_NE(save, r.commands.end());
    EXPECT_EQ(*(save + 1), "mi_analyze(1)");
    // Property 5 is the electrical conductivity; at zero the bars carry no induced current and the
    // field is that of the stator winding alone.
    EXPECT_EQ(count_of(r.commands, "mi_modifymaterial(\"Aluminium\",5,0)"), 1u);
}

TEST(ImSaturationMap, BracketsOnTheTableAndOnSolvesPastIt) {
    // Falling inductance: the balance is met inside the table. Its flux linkage, a parabola,
    // is read on chords 0.83 A long: off by at most h²/8·|λ''| = 1.7e-4 Wb, 0.02 % of I_m.
    const auto L = [](double I) { return 0.1 - 0.001 * I; };
    // No-load balance in peak values: the drop across R_s 1 Ω and the reactance at 50 Hz, less the
    // phase voltage. It is negative below the wanted current and positive above it.
    const auto f = [&](double I) { return I * std::hypot(1.0, 2 * pi * 50 * L(I)) - 230 * std::sqrt(2.0); };
    // Bisection, valid only if f changes sign between the ends, which is checked first. The
    // conditional picks which end moves to the midpoint, and 200 halvings go past the resolution
    // of a double.
    const auto root = [&](double lo, double hi) {
        EXPECT_LT(f(lo) * f(hi), 0.0);
        for (int i = 0; i < 200; ++i) (f(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
        return lo;
    };
    LdSolver ld(L);
    Json pre = precomp();
    const MapRun r = run_map(ld, pre);
    EXPECT_EQ(r.result["I_table"].size(), 15u);
    // The root lies near 11.7 A, about 1.41 estimates, so no point has to be added and the table
    // keeps its 15 entries.
    const double I_root = root(0.1 * kEst, 1.5 * kEst);
    EXPECT_NEAR(r.result["I_m_rated"].get<double>(), I_root, 2e-4 * I_root);
    EXPECT_NEAR(r.result["L_d_rated"].get<double>(), L(I_root), 2e-4 * L(I_root));

    // A machine deep in saturation: its flux linkage bends over near the table's end, where
    // the last segment's line, continued, would pass zero near 2.2 times the end. The
    // balance, about 2.9 times the end, is found on solves added 1.25 times apart, between
    // which the flux linkage rises on a near-straight line.
    const auto sat = [](double I) { return (0.6 * std::tanh(I / 3.0) + 0.012 * I) / I; };
    const auto g = [&](double I) { return I * std::hypot(1.0, 2 * pi * 50 * sat(I)) - 230 * std::sqrt(2.0); };
    double lo = 1.5 * kEst, hi = 10 * kEst;
    ASSERT_LT(g(lo) * g(hi), 0.0);
    for (int i = 0; i < 200; ++i) (g(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
    // Slope of the inductance over the last table segment, 1.4 to 1.5 estimates. The assertion
    // below keeps the curve a real test: if it were changed so that the straight line stayed
    // positive, extrapolating could pass unnoticed.
    const double end = 1.5 * kEst, slope = (sat(end) - sat(1.4 * kEst)) / (0.1 * kEst);
    ASSERT_LT(sat(end) + slope * (lo - end), 0.0) << "the straight continuation is negative at the balance";
    LdSolver deep(sat);
    Json pre_deep = precomp();
    const MapRun d = run_map(deep, pre_deep);
    const auto I_tab = d.result["I_table"].get<std::vector<double>>();
    // The added points are at 1.875, 2.34, 2.93, 3.66 and 4.58 estimates; the balance, at about
    // 4.31, falls between the last two.
    ASSERT_EQ(I_tab.size(), 20u) << "1.5 · 1.25^5 estimates is the first added point past the balance";
    for (std::size_t k = 15; k < I_tab.size(); ++k) EXPECT_NEAR(I_tab[k], 1.25 * I_tab[k - 1], 1e-12 * I_tab[k]);
    EXPECT_LT(I_tab[18], lo);
    EXPECT_GT(I_tab[19], lo);
    for (std::size_t k = 0; k < I_tab.size(); ++k)
        EXPECT_NEAR(d.result["Ld_table"][k].get<double>(), sat(I_tab[k]), 1e-12) << "each point is a solve";
    EXPECT_NEAR(d.result["I_m_rated"].get<double>(), lo, 1e-5 * lo);
    EXPECT_NEAR(d.result["L_d_rated"].get<double>(), sat(lo), 1e-5 * sat(lo));
    EXPECT_NEAR(d.result["Lm_rated"].get<double>(), d.result["L_d_rated"].get<double>() - 0.01, 1e-12);
    EXPECT_EQ(count_of(d.commands, "mi_analyze(1)"), 21u) << "20 points and the rated solve";
    ASSERT_EQ(d.labels.size(), 20u);
    EXPECT_EQ(d.labels[15], "Lm saturation sweep, added point 1");
    EXPECT_EQ(d.labels[19], "Lm saturation sweep, added point 5");

    // A voltage the first point already exceeds: the stage fails and leaves the
    // pre-computation as it was.
    LdSolver big{[](double) { return 10.0; }};
    Json pre2 = precomp();
    // With 10 H the first point, 0.829 A, already needs about 2600 V peak against 325 V. The
    // balance lies below the table, and points are added only above it.
    EXPECT_EQ(error_of([&] { run_map(big, pre2); }),
              "[LmMap] No magnetising current from " + infra::format_fixed(0.1 * kEst, 4) + " to " +
                  infra::format_fixed(1.5 * kEst, 4) +
                  " A peak takes the phase voltage of 230.00 V rms at no load (the sweep's inductances 10000.0000 to "
                  "10000.0000 mH): check V_phase, the winding and the air gap.");
    EXPECT_EQ(pre2, precomp());

    // A root at about 0.15 estimates is implausibly low against the estimate.
    LdSolver high_l{[](double) { return 0.834; }};
    Json pre3 = precomp();
    const MapRun h = run_map(high_l, pre3);
    // 325.27 V over 262 Ω is 1.24 A peak, or 0.878 A rms. That is under 0.2 estimates but above
    // the table's first point at 0.1, so the run finishes and only warns.
    EXPECT_NE(h.out.find("[warning] [LmMap] I_m_rated (0.878 A rms) < 0.2× estimate"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find(" A rms) < 0.2× estimate (5.864 A rms) — check air-gap / N_s / V_phase\n"), std::string::npos)
        << h.out;
}

TEST(ImSaturationMap, CircuitsPathsAndBars) {
    // Phase names sorted as text: "Phase A" drives A whatever the row order.
    LdSolver ld{[](double) { return 0.1; }};
    Json pre = precomp();
    // The rows come in the order C, A, B; driving by row order would put the full current into
    // Phase C.
    const MapRun r = run_map(ld, pre,
                          project(Json::array({coil("Phase C", 13, 22, 10), coil("Phase A", 1, 10, 10),
                                               coil("Phase B", 7, 16, 10)})));
    EXPECT_EQ(count_of(r.commands, "mi_modifycircprop(\"Phase A\",1," + femm::format_number(0.1 * kEst) + ")"), 1u);

    // The solver still answers only to "Phase A". Had the stage driven a circuit named Main, no
    // current would have been recorded and 0.1 H could not come back.
    LdSolver spim{[](double) { return 0.1; }};
    Json pre_s = precomp();
    const MapRun s = run_map(spim, pre_s, project(Json::array({coil("Main", 1, 10, 10), coil("Aux", 5, 14, 10)})));
    EXPECT_NEAR(s.result["L_d_rated"].get<double>(), 0.1, 1e-15) << "Main and Aux rows drive Phase A, B, C";

    // Two paths: each circuit carries half the phase current.
    LdSolver two([](double) { return 0.1; }, 2);
    Json pre2 = precomp(2);
    const MapRun t = run_map(two, pre2);
    // Half of the first point's 0.829 A, while the inductance still refers to the whole phase
    // current.
    EXPECT_EQ(count_of(t.commands, "mi_modifycircprop(\"Phase A\",1," + femm::format_number(0.1 * kEst / 2) + ")"), 1u);
    EXPECT_NEAR(t.result["L_d_rated"].get<double>(), 0.1, 1e-12);

    // A rotor without bar circuits is swept the same way.
    LdSolver nobars{[](double) { return 0.1; }};
    nobars.refuse = "mi_modifycircprop(\"Bar_";
    Json pre3 = precomp();
    const MapRun n = run_map(nobars, pre3);
    EXPECT_NEAR(n.result["I_m_rated"].get<double>(), 10.3484, 1e-4);
    // Refused commands are recorded too: each of the 16 solves tries all 28 bars, so a refusal
    // neither ends the run nor stops later attempts.
    EXPECT_EQ(std::count_if(n.commands.begin(), n.commands.end(),
                            [](const std::string& c) { return c.rfind("mi_modifycircprop(\"Bar_", 0) == 0; }),
              16 * 28);
}

TEST(ImSaturationMap, FailuresLeaveThePrecomputationAsItWas) {
    {
        LdSolver ld{[](double) { return 0.1; }};
        // The prefix ends before the current, so the very first attempt to drive phase A fails.
        // Unlike a refused bar circuit, this ends the stage with the solver's own message.
        ld.refuse = "mi_modifycircprop(\"Phase A\"";
        Json pre = precomp();
        const Json before = pre;
        WorkFolder wf;
        im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
        ScriptedSolver solver(ld.answer());
        EXPECT_EQ(error_of([&] { console_of([&] { MagnetostaticLmMap(project(), pre); }); }), "error: no such circuit");
        EXPECT_EQ(pre, before);
        EXPECT_EQ(count_of(solver.commands(), "mo_close()"), 1u);
        EXPECT_FALSE(femm::default_client().is_open());
    }
    {
        LdSolver ld{[](double) { return 0.1; }};
        Json pre = precomp();
        const Json before = pre;
        WorkFolder wf;
        im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
        ScriptedSolver solver(ld.answer());
        bool aborted = false;
        console_of([&] {
            try {
                // The stop check answers true from its first call, so the abort must come before
                // the first analysis.
                MagnetostaticLmMap(project(), pre, {}, [] { return true; });
            } catch (const infra::SimulationAborted&) {
                aborted = true;
            }
        });
        EXPECT_TRUE(aborted);
        EXPECT_EQ(pre, before);
        EXPECT_EQ(count_of(solver.commands(), "mi_analyze(1)"), 0u);
        EXPECT_FALSE(femm::default_client().is_open());
    }
    {
        LdSolver ld{[](double) { return 0.1; }};
        Json pre = precomp();
        const MapRun r = run_map(ld, pre, project(), false);
        // A missing solution is no error at this stage: the run completes, and a null path is
        // handed on in both the result and the pre-computation.
        EXPECT_TRUE(r.result["ans_path"].is_null());
        EXPECT_TRUE(pre["ans_path"].is_null());
        EXPECT_NE(r.out.find("[warning] [LmMap] temp_IM_rated.ans not found after analyze — Stage 3 mi_setprevious "
                             "will fail.\n"),
                  std::string::npos);
    }
    Json no_turns = precomp();
    // The turns divide the current estimate on which the whole sweep is scaled, so zero has to be
    // refused by name.
    no_turns["N_eff"] = 0.0;
    ScriptedSolver unused;
    EXPECT_NE(error_of([&] { MagnetostaticLmMap(project(), no_turns); }).find("N_eff"), std::string::npos);
    Json missing = precomp();
    missing.erase("R_s");
    EXPECT_EQ(error_of([&] { MagnetostaticLmMap(project(), missing); }),
              "[SimulateIM] pre-computation field 'R_s' is missing");
    EXPECT_EQ(unused.opened(), 0) << "refused before the engine is opened";
    EngineFlags f;
    f.femm = false;
    ScopedEngineFlags off(f);
    // `missing` still lacks R_s, yet the engine is what gets reported: its availability is checked
    // before the fields.
    EXPECT_EQ(error_of([&] { MagnetostaticLmMap(project(), missing); }),
              "[SimulateIM] femm not available for MagnetostaticLmMap");
}

TEST(ImSaturationMap, NoPositiveMagnetisingInductanceEndsTheStage) {
    // 5 mH at every current against 10 mH of slot and tooth-tip leakage: the balance, found on solves
    // past the table, leaves Lm_rated = −5 mH, and the stage stops naming the saturation.
    LdSolver ld{[](double) { return 0.005; }};
    Json pre = precomp();
    WorkFolder wf;
    im_test::write_file(wf.dir() / "temp_wdg.FEM", "model");
    ScriptedSolver solver(ld.answer());
    std::string error;
    console_of([&] {
        try {
            // Only MagnetisingNotPositive is caught, so the type is tested along with the text;
            // any other exception would leave the lambda and fail the test.
            MagnetostaticLmMap(project(), pre);
        } catch (const MagnetisingNotPositive& e) {
            error = e.what();
        }
    });
    // 325.27 V over |1 + j1.571| = 1.862 Ω is about 174.7 A peak, or 123.5 A rms and 21.1
    // estimates. Growing by 1.25 from 1.5 estimates, the table needs twelve added points to pass
    // it.
    const double I_m = 230 * std::sqrt(2.0) / std::hypot(1.0, 2 * pi * 50 * 0.005);
    const std::string I_rms = infra::format_fixed(I_m / std::sqrt(2.0), 3);
    const std::string ratio = infra::format_fixed(I_m / kEst, 1);
    EXPECT_EQ(error, "[LmMap] The magnetising inductance at rated voltage is not positive: Lm_rated = (L_d_rated "
                     "5.0000 mH less the slot and tooth-tip leakage 10.0000 mH) / (1 + σ_d 0.0000) = -5.0000 mH. The "
                     "machine saturates deeply at its rated voltage: the no-load balance needs a magnetising current "
                     "of " +
                         I_rms + " A rms, " + ratio +
                         " times the 5.864 A rms expected for a 0.7 T air-gap field. Lower the phase voltage or add "
                         "turns, or check the connection, the air gap and the steel; no results were computed from it.");
    EXPECT_EQ(pre, precomp());
    const auto cmds = solver.commands();
    // The sign of Lm_rated has to be checked before the rated model is saved and solved, or this
    // command would be on record.
    EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "mi_saveas(\"" + wf.dir().string() + "/temp_IM_rated.FEM\")"),
              cmds.end())
        << "no rated solution is left for later stages";
    EXPECT_FALSE(femm::default_client().is_open());
}
