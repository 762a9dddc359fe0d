// "Preview winding" with recording services: results shown, builder chosen, refusals.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <functional>

#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

// The first n coils of a 24-slot 4-pole winding of full-pitch coils (6 slots), two slots a
// phase belt, A+ C- B+ A- C+ B-, a coil of a reversed belt wound back: one coil from every
// slot (24, double layer) or from every other belt (12, single layer).
Json full_table(int n) {
    // Indexed by belt, six belts to a pole pair. The odd belts (C, A, C is not their order: it is
    // C, A, B) are the reversed ones, so each phase occurs once forward and once wound back.
    const char* belt_phase[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
    // The slots of belts 0, 2 and 4, which are the forward ones; a single-layer table therefore
    // has no reversed coil. With the out slots 6 further on, the twelve coils fill the 24 slots
    // once each.
    const int single[12] = {1, 2, 5, 6, 9, 10, 13, 14, 17, 18, 21, 22};
    Json rows = Json::array();
    for (int i = 1; i <= n; ++i) {
        // For i = 3 of 24: s = 3, belt = 2 / 2 % 6 = 1, other = 8 % 24 + 1 = 9. The belt is odd,
        // so the coil goes in at 9 and out at 3, in Phase C. Slot 19 wraps round: 24 % 24 + 1 = 1.
        // Just n == 12 picks from `single`; another count takes slots 1 to n.
        const int s = n == 12 ? single[i - 1] : i, belt = (s - 1) / 2 % 6, other = (s + 5) % 24 + 1;
        const bool reversed = belt % 2 == 1;
        rows.push_back(Json{{"Coil No.", std::to_string(i)}, {"in slot", std::to_string(reversed ? other : s)},
                            {"Out slot", std::to_string(reversed ? s : other)}, {"Phase", belt_phase[belt]},
                            {"Turns", "10"}});
    }
    return rows;
}

// The table has 24 rows because Double Layer wants one per slot. The project holds no saved
// results, which is why loading it leaves the result fields on "N/A".
Json pmsm_project() {
    Json d = Json{{"Mot_Family", "PMSM"},     {"InnerOuter", "Inner Rotor"}, {"MotorType", "SPM"},
                  {"NumSlots", "24"},         {"NumPoles", "4"},             {"num_layers", "Double Layer"},
                  {"wire_size", "0.8"},       {"num_wires", "1"},            {"WindingTable", full_table(24)}};
    d.update(drawable_geometry());
    return d;
}

// Joins the fixture's recording services with a box collector, so that a test can load a project,
// press the button, and then look at the calls, the boxes and the printed text of that press
// alone.
class PreviewTest : public WindingPageTest {
protected:
    // Loads `data`, presses the button and answers every box.
    std::string press(WindingPage& p, const Json& data) {
        // Loading comes first and its output is thrown away; calls are cleared and the collector
        // is made after it. What a test finds in rec.calls, `boxes` and the returned text then
        // belongs to the press. A box raised while loading is not among those in `boxes`.
        printed([&] { p.update_fields(data); });
        rec.calls.clear();
        boxes = std::make_unique<BoxCollector>();
        return printed([&] { QTest::mouseClick(p.preview_button, Qt::LeftButton); });
    }
    // Keeps the calls whose name begins with "Drw_Wdg_", in the order made, and so leaves out the
    // fill factor and resistance calls that come before a builder.
    std::vector<std::string> builders_called() const {
        std::vector<std::string> out;
        for (const auto& c : rec.calls)
            if (c.rfind("Drw_Wdg_", 0) == 0) out.push_back(c);
        return out;
    }
    // Outlives press() so that the test can read the boxes afterwards. It is null until the first
    // press, and the next press replaces it.
    std::unique_ptr<BoxCollector> boxes;
};

// The three cases are a winding with Main and Aux, one with a single value under "all", and
// services that return nothing. The last must give "0.0000" and an empty resistance text instead
// of failing on the absent keys.
TEST_F(PreviewTest, FillFactorAndResistanceShownAndPrinted) {
    touch_rotor_model();
    const struct {
        Json fill, resistance;
        const char* ff_text;
        const char* ff_line;
        // The numbers saved beside the text. A fill factor under "all" is stored as the main one,
        // with 0 for the auxiliary.
        double ff_main, ff_aux;
        // Four decimals in the order of the map: 0.48213 is shown as 0.4821 and 0.5 as 0.5000.
        const char* res_text;
    } cases[] = {
        {Json{{"Main", 0.35}, {"Aux", 0.28}}, Json{{"Main", 0.82}, {"Aux", 1.1}}, "Main: 0.3500 / Aux: 0.2800",
         "Fill Factor (SPIM): Main=0.3500  Aux=0.2800\n", 0.35, 0.28, "Main: 0.8200, Aux: 1.1000"},
        {Json{{"all", 0.4}}, Json{{"Phase A", 0.48213}, {"Phase B", 0.5}}, "0.4000", "Fill Factor: 0.4000\n", 0.4,
         0.0, "Phase A: 0.4821, Phase B: 0.5000"},
        {Json::object(), Json::object(), "0.0000", "Fill Factor: 0.0000\n", 0.0, 0.0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ff_text);
        auto page = make_page();
        WindingPage& p = *page;
        rec.fill_factor = c.fill;
        rec.resistance = c.resistance;
        const std::string out = press(p, pmsm_project());
        EXPECT_EQ(p.fill_factor_input->text(), c.ff_text);
        EXPECT_EQ(p.resistance_input->text(), c.res_text);
        EXPECT_NE(out.find(std::string("Calculating Fill Factor...\n") + c.ff_line), std::string::npos) << out;
        EXPECT_NE(out.find("Calculating Resistance...\nResistance: " + std::string(c.res_text) + "\n"),
                  std::string::npos);
        EXPECT_NE(out.find("Drawing winding with: InnerOuter=Inner Rotor, num_layers=Double Layer\n"),
                  std::string::npos);
        const Json v = p.get_values();
        EXPECT_DOUBLE_EQ(v["fill_factor_main"].get<double>(), c.ff_main);
        EXPECT_DOUBLE_EQ(v["fill_factor_aux"].get<double>(), c.ff_aux);
        EXPECT_EQ(v["fill_factor"], c.ff_text);
        // The order matters: both results are computed and shown before the builder runs, so a
        // builder that fails cannot take them away.
        EXPECT_EQ(rec.calls, (std::vector<std::string>{"GetFillFactor", "GetResistance", "Drw_Wdg_DL_IR"}));
        // The builder gets the second snapshot, with the new result texts.
        EXPECT_EQ(rec.last_builder_data["fill_factor"], c.ff_text);
        EXPECT_TRUE(boxes->seen.empty());
        EXPECT_NE(p._diagram_canvas, nullptr);
    }
}

// A custom DXF source goes before everything else: its case has an outer rotor, two layers and the
// fan type, and still gets Drw_Wdg_custom. Otherwise rotor and layers choose the builder. The fan
// type matters for outer rotors and changes nothing for an inner one.
TEST_F(PreviewTest, BuilderChosenBySourceRotorLayersAndMotorType) {
    touch_rotor_model();
    const char* fan = "Ceiling fan stator Induction motor (PSC)";
    const struct {
        const char* source;  // null: no GeometrySource key
        const char* rotor;
        const char* layers;
        const char* type;
        const char* builder;
        const char* line;
    } cases[] = {
        {"custom_dxf", "Outer Rotor", "Double Layer", fan, "Drw_Wdg_custom", "Running Custom DXF winding placement"},
        {nullptr, "Inner Rotor", "Single Layer", fan, "Drw_Wdg_SL_IR", "Running Single Layer Inner Rotor Winding"},
        {"parametric", "Outer Rotor", "Single Layer", "SPM", "Drw_Wdg_SL_OR",
         "Running Single Layer Outer Rotor Winding"},
        {nullptr, "Outer Rotor", "Single Layer", fan, "Drw_Wdg_SL_OR_CFIM",
         "Running Single Layer Outer Rotor Winding - Ceiling Fan"},
        {nullptr, "Inner Rotor", "Double Layer", fan, "Drw_Wdg_DL_IR", "Running Double Layer Inner Rotor Winding"},
        {nullptr, "Outer Rotor", "Double Layer", nullptr, "Drw_Wdg_DL_OR",
         "Running Double Layer Outer Rotor Winding"},
        {nullptr, "Outer Rotor", "Double Layer", fan, "Drw_Wdg_DL_OR_CFIM",
         "Running Double Layer Outer Rotor Winding - Ceiling Fan"},
        {nullptr, "Inner Rotor", "Custom", "SPM", "Drw_Wdg_CW_IR", "Running Custom Winding Inner Rotor"},
        {nullptr, "Outer Rotor", "Custom", "SPM", "Drw_Wdg_CW_OR", "Running Custom Winding Outer Rotor"},
        {nullptr, "Outer Rotor", "Custom", fan, "Drw_Wdg_CW_OR_CFIM",
         "Running Custom Winding Outer Rotor - Ceiling Fan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.builder);
        auto page = make_page();
        WindingPage& p = *page;
        Json data = pmsm_project();
        // The key is added only when the case names a source, so the null cases also show that a
        // project without it is treated as a parametric one.
        if (c.source) data["GeometrySource"] = c.source;
        data["InnerOuter"] = c.rotor;
        data["num_layers"] = c.layers;
        // A single-layer table has a row for every other slot.
        if (std::string(c.layers) == "Single Layer") data["WindingTable"] = full_table(12);
        // A null type removes the key, to show that an outer rotor without a motor type gets the
        // plain builder and not the fan's.
        if (c.type) data["MotorType"] = c.type;
        else data.erase("MotorType");
        const std::string out = press(p, data);
        // Compares the whole list, so a second builder running after the right one would fail the
        // test as well.
        EXPECT_EQ(builders_called(), std::vector<std::string>{c.builder});
        EXPECT_NE(out.find(std::string(c.line) + "\n"), std::string::npos);
    }
}

TEST_F(PreviewTest, UnsupportedCombinationWarnsAndStillDraws) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    // Shown because the last check uses isVisible(), which is false for the children of a hidden
    // page.
    p.show();
    Json data = pmsm_project();
    // The missing rotor type is what matches no builder; the box then writes it as 'None'. The
    // table is cut to twelve rows to fit the single layer, so that the coil check lets the project
    // through.
    data.erase("InnerOuter");
    data["num_layers"] = "Single Layer";
    data["WindingTable"] = full_table(12);
    const std::string out = press(p, data);
    EXPECT_TRUE(builders_called().empty());
    EXPECT_NE(out.find("ERROR: No matching winding configuration found\n"), std::string::npos);
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Configuration Not Supported");
    EXPECT_EQ(boxes->seen[0].text, "The combination of InnerOuter='None', num_layers='Single Layer', and "
                                   "Mot_Family='PMSM' is not yet supported.");
    // The diagram comes from the coil table and needs no builder, so the warning does not cost the
    // user the drawing.
    EXPECT_NE(p._diagram_canvas, nullptr);
    EXPECT_TRUE(p._diagram_scroll->isVisible());
}

// touch_rotor_model() is left out on purpose. The results do not need the model file and stay on
// show, while the builder and the diagram are not reached.
TEST_F(PreviewTest, MissingGeometryModelStopsAfterTheResults) {
    auto page = make_page();
    WindingPage& p = *page;
    const std::string out = press(p, pmsm_project());
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Geometry file missing");
    EXPECT_EQ(boxes->seen[0].text,
              "temp_rotor.FEM not found.  Please go back to the Geometry page and regenerate the geometry first.");
    EXPECT_EQ(boxes->seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(p.fill_factor_input->text(), "0.4000");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"GetFillFactor", "GetResistance"}));
    // The builders' announcement starts with "Running", so its absence shows that the preview
    // stopped before choosing one.
    EXPECT_EQ(out.find("Running"), std::string::npos);
    EXPECT_EQ(p._diagram_canvas, nullptr);
}

