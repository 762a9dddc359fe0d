// The custom DXF geometry source: the wizard launch, the two-state machine, the model
// build and the restore from a loaded record.
#include <algorithm>
#include <fstream>

#include "app/project/file_manager.hpp"
#include "app/shell/fake_pages.hpp"
#include "app/shell/main_window.hpp"
#include "core/dxf/build_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "custom_fixture.hpp"

using namespace geom_test;

namespace {

// The two save commands in the order a build sends them. The quotes belong to the recorded text,
// and the vector is compared whole against the last two commands, so a swapped order or another
// file name fails the check.
const std::vector<std::string> kSaves = {"mi_saveas(\"temp_stator.FEM\")", "mi_saveas(\"temp_rotor.FEM\")"};

// Opens with trunc so that a second call on the same path replaces the earlier content. The stream
// closes when the function returns, so the bytes are on disk before the click that makes the page
// read the file.
void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Clamps n to the size of the list, because stepping back past begin() is undefined. With two
// commands and n = 3 both come back, and the caller's comparison fails as a plain mismatch.
std::vector<std::string> tail(const std::vector<std::string>& v, std::size_t n) {
    return std::vector<std::string>(v.end() - std::min(n, v.size()), v.end());
}

}  // namespace

// Gives the form and the wizard different values for the same keys (StatorOD 100 against 120,
// Corelength 60 against 55, poles 6 against 8), so the number found in a result tells which source
// it came from.
TEST_F(CustomTest, AcceptedImportBuildsBothFilesAndBecomesTheSource) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    type_into(page->stator_section, "StatorOD", "100");
    type_into(page->skew_selection, "Corelength", "60");
    type_into(page->rotor_section, "NumPoles", "6");
    script.values["Corelength"] = 55.0;

    boxes.seen.clear();
    click_import();

    // ASSERT ends the test here if the count is wrong, since the lines below index built[0], which
    // would not exist in an empty list.
    ASSERT_EQ(script.built.size(), 1u);
    EXPECT_EQ(script.built[0].parent, page.get());
    EXPECT_EQ(script.built[0].motor_family, "PMSM");
    EXPECT_EQ(script.built[0].motor_type, "SPM");
    // The poles were typed as the text "6" and reach the wizard as an int. The argument is
    // optional because a page may have no usable number to propose.
    EXPECT_EQ(script.built[0].project_poles, std::optional<int>(6));
    // The stack length typed on the page, which a drawing cannot give.
    EXPECT_EQ(script.built[0].project_corelength, std::optional<double>(60.0));
    EXPECT_EQ(script.runs, 1);
    ASSERT_EQ(writes.size(), 1u);
    // Payloads are compared in their serialized form, which is also the form that get_values()
    // puts under _CadPayloadSerialized.
    EXPECT_EQ(writes[0].payload, script.payload.to_serializable());
    EXPECT_TRUE(writes[0].new_document);
    EXPECT_EQ(writes[0].client, nullptr);
    const auto sent = commands();
    // Looks at the end of the log alone, so commands sent ahead of the build do not matter. The
    // new document has to come before the saves, and nothing may follow them.
    EXPECT_EQ(tail(sent, 3), (std::vector<std::string>{"newdocument(0)", kSaves[0], kSaves[1]}));

    EXPECT_EQ(page->_geometry_source, "custom_dxf");
    ASSERT_TRUE(page->cad_payload.has_value());
    EXPECT_EQ(page->cad_payload->to_serializable(), script.payload.to_serializable());
    EXPECT_EQ(page->_cad_flat, script.values);
    EXPECT_TRUE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text().toStdString(), kCustomStatus);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Custom geometry loaded");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes.seen[0].text,
              "Custom DXF geometry is now the active geometry source and will be used by the simulation pages.");

    // The wizard's values win over the forms, a filled skew field over the wizard's.
    Json r = values();
    // The import's 120.0 replaces the 100 typed on the form, and SlotDepth comes from the wizard
    // alone. Corelength goes the other way: the typed 60 stays, and as text, because the filled
    // skew field is not overridden by the number 55.0.
    EXPECT_EQ(r["StatorOD"], 120.0);
    EXPECT_EQ(r["SlotDepth"], 12.5);
    EXPECT_EQ(r["Corelength"], "60");
    EXPECT_EQ(r["GeometrySource"], "custom_dxf");
    ASSERT_TRUE(r["_CadPayloadSerialized"].is_object());
    EXPECT_EQ(r["_CadPayloadSerialized"].size(), 10u);
    EXPECT_EQ(r["_CadPayloadSerialized"], script.payload.to_serializable());
    // Emptying the field removes the override, so the merge falls back to the wizard's number
    // 55.0.
    type_into(page->skew_selection, "Corelength", "");
    EXPECT_EQ(values()["Corelength"], 55.0);
    // The forms stay editable; they are only ignored.
    EXPECT_TRUE(field(page->stator_section, "StatorOD")->isEnabled());
    // Opened again, the wizard proposes the poles of the import in use, not the form's, and
    // with the page's field emptied the import's stack length.
    click_import();
    // The pole count now comes from the import held by the page (8) although the form still says
    // 6. The arguments are put together at launch, before the new wizard result replaces the held
    // one.
    ASSERT_EQ(script.built.size(), 2u);
    EXPECT_EQ(script.built[1].project_poles, std::optional<int>(8));
    EXPECT_EQ(script.built[1].project_corelength, std::optional<double>(55.0));
    // A length that is no length proposes none, on the page or in the import.
    script.values["Corelength"] = "";
    // This launch puts the empty length into the import in use. Its own proposal is not checked,
    // as the import held at that moment still had 55.0.
    click_import();
    // The page's text is current in each round, while the import's lags by one: with "-5" on the
    // page the held import still has "0" from the round before. Both must be rejected for the
    // proposal to be nullopt, and "50 mm" shows that a leading number is not enough.
    for (const char* text : {"0", "-5", "inf", "50 mm"}) {
        type_into(page->skew_selection, "Corelength", text);
        script.values["Corelength"] = text;
        click_import();
        EXPECT_EQ(script.built.back().project_corelength, std::nullopt) << text;
    }
}

