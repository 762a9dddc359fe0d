// The wizard's frame: title, sidebar, step navigation and its guard, Esc, Enter, Cancel,
// the material defaults and the factory hand-over shape.
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStackedWidget>

#include "app/cad/wizard_registry.hpp"
#include "wizard_fixture.hpp"

using namespace wizard_test;

namespace {

// Gives the sidebar labels in row order as UTF-8 text, with the leading mark included: the filled
// circle stands on the current step and the hollow one on the others.
std::vector<std::string> rows(const cad::CadImportWizard& w) {
    std::vector<std::string> out;
    for (int i = 0; i < w.sidebar->count(); ++i) out.push_back(w.sidebar->item(i)->text().toStdString());
    return out;
}

}  // namespace

TEST(WizardFrame, OpensOnImportAndGuardsEveryLaterStep) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    EXPECT_EQ(w.windowTitle(), "Custom CAD Import & Alignment Wizard");
    EXPECT_EQ(w.size(), QSize(1040, 680));
    EXPECT_TRUE(w.isModal());
    EXPECT_EQ(rows(w), (std::vector<std::string>{"●  Import", "○  Align", "○  Classify Regions", "○  Coil Regions",
                                                 "○  Adjust Magnets", "○  Verify Parameters"}));
    EXPECT_FALSE(w.btn_back->isEnabled());
    EXPECT_TRUE(w.btn_next->isEnabled());
    EXPECT_FALSE(w.btn_finish->isEnabled());
    EXPECT_EQ(w.sidebar->focusPolicy(), Qt::NoFocus);

    // Both ways off the first step are tried with no regions loaded: Next, and a jump to row 4.
    // Each must bring its own warning, hence exactly two messages.
    w.btn_next->click();
    w.sidebar->setCurrentRow(4);
    ASSERT_EQ(f.dialogs->messages.size(), 2u);
    for (const Message& m : f.dialogs->messages) {
        EXPECT_EQ(m.kind, "warning");
        EXPECT_EQ(m.title, "Nothing imported");
        EXPECT_EQ(m.text, "Import at least one component first.");
    }
    EXPECT_EQ(w.current_step(), 0);
    // Clicking a row moves the list's own highlight, so a refused jump has to put it back to row
    // 0. Otherwise the sidebar and current_step() would disagree.
    EXPECT_EQ(w.sidebar->currentRow(), 0);
    EXPECT_EQ(rows(w)[0], "●  Import");
    EXPECT_EQ(rows(w)[4], "○  Adjust Magnets");
}

TEST(WizardFrame, AfterOneImportEveryStepIsOneJumpAway) {
    Drawings d;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator.dxf", stator_24()));
    ASSERT_FALSE(w.regions.empty());
    w._goto(-1);
    EXPECT_EQ(w.current_step(), 0);
    // The index is held within the six steps: 9 lands on 5, the last one, and -1 above leaves the
    // wizard on 0.
    w._goto(9);
    EXPECT_EQ(w.current_step(), 5);
    // Moving to step 1 first makes the sidebar jump a real change of row. A list already on row 5
    // would signal nothing.
    w._goto(1);
    w.sidebar->setCurrentRow(5);
    EXPECT_EQ(w.current_step(), 5);
    EXPECT_EQ(rows(w)[5], "●  Verify Parameters");
    EXPECT_EQ(rows(w)[1], "○  Align");
    EXPECT_FALSE(w.btn_next->isEnabled());
    EXPECT_TRUE(w.btn_finish->isEnabled());
    EXPECT_TRUE(w.btn_back->isEnabled());
    w.btn_back->click();
    EXPECT_EQ(w.current_step(), 4);
    EXPECT_FALSE(w.btn_finish->isEnabled());
    EXPECT_TRUE(f.dialogs->messages.empty());
}