TEST_F(PreviewTest, MismatchedWireFieldsChangeNothing) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    Json data = pmsm_project();
    // The family decides which wire fields are read. With a single-phase motor the Main pair is
    // compared, and the wire_size and num_wires still in the project play no part in the refusal.
    data["Mot_Family"] = "Single phase Induction motor";
    data["wire_size_main"] = "0.5, 0.8";
    data["num_wires_main"] = "2";
    press(p, data);
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Check wire size / number of wires");
    EXPECT_EQ(boxes->seen[0].text,
              "Wire size and number-of-wires must have the same number of comma-separated entries.\n\n"
              "  Wire sizes:      2  ->  [0.5, 0.8]\n  Number of wires: 1  ->  [2]\n\n"
              "For example, 3 wire sizes need 3 strand counts: '0.5, 0.8, 0.2' with '2, 1, 3'.");
    EXPECT_TRUE(rec.calls.empty());
    // The refusal comes before anything is computed, so the field still holds its starting text.
    EXPECT_EQ(p.fill_factor_input->text(), "N/A");
}

TEST_F(PreviewTest, ThrowingBuilderKeepsTheNewResults) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    // Names the service that is to throw. The two result services run normally before it.
    rec.throw_from = "Drw_Wdg_DL_IR";
    const std::string out = press(p, pmsm_project());
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Error");
    EXPECT_EQ(boxes->seen[0].icon, QMessageBox::Critical);
    // The box opens with the exception's text; what follows differs in detail, so it is searched
    // just for the builder's name.
    EXPECT_TRUE(boxes->seen[0].text.startsWith(
        "Failed to calculate or generate winding:\n\nsolver could not open temp_rotor.FEM\n\n"));
    EXPECT_TRUE(boxes->seen[0].text.contains("Drw_Wdg_DL_IR"));
    EXPECT_NE(out.find("Failed to calculate or generate winding:"), std::string::npos);
    // The new fill factor stays although the press ended in an error, because it was written
    // before the builder ran. The diagram comes after the builder and is not drawn.
    EXPECT_EQ(p.fill_factor_input->text(), "0.4000");
    EXPECT_EQ(p._diagram_canvas, nullptr);
}

