// Finish: the stator check, every field's check and the cross-checks, the write-back into
// the payload and its outlines, and the flat values handed back.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QProgressDialog>
#include <QSpinBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/cad/register_wizard.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "late_steps.hpp"

using namespace wizard_test;

namespace {

// Puts a hand-made machine into the wizard without an import: two rings and four magnets on the
// axes, which make two pole pairs. Region 0 is the stator, and the tests below reach it by that
// index. It carries no material and the drawing has no slots, so both have to come from the form.
// load_regions gives the scene the same regions the wizard holds.
void machine(cad::CadImportWizard& w) {
    w.regions = {ring_region(75, 50, dxf::TAG_STATOR), ring_region(49, 10, dxf::TAG_ROTOR, "M270-50A"),
                 small(40, 0, dxf::TAG_MAGNET, "N42"), small(-40, 0, dxf::TAG_MAGNET, "N42"),
                 small(0, 40, dxf::TAG_MAGNET, "N42"), small(0, -40, dxf::TAG_MAGNET, "N42")};
    w.scene->load_regions(w.regions);
}

// Types texts into the form by walking the widgets that exist now, so step 5 must have been
// entered first: before that there is nothing to fill. A widget whose key is not in the map keeps
// its text, which lets a second call change a few fields on top of kGood. A key without a widget
// is passed over silently.
void fill(cad::CadImportWizard& w, const std::map<std::string, std::string>& texts) {
    for (const auto& [k, widget] : w.req_widgets) {
        auto it = texts.find(k);
        if (it == texts.end()) continue;
        if (auto* e = qobject_cast<QLineEdit*>(widget)) e->setText(QString::fromStdString(it->second));
        // setEditText takes a material that is not in the combo's list, such as the blank or
        // quoted names the cases use.
        if (auto* c = qobject_cast<QComboBox*>(widget)) c->setEditText(QString::fromStdString(it->second));
    }
}

// One valid text for each of the eleven fields, consistent with each other: every inner diameter
// is below its outer one and the pole count is even. The sizes are those of the rings in
// machine(), and four poles fit its four magnets.
const std::map<std::string, std::string> kGood = {
    {"StatorOD", "150"}, {"StatorID", "100"}, {"RotorOD", "98"},  {"RotorID", "20"},       {"NumSlots", "36"},
    {"NumPoles", "4"},   {"Corelength", "80"}, {"StatorSteel", "M270-50A"}, {"RotorSteel", "M270-50A"},
    {"Magnet", "N42"},   {"MagReduction", "1.0"}};

// Lays the change over a fresh copy of kGood and refills the whole form, so a bad text from one
// case does not carry over into the next. Returns the messages of _collect_required without
// finishing.
std::vector<std::string> errors_for(cad::CadImportWizard& w, std::map<std::string, std::string> change) {
    std::map<std::string, std::string> texts = kGood;
    for (auto& [k, v] : change) texts[k] = v;
    fill(w, texts);
    return w._collect_required().second;
}

}  // namespace

