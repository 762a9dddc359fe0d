/*
 * Drives the iron loss calculations against a scripted FEMM solver that answers each command with
 * fixed text, so the expected watts can be worked out by hand. The loss functions open the model
 * beside a saved solution, walk its elements, and turn each |B|, area and group into mass and
 * loss. One reading takes |B| as the peak, another treats the solution as a snapshot of a rotating
 * field, and a simpler estimate samples the elements for a single peak density. The tests also pin
 * the warnings, the zero results on failure and the closing of the shared FEMM client.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/im/iron_loss.hpp"
#include "core/im/run.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/text_form.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::ScriptedSolver;
using im_test::WorkFolder;
using im_test::write_file;

namespace {

// Holds no lamination fill factor, so masses computed from it use the full element volume; a later
// case adds the factor to a copy.
const Json kSteel = {{"k_h", 0.03}, {"k_e", 5e-05}, {"k_exc", 0.0002}, {"alpha", 1.8}, {"density", 7700.0}};

// Element k's reply and the point values at its centroid: element 1 in group `g1` at
// (10, 0), 2 mm², |B| 1 T; element 2 in group 2 at (30, 0), 3 mm², |B| 0.5 T; both iron
// (relative permeability 1000). Element 3 in group `g1` at (20, 0) is air beside the gap
// (permeability 1, 5 mm², 2 T), which holds no loss.
ScriptedSolver::Answer two_elements(int g1, bool failing_close = false) {
    // The lambda captures by value because it outlives this call. An element reply lists three
    // nodes, the centroid, the area and the group; in a point reply the second and third numbers
    // are the flux components, so 0.6 and 0.8 give |B| = 1 T. The point queries must match the
    // text of the centroid exactly, and other commands get an empty reply.
    return [=](const std::string& c) -> std::string {
        if (c == "mo_numelements()") return "[3]";
        if (c == "mo_getelement(1)") return "[1 2 3 10 0 2 " + std::to_string(g1) + "]";
        if (c == "mo_getelement(2)") return "[4 5 6 30 0 3 2]";
        if (c == "mo_getelement(3)") return "[7 8 9 20 0 5 " + std::to_string(g1) + "]";
        if (c == "mo_getpointvalues(10,0)") return "[0 0.6 0.8 0 0 1000 1000 0 0]";
        if (c == "mo_getpointvalues(30,0)") return "[0 0.3 0.4 0 0 1000 1000 0 0]";
        if (c == "mo_getpointvalues(20,0)") return "[0 1.2 1.6 0 0 1 1 0 0]";
        if (failing_close && c == "mo_close()") return "error: close failed";
        return "";
    };
}

// Loss in W/kg, restated here independently of the code under test. At 50 Hz and 1 T it is 0.03·50
// + 5e-05·2500 + 0.0002·353.55 = 1.696 W/kg.
double density(double f, double B) {
    const double fb = f * B;
    return 0.03 * f * std::pow(B, 1.8) + 5e-05 * fb * fb + 0.0002 * std::pow(fb, 1.5);
}

}  // namespace

TEST(ImIronLoss, ElementByElementFromTheSavedSolution) {
    WorkFolder wf;
    // The solver is scripted, so the contents do not matter, but both files must exist: the
    // solution path is checked, and the model is looked up beside it.
    write_file(wf.dir() / "rated.ans", "solution");
    write_file(wf.dir() / "rated.FEM", "model");
    const std::string ans = (wf.dir() / "rated.ans").string();
    // Areas arrive in mm² and the length in metres, so element 1 fills 2e-06 · 0.06 = 1.2e-07 m³
    // and weighs 0.924 g at 7700 kg/m³.
    const double L = 0.06, V1 = 2 * 1e-06 * L, V2 = 3 * 1e-06 * L;
    {
        ScriptedSolver solver(two_elements(1));
        Json r;
        const std::string out = console_of([&] {
            DebugSwitch on("1");
            r = _iron_loss_from_ans(ans, kSteel, L, {1}, {2}, 50.0, 2.0);
        });
        // The stator is charged at the first frequency, 50 Hz, and the rotor at the second, 2 Hz;
        // swapping the two arguments would change both losses.
        EXPECT_EQ(r["P_iron_stator_W"], density(50.0, 1.0) * (7700.0 * V1));
        EXPECT_DOUBLE_EQ(r["P_iron_rotor_W"].get<double>(), density(2.0, 0.5) * (7700.0 * V2));
        // Element 3 shares the stator's group, so a count of 1 shows that its permeability of 1
        // kept it out.
        EXPECT_EQ(r["stator_n_elem"], 1);
        EXPECT_EQ(r["rotor_n_elem"], 1);
        EXPECT_EQ(r["stator_mass_kg"], 7700.0 * V1);
        EXPECT_DOUBLE_EQ(r["rotor_B_rms_T"].get<double>(), 0.5);
        EXPECT_EQ(r["steel_props"], kSteel);
        EXPECT_NE(out.find("[IronLoss] Iterating 3 elements (stator groups {1}, rotor groups {2})\n"), std::string::npos);
        // 3 mm² over 60 mm is 180 mm³, or 0.18 cm³; at 7700 kg/m³ that is 1.386 g, which prints as
        // 0.001 kg.
        EXPECT_NE(out.find("[IronLoss] Rotor:  1 elem  vol=0.18 cm³  mass=0.001 kg  B_rms=0.500 T"), std::string::npos)
            << out;
        EXPECT_NE(out.find(" W  (f=2.00 Hz)\n"), std::string::npos);
        // FEMM is told to open the model, not the .ans path that was passed in.
        EXPECT_EQ(solver.commands()[1], "open(\"" + (wf.dir() / "rated.FEM").string() + "\")");
        EXPECT_FALSE(femm::default_client().is_open());
    }
    {
        // Laminations weigh their fill; the rotor's sums give its loss at any frequency.
        ScriptedSolver solver(two_elements(1));
        Json steel = kSteel;
        steel["lam_fill_factor"] = 0.95;
        Json r;
        console_of([&] { r = _iron_loss_from_ans(ans, steel, L, {1}, {2}, 50.0, 2.0); });
        const double m2 = 7700.0 * 0.95 * V2;
        EXPECT_DOUBLE_EQ(r["stator_mass_kg"].get<double>(), 7700.0 * 0.95 * V1);
        EXPECT_DOUBLE_EQ(r["P_iron_rotor_W"].get<double>(), density(2.0, 0.5) * m2);
        // Each sum is mass times a power of B with no coefficient or frequency in it. That is why
        // a solution evaluated at 2 Hz can be charged at 50 Hz below, by applying k_h·f, k_e·f²
        // and k_exc·f^1.5 to the same three numbers.
        const Json& sums = r["rotor_loss_sums"];
        EXPECT_DOUBLE_EQ(sums["hysteresis"].get<double>(), std::pow(0.5, 1.8) * m2);
        EXPECT_DOUBLE_EQ(sums["eddy"].get<double>(), 0.25 * m2);
        EXPECT_DOUBLE_EQ(sums["excess"].get<double>(), std::pow(0.5, 1.5) * m2);
        EXPECT_DOUBLE_EQ(rotor_iron_loss(sums, 0.03, 5e-05, 0.0002, 50.0), density(50.0, 0.5) * m2);
    }
    {
        // In both sets: stator, once. No rotor frequency: no rotor loss, the rest reported.
        ScriptedSolver solver(two_elements(2));
        Json r;
        console_of([&] { r = _iron_loss_from_ans(ans, kSteel, L, {2}, {2, 7}, 50.0, 0.0); });
        EXPECT_EQ(r["stator_n_elem"], 2);
        EXPECT_EQ(r["rotor_n_elem"], 0);
        ScriptedSolver again(two_elements(1));
        console_of([&] { r = _iron_loss_from_ans(ans, kSteel, L, {1}, {2}, 50.0, 0.0); });
        // Zero frequency zeroes the loss but must not skip the element: its mass and flux density
        // are still reported.
        EXPECT_EQ(r["P_iron_rotor_W"], 0.0);
        EXPECT_EQ(r["rotor_n_elem"], 1);
        EXPECT_DOUBLE_EQ(r["rotor_mass_kg"].get<double>(), 7700.0 * V2);
        EXPECT_DOUBLE_EQ(r["rotor_B_rms_T"].get<double>(), 0.5);
    }
    {
        // The sums are finished before the close: its error no longer discards them.
        ScriptedSolver solver(two_elements(1, true));
        Json r;
        console_of([&] { r = _iron_loss_from_ans(ans, kSteel, L, {1}, {2}, 50.0, 2.0); });
        EXPECT_EQ(r["stator_n_elem"], 1);
        EXPECT_GT(r["P_iron_stator_W"].get<double>(), 0.0);
        EXPECT_FALSE(femm::default_client().is_open());
    }
}

TEST(ImIronLoss, MissingFilesAndFailures) {
    WorkFolder wf;
    ScriptedSolver solver(two_elements(1));
    // Runs with the debug switch unset, so the captured text holds the warning alone and can be
    // compared whole.
    const auto quiet = [](const std::function<void()>& fn) {
        return console_of([&] {
            DebugSwitch off(std::nullopt);
            fn();
        });
    };
    Json r;
    EXPECT_EQ(quiet([&] { r = _iron_loss_from_ans("", kSteel, 0.1, {1}, {2}, 50, 1); }), "[IronLoss] .ans not found: ''\n");
    EXPECT_EQ(r["stator_n_elem"], 0);
    // A null path is handled like an empty one. Both are refused before the solver starts, which
    // the zero count of opened sessions confirms.
    EXPECT_EQ(quiet([&] { _iron_loss_from_ans(Json(), kSteel, 0.1, {1}, {2}, 50, 1); }), "[IronLoss] .ans not found: ''\n");
    EXPECT_EQ(solver.opened(), 0);

    write_file(wf.dir() / "lone.ans", "solution");
    const std::string lone = (wf.dir() / "lone.ans").string();
    EXPECT_EQ(quiet([&] { _iron_loss_from_ans(lone, kSteel, 0.1, {1}, {2}, 50, 1); }),
              "[IronLoss] .FEM not found alongside '" + lone + "'\n");
    write_file(wf.dir() / "lone.fem", "model");
    console_of([&] { r = _iron_loss_from_ans(lone, kSteel, 0.1, {1}, {2}, 50, 1); });
    EXPECT_EQ(r["stator_n_elem"], 1) << "a lower-case model beside the solution";
    EXPECT_EQ(solver.starting("open(").back(), "open(\"" + (wf.dir() / "lone.fem").string() + "\")");

    // A coefficient that is not a number is the caller's mistake and is thrown, unlike the solver
    // error further down, which is printed and turned into a zero result.
    Json bad = kSteel;
    bad["k_h"] = "abc";
    EXPECT_THROW(_iron_loss_from_ans(lone, bad, 0.1, {1}, {2}, 50, 1), std::invalid_argument);

    // The error comes from the first traversal query, after the model has been opened, so the
    // client still has to be closed on this path.
    ScriptedSolver broken([](const std::string& c) { return c == "mo_numelements()" ? "error: no solution" : ""; });
    const std::string out = quiet([&] { r = _iron_loss_from_ans(lone, kSteel, 0.1, {1}, {2}, 50, 1); });
    EXPECT_EQ(out, "[IronLoss] FEMM traversal failed: error: no solution\n");
    EXPECT_EQ(r["P_iron_stator_W"], 0.0);
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST(ImCoreLossEstimate, PeakDensityFromTheFirstElements) {
    WorkFolder wf;
    // The three steels exercise the lookup: S spells its coefficients Kh and Ke, Dialog has kh and
    // kc with no density, and Heavy has an explicit density of zero.
    wf.write_library(R"({"steel": [{"name": "S", "density": 7650.0, "Kh": 0.03, "Ke": 5e-05},
                                   {"name": "Dialog", "kh": 0.02, "kc": 4e-05, "k_h": 0},
                                   {"name": "Heavy", "density": 0.0, "k_h": 0.02, "k_e": 4e-05}],
                         "winding": [], "magnet": []})");
    write_file(wf.dir() / "temp_IM_rated.ans", "solution");
    write_file(wf.dir() / "temp_IM_rated.FEM", "model");
    Json d = im_test::cage_project();
    // The blanks and the lower case must not stop this name from matching the library's "S".
    d["StatorSteel"] = " s ";
    const Json pre = {{"f_s", 50.0}, {"ans_path", (wf.dir() / "temp_IM_rated.ans").string()}};
    // Identical elements at |B| = 1 T keep the peak at 1 T wherever sampling stops. Their
    // permeability is 1, yet they count: this estimate does not leave air out as the
    // element-by-element loss does.
    ScriptedSolver solver([](const std::string& c) -> std::string {
        if (c == "mo_numelements()") return "[6000]";
        if (c.rfind("mo_getelement(", 0) == 0) return "[1 2 3 1 0 1 1]";
        if (c == "mo_getpointvalues(1,0)") return "[0 0.6 0.8 0 0 1 1 0 0]";
        return "";
    });
    double P = 0;
    console_of([&] { P = _compute_core_loss(d, pre); });
    // The weights' cross-section: the annulus less 36 slots of the default 45 mm².
    const double m = 7650.0 * 0.97 * ((3.14159265358979323846 / 4.0) * (0.04 - 0.01) - 36 * 45e-06) * 0.1;
    EXPECT_NEAR(P, (0.03 * 50 * 2.0 + 5e-05 * 2500 * 2.0) * m, 1e-9) << "B_peak = 1 T · √2";
    // The model reports 6000 elements, but sampling stops after the first 5000.
    EXPECT_EQ(solver.starting("mo_getelement(").size(), 5000u);
    EXPECT_EQ(solver.starting("mo_getelement(").back(), "mo_getelement(5000)");

    Json dialog = d;
    // The expected mass is unchanged because a steel without a density takes 7650 kg/m³; the loss
    // falls to 2.0 + 0.2 = 2.2 W/kg.
    dialog["StatorSteel"] = "Dialog";
    console_of([&] { P = _compute_core_loss(dialog, pre); });
    EXPECT_NEAR(P, (0.02 * 50 * 2.0 + 4e-05 * 2500 * 2.0) * m, 1e-9) << "k_h 0 counts as missing; kh and kc";

    Json heavy = d;
    heavy["StatorSteel"] = "Heavy";
    // The solver logs commands across the whole test, so the count is taken first and compared
    // afterwards to show that nothing new was asked.
    const std::size_t before = solver.starting("mo_getelement(").size();
    const std::string out = console_of([&] { P = _compute_core_loss(heavy, pre); });
    EXPECT_EQ(P, 0.0);
    EXPECT_NE(out.find("[CoreLoss] WARNING: stator_iron_kg = 0 — P_core = 0\n"), std::string::npos);
    EXPECT_EQ(solver.starting("mo_getelement(").size(), before) << "no sampling for a zero mass";

    Json none = d;
    none["StatorSteel"] = "";
    EXPECT_EQ(console_of([&] { EXPECT_EQ(_compute_core_loss(none, pre), 0.0); }),
              "[CoreLoss] WARNING: StatorMaterial not set — P_core = 0\n");
    Json unknown = d;
    unknown["StatorSteel"] = "Other ";
    EXPECT_EQ(console_of([&] { EXPECT_EQ(_compute_core_loss(unknown, pre), 0.0); }),
              "[CoreLoss] WARNING: k_h/k_e absent for 'Other ' in material_lib — P_core = 0\n");
    // A missing pre-computation field raises an error inside the estimate; it is caught there, and
    // the caller sees a warning and 0 W instead of an exception.
    EXPECT_NE(console_of([&] { EXPECT_EQ(_compute_core_loss(d, Json::object()), 0.0); })
                  .find("[CoreLoss] WARNING: core loss computation failed ([SimulateIM] pre-computation field 'f_s' is "
                        "missing) — P_core = 0\n"),
              std::string::npos);
}

// Stage 2 saves A at its peak and B and C at −½: a balanced set at one instant, whose field is
// a sinusoid in space. Six stator teeth 30 electrical degrees apart in a 1.5 T peak field hold
// 1.5·|cos θ| = 1.5, 1.299, 0.75, 0, 0.75, 1.299 T, yet each reaches 1.5 T in a cycle. With
// the B² laws (k_h 0.02, k_e 4e-05, no excess term) one tooth of 2 mm² × 0.1 m of 7650 kg/m³
// (1.53 g) loses 0.02·50·1.5² + 4e-05·(50·1.5)² = 2.475 W/kg, so the six lose 22.7205 mW:
// twice what the instantaneous |B| read as a peak gives. A rotor element at 1 T there
// reaches √2 T.
TEST(ImIronLoss, RotatingFieldSnapshotCountsEachElementAtItsPeak) {
    WorkFolder wf;
    write_file(wf.dir() / "rated.ans", "solution");
    write_file(wf.dir() / "rated.FEM", "model");
    const std::string ans = (wf.dir() / "rated.ans").string();
    // Values of 1.5·|cos θ| for θ = 0, 30, 60, 90, 120 and 150 degrees. Their squares add up to 3
    // · 1.5², half of what six teeth at full peak would give.
    const double B[6] = {1.5, 1.5 * std::sqrt(0.75), 0.75, 0.0, 0.75, 1.5 * std::sqrt(0.75)};
    // Elements 1 to 6 are the teeth in group 1 and element 7 is the rotor in group 2. Centroids at
    // x = 10 to 70 let each point query identify its element.
    ScriptedSolver solver([&](const std::string& c) -> std::string {
        if (c == "mo_numelements()") return "[7]";
        for (int k = 1; k <= 7; ++k) {
            const std::string x = std::to_string(10 * k);
            if (c == "mo_getelement(" + std::to_string(k) + ")") return "[1 2 3 " + x + " 0 2 " + (k < 7 ? "1" : "2") + "]";
            if (c == "mo_getpointvalues(" + x + ",0)") return "[0 0 " + infra::format_real(k < 7 ? B[k - 1] : 1.0) + " 0 0 1000 1000 0 0]";
        }
        return "";
    });
    // An exponent of 2 and no excess term make the whole loss proportional to B², which is what
    // makes the ratio between the two readings exactly 2.
    const Json steel = {{"k_h", 0.02}, {"k_e", 4e-05}, {"k_exc", 0.0}, {"alpha", 2.0}, {"density", 7650.0}};
    const double tooth_kg = 7650.0 * 2e-06 * 0.1, per_kg = 0.02 * 50 * 2.25 + 4e-05 * 75 * 75;
    // Guards the hand-worked figure itself: 6 · 1.53e-03 kg · 2.475 W/kg. If a constant above is
    // changed, the test stops here and not at the code under test.
    ASSERT_NEAR(6 * tooth_kg * per_kg, 0.0227205, 1e-12);

    Json r, half;
    console_of([&] {
        r = _iron_loss_rotating_field(ans, steel, 0.1, {1}, {2}, 50.0, 0.0);
        half = _iron_loss_from_ans(ans, steel, 0.1, {1}, {2}, 50.0, 0.0);
    });
    EXPECT_EQ(r["stator_n_elem"], 6);
    EXPECT_NEAR(r["P_iron_stator_W"].get<double>(), 0.0227205, 1e-12);
    EXPECT_NEAR(half["P_iron_stator_W"].get<double>(), 0.0227205 / 2, 1e-12) << "the single-phase reading";
    // Scaling each snapshot |B| by √2 gives a mean square of 2 · 3 · 2.25 / 6 = 2.25, hence 1.5 T,
    // although one tooth reads zero at this instant.
    EXPECT_NEAR(r["stator_B_rms_T"].get<double>(), 1.5, 1e-12) << "the RMS of the teeth's peaks";
    EXPECT_NEAR(r["rotor_B_rms_T"].get<double>(), std::sqrt(2.0), 1e-12);

    // The three-phase run takes this reading.
    Json staged;
    // The rotating-field result differs from the plain one by a factor of two, so equality here
    // shows which function the default stages are wired to.
    console_of([&] { staged = default_stages().iron_loss(ans, steel, 0.1, {1}, {2}, 50.0, 0.0); });
    EXPECT_EQ(staged, r);
}
