// The Verify Parameters step: rows by family, first values from the payload and the regions,
// earlier entries kept across rebuilds, and the note line.
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include "core/infra/text_form.hpp"
#include "wizard_fixture.hpp"

using namespace wizard_test;

namespace {

// `req_widgets` keeps the order of the rows, so the result can be compared with the form from top
// to bottom.
std::vector<std::string> keys(const cad::CadImportWizard& w) {
    std::vector<std::string> out;
    for (const auto& [k, widget] : w.req_widgets) out.push_back(k);
    return out;
}

// An unknown key is recorded as a failure but does not stop the test; the caller gets null.
QWidget* field(const cad::CadImportWizard& w, const std::string& key) {
    for (const auto& [k, widget] : w.req_widgets)
        if (k == key) return widget;
    ADD_FAILURE() << "no field " << key;
    return nullptr;
}

// The cast gives null when the field is of the other kind, so choosing `edit` or `combo` also
// states which kind of field a key has.
QLineEdit* edit(const cad::CadImportWizard& w, const std::string& key) { return qobject_cast<QLineEdit*>(field(w, key)); }
QComboBox* combo(const cad::CadImportWizard& w, const std::string& key) { return qobject_cast<QComboBox*>(field(w, key)); }

cad::CadWizardArgs family(const char* f) {
    cad::CadWizardArgs a;
    a.motor_family = f;
    return a;
}

// An inner rotor (outer half-side 49) inside a stator with inner half-side 50. The four magnets
// give the note its count, and the two coil regions carry different coil tags that must both be
// counted. The stator's steel is one the options do not list, which the steel checks below depend
// on.
void pm_machine(cad::CadImportWizard& w) {
    w.regions = {ring_region(75, 50, dxf::TAG_STATOR, "M800-65A"), ring_region(49, 10, dxf::TAG_ROTOR, "M270-50A"),
                 small(40, 0, dxf::TAG_MAGNET, "N42"), small(-40, 0, dxf::TAG_MAGNET, "N42"),
                 small(0, 40, dxf::TAG_MAGNET, "N42"), small(0, 40, dxf::TAG_MAGNET, "N42"),
                 small(60, 0, dxf::TAG_COIL), small(-60, 0, dxf::TAG_COIL_MAIN)};
    w.scene->load_regions(w.regions);
}

}  // namespace

// Nine rows are common to all families. Induction adds four (13), magnet machines add two (11),
// and SynRM and SRM add none. The family name is matched with its case: the lower-case induction
// name falls through to the magnet rows.
TEST(WizardVerify, RowsFollowTheFamily) {
    struct Case {
        const char* family;
        std::size_t rows;
        const char* last;
    } cases[] = {{"Three phase Induction motor", 13, "EndRingThickness"}, {"PMSM", 11, "MagReduction"},
                 {"PMaSynRM", 11, "MagReduction"}, {"SynRM", 9, "Corelength"}, {"SRM", 9, "Corelength"},
                 {"three phase induction motor", 11, "MagReduction"}};
    for (const Case& c : cases) {
        Fixture f(family(c.family));
        pm_machine(*f.wizard);
        f.wizard->_goto(5);
        const auto k = keys(*f.wizard);
        ASSERT_EQ(k.size(), c.rows) << c.family;
        EXPECT_EQ(k.back(), c.last);
        EXPECT_EQ(f.wizard->verify_form->rowCount(), int(c.rows));
        // Index 8 is the last common row; the rows of a family come after it.
        EXPECT_EQ(k[8], "Corelength");
    }
    Fixture im(family("Single phase Induction motor"));
    pm_machine(*im.wizard);
    im.wizard->_goto(5);
    EXPECT_EQ(keys(*im.wizard), (std::vector<std::string>{"StatorOD", "StatorID", "RotorOD", "RotorID", "NumSlots",
                                                          "NumPoles", "StatorSteel", "RotorSteel", "Corelength",
                                                          "NumSlots_r", "RotorBar", "EndRingHeight", "EndRingThickness"}));
    EXPECT_EQ(combo(*im.wizard, "RotorBar")->currentText(), "Copper");
}

