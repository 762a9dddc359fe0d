/*
 * Checks the masses and rotor inertia of an induction motor from both sources the code has:
 * cross-sections worked out from the dimensions, and element areas summed from a solved model. The
 * first two tests leave the model file out of the work folder and so stay on the dimensions; the
 * last one puts it there and scripts the solver's answers, then makes the solve fail and switches
 * the solver off to see the fallback. Expected masses are worked out by hand in SI units from the
 * dimensions in millimetres.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/im/context.hpp"
#include "core/im/material_weights.hpp"
#include "im_fixture.hpp"
#include "scripted_solver.hpp"

using namespace im;
using im_test::coil;
using im_test::console_of;
using im_test::keys_of;
using im_test::DebugSwitch;
using im_test::error_of;
using im_test::ScriptedSolver;
using im_test::WorkFolder;

namespace {

using std::numbers::pi;

// The shared cage motor; tests change their own copy, as it is returned by value.
Json weights_project() { return im_test::cage_project(); }

// For cases where only the numbers matter: the console text is dropped. Exceptions still pass
// through, which the refusal tests rely on.
Json quiet_weights(const Json& d) {
    Json w;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        w = materialweightIM(d);
    });
    return w;
}


// Compared as an array, so the order of the keys counts as well as their presence.
const Json kThreePhaseKeys = Json::array({"stator_iron_kg", "rotor_iron_kg", "rotor_bar_kg", "end_ring_kg",
                                          "stator_copper_kg", "total_kg", "stator_material", "rotor_material",
                                          "bar_material", "winding_material", "rotor_inertia_kgm2",
                                          "EndRing_Area_mm2_derived", "EndRing_MeanDia_mm_derived", "filename"});

}  // namespace

TEST(ImMaterialWeights, CrossSectionsWithoutTheEngine) {
    WorkFolder wf;
    ScriptedSolver solver;
    Json d = weights_project();
    d["StatorOD"] = "200";
    d["StatorID"] = "100";
    Json w;
    const std::string out = console_of([&] {
        DebugSwitch off(std::nullopt);
        w = materialweightIM(d);
    });
    // The fallback is reported even with the debug switch off, since the masses then come from
    // another source than the model.
    EXPECT_EQ(out,
              "[materialweightIM] FEMM integration failed (temp_wdg.FEM not found — geometry not built yet); using "
              "analytical fallback\n");
    EXPECT_EQ(solver.opened(), 0) << "no connection for a model that is not there";
    EXPECT_EQ(w["filename"], "");
    EXPECT_EQ(keys_of(w), kThreePhaseKeys);
    // The annuli less the slots (36 of the default 45 mm²) and the bars (28 of 30 mm²).
    const double slots = 36 * 45e-6, bar_area = 28 * 30e-6;
    // Density 7650 times the 0.97 fill of the laminations, times the net area, times the 0.1 m
    // length.
    EXPECT_NEAR(w["stator_iron_kg"].get<double>(), 7650.0 * 0.97 * ((pi / 4.0) * (0.2 * 0.2 - 0.1 * 0.1) - slots) * 0.1,
                1e-12);
    EXPECT_NEAR(w["stator_iron_kg"].get<double>(), 16.28, 0.005);
    const double rotor = 7650.0 * 0.97 * ((pi / 4.0) * 0.099 * 0.099 - bar_area) * 0.1;
    EXPECT_NEAR(w["rotor_iron_kg"].get<double>(), rotor, 1e-12) << "RotorID 0: the full disc";
    const double bars = 2700.0 * 30e-6 * 0.1 * 28;  // "Aluminium" by name
    EXPECT_NEAR(w["rotor_bar_kg"].get<double>(), bars, 1e-12);
    // Two rings, each 80 mm² in section and as long as the circle of the 89 mm mean diameter,
    // which is 10 mm less than the rotor's 99 mm: about 0.121 kg.
    const double rings = 2.0 * 2700.0 * 80e-6 * pi * 0.089;
    EXPECT_NEAR(w["end_ring_kg"].get<double>(), rings, 1e-12);
    // A solid cylinder, ½·m·r², with the bars and rings counted as if spread like the iron: 5.436
    // kg at 49.5 mm gives about 0.00666 kg·m².
    EXPECT_NEAR(w["rotor_inertia_kgm2"].get<double>(), 0.5 * (rotor + bars + rings) * 0.0495 * 0.0495, 1e-15);
    // The mean turn is twice the core length plus an end connection of 1.3 pole pitches at the
    // bore: 2 · (0.1 + 0.1021) = 0.4042 m.
    const double lt = 2.0 * (0.1 + 1.3 * pi * 0.1 / 4.0);
    // π · 0.25e-6 m² is the section of a 1 mm wire; 60 · 3 turns of it weigh about 0.512 kg.
    EXPECT_NEAR(w["stator_copper_kg"].get<double>(), 8960.0 * pi * 0.25e-6 * lt * 60 * 3, 1e-12);
    EXPECT_NEAR(w["total_kg"].get<double>(), w["stator_iron_kg"].get<double>() + rotor + bars + rings +
                                                 w["stator_copper_kg"].get<double>(),
                1e-12);
    EXPECT_EQ(w["EndRing_Area_mm2_derived"], 80.0);
    EXPECT_NEAR(w["EndRing_MeanDia_mm_derived"].get<double>(), 89.0, 1e-12);
    EXPECT_EQ(w["stator_material"], "");
    EXPECT_EQ(w["bar_material"], "Aluminium");

    struct Bar {
        Json name;
        double density;
    };
    // The density follows the bar's name. Neither capitals nor a word in front keeps a name from
    // counting as aluminium, while "Brass" and an empty name both take 8960.
    for (const Bar& b : {Bar{"Cast aluminum", 2700.0}, Bar{"AL-99", 2700.0}, Bar{"Brass", 8960.0}, Bar{"", 8960.0}}) {
        Json e = d;
        e["RotorBar"] = b.name;
        EXPECT_NEAR(quiet_weights(e)["rotor_bar_kg"].get<double>(), b.density * 30e-6 * 0.1 * 28, 1e-12) << b.name;
    }
    Json bored = d;
    bored["RotorID"] = "30";
    const Json wb = quiet_weights(bored);
    const double r_b = 7650.0 * 0.97 * ((pi / 4.0) * (0.099 * 0.099 - 0.03 * 0.03) - bar_area) * 0.1;
    EXPECT_NEAR(wb["rotor_iron_kg"].get<double>(), r_b, 1e-12);
    // With a bore the inertia is ½·m·(r_o² + r_i²): the mass falls by the 30 mm disc, but the
    // inner radius of 15 mm is added.
    EXPECT_NEAR(wb["rotor_inertia_kgm2"].get<double>(),
                0.5 * (r_b + bars + rings) * (0.0495 * 0.0495 + 0.015 * 0.015), 1e-15);
}

TEST(ImMaterialWeights, SinglePhaseMaterialsAndRefusals) {
    WorkFolder wf;
    // Values unlike the defaults of 7650 and 0.97, so a lookup that missed the library would show
    // in the iron mass.
    wf.write_library(R"({"steel": [{"name": "S1", "density": 7000.0, "lam_fill_factor": 0.9}],
                         "winding": [{"name": "Alu", "density": 2700.0}], "magnet": []})");
    Json d = weights_project();
    // The third coil has no winding name; its 7 turns must appear in neither copper mass below.
    d["WindingTable"] = Json::array({coil("Main", 1, 10, 100), coil("Aux", 5, 14, 50), coil("", 2, 11, 7)});
    // The blank name has to give way to StatorMaterial rather than be taken as a steel.
    d["StatorSteel"] = "";
    d["StatorMaterial"] = "S1";
    // Only the auxiliary material is given, so the main winding falls back to the common one and
    // the warning is printed.
    d["Winding_Aux"] = "Alu";
    d["wire_size_main"] = "0.5";
    d["wire_size_aux"] = "0.4";
    Json w;
    const std::string out = console_of([&] {
        DebugSwitch on("1");
        w = materialweightIM(d);
    });
    EXPECT_NE(out.find("[materialweightIM] SPIM detected but Winding_Main missing — using legacy Winding for both "
                       "windings\n"),
              std::string::npos);
    // Four above the fourteen three-phase keys, which fits a copper mass and a material for each
    // of the two windings.
    ASSERT_EQ(w.size(), 18u);
    EXPECT_EQ(w["stator_material"], "S1");
    EXPECT_EQ(w["winding_material_main"], "Copper");
    EXPECT_EQ(w["winding_material_aux"], "Alu");
    EXPECT_NEAR(w["stator_iron_kg"].get<double>(), 7000.0 * 0.9 * ((pi / 4.0) * (0.2 * 0.2 - 0.1 * 0.1) - 36 * 45e-6) * 0.1,
                1e-12);
    const double lt = 2.0 * (0.1 + 1.3 * pi * 0.1 / 4.0);
    // 0.0625e-6 is the square of the 0.25 mm wire radius; the 100 turns are those of the "Main"
    // coil alone.
    EXPECT_NEAR(w["stator_copper_main_kg"].get<double>(), 8960.0 * pi * 0.0625e-6 * lt * 100, 1e-12);
    EXPECT_NEAR(w["stator_copper_aux_kg"].get<double>(), 2700.0 * pi * 0.04e-6 * lt * 50, 1e-12);
    EXPECT_EQ(w["stator_copper_kg"].get<double>(),
              w["stator_copper_main_kg"].get<double>() + w["stator_copper_aux_kg"].get<double>());

    // One input is zero, one absent and one no number. All three must be named in a single
    // message, so the user need not mend them one at a time.
    Json bad = weights_project();
    bad["Corelength"] = "0";
    bad.erase("StatorOD");
    bad["RotorOD"] = "abc";
    EXPECT_EQ(error_of([&] { quiet_weights(bad); }),
              "materialweightIM: missing/zero required inputs: Corelength, StatorOD, RotorOD");
    // The ring size has its own check and message, apart from the list of required inputs.
    Json ringless = weights_project();
    ringless["EndRingHeight"] = "0";
    EXPECT_EQ(error_of([&] { quiet_weights(ringless); }),
              "EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page.");
}

TEST(ImMaterialWeights, VolumesFromTheSolvedModel) {
    WorkFolder wf;
    // The file only has to exist; what the model holds comes from the script.
    im_test::write_file(wf.dir() / "temp_wdg.FEM", "[Format] = 4.0\n");
    const Json d = weights_project();
    {
        // Element by element: iron of groups 1 and 2 (relative permeability above 1), the gap
        // air beside it left out, every element of the bar groups 21 and 22.
        ScriptedSolver scripted([](const std::string& c) -> std::string {
            if (c == "mo_numelements()") return "[5]";
            // The last three values are the element's centre, area in mm² and group: here (10, 0),
            // 30 mm² and group 1, after three nodes.
            if (c == "mo_getelement(1)") return "[1 2 3 10 0 30 1]";
            if (c == "mo_getelement(2)") return "[1 2 3 20 0 10 1]";
            if (c == "mo_getelement(3)") return "[1 2 3 30 0 20 2]";
            if (c == "mo_getelement(4)") return "[1 2 3 40 0 0.2 21]";
            if (c == "mo_getelement(5)") return "[1 2 3 50 0 0.1 22]";
            // The point at x = 20 answers a permeability of 1, so that element's 10 mm² must not
            // count as stator iron although it is in group 1.
            if (c == "mo_getpointvalues(20,0)") return "[0 0 0 0 0 1 1 0 0]";
            if (c.rfind("mo_getpointvalues(", 0) == 0) return "[0 0 0 0 0 2500 2500 0 0]";
            return "";
        });
        Json w;
        const std::string out = console_of([&] {
            DebugSwitch off(std::nullopt);
            w = materialweightIM(d);
        });
        EXPECT_EQ(out, "") << "the success line is a diagnostic";
        const std::vector<std::string> cmds = scripted.commands();
        // The model has to be saved under its own name before the solve, so that temp_wdg.FEM is
        // left as it was.
        const auto at = std::find(cmds.begin(), cmds.end(), "mi_saveas(\"" + femm::_femm_path("temp_material_weight_IM.FEM") + "\")");
        ASSERT_NE(at, cmds.end());
        EXPECT_EQ(cmds[0].rfind("setcurrentdirectory(", 0), 0u);
        EXPECT_EQ(cmds[1], "open(\"" + femm::_femm_path("temp_wdg.FEM") + "\")");
        EXPECT_EQ(*(at + 1), "mi_analyze(1)");
        // Three of the five elements are in groups 1 and 2; the two bar elements count without a
        // look at their permeability.
        EXPECT_EQ(scripted.starting("mo_getpointvalues(").size(), 3u) << "only the iron groups are probed";
        EXPECT_EQ(cmds.back(), "mo_close()");
        EXPECT_FALSE(femm::default_client().is_open());
        // From mm² of area to m³ over the 0.1 m core: 30 mm² become 3e-6 m³, or about 0.0223 kg of
        // stator iron.
        const double mm2 = 1e-6 * 0.1;
        EXPECT_DOUBLE_EQ(w["stator_iron_kg"].get<double>(), 30 * mm2 * 7650.0 * 0.97);
        EXPECT_DOUBLE_EQ(w["rotor_iron_kg"].get<double>(), 20 * mm2 * 7650.0 * 0.97);
        EXPECT_DOUBLE_EQ(w["rotor_bar_kg"].get<double>(), 0.3 * mm2 * 2700.0);
        EXPECT_EQ(w["filename"], femm::_femm_path("temp_material_weight_IM.FEM"));
    }
    {
        // The solve fails after the model was opened and saved, so the code has a connection to
        // close before it falls back.
        ScriptedSolver failing([](const std::string& c) -> std::string {
            return c == "mi_analyze(1)" ? "error: the mesh could not be made" : "";
        });
        Json w;
        const std::string out = console_of([&] { w = materialweightIM(d); });
        EXPECT_EQ(out,
                  "[materialweightIM] FEMM integration failed (error: the mesh could not be made); using analytical "
                  "fallback\n");
        const std::vector<std::string> cmds = failing.commands();
        ASSERT_GE(cmds.size(), 2u);
        EXPECT_EQ(cmds[cmds.size() - 2], "mi_analyze(1)");
        EXPECT_EQ(cmds.back(), "mo_close()");
        EXPECT_FALSE(femm::default_client().is_open());
        // The same 16.28 kg as from the dimensions: nothing from the failed solve may enter the
        // masses.
        EXPECT_NEAR(w["stator_iron_kg"].get<double>(), 7650.0 * 0.97 * ((pi / 4.0) * (0.04 - 0.01) - 36 * 45e-6) * 0.1,
                    1e-12);
        // The name stays, unlike in the run without a model file, because the copy was saved
        // before the solve failed.
        EXPECT_EQ(w["filename"], femm::_femm_path("temp_material_weight_IM.FEM"));
    }
    {
        EngineFlags f;
        // Switched off by the flag, the solver is not tried although the model file is there, and
        // the fallback is silent as nothing has failed.
        f.femm = false;
        ScopedEngineFlags no_femm(f);
        ScriptedSolver unused;
        const std::string out = console_of([&] { EXPECT_EQ(materialweightIM(d)["filename"], ""); });
        EXPECT_EQ(out, "");
        EXPECT_EQ(unused.opened(), 0);
    }
}