TEST_F(PreviewTest, PlacementWarningsInOneBoxBeforeTheDiagram) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    // Warnings do not stop the preview: they are joined with line breaks into one box, in the
    // order given, and the diagram is still made.
    rec.warnings = {"Warning: Slot 3 is already full!", "Label of phase 'Phase D' names no circuit."};
    press(p, pmsm_project());
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Winding placement");
    EXPECT_EQ(boxes->seen[0].text,
              "Warning: Slot 3 is already full!\nLabel of phase 'Phase D' names no circuit.");
    EXPECT_NE(p._diagram_canvas, nullptr);
}

// The cases share one promise: one box, and no service called.
TEST_F(PreviewTest, RefusedBeforeAnythingIsComputed) {
    touch_rotor_model();
    {
        SCOPED_TRACE("quote in a phase");
        auto page = make_page();
        WindingPage& p = *page;
        Json data = pmsm_project();
        // Custom, because its phase cells are free text; with the other layer types a PMSM phase
        // is picked from a combo box.
        data["num_layers"] = "Custom";
        data["WindingTable"] = table({{"1", "7", "Phase A", "10"}, {"2", "8", "Phase B", "10"},
                                      {"3", "9", "Phase \"A\"", "10"}, {"4", "10", "Ph\tC", "10"}});
        press(p, data);
        ASSERT_EQ(boxes->seen.size(), 1u);
        EXPECT_EQ(boxes->seen[0].title, "Check coil table");
        // Both bad rows are reported in one box in table order, so the user can correct them in
        // one go. The tab in row 4 counts as a control character.
        EXPECT_EQ(boxes->seen[0].text,
                  "Row 3: a phase name may not contain a double quote or a control character.\n"
                  "Row 4: a phase name may not contain a double quote or a control character.");
        EXPECT_TRUE(rec.calls.empty());
    }
    {
        SCOPED_TRACE("a phase the family has not");
        auto page = make_page();
        WindingPage& p = *page;
        Json data = pmsm_project();
        data["num_layers"] = "Custom";
        // Saved as typed: "b" stands for Phase B and is shown so; "D" and "Main" stand for none.
        data["WindingTable"] = table({{"1", "7", "Phase A", "10"}, {"2", "8", "b", "10"},
                                      {"3", "9", "D", "10"}, {"4", "10", "Main", "10"}});
        press(p, data);
        ASSERT_EQ(boxes->seen.size(), 1u);
        EXPECT_EQ(boxes->seen[0].title, "Check coil table");
        EXPECT_EQ(boxes->seen[0].text,
                  "Row 3: the phase \"D\" is not one of Phase A, Phase B, Phase C.\n"
                  "Row 4: the phase \"Main\" is not one of Phase A, Phase B, Phase C.");
        EXPECT_TRUE(rec.calls.empty());
        // The short name was written out when the table was loaded, so row 2 is accepted while
        // rows 3 and 4 are refused.
        EXPECT_EQ(cell(p, 1, 3), "Phase B");
    }
    {
        SCOPED_TRACE("simulation running");
        auto page = make_page();
        WindingPage& p = *page;
        bool running = true;
        // The lambda refers to the local variable, so setting `running` to false below changes the
        // page's answer without a new check being set.
        p.set_run_check([&] { return running; });
        press(p, pmsm_project());
        ASSERT_EQ(boxes->seen.size(), 1u);
        EXPECT_EQ(boxes->seen[0].title, "Simulation running");
        EXPECT_EQ(boxes->seen[0].text, "Stop the running simulation first.");
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(p.fill_factor_input->text(), "N/A");
        running = false;
        // The same project passes once the run has ended: the page asks again at the press and
        // keeps no memory of the refusal.
        press(p, pmsm_project());
        EXPECT_FALSE(rec.calls.empty());
    }
}