// Runs the cancel from both states, first with no import and then over an accepted one. The runs
// counter rises for cancelled wizards too, which proves that the wizard did open and was not
// refused earlier.
TEST_F(CustomTest, CancelledWizardChangesNothingInEitherState) {
    update(config("SynRM", "Inner Rotor", "SynRM"));
    boxes.seen.clear();
    script.accept = false;
    click_import();
    EXPECT_EQ(script.runs, 1);
    EXPECT_EQ(page->_geometry_source, "parametric");
    EXPECT_FALSE(page->cad_payload);
    EXPECT_TRUE(page->_cad_flat.empty());
    EXPECT_FALSE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text(), kDrawingNeededStatus);
    EXPECT_TRUE(writes.empty());
    // No command at all has been sent, which is stronger than finding no save among them.
    EXPECT_EQ(recording->count(), 0u);

    script.accept = true;
    click_import();
    ASSERT_EQ(writes.size(), 1u);
    // These are copies, not references, so they keep the first import's values whatever the page
    // does afterwards.
    const Json flat = page->_cad_flat;
    const Json payload = page->cad_payload->to_serializable();
    const auto sent = commands().size();

    // A second launch starts an empty import; cancelling it keeps the first one.
    script.accept = false;
    // The script is changed before the cancelled launch, so anything taken over from the cancelled
    // wizard would show up as "other" or 48 slots.
    script.payload.motor_family = "other";
    script.values = {{"NumSlots", 48}};
    click_import();
    EXPECT_EQ(script.runs, 3);
    EXPECT_EQ(page->_geometry_source, "custom_dxf");
    EXPECT_EQ(page->_cad_flat, flat);
    EXPECT_EQ(page->cad_payload->to_serializable(), payload);
    EXPECT_TRUE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text().toStdString(), kCustomStatus);
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(commands().size(), sent);
    // The one box dates from the accepted import. Neither cancelled launch may add a message.
    EXPECT_EQ(boxes.titles(), std::vector<QString>{"Custom geometry loaded"});

    // Accepting again replaces payload and values and rewrites both files.
    script.accept = true;
    // The new values replace the old map as a whole instead of being merged into it: just NumSlots
    // remains, and keys such as StatorOD from the first import are gone.
    click_import();
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_EQ(page->cad_payload->motor_family, "other");
    EXPECT_EQ(page->_cad_flat, (Json{{"NumSlots", 48}}));
    EXPECT_EQ(tail(commands(), 2), kSaves);
}

