// The wizard in the dark theme: its status and note lines, and every other text it shows,
// read at the contrast of ordinary text on each step.
#include <QApplication>

#include "app/shell/theme.hpp"
#include "late_steps.hpp"

using namespace wizard_test;

namespace {

struct DarkTheme {
    DarkTheme() { theme::apply_theme(qApp, std::string(theme::DARK)); }
    ~DarkTheme() { theme::apply_theme(qApp, std::string(theme::LIGHT)); }
};

void expect_readable(cad::CadImportWizard& w, const std::string& where) {
    QApplication::processEvents();
    const auto texts = test_support::painted_texts(&w);
    EXPECT_FALSE(texts.empty()) << where;
    for (const auto& t : texts) EXPECT_GE(t.contrast, 4.5) << where << ": \"" << t.text << "\"";
}

}  // namespace

TEST(WizardDarkTheme, StatusLinesReadOnTheDarkWindow) {
    const DarkTheme dark;
    Drawings d;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    import_pm_machine(f, d);
    ASSERT_EQ(w.palette().color(QPalette::Window), theme::_dark_palette().color(QPalette::Window));
    expect_status_look(w.import_status, cad::StatusLook::Plain);
    expect_readable(w, "Import");

    w._goto(3);
    expect_status_look(w.coil_status, cad::StatusLook::Emphasis);
    expect_readable(w, "Coil Regions");

    w._goto(5);
    expect_status_look(w.verify_note, cad::StatusLook::Plain);
    expect_readable(w, "Verify Parameters");
    // Finish refused (no stack length): the problem line reads too.
    w._finish();
    ASSERT_EQ(w.current_step(), 5);
    EXPECT_NE(w.verify_note->text().indexOf("Stack length / Corelength (mm) is required"), -1)
        << w.verify_note->text().toStdString();
    expect_status_look(w.verify_note, cad::StatusLook::Problem);
    expect_readable(w, "Verify Parameters refused");
}
