/*
 * Drives the harmonic rotor stage against scripted solver answers computed from a rotor of known
 * resistance and leakage, so the tests can check that the stage recovers those values from the
 * terminal impedance. The stage announces a frequency with each problem definition; the script
 * remembers it and answers the later voltage and loss queries for that slip. The result is a row
 * per slip plus two curves over slip. The rated solution and model files must be on disk before
 * the stage runs, and both the folder and the scripted solver must outlive the call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <string>

#include "core/im/context.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/rotor_params.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::ScriptedSolver;
using im_test::WorkFolder;
using im_test::write_file;

namespace {

using std::numbers::pi;

// The values fit the field model below: L_ls less L_ew is 0.012 − 0.001 = 0.011 H, the in-plane
// leakage, and Lm_rated is its 0.3 H. Changing one side alone breaks the expected rows.
Json precomp() {
    return Json{{"f_s", 50.0},    {"R_r_ref", 0.9},     {"L_lr", 0.008},       {"N_eff", 100.0},
                {"k_ws", 0.95},   {"a_p", 1},           {"N_r", 28},           {"winding", {{"m", 3}}},
                {"rotor_resistance", {{"R_end", 1e-06}}},
                {"rotor_leakage", {{"lambda_slot_r", 1.3}, {"lambda_end_r", 0.1}}}, {"I_m_rated", 2.0},
                {"L_ew", 0.001},  {"L_ls", 0.012},      {"Lm_rated", 0.3},     {"R_s", 1.0},
                {"V_phase", 230.0}, {"p", 2}};
}

Json project() {
    Json d = im_test::minimal_project();
    d["RotorBar"] = "Aluminium";
    d["Motor_Temperature"] = "75";
    return d;
}

using C = std::complex<double>;
// Angular line frequency, 2π · 50 ≈ 314.16 rad/s.
constexpr double kW = 2 * pi * 50;

// A 2-D rotor of R = 0.6 Ω and L = 4 mH (ideal rings) behind the stator's in-plane leakage
// (11 mH) and the magnetising 0.3 H: the field impedance at the terminals at line frequency.
C field_impedance(double s) {
    // Dividing the resistance by the slip refers the rotor to line frequency: at s = 0.05 the
    // branch is 0.6 / 0.05 = 12 Ω in series with about 1.26 Ω of reactance.
    const C Z_r(0.6 / s, kW * 0.004), jXm(0.0, kW * 0.3);
    return C(0.0, kW * 0.011) + jXm * Z_r / (jXm + Z_r);
}

// The circuit voltage of that model at slip frequency for a phase current of `amps`, and a
// bar loss `loss_factor` times the rotor branch's, from the last problem definition's
// frequency. An empty answer for the loss integral when `loss_factor` is 0; a purely
// reactive voltage when `reactive`.
ScriptedSolver::Answer answers(double loss_factor, bool reactive = false) {
    // The frequency sits behind a shared pointer because the closure is stored as a function
    // object and may be copied. All copies then see the latest value, and a non-mutable lambda can
    // still update it.
    auto f = std::make_shared<double>(0.0);
    return [=](const std::string& c) -> std::string {
        // The command prefix is 11 characters long, so the text from there to the first comma is
        // the frequency. At 2.5 Hz the slip is 2.5 / 50 = 0.05.
        if (c.rfind("mi_probdef(", 0) == 0) *f = num::_float(c.substr(11, c.find(',') - 11));
        const double s = *f / 50.0;
        if (c.rfind("mo_getcircuitproperties(", 0) == 0) {
            // Phases A, B, C carry 2 A peak, 120° apart.
            const int j = c.find("Phase B") != std::string::npos ? 1 : c.find("Phase C") != std::string::npos ? 2 : 0;
            const C I = std::polar(2.0, -2 * pi / 3 * j);
            // The field is solved at slip frequency, where voltages are s times those of the
            // line-frequency circuit. The stage must divide by s to get the impedance back.
            const C V = (reactive ? C(0.0, 1.5) : s * field_impedance(s)) * I;
            // The reply lists current, voltage and flux linkage. The plus sign is fixed, so a
            // negative imaginary part is written as "+-".
            return "[2 " + infra::format_real(V.real()) + "+" + infra::format_real(V.imag()) + "*I 0]";
        }
        if (c == "mo_blockintegral(4)") {
            if (loss_factor == 0.0) return "error: no blocks selected";
            const C Z_r(0.6 / s, kW * 0.004), jXm(0.0, kW * 0.3);
            // A 2 A peak is √2 A rms; the current divider between the magnetising and rotor
            // branches gives the rotor's share of it.
            const double I_2 = std::abs(std::sqrt(2.0) * jXm / (jXm + Z_r));
            return "[" + infra::format_real(loss_factor * 3 * I_2 * I_2 * 0.6) + "+0*I]";
        }
        return "";
    };
}

// Lays out the files the stage expects from the step before it. The folder is a member, so it
// exists before the constructor body writes into it and lasts as long as the object.
struct Stage {
    WorkFolder wf;
    Stage(bool link = true) {
        wf.write_library(R"({"steel": [], "magnet": [], "winding": [
            {"name": "Aluminium", "conductivity": 35.38, "temp_coeff_resistance": 0.00403, "temp_coeff_ref_temp": 20}]})");
        write_file(wf.dir() / "temp_IM_rated.ans", "solution");
        write_file(wf.dir() / "temp_IM_rated.FEM", "model");
        // Puts a harmonic model with an empty previous-solution entry in place, the state that the
        // path check has to reject.
        if (!link) write_file(wf.dir() / "temp_IM_harmonic.FEM", "[Format] = 4.0\n[PrevSoln] = \"\"\n");
    }
    std::string path(const char* name) const { return (wf.dir() / name).string(); }
};

}  // namespace

TEST(ImRotorParams, CommandsOfTheHarmonicModel) {
    Stage st;
    ScriptedSolver solver(answers(1.02));
    std::vector<std::string> labels;
    RotorCurves rc;
    console_of([&] {
        rc = HarmonicRotorParams(project(), precomp(),
                                 [&](std::int64_t, std::int64_t, const std::string& l) { labels.push_back(l); });
    });
    const std::vector<std::string> cmds = solver.commands();
    // The conductivity is in MS/m and the bars run at 75 °C, 55 K above the 20 °C reference. The
    // resistivity grows by 1 + 0.00403 × 55 = 1.22165, so the solver is given about 28.96 MS/m
    // instead of 35.38.
    const double rho = 1.0 / 35.38e6 * (1 + 0.00403 * 55);
    EXPECT_EQ(solver.starting("mi_modifymaterial(").front(),
              "mi_modifymaterial(\"Aluminium\",5," + femm::format_number(1e-06 / rho) + ")");
    // One circuit is deleted for each of the 28 bars, and the last name is Bar_27.
    EXPECT_EQ(solver.starting("mi_deletecircuit(").size(), 28u);
    EXPECT_EQ(solver.starting("mi_deletecircuit(").back(), "mi_deletecircuit(\"Bar_27\")");
    EXPECT_EQ(solver.starting("mi_setblockprop(").front(), "mi_setblockprop(\"Aluminium\",1,0,\"<None>\",0,21,0)");
    const std::string previous = "mi_setprevious(\"" + st.path("temp_IM_rated.ans") + "\",2)";
    const auto save = std::find(cmds.begin(), cmds.end(), "mi_saveas(\"" + st.path("temp_IM_harmonic.FEM") + "\")");
    ASSERT_NE(save, cmds.end());
    // The link to the rated solution must be set before the model is saved, or the saved file
    // would not carry it.
    EXPECT_EQ(*(save - 1), previous);
    std::size_t probdefs = 0;
    for (std::size_t i = 0; i < cmds.size(); ++i)
        if (cmds[i].rfind("mi_probdef(", 0) == 0) {
            ++probdefs;
            ASSERT_LT(i + 1, cmds.size());
            EXPECT_EQ(cmds[i + 1], previous) << "after every problem definition";
        }
    EXPECT_EQ(probdefs, 8u) << "one solve a point: the frozen problem is linear";
    // The first point is s = 0.05, hence 0.05 × 50 = 2.5 Hz.
    EXPECT_EQ(solver.starting("mi_probdef(").front(), "mi_probdef(2.5,\"millimeters\",\"planar\",1e-08,100,30,0)");
    // Each point injects the rated magnetising current, positive sequence.
    const auto a = std::find(cmds.begin(), cmds.end(), "mi_modifycircprop(\"Phase A\",1,(2+0*I))");
    ASSERT_NE(a, cmds.end());
    // Phase B lags by 120°: 2 · (cos 120°, −sin 120°) = (−1, −1.732). Phase C is its mirror image.
    EXPECT_EQ(*(a + 1), "mi_modifycircprop(\"Phase B\",1,(-1+-1.7320508075688774*I))");
    EXPECT_EQ(*(a + 2), "mi_modifycircprop(\"Phase C\",1,(-1+1.7320508075688774*I))");
    EXPECT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels.front(), "Harmonic solve 1/8 s=0.050");
    EXPECT_EQ(labels.back(), "Harmonic solve 8/8 s=1.000");
    // The stage closes its solver session itself once the last point is done.
    EXPECT_FALSE(femm::default_client().is_open());

    // The rows: the T-circuit takes the field impedance apart into the 2-D rotor, to which
    // the rings are added; current and torque at the phase voltage come from that circuit,
    // the torque from the bars' loss (here 2 % above the impedance's) and the rings'.
    ASSERT_EQ(rc.rotor_table.size(), 8u);
    // Ring resistance referred to the stator: 4 · 3 · 95² · 1e-06 / 28 ≈ 0.00387 Ω. The ring
    // leakage is the end share of the analytical value, 0.1 / (1.3 + 0.1) of 8 mH ≈ 0.57 mH.
    const double R_ring = 4.0 * 3 * std::pow(100 * 0.95, 2) * 1e-06 / 28, L_ring = 0.008 * 0.1 / 1.4;
    for (const RotorRow& r : rc.rotor_table) {
        SCOPED_TRACE(r.s);
        EXPECT_EQ(r.source, "FEA_frozen_mu");
        EXPECT_NEAR(r.re_Zfea, field_impedance(r.s).real(), 1e-9);
        EXPECT_NEAR(r.im_Zfea, field_impedance(r.s).imag(), 1e-9);
        EXPECT_NEAR(r.R_r, 0.6 + R_ring, 1e-9);
        EXPECT_NEAR(r.L_lr, 0.004 + L_ring, 1e-12);
        const C Z_r(r.R_r / r.s, kW * r.L_lr), jXm(0.0, kW * 0.3);
        // The operating current uses the full stator leakage of 12 mH and the 1 Ω winding at 230
        // V, not the 11 mH in-plane part that the field model sees.
        const C I_s = 230.0 / (C(1.0, kW * 0.012) + jXm * Z_r / (jXm + Z_r));
        const double I_2 = std::abs(I_s * jXm / (jXm + Z_r));
        EXPECT_NEAR(r.I_s_rms, std::abs(I_s), 1e-9);
        EXPECT_NEAR(r.P_bars, 3 * I_2 * I_2 * 0.6 * 1.02, 1e-9 * r.P_bars);
        // Torque is the power crossing the gap, rotor loss divided by slip, over the synchronous
        // speed of 314.16 / 2 pole pairs ≈ 157.08 rad/s.
        EXPECT_NEAR(r.T_fea, 3 * I_2 * I_2 * (0.6 * 1.02 + R_ring) / r.s / (kW / 2), 1e-9 * r.T_fea);
    }
    // At zero or negative slip the resistance curve returns the analytical R_r_ref, and beyond the
    // last solved slip it holds the last row's value.
    EXPECT_EQ(rc.R_r_curve(0.0), 0.9);
    EXPECT_EQ(rc.R_r_curve(-1.0), 0.9);
    EXPECT_EQ(rc.R_r_curve(80.0), rc.rotor_table.back().R_r);
    EXPECT_EQ(rc.L_lr_curve(0.0), rc.rotor_table[0].L_lr) << "the solved leakage stands at DC";
}

TEST(ImRotorParams, FallbackPointsAndRefusals) {
    {
        // A loss that cannot be read leaves the point solved, without a torque of its own.
        Stage st;
        ScriptedSolver solver(answers(0.0));
        RotorCurves rc;
        const std::string out = console_of([&] { rc = HarmonicRotorParams(project(), precomp()); });
        EXPECT_NE(out.find("[Stage3] WARNING: mo_blockintegral(4) failed at s=0.050: error: no blocks selected\n"),
                  std::string::npos)
            << out;
        const RotorRow& r = rc.rotor_table.front();
        EXPECT_EQ(r.source, "FEA_frozen_mu");
        // NaN marks the torque as not available, while the row still counts as a field result
        // because its impedance was good.
        EXPECT_TRUE(std::isnan(r.T_fea));
        const double R_ring = 4.0 * 3 * std::pow(100 * 0.95, 2) * 1e-06 / 28;
        EXPECT_NEAR(r.R_r, 0.6 + R_ring, 1e-9);
    }
    {
        // A field impedance with no resistance leaves no rotor branch: the skin model.
        Stage st;
        ScriptedSolver solver(answers(1.0, true));
        RotorCurves rc;
        const std::string out = console_of([&] { rc = HarmonicRotorParams(project(), precomp()); });
        EXPECT_NE(out.find("leaves no rotor branch at s=0.050 → fallback\n"), std::string::npos) << out;
        const RotorRow& r = rc.rotor_table.front();
        EXPECT_EQ(r.source, "analytical_fallback");
        EXPECT_TRUE(std::isnan(r.T_fea));
        const double R_ring = 4.0 * 3 * std::pow(100 * 0.95, 2) * 1e-06 / 28, L_ring = 0.008 * 0.1 / 1.4;
        const auto [k_r, k_x] = skin_effect_factors(0.05, project());
        // Skin effect acts on the bars alone, so the ring share is taken off, the rest is scaled
        // and the ring is added back: (0.9 − 0.00387) · k_r + 0.00387. The leakage is split in the
        // same way.
        EXPECT_NEAR(r.R_r, (0.9 - R_ring) * k_r + R_ring, 1e-15);
        EXPECT_NEAR(r.L_lr, (0.008 - L_ring) * k_x + L_ring, 1e-15);
        EXPECT_EQ(rc.L_lr_curve(0.0), 0.008) << "the analytical leakage at DC";
        EXPECT_NE(out.find("  Stage 3: FEA points used 0/8 (fallback: 8)\n"), std::string::npos);
    }
    {
        Stage st(false);  // a saved model whose previous-solution entry lost the name
        ScriptedSolver solver(answers(1.0));
        // The inner capture swallows the console text, while the exception passes through it to
        // the outer helper, which returns the message.
        EXPECT_EQ(error_of([&] { console_of([&] { HarmonicRotorParams(project(), precomp()); }); }),
                  "[Stage3] FAILED path integrity check: 'temp_IM_rated.ans' absent from temp_IM_harmonic.FEM after "
                  "mi_setprevious.\n  ans_path used: '" +
                      st.path("temp_IM_rated.ans") +
                      "'\n  Frozen permeability will NOT load — check _femm_path() output.");
        // The refusal must come before any analysis, since a solve without the rated solution
        // would not use the frozen permeability.
        EXPECT_EQ(solver.starting("mi_analyze(").size(), 0u);
    }
    {
        Stage st;
        ScriptedSolver solver(answers(1.0));
        int points = 0;
        bool aborted = false;
        console_of([&] {
            try {
                // The stop callback is asked once per point, before the solve. Answering true on
                // the third call therefore leaves exactly two analyses.
                HarmonicRotorParams(project(), precomp(), {}, [&] { return ++points == 3; });
            } catch (const infra::SimulationAborted&) {
                aborted = true;
            }
        });
        EXPECT_TRUE(aborted);
        EXPECT_EQ(solver.starting("mi_analyze(").size(), 2u) << "two points solved";
        // An abort must close the solver session just as a normal finish does.
        EXPECT_FALSE(femm::default_client().is_open());
    }
    {
        // Starts with an empty folder and supplies one missing piece at a time, so each call gets
        // past the previous check and meets the next: solution file, model file, rated current,
        // then bar count.
        WorkFolder wf;
        ScriptedSolver solver(answers(1.0));
        EXPECT_EQ(error_of([&] { HarmonicRotorParams(project(), precomp()); }),
                  "[HarmonicRotorParams] temp_IM_rated.ans not found at '" + (wf.dir() / "temp_IM_rated.ans").string() +
                      "'. Run MagnetostaticLmMap (Stage 2) first.");
        write_file(wf.dir() / "temp_IM_rated.ans", "solution");
        EXPECT_EQ(error_of([&] { HarmonicRotorParams(project(), precomp()); }),
                  "[HarmonicRotorParams] temp_IM_rated.FEM not found at " + (wf.dir() / "temp_IM_rated.FEM").string() +
                      ". Run MagnetostaticLmMap (Stage 2) first.");
        write_file(wf.dir() / "temp_IM_rated.FEM", "model");
        Json no_current = precomp();
        no_current.erase("I_m_rated");
        EXPECT_EQ(error_of([&] { HarmonicRotorParams(project(), no_current); }),
                  "[SimulateIM] pre-computation field 'I_m_rated' is missing");
        // A current of zero is refused like a missing one: it would drive no field, and an
        // impedance cannot be formed from it.
        no_current["I_m_rated"] = 0.0;
        EXPECT_NE(error_of([&] { HarmonicRotorParams(project(), no_current); }).find("I_m_rated"), std::string::npos);
        Json no_bars = project();
        no_bars["NumSlots_r"] = "0";
        EXPECT_NE(error_of([&] { HarmonicRotorParams(no_bars, precomp()); }).find("NumSlots_r"), std::string::npos);
        EXPECT_EQ(solver.opened(), 0) << "nothing opened for refused inputs";
        EngineFlags f;
        // The flags object has to stay in scope during the call, as it holds the winding design
        // switched off.
        f.winding_design = false;
        ScopedEngineFlags off(f);
        EXPECT_EQ(error_of([&] { HarmonicRotorParams(project(), precomp()); }),
                  "[HarmonicRotorParams] WindingDesign not available for bar resistivity");
    }
}