// A drawing whose model cannot be written is refused with the reason: the geometry source
// the project had, parametric or an earlier import, stays, and so do the model files.
TEST_F(CustomTest, ABuildThatFailsLeavesTheEarlierSourceAndSaysWhy) {
    // One way for a build to fail. The fail function runs inside the fixture's writer and throws;
    // where no_writer is set it stays empty, because the writer itself is taken away. The message
    // is the reason expected in both the box and stderr.
    struct Case {
        const char* name;
        std::function<void()> fail;
        bool no_writer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"writer error",
         [] { throw std::invalid_argument("payload has no region_outlines to draw."); }, false,
         "payload has no region_outlines to draw."},
        {"too large", [] { throw std::runtime_error("mi_addsegment: the model would exceed 2000000 objects"); },
         false, "mi_addsegment: the model would exceed 2000000 objects"},
        // Material names reach the solver quoted; one that cannot be quoted is refused.
        {"unsendable name", [] { femm::mi_getmaterial("N42 \"grade\""); }, false,
         "mi_getmaterial: text argument 1 cannot be sent to the solver (it holds a double quote or a control "
         "character)"},
        {"no writer", {}, true, "the DXF geometry writer is not available in this build"},
    };
    update(config("PMSM", "Inner Rotor", "SPM"));
    // Each failure is tried over the parametric source and over an earlier import, as the state
    // that must survive differs: without an import there is no payload and the revert button is
    // off.
    for (bool earlier_import : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (earlier_import ? ", over an import" : ""));
            // Returns to the parametric state, since the round before may have left an import in
            // place. The failure hook and the payload's family must be reset as well, or the
            // earlier import made below would be refused or carry the family "refused".
            page->revert_to_parametric();
            writer_fails = {};
            script.payload.motor_family = "PMSM";
            if (earlier_import) click_import();
            const std::string source = page->_geometry_source;
            const Json flat = page->_cad_flat;
            // An empty optional stands for "no payload", so one comparison after the failure
            // covers both the state with an import and the one without.
            const std::optional<Json> payload =
                page->cad_payload ? std::optional(page->cad_payload->to_serializable()) : std::nullopt;
            const QString status = page->_geom_status->text();
            // Set after the earlier import, so that just the second launch fails. The family
            // "refused" marks the new payload: had the page adopted it before the build succeeded,
            // the comparison with the copy would differ.
            writer_fails = c.fail;
            script.payload.motor_family = "refused";
            dxf::PayloadWriter kept;
            // set_payload_writer returns the writer it replaces, and that one is kept here so it
            // can be put back.
            if (c.no_writer) kept = dxf::set_payload_writer({});
            const auto before = commands().size();
            boxes.seen.clear();
            testing::internal::CaptureStderr();
            click_import();
            const std::string err = testing::internal::GetCapturedStderr();
            // Put back ahead of the first ASSERT, which would leave the test on failure and let
            // the following tests start without a writer.
            if (c.no_writer) dxf::set_payload_writer(kept);

            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].title, "CAD Build Error");
            EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
            EXPECT_EQ(boxes.seen[0].text.toStdString(), "The drawing cannot be built into a model:\n" + c.message +
                                                             "\n\nThe geometry source stays as it was.");
            EXPECT_NE(err.find("Stack trace"), std::string::npos);
            EXPECT_NE(err.find(c.message), std::string::npos);
            // Checks just the commands added by the refused build. The writer may have sent
            // drawing commands before it failed, but no save, so the model files on disk stay as
            // they were. rfind with position 0 is a "starts with" test.
            for (std::size_t i = before; i < commands().size(); ++i)
                EXPECT_EQ(commands()[i].rfind("mi_saveas", 0), std::string::npos) << commands()[i];
            EXPECT_EQ(page->_geometry_source, source);
            EXPECT_EQ(page->_cad_flat, flat);
            EXPECT_EQ(page->cad_payload ? std::optional(page->cad_payload->to_serializable()) : std::nullopt, payload);
            // The button follows the source that was kept: enabled over an import, disabled over
            // the forms.
            EXPECT_EQ(page->_btn_revert_geom->isEnabled(), earlier_import);
            EXPECT_EQ(page->_geom_status->text(), status);
        }
    }
}

// Covers a wizard that was accepted but whose result cannot be fetched. This fails before the
// build, so the box has another title than a build error and the writer is not called.
TEST_F(CustomTest, WizardResultThatCannotBeReadChangesNothing) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    click_import();  // an earlier import stays in place
    const Json flat = page->_cad_flat;
    const auto written = writes.size();
    script.payload.motor_family = "new";
    // The hook is a pointer to member, which lets one loop body fail either the payload or the
    // values of the same script object.
    struct Case {
        const char* name;
        std::function<void()> WizardScript::*hook;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"payload", &WizardScript::payload_error, "std::runtime_error: no stator tagged"},
        {"values", &WizardScript::values_error, "std::runtime_error: no stator tagged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both hooks are cleared first so that one alone is in force in a round; otherwise the
        // payload hook would still throw while the values are being tested.
        script.payload_error = {};
        script.values_error = {};
        script.*c.hook = [] { throw std::runtime_error("no stator tagged"); };
        boxes.seen.clear();
        testing::internal::CaptureStderr();
        click_import();
        // The text is dropped, but the capture has to be ended: googletest allows one stderr
        // capture at a time, and the next round starts another.
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "CAD Wizard Error");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].text.toStdString(),
                  "Could not take the geometry from the CAD import wizard:\n\n" + c.shown);
        EXPECT_EQ(page->cad_payload->motor_family, "PMSM");
        EXPECT_EQ(page->_cad_flat, flat);
        // The count still equals the one taken after the first import, so the unreadable result
        // never reached the writer.
        EXPECT_EQ(writes.size(), written);
    }
    // Values that are not a map are refused the same way.
    script.payload_error = {};
    script.values_error = {};
    // An array is valid JSON but has no keys to merge, so it has to be caught before it replaces
    // the held values.
    script.values = Json::array({1});
    boxes.seen.clear();
    testing::internal::CaptureStderr();
    click_import();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.titles(), std::vector<QString>{"CAD Wizard Error"});
    EXPECT_EQ(page->_cad_flat, flat);
}