// A refused preview changes nothing: the numbers of the last accepted one stay, unless the
// change itself was of the winding (a coil table another project brings), which empties them.
TEST_F(PreviewTest, UnusableInputsAreNamedAndKeepTheLastNumbers) {
    touch_rotor_model();
    // Two numbers in the texts can be followed. The 0.966 is cos 15°: full-pitch coils in two
    // neighbouring slots, 30 electrical degrees apart at 24 slots and 4 poles. The 99.8 mm is the
    // 100 mm bore less an air gap of 0.1 mm on both sides.
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* title;
        const char* text;
        // Whether the earlier results survive. Editing the coil table changes the winding, and
        // loading that table already empties them before the press; the other changes leave the
        // winding alone.
        bool kept;
    } cases[] = {
        {"a coil side beyond the slots",
         [](Json& d) { d["WindingTable"][6]["Out slot"] = "99"; }, "Check coil table",
         "Row 7: out slot 99 is not between 1 and 24", false},
        {"no turns", [](Json& d) { d["WindingTable"][2]["Turns"] = "0"; }, "Check coil table",
         "Row 3: turns '0' is not a positive whole number", false},
        {"a coil in and out of one slot", [](Json& d) { d["WindingTable"][4]["Out slot"] = "5"; }, "Check coil table",
         "Row 5: coil 5 enters and leaves slot 5: its out slot must be another slot", false},
        // The motor page's pole count changed under a table laid out for 4 poles.
        {"a table of another pole count", [](Json& d) { d["NumPoles"] = "6"; }, "Check coil table",
         "The coil table does not fit 6 poles: its coils span 6 slots, where 24 slots and 6 poles make a pole pitch "
         "of 4 slots, and its winding factor at 6 poles is 0.000. It is laid out for 4 poles (winding factor "
         "0.966).\n\nLay out the coil table for 6 poles on the Winding page, or give the motor the 4 poles the "
         "table is laid out for.",
         true},
        {"a negative wire size", [](Json& d) { d["wire_size"] = "-0.8"; }, "Check wire size / number of wires",
         "Wire Size must hold numbers greater than zero, one or several separated by commas; '-0.8' is not.", true},
        {"no strands", [](Json& d) { d["num_wires"] = "0"; }, "Check wire size / number of wires",
         "Number of Wires must hold whole numbers of at least 1, one or several separated by commas; '0' is not.",
         true},
        {"a negative overhang and no path", [](Json& d) { d["de_overhang"] = "-3000"; d["parallel_paths"] = ""; },
         "Check winding inputs", "DE End Overhang must not be negative.\nNo. of Parallel path must not be empty.", true},
        {"a rotor through the stator teeth", [](Json& d) { d["RotorOD"] = "140"; }, "Check the geometry",
         "RotorOD is 140 mm; it must be at most 99.8 mm, to leave an air gap of at least 0.1 mm inside the stator "
         "bore StatorID (100 mm).\n\nCorrect it on the Motor Geometry page.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = make_page();
        WindingPage& p = *page;
        p.show();
        // An accepted preview first, so that there are numbers and a diagram which the refused one
        // could spoil.
        press(p, pmsm_project());
        ASSERT_EQ(p.fill_factor_input->text(), "0.4000");
        ASSERT_NE(p._diagram_canvas, nullptr);
        // The page's values as the pages hand them on, with the one change.
        Json data = p.get_values();
        c.change(data);
        // The changed project is loaded and pressed in one step, so the checks below see the
        // effect of both: loading may empty the results, and the refused press must not add to
        // that.
        press(p, data);
        ASSERT_EQ(boxes->seen.size(), 1u);
        EXPECT_EQ(boxes->seen[0].title, c.title);
        EXPECT_EQ(boxes->seen[0].text, c.text);
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(p.fill_factor_input->text(), c.kept ? "0.4000" : "N/A");
        // The saved number has to go together with the shown text: 0.4 beside "0.4000", and 0.0
        // beside "N/A". A project saved after the refusal would otherwise hold the two in
        // disagreement.
        EXPECT_EQ(p.get_values()["fill_factor_main"], c.kept ? 0.4 : 0.0);
        EXPECT_EQ(p._diagram_canvas != nullptr, c.kept);
    }
}

