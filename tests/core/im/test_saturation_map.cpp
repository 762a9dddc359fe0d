#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/im/context.hpp"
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
const double kEst = std::sqrt(2.0) * 2 * 0.0005 * 0.7 / (_MU0 * 100 * 0.95);

Json precomp(double a_p = 1) {
    return Json{{"omega", 2 * pi * 50}, {"V_phase", 230.0}, {"R_s", 1.0},        {"L_ls", 0.01},
                {"p", 2},               {"k_ws", 0.95},     {"N_eff", 100.0},    {"a_p", a_p},
                {"lm_analytical", {{"g_eff", 0.0005}}},     {"Lm_FEMM", 0.123}};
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
    std::function<double(double)> L;
    double a_p = 1;
    std::string phase_a = "Phase A";
    std::string refuse;
    double last = 0;

    ScriptedSolver::Answer answer() {
        return [this](const std::string& c) -> std::string {
            if (!refuse.empty() && c.rfind(refuse, 0) == 0) return "error: no such circuit";
            const std::string set = "mi_modifycircprop(\"" + phase_a + "\",1,";
            if (c.rfind(set, 0) == 0) last = *num::parse_real(c.substr(set.size(), c.size() - set.size() - 1));
            if (c == "mo_getcircuitproperties(\"" + phase_a + "\")") {
                const double I = last * a_p;
                return "[" + femm::format_number(last) + " 0 " + femm::format_number(L(I) * a_p * I) + "]";
            }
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
    EXPECT_FALSE(femm::default_client().is_open());
    return r;
}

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
        EXPECT_NEAR(m["I_table"][k].get<double>(), 0.1 * kEst + k * 0.1 * kEst, 1e-12);
        EXPECT_NEAR(m["Ld_table"][k].get<double>(), 0.1, 1e-12);
    }
    EXPECT_NEAR(m["I_m_rated"].get<double>(), 10.3484, 1e-4);
    EXPECT_NEAR(m["I_m_rated"].get<double>() * std::sqrt(1 + std::pow(2 * pi * 50 * 0.1, 2)), 230 * std::sqrt(2.0),
                1e-6 * 31.4);
    EXPECT_NEAR(m["L_d_rated"].get<double>(), 0.1, 1e-12);
    EXPECT_NEAR(m["Lm_rated"].get<double>(), 0.09, 1e-12);
    EXPECT_EQ(m["ans_path"], r.dir + "/temp_IM_rated.ans");
    for (const char* k : {"I_table", "Ld_table", "I_m_rated", "L_d_rated", "Lm_rated"}) EXPECT_EQ(pre[k], m[k]) << k;
    EXPECT_EQ(pre["Lm_FEMM"], m["Lm_rated"]);

    EXPECT_EQ(count_of(r.commands, "mi_analyze(1)"), 16u);

    // End windings, which the 2-D model lacks, in the no-load balance; only the in-plane
    // leakage comes off the model's inductance.
    LdSolver ew{[](double) { return 0.1; }};
    Json with_ew = precomp();
    with_ew["L_ew"] = 0.002;
    const Json e = run_map(ew, with_ew).result;
    EXPECT_NEAR(e["Lm_rated"].get<double>(), 0.1 - 0.008, 1e-12);
    EXPECT_NEAR(e["I_m_rated"].get<double>() * std::hypot(1.0, 2 * pi * 50 * 0.102), 230 * std::sqrt(2.0), 1e-5);
    EXPECT_EQ(r.labels.size(), 15u);
    EXPECT_EQ(r.labels.front(), "Lm saturation sweep 1/15");
    EXPECT_EQ(r.labels.back(), "Lm saturation sweep 15/15");
    EXPECT_NE(r.out.find("  Magnetizing inductance Lm_rated = 90.0000 mH\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[LmMap] I_m_est_peak"), std::string::npos) << "a diagnostic line";
    // Phase A along its axis, B and C half against it; the rated solve saved before it runs.
    EXPECT_EQ(count_of(r.commands, "mi_modifycircprop(\"Phase B\",1,-" + femm::format_number(0.1 * kEst / 2) + ")"), 1u);
    const auto save = std::find(r.commands.begin(), r.commands.end(),
                                "mi_saveas(\"" + r.dir + "/temp_IM_rated.FEM\")");
    ASSERT_NE(save, r.commands.end());
    EXPECT_EQ(*(save + 1), "mi_analyze(1)");
    EXPECT_EQ(count_of(r.commands, "mi_modifymaterial(\"Aluminium\",5,0)"), 1u);
}