TEST_F(CustomTest, RevertGoesBackToTheFormsAndLeavesTheFiles) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    // Typed before the import, which brings 120. After the revert the text "100" must reappear,
    // showing that the import hid the form's value and did not overwrite it.
    type_into(page->stator_section, "StatorOD", "100");
    click_import();
    const auto sent = commands().size();
    boxes.seen.clear();
    QTest::mouseClick(page->_btn_revert_geom, Qt::LeftButton);
    EXPECT_EQ(page->_geometry_source, "parametric");
    EXPECT_FALSE(page->cad_payload);
    EXPECT_TRUE(page->_cad_flat.empty());
    EXPECT_FALSE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text(), kParametricStatus);
    // Reverting sends no command, so the model files keep the imported geometry until something
    // else builds them again.
    EXPECT_EQ(commands().size(), sent);
    // Lets the event loop run for a moment, so that a message box opened from a queued event would
    // be counted by the next line.
    QTest::qWait(20);
    EXPECT_TRUE(boxes.seen.empty());
    const Json r = values();
    EXPECT_EQ(r["StatorOD"], "100");
    // SlotDepth came from the wizard alone. Were it still present, part of the import would have
    // leaked into the values of a parametric project.
    for (const char* k : {"GeometrySource", "_CadPayloadSerialized", "SlotDepth"}) EXPECT_FALSE(r.contains(k)) << k;
}

// The drawing-only families have no forms below the status line: it must not point at any.
TEST_F(CustomTest, StatusLineOfDrawingOnlyFamiliesPointsAtTheWizard) {
    // The table below holds references to its status texts, so these two strings are named locals
    // that live as long as it does.
    const std::string drawing = kDrawingNeededStatus, parametric = kParametricStatus;
    const struct {
        const char *family, *type;
        const std::string& status;
    } cases[] = {{"SRM", "Inner rotor SRM", drawing},
                 {"PMSM", "SPM", parametric},
                 {"SynRM", "SynRM: 'U' shaped rotor", drawing},
                 {"PMaSynRM", "PmaSynRM: 'U' shaped rotor", drawing},
                 {"Three phase Induction motor", "3 Phase Induction motor", parametric}};
    for (const auto& c : cases) {  // in turn, so each switch of family is seen
        // The page is not reset between the rows, so the text has to be worked out again at each
        // configuration. The rows pass from drawing to parametric and back, which exposes a text
        // left over from the family before.
        update(config(c.family, "Inner Rotor", c.type));
        EXPECT_EQ(page->_geom_status->text().toStdString(), c.status) << c.family;
    }
}

// Sets the source and the values by hand and calls _update_geom_status() directly, which tests the
// text without a wizard or a loaded record.
TEST_F(CustomTest, StatusLineFollowsSourceAndFlatValues) {
    struct Case {
        const char* source;
        Json flat;
        std::string text;
    };
    // Numbers appear as JSON holds them, so 6.0 keeps its decimal while the text "12" loses its
    // quotes. A missing side leaves an empty place and a missing count shows "?". The custom text
    // needs both the custom source and a non-empty map; with either one lacking, the parametric
    // text is shown.
    const std::vector<Case> cases = {
        {"custom_dxf", {{"Inner_Outer", "Outer Rotor"}, {"NumSlots", 36}, {"NumPoles", 6.0}},
         "<b>Custom DXF geometry active</b> \u2014 Outer Rotor, 36 slots, 6.0 poles. Form fields below are ignored."},
        {"custom_dxf", {{"StatorOD", 1}},
         "<b>Custom DXF geometry active</b> \u2014 , ? slots, ? poles. Form fields below are ignored."},
        // Values from a file show as typed, never as markup.
        {"custom_dxf", {{"Inner_Outer", "<i>x</i>"}, {"NumSlots", "12"}, {"NumPoles", 4}},
         "<b>Custom DXF geometry active</b> \u2014 &lt;i&gt;x&lt;/i&gt;, 12 slots, 4 poles. Form fields below are "
         "ignored."},
        {"custom_dxf", Json::object(), kParametricStatus},
        {"parametric", {{"NumSlots", 36}}, kParametricStatus},
    };
    for (const auto& c : cases) {
        page->_geometry_source = c.source;
        page->_cad_flat = c.flat;
        page->_update_geom_status();
        EXPECT_EQ(page->_geom_status->text().toStdString(), c.text) << c.flat.dump();
    }
}

// Walks through the refusals one at a time, removing the cause of each before the next. The box
// count grows by one per step, so a launch that showed two messages would be noticed.
TEST_F(CustomTest, LaunchRefusalsCreateNoWizard) {
    boxes.seen.clear();
    click_import();  // no configuration yet
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Select a motor first");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].text, "Choose the motor family/type on Page 1 before importing custom geometry.");

    // A family with an empty type is enough to pass the first check, so this launch gets as far as
    // looking for a wizard.
    update(config("SRM", "", ""));
    const cad::CadWizardFactory mine = cad::set_cad_wizard_factory({});
    click_import();
    // The factory is put back before the assertions, so a failure here cannot leave the wizard
    // missing, and the last launch can be refused by the run check alone.
    cad::set_cad_wizard_factory(mine);
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "Wizard unavailable");
    EXPECT_EQ(boxes.seen[1].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[1].text, "No CAD import wizard is available in this build.");

    // A running simulation: refused before any wizard is made.
    page->set_run_check([] { return true; });
    click_import();
    ASSERT_EQ(boxes.seen.size(), 3u);
    EXPECT_EQ(boxes.seen[2].title, "Simulation running");
    EXPECT_EQ(boxes.seen[2].text, "Stop the running simulation first.");
    // Holds for all three launches together, since the list has not been cleared since the start
    // of the test.
    EXPECT_TRUE(script.built.empty());
    EXPECT_EQ(recording->count(), 0u);
    EXPECT_EQ(page->_geometry_source, "parametric");
}