// One page is used throughout: it gets new results before each change, and the change by itself,
// without a press, must remove them.
TEST_F(PreviewTest, ResultsLastAsLongAsMotorSlotsAndWinding) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    p.show();
    // Diagram and number are asked together, since they are to appear and go as one.
    auto shown = [&] { return p._diagram_canvas != nullptr && p.fill_factor_input->text() == "0.4000"; };
    // A failed ASSERT inside the lambda returns from the lambda and not from the test, so the test
    // would go on with its later checks after recording the failure.
    auto fresh = [&] {
        press(p, pmsm_project());
        ASSERT_TRUE(shown());
    };
    fresh();
    // The pages hand the map on (this page's values merged in) with nothing changed.
    printed([&] { p.update_fields(p.get_values()); });
    EXPECT_TRUE(shown());

    // The list holds the ways a change can arrive: through a project from other pages, through the
    // layer choice, through a table cell and through a phase combo box, which sends no item change
    // of its own.
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"another slot count",
         [&] {
             Json d = p.get_values();
             d["NumSlots"] = "36";
             printed([&] { p.update_fields(d); });
         }},
        {"another motor type",
         [&] {
             Json d = p.get_values();
             d["MotorType"] = "Flat IPM";
             printed([&] { p.update_fields(d); });
         }},
        {"another layer choice", [&] { p.num_layers_input()->setCurrentText("Single Layer"); }},
        {"an edited coil", [&] { set_text(p, 3, 4, "12"); }},
        {"another phase", [&] { phase_combo(p, 0)->setCurrentIndex(2); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.what);
        fresh();
        c.change();
        EXPECT_EQ(p._diagram_canvas, nullptr);
        // The notice takes the diagram's place, so the user is not left with an empty panel.
        EXPECT_TRUE(p._diagram_placeholder->isVisible());
        EXPECT_EQ(p.fill_factor_input->text(), "N/A");
        EXPECT_EQ(p.resistance_input->text(), "N/A");
    }

    // A project of another motor brings its own saved results, but no diagram of them.
    fresh();
    // Differs from the loaded motor in its slot count and has result texts of its own. These must
    // be shown in place of "N/A", but the diagram of the earlier motor must go, and loading alone
    // draws no new one.
    Json project = pmsm_project();
    project["NumSlots"] = "36";
    project["fill_factor"] = "0.3812";
    project["phase_resistance"] = "Phase A: 0.5000";
    printed([&] { p.update_fields(project); });
    EXPECT_EQ(p.fill_factor_input->text(), "0.3812");
    EXPECT_EQ(p.resistance_input->text(), "Phase A: 0.5000");
    EXPECT_EQ(p._diagram_canvas, nullptr);
}