// Messages are compared as whole ordered lists, so an extra or missing one fails the case too.
TEST(WizardFinish, EveryFieldIsCheckedAndReportedAtOnce) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    machine(w);
    w._goto(5);
    // The cases also fix which checks follow from which. A slot count of 0.4 rounds to 0 and is
    // refused as not above zero. Equal diameters are refused like reversed ones. A pair is
    // compared only when both of its numbers are valid: a rotor OD of -3 brings no second message
    // about the rotor ID of 20, and an empty stator OD none about the stator ID.
    struct Case {
        std::map<std::string, std::string> change;
        std::vector<std::string> errors;
    } cases[] = {
        {{}, {}},
        {{{"StatorSteel", "   "}}, {"Stator steel must be selected"}},
        {{{"Magnet", "N\"42"}}, {"Magnet material cannot contain a double quote or a control character"}},
        {{{"Corelength", "  "}}, {"Stack length / Corelength (mm) is required"}},
        {{{"Corelength", "12,5"}}, {"Stack length / Corelength (mm) must be a number"}},
        {{{"Corelength", "inf"}}, {"Stack length / Corelength (mm) must be a number"}},
        {{{"Corelength", "0"}}, {"Stack length / Corelength (mm) must be greater than 0"}},
        {{{"RotorOD", "-3"}}, {"Rotor OD (mm) must be greater than 0"}},
        {{{"NumSlots", "0.4"}}, {"Number of stator slots must be greater than 0"}},
        {{{"NumPoles", "5"}}, {"Number of poles must be an even number"}},
        {{{"StatorID", "150"}}, {"Stator ID must be smaller than Stator OD"}},
        {{{"RotorID", "98"}, {"StatorOD", ""}}, {"Stator OD (mm) is required", "Rotor ID must be smaller than Rotor OD"}},
    };
    for (const Case& c : cases) {
        const auto errs = errors_for(w, c.change);
        EXPECT_EQ(errs, c.errors) << (c.change.empty() ? "good" : c.change.begin()->first);
    }
    // The last case left bad texts behind, so the form is filled with good ones before the four
    // changes.
    fill(w, kGood);
    // Counts are rounded to the nearest whole number and a tie goes to the even one: 36.6 slots
    // become 37, and 2.5 poles become 2, where rounding half up would give 3 and fail the even
    // check. Exponents are read as numbers and blanks round a steel's name are trimmed.
    fill(w, {{"NumSlots", "36.6"}, {"NumPoles", "2.5"}, {"Corelength", "1e2"}, {"StatorSteel", "  M400-50A "}});
    auto [values, errs] = w._collect_required();
    EXPECT_TRUE(errs.empty());
    EXPECT_EQ(values["NumSlots"], 37);
    EXPECT_EQ(values["NumPoles"], 2);
    EXPECT_EQ(values["Corelength"], 100.0);
    EXPECT_EQ(values["StatorSteel"], "M400-50A");
}

TEST(WizardFinish, NoStatorOrErrorsKeepTheDialogOpen) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    machine(w);
    // Retagging region 0 leaves the machine without a stator. That is checked before any field,
    // and the wizard stays on the step Finish was called from.
    w.regions[0]->tag = dxf::TAG_STATOR_AIR;
    w._goto(2);
    w._finish();
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].title, "No stator tagged");
    EXPECT_EQ(f.dialogs->messages[0].text, "Tag a Stator Core region before finishing.");
    EXPECT_EQ(w.current_step(), 2);

    w.regions[0]->tag = dxf::TAG_STATOR;
    // Cleared so that the count below is of the second refusal alone.
    f.dialogs->messages.clear();
    QSignalSpy accepted(&w, &QDialog::accepted);
    w._finish();  // the form is built from the payload: no slots were found, Corelength is missing
    EXPECT_EQ(w.current_step(), 5);
    EXPECT_EQ(accepted.count(), 0);
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].title, "Missing / invalid parameters");
    EXPECT_EQ(f.dialogs->messages[0].text,
              "The geometry wizard needs every parameter below before it can hand off to the rest of the app:\n\n"
              "  - Number of stator slots must be greater than 0\n  - Stack length / Corelength (mm) is required");
    EXPECT_EQ(w.verify_note->text().toStdString(),
              "Cannot finish — fix: Number of stator slots must be greater than 0; Stack length / Corelength (mm) is "
              "required");
    expect_status_look(w.verify_note, cad::StatusLook::Problem);
    EXPECT_TRUE(w._verified.empty());
}

TEST(WizardFinish, ARefusalOnVerifyLeavesTheFieldsAsTyped) {
    // A proposed stack length emptied by the user: the refusal names it and the field stays
    // empty, not refilled with the proposal beside the note that it is missing.
    cad::CadWizardArgs args;
    // The project's stack length is what the form proposes for Corelength, so a form filled again
    // would show 50 here.
    args.project_corelength = 50.0;
    Fixture f(args);
    cad::CadImportWizard& w = *f.wizard;
    machine(w);
    w._goto(5);
    fill(w, kGood);
    // 151 is a valid entry that differs from the 150 of the drawing, so a refill from the payload
    // would show in this field as well.
    fill(w, {{"Corelength", ""}, {"StatorOD", "151"}});
    w._finish();
    EXPECT_EQ(w.current_step(), 5);
    EXPECT_NE(w.result(), QDialog::Accepted);
    EXPECT_EQ(w.verify_note->text().toStdString(), "Cannot finish — fix: Stack length / Corelength (mm) is required");
    EXPECT_EQ(text_of(field(w, "Corelength")), "");
    EXPECT_EQ(text_of(field(w, "StatorOD")), "151");
}