TEST_F(CustomTest, WizardGetsTheLibraryNamesInFileOrder) {
    update(config("PMSM", "Inner Rotor", ""));
    // The wizard is cancelled in this test because its arguments are what matters. It is still
    // constructed, so its arguments are recorded, but no import is adopted.
    script.accept = false;
    click_import();  // no library file: empty lists, the wizard has its own defaults
    ASSERT_EQ(script.built.size(), 1u);
    EXPECT_EQ(script.built[0].motor_type, "");
    EXPECT_TRUE(script.built[0].steel_options.empty());
    EXPECT_TRUE(script.built[0].magnet_options.empty());
    EXPECT_TRUE(script.built[0].winding_options.empty());

    // Written after the first launch and seen by the second, so the library is read at launch and
    // not once for the page. The repeated "M-19 Steel" must arrive twice, which rules out sorting
    // or removing duplicates.
    write_file(dir / "material_lib.json",
               R"({"steel": [{"name": "M-19 Steel"}, {"name": "B"}, {"name": "M-19 Steel"}],
                   "magnet": [], "winding": [{"name": "Copper", "conductivity": 58}]})");
    click_import();
    ASSERT_EQ(script.built.size(), 2u);
    EXPECT_EQ(script.built[1].steel_options, (std::vector<std::string>{"M-19 Steel", "B", "M-19 Steel"}));
    EXPECT_TRUE(script.built[1].magnet_options.empty());
    EXPECT_EQ(script.built[1].winding_options, std::vector<std::string>{"Copper"});

    // A record without a name, or a factory that fails: the wizard does not open.
    boxes.seen.clear();
    write_file(dir / "material_lib.json", R"({"steel": [{"name": "A"}, {"grade": "x"}]})");
    testing::internal::CaptureStderr();
    click_import();
    const std::string err = testing::internal::GetCapturedStderr();
    // Still the two runs from before: a single bad record stops the launch even though the first
    // one, "A", was readable. The message counts from 1, so index 1 is reported as record 2.
    EXPECT_EQ(script.runs, 2);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "CAD Wizard Error");
    EXPECT_EQ(boxes.seen[0].text,
              "Could not open the CAD import wizard:\n\nstd::out_of_range: steel record 2 has no text 'name'");
    EXPECT_NE(err.find("Stack trace"), std::string::npos);

    // An empty object is an acceptable library, so the next failure can come from the factory
    // alone.
    write_file(dir / "material_lib.json", "{}");
    cad::set_cad_wizard_factory([](const cad::CadWizardArgs&) -> std::unique_ptr<cad::CadImportWizardBase> {
        throw std::logic_error("canvas failed");
    });
    testing::internal::CaptureStderr();
    click_import();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].text, "Could not open the CAD import wizard:\n\nstd::logic_error: canvas failed");
    EXPECT_EQ(page->_geometry_source, "parametric");
}

// Calls build_custom_femm() directly, without a wizard, to check its own refusals. Each returns
// false, shows one box and sends nothing.
TEST_F(CustomTest, BuildWithoutPayloadOrDuringARunSendsNothing) {
    boxes.seen.clear();
    // The source says custom but there is no payload, a state that also arises when a record is
    // restored without a readable payload.
    page->_geometry_source = "custom_dxf";
    page->_cad_flat = {{"NumSlots", 24}};
    EXPECT_FALSE(page->build_custom_femm());
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "CAD Import");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].text, "No CAD geometry loaded \u2014 use Import CAD first.");

    // With a payload present the first refusal no longer applies, so the run check is what stops
    // this build.
    page->cad_payload = script.payload;
    page->set_run_check([] { return true; });
    EXPECT_FALSE(page->build_custom_femm());
    ASSERT_EQ(boxes.seen.size(), 2u);
    EXPECT_EQ(boxes.seen[1].title, "Simulation running");
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(recording->count(), 0u);

    // Revert is allowed during a run.
    page->revert_to_parametric();
    EXPECT_EQ(page->_geometry_source, "parametric");

    // The revert above dropped the payload, so it has to be set again. The source is still
    // "parametric" here and the build succeeds, which shows that it depends on the payload and not
    // on the source name.
    page->cad_payload = script.payload;
    page->set_run_check([] { return false; });
    EXPECT_TRUE(page->build_custom_femm());
    EXPECT_EQ(tail(commands(), 2), kSaves);
    // A successful build shows no box of its own; the "Custom geometry loaded" message belongs to
    // the import.
    EXPECT_EQ(boxes.seen.size(), 2u);
}