// A reopened project (the page handed the project, then asked for its saved winding) shows
// its winding diagram from the saved coil table without a press and without a box; a table
// that does not fit or holds no coils leaves the notice, and nothing of the preview runs.
TEST_F(PreviewTest, AReopenedProjectDrawsItsSavedWinding) {
    // touch_rotor_model() is not called in this test, so the drawn cases also show that a saved
    // diagram needs no rotor model. `other` differs from the standard project in its turns alone.
    Json other = pmsm_project();
    for (Json& row : other["WindingTable"]) row["Turns"] = "12";
    Json empty_rows = pmsm_project();
    // Clears both slot texts but keeps the 24 rows, so the table is there and yet holds no coil to
    // draw.
    for (Json& row : empty_rows["WindingTable"]) row["in slot"] = row["Out slot"] = "";
    Json misfit = pmsm_project();
    // The slot count changes while the table stays the one for 24 slots, which does not fit 36.
    misfit["NumSlots"] = "36";
    Json custom = pmsm_project();
    custom["num_layers"] = "Custom";
    // Five coils of the 24: a Custom table need not fill the machine to be drawn.
    custom["WindingTable"] = full_table(5);
    const struct {
        const char* what;
        Json before;  // the project opened before (null: a fresh page)
        Json project;
        bool drawn;
    } cases[] = {
        {"a fresh page", nullptr, pmsm_project(), true},
        {"after another project", pmsm_project(), other, true},
        {"the same project again", pmsm_project(), pmsm_project(), true},
        {"a custom table", nullptr, custom, true},
        {"coils without slots", nullptr, empty_rows, false},
        {"a table for another slot count", nullptr, misfit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = make_page();
        WindingPage& p = *page;
        p.show();
        // A null `before` leaves the page as built; otherwise a first project is opened and drawn,
        // so that there is an old diagram to replace.
        if (!c.before.is_null())
            printed([&] {
                p.update_fields(c.before);
                p.show_saved_diagram();
            });
        // Kept as an address for comparison and not read through, since opening the next project
        // replaces the canvas.
        const WindingCanvas* before = p._diagram_canvas;
        rec.calls.clear();
        BoxCollector seen;
        printed([&] {
            p.update_fields(c.project);
            p.show_saved_diagram();
        });
        EXPECT_TRUE(seen.seen.empty()) << seen.seen[0].title.toStdString();
        // Drawing from the saved table is no preview: neither results nor builders may be called,
        // and so the saved numbers stay those of the project.
        EXPECT_TRUE(rec.calls.empty());
        EXPECT_EQ(p._diagram_canvas != nullptr, c.drawn);
        EXPECT_EQ(p._diagram_scroll->isVisible(), c.drawn);
        EXPECT_EQ(p._diagram_placeholder->isVisible(), !c.drawn);
        // A new canvas is required even when the same project is opened again, so no diagram is
        // carried over from the project before.
        if (c.drawn && before) { EXPECT_NE(p._diagram_canvas, before); }
    }
}

TEST_F(PreviewTest, StaleResultsClearedByTheNextProject) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    rec.resistance = Json{{"Phase A", 1.0}};
    press(p, pmsm_project());
    ASSERT_EQ(p.fill_factor_input->text(), "0.4000");
    ASSERT_EQ(p.resistance_input->text(), "Phase A: 1.0000");
    Json next = pmsm_project();
    // The next project equals the one just previewed, yet has no saved results. The fields must
    // follow the project handed in, so they go back to "N/A". Handing back get_values() instead
    // would keep them, as it contains the results.
    printed([&] { p.update_fields(next); });
    EXPECT_EQ(p.fill_factor_input->text(), "N/A");
    EXPECT_EQ(p.resistance_input->text(), "N/A");
}

}  // namespace
}  // namespace wdg_test