TEST(WizardFrame, EscClearsTheSelectionEnterPressesNothingCancelRejects) {
    Drawings d;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    f.import(0, d.write("stator.dxf", stator_24()));
    w._goto(2);
    w.scene->_select_only(w.scene->region_items[0].first);
    // A selection and a drawing mode are both active when Esc arrives. It must drop only the
    // selection: the mode stays on, and the dialog stays open although QDialog by itself rejects
    // on Esc.
    w.scene->start_draw(dxf::TAG_COIL);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_TRUE(w.scene->selected_regions().empty());
    EXPECT_TRUE(w.scene->_draw_mode);
    EXPECT_TRUE(w.isVisible());
    w.scene->cancel_draw();

    // Enter in the fine-angle box turns nothing and leaves the step.
    w._goto(1);
    // A copy, not a reference, so a rotation of the region would show as a difference from these
    // points.
    const dxf::PointList before = w.regions[0]->poly.exterior();
    w.fine_spin->setValue(30);
    w.fine_spin->setFocus();
    QTest::keyClick(w.fine_spin, Qt::Key_Return);
    EXPECT_EQ(w.regions[0]->poly.exterior(), before);
    EXPECT_EQ(w.current_step(), 1);
    EXPECT_TRUE(w.isVisible());
    // QDialog makes its push buttons auto-default, and Enter in an input field would then press
    // one. Every button in the wizard must have this off, including buttons added later.
    for (QPushButton* b : w.findChildren<QPushButton*>()) EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();

    // The spy has to be connected before the click, since it records only the signals sent after
    // that.
    QSignalSpy rejected(&w, &QDialog::rejected);
    w.btn_cancel->click();
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

TEST(WizardFrame, MaterialDefaultsReplaceEmptyLists) {
    Fixture plain;
    EXPECT_EQ(plain.wizard->steel_options, (std::vector<std::string>{"M270-50A", "M-19 Steel", "M-36 Steel"}));
    EXPECT_EQ(plain.wizard->magnet_options, (std::vector<std::string>{"N35", "N38", "N40", "N42", "N48"}));
    EXPECT_EQ(plain.wizard->winding_options, (std::vector<std::string>{"Copper", "Aluminum 6061-T6"}));
    EXPECT_EQ(plain.wizard->motor_family, "PMSM");
    EXPECT_EQ(plain.wizard->motor_type, "Custom DXF");
}

TEST(WizardFrame, BuiltThroughAFactoryItCarriesItsArguments) {
    auto dialogs = std::make_shared<ScriptedDialogs>();
    // The lambda holds the dialogs by shared pointer, so they stay alive for as long as the
    // factory can build wizards. It returns the base type, as a caller of the factory sees it.
    cad::CadWizardFactory factory = [dialogs](const cad::CadWizardArgs& a) -> std::unique_ptr<cad::CadImportWizardBase> {
        return std::make_unique<cad::CadImportWizard>(a, cad::WizardBackend::standard(), dialogs);
    };
    cad::CadWizardArgs args;
    args.motor_family = "Single phase Induction motor";
    args.motor_type = "Custom DXF";
    args.steel_options = {"M400-50A"};
    // Defaults are filled in list by list: this empty one becomes the standard magnets, starting
    // with N35, while the steel list keeps its single entry.
    args.magnet_options = {};
    args.winding_options = {"Copper", "Aluminium"};
    std::unique_ptr<cad::CadImportWizardBase> base = factory(args);
    // The cast only borrows the wizard; base still owns it and deletes it at the end of the test.
    auto* w = dynamic_cast<cad::CadImportWizard*>(base.get());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->motor_family, "Single phase Induction motor");
    EXPECT_EQ(w->steel_options, std::vector<std::string>{"M400-50A"});
    EXPECT_EQ(w->magnet_options.front(), "N35");
    EXPECT_EQ(w->winding_options, (std::vector<std::string>{"Copper", "Aluminium"}));
    // With no Qt parent the unique_ptr is the sole owner. A parent would delete the dialog as
    // well.
    EXPECT_EQ(w->parent(), nullptr);
}

// Each step's page says which step it is, in the order the sidebar lists them.
TEST(WizardFrame, StepHeadingsCountInOrder) {
    wizard_test::Fixture f;
    // Fatal on a mismatch, because widget(i) returns null past the last page and the loop would
    // dereference it.
    ASSERT_EQ(f.wizard->stack->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QString heading;
        // If a page has no such label, heading stays empty and the check below fails for that
        // page. Page 0 must begin with "Step 1 of 6".
        for (QLabel* l : f.wizard->stack->widget(i)->findChildren<QLabel*>())
            if (l->text().startsWith("<b>Step ")) heading = l->text();
        EXPECT_TRUE(heading.startsWith(QString("<b>Step %1 of 6 ").arg(i + 1))) << i << " " << heading.toStdString();
    }
}