TEST_F(CustomTest, RestoreTakesTheCadKeysAndThePayload) {
    Json record = config("PMSM", "Inner Rotor", "SPM");
    record["GeometrySource"] = "custom_dxf";
    record["StatorOD"] = 120.0;
    // SlotDepth is not one of the keys restored from a record, so it must be absent from the map
    // checked below.
    record["SlotDepth"] = 12.5;
    record["NumSlots"] = 24;
    record["NumPoles"] = 8;
    dxf::CadPayload stored;
    // One value that differs from the default, so that a restored payload can be told from a newly
    // constructed one.
    stored.air_gap_radius = 30.5;
    record["_CadPayloadSerialized"] = stored.to_serializable();

    const std::string out = update(record);
    EXPECT_EQ(out.find("Could not restore"), std::string::npos);
    EXPECT_EQ(page->_geometry_source, "custom_dxf");
    // Compared as a whole map: neither SlotDepth nor the serialized payload may be in it. The
    // payload goes to cad_payload and stays out of the flat values.
    EXPECT_EQ(page->_cad_flat, (Json{{"Mot_Family", "PMSM"},
                                     {"Inner_Outer", "Inner Rotor"},
                                     {"Motor_Type", "SPM"},
                                     {"GeometrySource", "custom_dxf"},
                                     {"StatorOD", 120.0},
                                     {"NumSlots", 24},
                                     {"NumPoles", 8}}));
    ASSERT_TRUE(page->cad_payload);
    EXPECT_EQ(page->cad_payload->to_serializable(), stored.to_serializable());
    EXPECT_TRUE(page->_btn_revert_geom->isEnabled());
    EXPECT_EQ(page->_geom_status->text().toStdString(), kCustomStatus);
    // Restoring sets up the state without sending anything; the model is built when an import, a
    // preview or a direct build asks for it.
    EXPECT_TRUE(commands().empty());

    // Page 1's values later leave the custom source as it is.
    update(config("PMSM", "Inner Rotor", "Flat IPM"));
    // The second record has no GeometrySource, and update alone does not take that as a wish to
    // leave the custom source. Loading a whole project through the file manager does, as a later
    // test shows.
    EXPECT_EQ(page->_geometry_source, "custom_dxf");
    EXPECT_EQ(page->_cad_flat["StatorOD"], 120.0);
    EXPECT_TRUE(page->cad_payload);
    EXPECT_EQ(page->_geom_status->text().toStdString(), kCustomStatus);
    EXPECT_EQ(values()["_CadPayloadSerialized"], stored.to_serializable());
}

// The geometry keys and the slot template's (which the custom winding placement needs),
// and no others.
TEST_F(CustomTest, TheCadKeysAndTheSlotTemplateAreRestoredAndNoOthers) {
    const std::vector<std::string> keys = {
        "Mot_Family",  "MotorFamily",  "Inner_Outer", "InnerOuter",    "Motor_Type",       "MotorType",
        "Mot_Type",    "GeometrySource", "NumSlots",  "StatorOD",      "StatorID",         "ToothWidth",
        "YokeThickness", "SlotArea",   "AirGap",      "Corelength",    "NumPoles",         "RotorOD",
        "RotorID",     "MagThickness", "MagReduction", "Embrace",      "NumSlots_r",       "RotorBarArea",
        "EndRingHeight", "EndRingThickness", "StatorSteel", "RotorSteel", "Magnet",
        "CoilRStart", "CoilRDepth", "CoilHalfWidth", "SlotArea_m", "SlotArea_a", "CoilRStart_m", "CoilRDepth_m",
        "CoilHalfWidth_m", "CoilRStart_a", "CoilRDepth_a", "CoilHalfWidth_a"};
    // Checks the list itself first. The set made from it would silently merge a key listed twice,
    // and the comparison below would then not notice the slip.
    ASSERT_EQ(keys.size(), 40u);
    EXPECT_EQ(GeometryPage::cad_keys, std::set<std::string>(keys.begin(), keys.end()));
    Json record = Json::object();
    // Every key gets its own text, such as "NumSlots-v", so a value stored under the wrong key is
    // seen. GeometrySource needs its real value, or the page would not enter the custom state.
    for (const auto& k : keys) record[k] = k == "GeometrySource" ? Json("custom_dxf") : Json(k + "-v");
    for (const char* other : {"SlotDepth", "SlotOpeningWidth", "Winding", "RotorBar", "Hs0", "Skew"})
        record[other] = "x";
    update(record);
    // The size is checked before the loop, because reading a missing key with [] on a non-const
    // JSON object adds it and would change the count.
    EXPECT_EQ(page->_cad_flat.size(), 40u);
    for (const auto& k : keys) EXPECT_EQ(page->_cad_flat[k], record[k]) << k;
}