namespace wdg_test {
namespace {

// A slot count far beyond any machine would have the table and the ring drawing allocate
// that many rows and sectors; the page refuses it and says why.
TEST_F(PreviewTest, AbsurdSlotCountsAreRefused) {
    touch_rotor_model();
    // The same words are expected from loading, from the preview and from the diagram, so the text
    // is kept once for the check at the end.
    const QString too_many = QStringLiteral("NumSlots is 100000000, but the winding page takes at most 3600.\n"
                                            "Correct it on the Motor Geometry page.");
    // The limit is tested from both sides: 3600 slots are taken and give 3600 / 2 = 1800
    // single-layer rows, and 3601 are refused. The SRM case has its count under NumTeeth, and the
    // box must name that key.
    const struct {
        const char* family;
        const char* key;
        const char* count;
        int rows;  // Single Layer rows, or -1 for a refusal
    } cases[] = {
        {"PMSM", "NumSlots", "3600", 1800},
        {"PMSM", "NumSlots", "3601", -1},
        {"PMSM", "NumSlots", "100000000", -1},
        {"SRM", "NumTeeth", "100000000", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.count);
        auto page = make_page();
        WindingPage& p = *page;
        // In place before loading, because the box for the slot count appears during update_fields
        // and not at a press.
        BoxCollector collected;
        printed([&] {
            p.update_fields(Json{{"Mot_Family", c.family}, {c.key, c.count}, {"num_layers", "Single Layer"}});
        });
        if (c.rows > 0) {
            EXPECT_TRUE(collected.seen.empty());
            EXPECT_EQ(p.coil_table->rowCount(), c.rows);
            continue;
        }
        ASSERT_EQ(collected.seen.size(), 1u);
        EXPECT_EQ(collected.seen[0].title, "Too many slots");
        EXPECT_EQ(collected.seen[0].icon, QMessageBox::Warning);
        EXPECT_TRUE(collected.seen[0].text.startsWith(QString::fromLatin1(c.key) + " is " + c.count));
        EXPECT_EQ(p.coil_table->rowCount(), 0);
        // The refused count is replaced by 0, so a later rebuild from stator_base_count cannot ask
        // for the huge table again.
        EXPECT_EQ(p.stator_base_count, 0);
    }

    // A custom table saved with such a count: the page keeps the rows but neither the
    // preview nor the diagram runs on it.
    auto page = make_page();
    WindingPage& p = *page;
    Json data = pmsm_project();
    data["NumSlots"] = "100000000";
    data["num_layers"] = "Custom";
    data["WindingTable"] = table({{"1", "7", "Phase A", "10"}, {"2", "8", "Phase B", "10"}});
    BoxCollector collected;
    printed([&] { p.update_fields(data); });
    // The rows of a Custom table come from the saved table and not from the slot count, so the
    // user's two coils are kept while the count is being corrected.
    EXPECT_EQ(p.coil_table->rowCount(), 2);
    rec.calls.clear();
    printed([&] { QTest::mouseClick(p.preview_button, Qt::LeftButton); });
    // Called directly, since the refused preview above never gets as far as the diagram; the
    // drawing has to guard itself against the count.
    printed([&] { p._update_winding_diagram(p.get_values()); });
    // One box each from loading, from the press and from the direct diagram call.
    ASSERT_EQ(collected.seen.size(), 3u);
    for (const Box& b : collected.seen) EXPECT_EQ(b.text, too_many);
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ(p._diagram_canvas, nullptr);
    EXPECT_EQ(p.fill_factor_input->text(), "N/A");
}

}  // namespace
}  // namespace wdg_test