TEST(WizardFinish, ConfirmedValuesReachThePayloadAndTheFlatMap) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    machine(w);
    w._goto(4);
    w._goto(5);
    EXPECT_EQ(w._pole_pairs, std::optional<int>(2));
    fill(w, kGood);
    // Both materials differ from what the regions carry (none on the stator, N42 on the magnets),
    // so the checks below can tell written-back values from old ones.
    fill(w, {{"StatorSteel", "M400-50A"}, {"Magnet", "N48"}});
    // Stands in for a drawn coil template. Its keys come back unchanged among the flat values.
    w._coil_template_data = {{"SlotArea", 41.5}, {"CoilRStart", 52.0}};
    QSignalSpy accepted(&w, &QDialog::accepted);
    f.button("Finish")->click();
    ASSERT_EQ(accepted.count(), 1);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(w._pole_pairs, std::optional<int>(2));
    const dxf::CadPayload p = w.get_payload();
    EXPECT_EQ(p.rotor["pole_pairs"], 2);
    EXPECT_EQ(p.stator["stator_outer_diameter"], 150.0);
    EXPECT_EQ(p.stator["slot_count"], 36);
    EXPECT_EQ(p.stator["material_assigned"], "M400-50A");
    EXPECT_EQ(p.magnets["magnet_material"], "N48");
    EXPECT_EQ(p.rotor["mag_reduction"], 1.0);
    // Outlines: the stator had no material, the magnets the one the form offered.
    for (const Json& rec : p.region_outlines) {
        if (rec["tag"] == dxf::TAG_STATOR) {
            EXPECT_EQ(rec["material"], "M400-50A");
        }
        if (rec["tag"] == dxf::TAG_MAGNET) {
            EXPECT_EQ(rec["material"], "N48");
        }
    }

    const Json v = w.get_values();
    EXPECT_EQ(v["GeometrySource"], "custom_dxf");
    EXPECT_EQ(v["NumPoles"], 4);
    EXPECT_EQ(v["Corelength"], 80.0);
    EXPECT_EQ(v["SlotArea"], 41.5);
    EXPECT_EQ(v["CoilRStart"], 52.0);
    EXPECT_EQ(v["MagReduction"], 1.0);
    EXPECT_FALSE(v.contains("NumSlots_r"));
    // A second call gives the same map, so reading the values does not alter them.
    EXPECT_EQ(v, w.get_values());
    EXPECT_EQ(w.get_payload_dict()["source_type"], "custom_dxf");
    EXPECT_EQ(w._verified.size(), 11u);
}

TEST(WizardFinish, AnUnfinishedWizardStillHandsBackItsSource) {
    Fixture f;
    machine(*f.wizard);
    // Values can be asked for without visiting a step. The source is there, the unconfirmed
    // Corelength is not, and a payload exists afterwards.
    const Json v = f.wizard->get_values();
    EXPECT_EQ(v["GeometrySource"], "custom_dxf");
    EXPECT_FALSE(v.contains("Corelength"));
    EXPECT_TRUE(f.wizard->payload);
}

TEST(WizardFinish, RegisteredItIsTheGeometryPagesWizard) {
    // The factory is shared by the whole process. It is emptied first, so the one called below is
    // the one register_cad_wizard installs, and the previous one is kept to be put back at the
    // end.
    const cad::CadWizardFactory before = cad::set_cad_wizard_factory({});
    cad::register_cad_wizard();
    cad::CadWizardArgs args;
    args.motor_family = "Three phase Induction motor";
    auto w = cad::cad_wizard_factory()(args);
    auto* wizard = dynamic_cast<cad::CadImportWizard*>(w.get());
    ASSERT_NE(wizard, nullptr);
    EXPECT_EQ(wizard->motor_family, "Three phase Induction motor");
    cad::set_cad_wizard_factory(before);
}