TEST(ImSaturationMap, BracketsOnTheTableAndBeyond) {
    // Falling inductance: the balance is met only past the table, on its last segment's line.
    const auto L = [](double I) { return 0.08 - 0.001 * I; };
    LdSolver ld(L);
    Json pre = precomp();
    const MapRun r = run_map(ld, pre);
    double lo = 1.5 * kEst, hi = 4.5 * kEst;
    const auto f = [&](double I) { return I * std::hypot(1.0, 2 * pi * 50 * L(I)) - 230 * std::sqrt(2.0); };
    ASSERT_LT(f(lo) * f(hi), 0.0);
    for (int i = 0; i < 200; ++i) (f(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
    EXPECT_NEAR(r.result["I_m_rated"].get<double>(), lo, 1e-6);
    EXPECT_NEAR(r.result["L_d_rated"].get<double>(), L(lo), 1e-9);
    EXPECT_EQ(r.out.find("bracket"), std::string::npos);

    // No current up to three times the table's end takes the phase voltage: the stage fails
    // and leaves the pre-computation as it was.
    LdSolver big{[](double) { return 10.0; }};
    Json pre2 = precomp();
    EXPECT_EQ(error_of([&] { run_map(big, pre2); }),
              "[LmMap] No magnetising current up to " + infra::format_fixed(4.5 * kEst, 4) +
                  " A peak takes the phase voltage of 230.00 V rms at no load (the sweep's inductances 10000.0000 to "
                  "10000.0000 mH): check V_phase, the winding and the air gap.");
    EXPECT_EQ(pre2, precomp());

    // A root at about 0.15 estimates is implausibly low against the estimate.
    LdSolver high_l{[](double) { return 0.834; }};
    Json pre3 = precomp();
    const MapRun h = run_map(high_l, pre3);
    EXPECT_NE(h.out.find("[warning] [LmMap] I_m_rated (0.878 A rms) < 0.2× estimate"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find(" A rms) < 0.2× estimate (5.864 A rms) — check air-gap / N_s / V_phase\n"), std::string::npos)
        << h.out;
}

TEST(ImSaturationMap, CircuitsPathsAndBars) {
    // Phase names sorted as text: "Phase A" drives A whatever the row order.
    LdSolver ld{[](double) { return 0.1; }};
    Json pre = precomp();
    const MapRun r = run_map(ld, pre,
                          project(Json::array({coil("Phase C", 13, 22, 10), coil("Phase A", 1, 10, 10),
                                               coil("Phase B", 7, 16, 10)})));
    EXPECT_EQ(count_of(r.commands, "mi_modifycircprop(\"Phase A\",1," + femm::format_number(0.1 * kEst) + ")"), 1u);

    LdSolver spim{[](double) { return 0.1; }};
    Json pre_s = precomp();
    const MapRun s = run_map(spim, pre_s, project(Json::array({coil("Main", 1, 10, 10), coil("Aux", 5, 14, 10)})));
    EXPECT_EQ(s.result["L_d_rated"], 0.1) << "Main and Aux rows drive Phase A, B, C";

    // Two paths: each circuit carries half the phase current.
    LdSolver two([](double) { return 0.1; }, 2);
    Json pre2 = precomp(2);
    const MapRun t = run_map(two, pre2);
    EXPECT_EQ(count_of(t.commands, "mi_modifycircprop(\"Phase A\",1," + femm::format_number(0.1 * kEst / 2) + ")"), 1u);
    EXPECT_NEAR(t.result["L_d_rated"].get<double>(), 0.1, 1e-12);

    // A rotor without bar circuits is swept the same way.
    LdSolver nobars{[](double) { return 0.1; }};
    nobars.refuse = "mi_modifycircprop(\"Bar_";
    Json pre3 = precomp();
    const MapRun n = run_map(nobars, pre3);
    EXPECT_NEAR(n.result["I_m_rated"].get<double>(), 10.3484, 1e-4);
    EXPECT_EQ(std::count_if(n.commands.begin(), n.commands.end(),
                            [](const std::string& c) { return c.rfind("mi_modifycircprop(\"Bar_", 0) == 0; }),
              16 * 28);
}

TEST(ImSaturationMap, FailuresLeaveThePrecomputationAsItWas) {
    {
        LdSolver ld{[](double) { return 0.1; }};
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
        EXPECT_TRUE(r.result["ans_path"].is_null());
        EXPECT_TRUE(pre["ans_path"].is_null());
        EXPECT_NE(r.out.find("[warning] [LmMap] temp_IM_rated.ans not found after analyze — Stage 3 mi_setprevious "
                             "will fail.\n"),
                  std::string::npos);
    }
    Json no_turns = precomp();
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
    EXPECT_EQ(error_of([&] { MagnetostaticLmMap(project(), missing); }),
              "[SimulateIM] femm not available for MagnetostaticLmMap");
}