namespace wdg_test {
namespace {

// The preview writes its fill factor and resistance only over what it computed itself, an
// empty field or "N/A": a value the user typed stays, also in a project opened again.
TEST_F(PreviewTest, TypedResultsStayAndTheComputedOnesFollowTheWinding) {
    touch_rotor_model();
    auto page = make_page();
    WindingPage& p = *page;
    rec.resistance = Json{{"Phase A", 0.3}};
    press(p, pmsm_project());
    ASSERT_EQ(p.resistance_input->text(), "Phase A: 0.3000");

    // Presses again without loading a project, because loading would write the fields itself and
    // hide what the preview does with a typed text. The check on the calls shows that the press
    // was accepted, so an unchanged field means it was spared and not that nothing ran.
    const auto again = [&](double ohms) {
        rec.resistance = Json{{"Phase A", ohms}};
        rec.calls.clear();
        BoxCollector boxes;
        printed([&] { QTest::mouseClick(p.preview_button, Qt::LeftButton); });
        EXPECT_FALSE(rec.calls.empty());
    };
    again(0.31);
    EXPECT_EQ(p.resistance_input->text(), "Phase A: 0.3100");  // its own result follows
    // From here on the two fields hold the user's values. The next press computes 0.32 but must
    // leave 0.5 and 0.45 in place, and 0.5 is also what gets saved.
    p.resistance_input->setText("0.5");
    p.fill_factor_input->setText("0.45");
    again(0.32);
    EXPECT_EQ(p.resistance_input->text(), "0.5");
    EXPECT_EQ(p.fill_factor_input->text(), "0.45");
    EXPECT_EQ(p.get_values()["phase_resistance"], "0.5");
    // Emptying the field gives it back to the preview: the next press writes 0.3300 there, while
    // the typed fill factor stays.
    p.resistance_input->clear();
    again(0.33);
    EXPECT_EQ(p.resistance_input->text(), "Phase A: 0.3300");
    EXPECT_EQ(p.fill_factor_input->text(), "0.45");

    // Handed another rotor type by the pages: the computed resistance goes with the motor it
    // was made for, the typed fill factor stays with the winding; another slot count
    // changes the winding, and the typed value goes too.
    Json rotor = p.get_values();
    // The coil table and slot count stay the same, so this is a change of motor but not of
    // winding; that is the difference between the two fields below.
    rotor["MotorType"] = "Flat IPM";
    printed([&] { p.update_fields(rotor); });
    EXPECT_EQ(p.resistance_input->text(), "N/A");
    EXPECT_EQ(p.fill_factor_input->text(), "0.45");
    Json fewer = p.get_values();
    // Half the slots means a table of twelve rows, a different winding, for which a fill factor
    // typed for the old one no longer holds.
    fewer["NumSlots"] = "12";
    printed([&] { p.update_fields(fewer); });
    EXPECT_EQ(p.coil_table->rowCount(), 12);
    EXPECT_EQ(p.fill_factor_input->text(), "N/A");

    // Opened from a project: a text in the page's own form is a result, any other typed.
    for (const auto& [stored, after] : {std::pair{"Phase A: 0.2000", "Phase A: 0.3400"}, std::pair{"0.6", "0.6"},
                                        std::pair{"N/A", "Phase A: 0.3400"}}) {
        SCOPED_TRACE(stored);
        auto opened = make_page();
        Json project = pmsm_project();
        project["phase_resistance"] = stored;
        // On a newly opened page the text itself is the one hint of where a value came from:
        // "Phase A: 0.2000" has the form the preview writes and is replaced by the new 0.3400, as
        // is "N/A", while a bare "0.6" is taken as typed and stays.
        printed([&] { opened->update_fields(project); });
        rec.resistance = Json{{"Phase A", 0.34}};
        BoxCollector boxes;
        printed([&] { QTest::mouseClick(opened->preview_button, Qt::LeftButton); });
        EXPECT_EQ(opened->resistance_input->text(), after);
    }
}

// Typed into, the result fields keep the typed order: the cursor stays where the user is.
TEST_F(PreviewTest, AResistanceTypesAsItReads) {
    auto page = make_page();
    WindingPage& p = *page;
    p.show();
    // Removes the starting "N/A", which would otherwise be part of the typed text.
    p.resistance_input->clear();
    // The keys are sent one at a time, so a handler that moved the cursor between them would show
    // in the result: with the cursor back at the start after each key, "0.45" would come out as
    // "54.0".
    QTest::keyClicks(p.resistance_input, "0.45");
    EXPECT_EQ(p.resistance_input->text(), "0.45");
}

}  // namespace
}  // namespace wdg_test