TEST_F(CustomTest, PayloadThatCannotBeRestoredLeavesTheSourceWithoutOne) {
    // An empty line means that the restore has to stay silent about the payload.
    struct Case {
        const char* name;
        Json stored;  // null: key absent
        std::string line;
    };
    // A string holding JSON text is not parsed; it is refused with a message, like a list. A
    // missing key and an empty map both mean "no payload" and are no error.
    const std::vector<Case> cases = {
        {"text", "{\"stator\": {}}", "[Page2] Could not restore CadPayload: a serialized CadPayload must be a map, not string\n"},
        {"list", Json::array({1, 2}), "[Page2] Could not restore CadPayload: a serialized CadPayload must be a map, not array\n"},
        {"missing", nullptr, ""},
        {"empty map", Json::object(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each round without an import, so that a payload or values from before cannot pass
        // for restored ones.
        page->revert_to_parametric();
        Json record = config("PMSM", "Inner Rotor", "SPM");
        record["GeometrySource"] = "custom_dxf";
        record["SlotDepth"] = 12.5;
        record["StatorOD"] = 120.0;
        if (!c.stored.is_null()) record["_CadPayloadSerialized"] = c.stored;
        const std::string out = update(record);
        if (c.line.empty()) EXPECT_EQ(out.find("Could not restore"), std::string::npos);
        else EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // The update ran to its end.
        EXPECT_TRUE(closed(page->rotor_section));
        // The source stays custom although there is no payload. The other restored values remain
        // in use, and the user can still revert to the forms.
        EXPECT_EQ(page->_geometry_source, "custom_dxf");
        EXPECT_FALSE(page->cad_payload);
        EXPECT_EQ(page->_cad_flat["StatorOD"], 120.0);
        EXPECT_FALSE(page->_cad_flat.contains("SlotDepth"));
        EXPECT_TRUE(page->_btn_revert_geom->isEnabled());
        const Json r = values();
        EXPECT_EQ(r["GeometrySource"], "custom_dxf");
        // The key is left out altogether, so a project saved in this state holds neither an empty
        // payload nor the unreadable one.
        EXPECT_FALSE(r.contains("_CadPayloadSerialized"));
    }
    // Nothing to build from: the build says so and sends nothing.
    boxes.seen.clear();
    EXPECT_FALSE(page->build_custom_femm());
    EXPECT_EQ(boxes.titles(), std::vector<QString>{"CAD Import"});
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(recording->count(), 0u);
}

namespace {

// Puts a real GeometryPage into the window and leaves the rest to RecordingFactory. The caller
// owns the page; real is a plain pointer for looking at it, null until the page is made and usable
// while its owner keeps it.
class RealGeometryFactory : public RecordingFactory {
public:
    std::unique_ptr<GeometryPageInterface> make_geometry_page() override {
        auto p = std::make_unique<GeometryPage>();
        real = p.get();
        return p;
    }
    GeometryPage* real = nullptr;
};

}  // namespace

TEST_F(CustomTest, OpeningAParametricProjectEndsAnEarlierImport) {
    // Declared before the window, so it is destroyed after it, and the pointer handed to the
    // window stays valid for the window's whole life.
    RealGeometryFactory factory;
    testing::internal::CaptureStdout();
    MainWindow window(&factory);
    // The window asks for its page while it is being constructed, so real is set by now.
    GeometryPage& geometry = *factory.real;
    geometry.update_fields(config("PMSM", "Inner Rotor", "SPM"));
    testing::internal::GetCapturedStdout();
    boxes.seen.clear();
    geometry.show();
    QTest::mouseClick(geometry._btn_custom_geom, Qt::LeftButton);
    ASSERT_EQ(boxes.titles(), std::vector<QString>{"Custom geometry loaded"});
    ASSERT_EQ(geometry._geometry_source, "custom_dxf");

    Json parametric = config("PMSM", "Inner Rotor", "SPM");
    parametric["StatorOD"] = "90";
    testing::internal::CaptureStdout();
    // Goes through the file manager because opening a project, unlike an update of the page alone,
    // has to end an import that the new record does not mention.
    window.file_manager->_load_data_to_pages(parametric);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(geometry._geometry_source, "parametric");
    EXPECT_FALSE(geometry._btn_revert_geom->isEnabled());
    Json r = geometry.get_values();
    EXPECT_FALSE(r.contains("GeometrySource"));
    EXPECT_FALSE(r.contains("_CadPayloadSerialized"));
    // The form's text is back in use, now with the value loaded from the record and not the 120 of
    // the import.
    EXPECT_EQ(r["StatorOD"], "90");

    // A custom project opened afterwards is restored as it was saved.
    Json custom = parametric;
    custom["GeometrySource"] = "custom_dxf";
    custom["NumSlots"] = 24;
    custom["_CadPayloadSerialized"] = script.payload.to_serializable();
    testing::internal::CaptureStdout();
    window.file_manager->_load_data_to_pages(custom);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(geometry._geometry_source, "custom_dxf");
    ASSERT_TRUE(geometry.cad_payload);
    r = geometry.get_values();
    EXPECT_EQ(r["GeometrySource"], "custom_dxf");
    EXPECT_EQ(r["NumSlots"], 24);
    EXPECT_EQ(r["_CadPayloadSerialized"], script.payload.to_serializable());
}

namespace {

// Finds a button by its exact text among the widgets that spanning() yields for the section. Other
// kinds of widget give null in qobject_cast and are skipped, and with no match the result is null,
// so callers have to check it.
QPushButton* preview_button(geom::CollapsibleSection* s, const QString& text) {
    for (QWidget* w : spanning(s))
        if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == text) return b;
    return nullptr;
}

}  // namespace

TEST_F(CustomTest, PreviewsReplayTheImportInsteadOfTheBuilders) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    int builder_calls = 0;
    // Both builders are replaced by counters. The generic parameter pack accepts whatever
    // arguments a builder is called with, so the test does not depend on their signatures.
    page->preview_builders.Geo_Stator_IR = [&](auto&&...) { ++builder_calls; };
    page->preview_builders.Geo_Rotor_IR_SPM = [&](auto&&...) { ++builder_calls; };
    click_import();
    ASSERT_EQ(writes.size(), 1u);
    boxes.seen.clear();

    for (const char* which : {"Stator Preview", "Rotor Preview"}) {
        SCOPED_TRACE(which);
        // Marks the end of the log, so that the comparison below sees just what this one click
        // sent.
        const auto before = commands().size();
        QPushButton* b = preview_button(QString(which).startsWith("Stator") ? page->stator_section : page->rotor_section, which);
        ASSERT_NE(b, nullptr);
        testing::internal::CaptureStdout();
        b->click();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, "");
        const auto sent = commands();
        // The exact sequence for either button: directory, window restore, new document, both
        // saves. Even the stator preview rewrites the rotor file, because the whole payload is
        // replayed.
        EXPECT_EQ(std::vector<std::string>(sent.begin() + before, sent.end()),
                  (std::vector<std::string>{"setcurrentdirectory(\"" + std::filesystem::current_path().string() +
                                                "\")",
                                            "main_restore()", "newdocument(0)", kSaves[0], kSaves[1]}));
    }
    // One write from the import and one from each of the two previews.
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(builder_calls, 0);
    EXPECT_TRUE(boxes.seen.empty());

    // Restored without a payload: the preview says so and sends nothing.
    Json record = config("PMSM", "Inner Rotor", "SPM");
    record["GeometrySource"] = "custom_dxf";
    record["SlotDepth"] = 12.5;
    record["StatorOD"] = 120.0;
    record["_CadPayloadSerialized"] = "not a map";
    // Drops the payload of the import made above; otherwise it might still be there to draw when
    // the restored one is refused.
    page->revert_to_parametric();
    EXPECT_NE(update(record).find("[Page2] Could not restore CadPayload: "), std::string::npos);
    EXPECT_EQ(page->_cad_flat, (Json{{"Mot_Family", "PMSM"}, {"Inner_Outer", "Inner Rotor"}, {"Motor_Type", "SPM"},
                                     {"GeometrySource", "custom_dxf"}, {"StatorOD", 120.0}}));
    const auto sent = commands().size();
    testing::internal::CaptureStdout();
    preview_button(page->stator_section, "Stator Preview")->click();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The same box that a direct build without a payload shows. The parametric builders are not
    // used as a fallback.
    ASSERT_EQ(boxes.titles(), std::vector<QString>{"CAD Import"});
    EXPECT_EQ(commands().size(), sent);
    EXPECT_EQ(writes.size(), 3u);
    EXPECT_EQ(builder_calls, 0);
}

