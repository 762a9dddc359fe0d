// The Verify Parameters step: the rows of each family, the values they start with, what
// survives a rebuild, and the note.
#include "core/infra/text_form.hpp"
#include "late_steps.hpp"

using namespace wizard_test;

namespace {

// Keys in row order, so a misplaced row fails the comparison as well as a missing one.
std::vector<std::string> keys(const cad::CadImportWizard& w) {
    std::vector<std::string> out;
    for (const auto& [k, widget] : w.req_widgets) out.push_back(k);
    return out;
}

}  // namespace

TEST(WizardVerifyForm, RowsFollowTheFamily) {
    const std::vector<std::string> common = {"StatorOD", "StatorID",    "RotorOD",    "RotorID",   "NumSlots",
                                             "NumPoles", "StatorSteel", "RotorSteel", "Corelength"};
    for (const char* family : {"Three phase Induction motor", "PMSM", "SynRM", "SRM", "three phase induction motor"}) {
        SCOPED_TRACE(family);
        Drawings d;
        cad::CadWizardArgs args;
        args.motor_family = family;
        // Only a stator is imported below, so there is no magnet or rotor to take poles from, and
        // the 4 expected in NumPoles can come only from here.
        args.project_poles = 4;
        Fixture f(args);
        f.import(0, d.write("stator.dxf", stator_24()));
        cad::CadImportWizard& w = *f.wizard;
        w._goto(5);
        std::vector<std::string> want = common;
        // The search respects case, as the wizard does: "three phase induction motor" counts as a
        // magnet machine here and is expected to show the magnet rows.
        const bool im = std::string(family).find("Induction") != std::string::npos;
        // A synchronous- or switched-reluctance motor has no magnets to verify.
        const bool magnets = !im && std::string(family) != "SynRM" && std::string(family) != "SRM";
        if (im)
            for (const char* k : {"NumSlots_r", "RotorBar", "EndRingHeight", "EndRingThickness"}) want.push_back(k);
        if (magnets)
            for (const char* k : {"Magnet", "MagReduction"}) want.push_back(k);
        EXPECT_EQ(keys(w), want);
        // Stops this test on a mismatch, because the label lookups below reach into rows 8 and 10
        // by number and use the result at once.
        ASSERT_EQ(w.verify_form->rowCount(), int(want.size()));
        // Row 8 is the ninth and last common row, the same place in each family.
        auto* label = qobject_cast<QLabel*>(w.verify_form->itemAt(8, QFormLayout::LabelRole)->widget());
        EXPECT_EQ(label->text(), "Stack length / Corelength (mm):");
        auto* core = qobject_cast<QLineEdit*>(field(w, "Corelength"));
        EXPECT_EQ(core->text(), "");
        EXPECT_EQ(core->placeholderText(), "required");
        // No magnets to count: the project's poles.
        EXPECT_EQ(text_of(field(w, "NumPoles")), "4");
        if (magnets) {
            // Millimetres, as every reader of the key takes it; none by default.
            EXPECT_EQ(text_of(field(w, "MagReduction")), "0");
            // The magnet rows follow the nine common ones: Magnet at 9, MagReduction at 10.
            auto* row = qobject_cast<QLabel*>(w.verify_form->itemAt(10, QFormLayout::LabelRole)->widget());
            EXPECT_EQ(row->text(), "Magnet reduction (mm):");
            EXPECT_EQ(qobject_cast<QLineEdit*>(field(w, "MagReduction"))->placeholderText(), "");
        }
    }
}

TEST(WizardVerifyForm, FieldsStartFromTheDrawingAndKeepWhatWasTyped) {
    Drawings d;
    Fixture f;
    import_pm_machine(f, d);
    cad::CadImportWizard& w = *f.wizard;
    // A stator steel the library does not list.
    for (auto& r : w.regions)
        if (r->tag == dxf::TAG_STATOR) r->material = "Works Grade 7";
    // The new steel is set before these steps, so the first build of the form already starts from
    // it.
    w._goto(3);
    w._goto(4);
    w._goto(5);
    const Json flat = w.payload->to_page2_vars();
    // These five come from the payload, so each field must read as the payload's own value in
    // plain form.
    for (const char* k : {"StatorOD", "StatorID", "RotorOD", "RotorID", "NumSlots"})
        EXPECT_EQ(text_of(field(w, k)), infra::plain_form(flat[k])) << k;
    EXPECT_EQ(text_of(field(w, "NumSlots")), "24");
    EXPECT_EQ(text_of(field(w, "NumPoles")), "8");
    auto* steel = qobject_cast<QComboBox*>(field(w, "StatorSteel"));
    EXPECT_EQ(steel->currentText(), "Works Grade 7");
    EXPECT_EQ(steel->itemText(steel->count() - 1), "Works Grade 7");
    // Three listed steels plus the unlisted one, which is appended and selected, not dropped.
    EXPECT_EQ(steel->count(), 4);
    EXPECT_EQ(text_of(field(w, "Magnet")), "N35");
    EXPECT_EQ(w.verify_note->text().toStdString(),
              "Auto-detected \u2014 Topology: Inner Rotor  \u2022  8 magnets tagged  \u2022  24 coil regions marked");
    expect_status_look(w.verify_note, cad::StatusLook::Plain);

    // Typed texts, blanks included, outlive a rebuild after the drawing changed.
    set_field(w, "StatorOD", "123");
    // Blanks are typed text too and must come back as they are, not as an empty field.
    set_field(w, "Corelength", "   ");
    set_field(w, "RotorSteel", "M-36 Steel");
    // The last region is a magnet, so untagging it takes the payload from 8 elements to 7. That
    // shows the payload was rebuilt from the changed drawing while the typed texts stayed.
    w.regions.back()->tag = dxf::TAG_UNASSIGNED;
    w._goto(4);
    w._goto(5);
    EXPECT_EQ(w.payload->magnets["elements"].size(), 7u);
    EXPECT_EQ(text_of(field(w, "StatorOD")), "123");
    EXPECT_EQ(text_of(field(w, "Corelength")), "   ");
    EXPECT_EQ(text_of(field(w, "RotorSteel")), "M-36 Steel");
    // Nine common rows and two for the magnets, as before the rebuild: old rows are replaced, not
    // added to.
    EXPECT_EQ(w.req_widgets.size(), 11u);
    EXPECT_EQ(w.verify_form->rowCount(), 11);
}