TEST(WizardFinish, AFailingPayloadBuildLeavesTheDialogUsable) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    cad::WizardBackend backend = cad::WizardBackend::standard();
    bool fail = true;
    // Copied before the member is replaced: a wrapper that called backend.build_payload itself
    // would call itself without end. The flag is captured by reference, so the test can switch the
    // failure off later.
    const auto build = backend.build_payload;
    backend.build_payload = [&fail, build](const auto& regions, const std::string& family, const std::string& type,
                                           std::optional<int> pp) {
        if (fail) throw dxf::GeosError("IllegalArgumentException: invalid ring");
        return build(regions, family, type, pp);
    };
    cad::CadImportWizard w({}, backend, dialogs);
    machine(w);
    // The step changes before the payload is built, so the throw leaves the wizard on step 5 with
    // its buttons set for that step but no payload.
    EXPECT_THROW(w._goto(5), dxf::GeosError);
    EXPECT_EQ(w.current_step(), 5);
    EXPECT_FALSE(w.btn_next->isEnabled());
    EXPECT_TRUE(w.btn_finish->isEnabled());
    EXPECT_FALSE(w.payload);
    EXPECT_THROW(w._finish(), dxf::GeosError);
    EXPECT_EQ(w.result(), 0);
    fail = false;
    // Entering the step again, though it is already the current one, builds the payload and the
    // complete form.
    w._goto(5);
    EXPECT_TRUE(w.payload);
    EXPECT_EQ(w.req_widgets.size(), 11u);
}

// Finish builds the model off the window's thread, on a solver connection of its own; a
// drawing it cannot build is refused with the reason and the wizard stays open, and a
// build cancelled from its progress dialog leaves it open too.
TEST(WizardFinish, TheModelIsBuiltOffTheWindowThreadOrTheFinishRefused) {
    const femm::ScopedRecording recording;
    enum class Build { Refuse, Hang, Pass } build = Build::Refuse;
    // Atomic because the build callback writes them on its own thread while the test reads them on
    // this one.
    std::atomic<bool> off_thread{false}, own_connection{false};
    std::atomic<int> builds{0}, sent{0};
    cad::CadWizardArgs args;
    args.build_model = [&](const dxf::CadPayload& payload, femm::FemmClient& client) {
        ++builds;
        off_thread = QThread::currentThread() != QCoreApplication::instance()->thread();
        // Besides being separate from the default client, the connection must already be open when
        // the callback starts, and the payload must carry outlines to build from.
        own_connection = &client != &femm::default_client() && client.is_open() && !payload.region_outlines.empty();
        if (build == Build::Refuse) throw std::runtime_error("mi_addsegment: the model would exceed 2000000 objects");
        // A long build sends command after command until its connection is closed.
        for (int i = 0; build == Build::Hang && i < 4000; ++i) {
            client.call("mi_clearselected");
            // Counted after the call returns, so a call that throws on the closed connection is
            // not included. Run to its end, the loop would take at least 4000 x 5 ms = 20 s.
            ++sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    Fixture f(args);
    cad::CadImportWizard& w = *f.wizard;
    machine(w);
    w._goto(5);
    fill(w, kGood);
    QSignalSpy accepted(&w, &QDialog::accepted);

    // The call returns once the build has ended, so its outcome can be checked directly
    // afterwards.
    w._finish();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(off_thread);
    EXPECT_TRUE(own_connection);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_EQ(w.current_step(), 5);
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].kind, "critical");
    EXPECT_EQ(f.dialogs->messages[0].title, "Drawing cannot be built");
    EXPECT_EQ(f.dialogs->messages[0].text,
              "This drawing cannot be built into a model:\n\nmi_addsegment: the model would exceed 2000000 objects\n\n"
              "The project keeps the geometry it had. Change the drawing or its regions and finish again, or cancel.");
    EXPECT_EQ(w.verify_note->text().toStdString(),
              "Cannot finish — the drawing cannot be built: mi_addsegment: the model would exceed 2000000 objects");

    build = Build::Hang;
    bool clicked = false;
    // Set up before _finish, which does not return while the build runs.
    cancel_progress_when_shown(&w, clicked,
                               [](QProgressDialog& progress) { EXPECT_EQ(progress.windowTitle(), "Building the model"); });
    w._finish();
    EXPECT_TRUE(clicked);
    EXPECT_LT(sent, 4000) << "the Cancel did not stop the build";
    EXPECT_EQ(accepted.count(), 0);
    // Still the one message of the refusal: a cancelled build is told in the note alone.
    EXPECT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(w.verify_note->text().toStdString(), "The model was not built: Finish was cancelled.");

    build = Build::Pass;
    w._finish();
    // Each Finish started a build of its own: one refused, one cancelled, one passed.
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(accepted.count(), 1);
}