TEST(WizardVerify, FirstValuesFromThePayloadAndEarlierEntriesKept) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    pm_machine(w);
    w._goto(4);
    // Two pole pairs must come out as 4 in NumPoles below, since the field counts poles.
    w.pp_spin->setValue(2);
    w._goto(5);
    EXPECT_EQ(edit(w, "MagReduction")->text(), "0");
    // A drawing gives no stack length and no project length was passed, so the field stays empty
    // and its placeholder asks for one. A field that was filled has no placeholder.
    EXPECT_EQ(edit(w, "Corelength")->text(), "");
    EXPECT_EQ(edit(w, "Corelength")->placeholderText(), "required");
    EXPECT_EQ(edit(w, "NumPoles")->text(), "4");
    // The expected text goes through the same formatter as the field, so the check does not depend
    // on how a length is written out.
    const Json flat = w.payload->to_page2_vars();
    EXPECT_EQ(edit(w, "StatorOD")->text().toStdString(), infra::plain_form(flat["StatorOD"]));
    EXPECT_EQ(edit(w, "StatorOD")->placeholderText(), "");
    // A stator steel outside the options is added and shown.
    QComboBox* stator = combo(w, "StatorSteel");
    EXPECT_EQ(stator->currentText(), "M800-65A");
    EXPECT_EQ(stator->itemText(stator->count() - 1), "M800-65A");
    // Three listed steels and the one added at the end.
    EXPECT_EQ(stator->count(), 4);
    EXPECT_EQ(combo(w, "RotorSteel")->currentText(), "M270-50A");
    EXPECT_EQ(combo(w, "Magnet")->currentText(), "N42");
    EXPECT_TRUE(stator->isEditable());
    EXPECT_EQ(w.verify_note->text().toStdString(),
              "Auto-detected — Topology: Inner Rotor  •  4 magnets tagged  •  2 coil regions marked");
    expect_status_look(w.verify_note, cad::StatusLook::Plain);

    // Three entries differ from what the wizard filled in, one of them only blanks, while
    // StatorSteel is left alone and its region changes underneath. The step has to be left and
    // entered again for the form to be rebuilt.
    edit(w, "Corelength")->setText("80");
    edit(w, "StatorOD")->setText("   ");
    combo(w, "Magnet")->setEditText("N52SH");
    w.regions[0]->material = "M400-50A";
    w._goto(4);
    w._goto(5);
    EXPECT_EQ(edit(w, "Corelength")->text(), "80");
    // Blanks count as an entry: the wizard does not put its own value back over them.
    EXPECT_EQ(edit(w, "StatorOD")->text(), "   ");
    EXPECT_EQ(combo(w, "Magnet")->currentText(), "N52SH");
    // A field left as the wizard filled it follows the drawing: the stator's new steel shows.
    EXPECT_EQ(combo(w, "StatorSteel")->currentText(), "M400-50A");
    // The rebuild replaces the rows. Had it appended them, there would be 22.
    EXPECT_EQ(w.req_widgets.size(), 11u);
    EXPECT_EQ(w.verify_form->rowCount(), 11);
}

TEST(WizardVerify, TheStackLengthIsTheProjects) {
    // A drawing has no depth: the field starts from the project's stack length, in the
    // form the other lengths show, and what the user types over it stays.
    for (const auto& [given, shown] : std::vector<std::pair<std::optional<double>, std::string>>{
             {50.0, "50.0"}, {12.5, "12.5"}, {std::nullopt, ""}}) {
        // A project length fills the field with its decimal kept, so 50.0 reads "50.0" and not
        // "50". Without one the field is empty and marked as required.
        cad::CadWizardArgs args;
        args.project_corelength = given;
        Fixture f(args);
        cad::CadImportWizard& w = *f.wizard;
        pm_machine(w);
        w._goto(5);
        EXPECT_EQ(edit(w, "Corelength")->text().toStdString(), shown);
        EXPECT_EQ(edit(w, "Corelength")->placeholderText(), given ? "" : "required");
        // The project's length is still set when the form is rebuilt, so this checks that the
        // typed 70 wins over it.
        edit(w, "Corelength")->setText("70");
        w._goto(4);
        w._goto(5);
        EXPECT_EQ(edit(w, "Corelength")->text(), "70");
    }
}