TEST_F(CustomTest, TheDxfWriterDrawsTheImportOrRefusesOneWithNothingToDraw) {
    dxf::register_dxf_writer();  // TearDown puts the stand-in back
    update(config("PMSM", "Inner Rotor", "SPM"));

    // Nothing to draw: the writer's refusal is shown and nothing is sent or saved.
    script.payload = dxf::CadPayload{};
    boxes.seen.clear();
    // Taken before the refused import and used again further down. As the refusal adds no command,
    // the later slice holds exactly what the accepted import sends.
    const auto before = commands().size();
    testing::internal::CaptureStderr();
    click_import();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "CAD Build Error");
    EXPECT_EQ(boxes.seen[0].text.toStdString(),
              "The drawing cannot be built into a model:\npayload has no region_outlines to draw. Pass the CadPayload "
              "object produced by build_payload().\n\nThe geometry source stays as it was.");
    // The count has not moved, so the payload was refused before a new document was opened.
    EXPECT_EQ(commands().size(), before);
    EXPECT_EQ(page->_geometry_source, "parametric");

    // A built payload: one new document, drawn, labelled and saved under both names.
    const dxf::PointList outer = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
    // A square hole from -20 to 20 within the outer square from -40 to 40, listed in the opposite
    // direction to it. The rotor square below ends at 15, which leaves a gap of 5 on each side, so
    // the two regions do not touch.
    const dxf::PointList bore = {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}};
    std::vector<dxf::Region> regions;
    regions.emplace_back(dxf::Geometry::polygon(outer, {bore}), dxf::TAG_STATOR, "M-19 Steel");
    regions.emplace_back(dxf::Geometry::polygon({{-15, -15}, {15, -15}, {15, 15}, {-15, 15}}), dxf::TAG_ROTOR, "M-19 Steel",
                         std::nullopt, "rotor");
    script.payload = dxf::build_payload(regions);
    boxes.seen.clear();
    click_import();
    const auto sent = commands();
    const std::vector<std::string> mine(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end());
    EXPECT_EQ(std::count(mine.begin(), mine.end(), "newdocument(0)"), 1);
    // Two block properties, as many as the regions passed in, so neither part has been left
    // unlabelled or labelled twice.
    EXPECT_EQ(std::count_if(mine.begin(), mine.end(), [](const std::string& c) { return c.rfind("mi_setblockprop", 0) == 0; }), 2);
    EXPECT_EQ(tail(sent, 2), kSaves);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Custom geometry loaded");
}
