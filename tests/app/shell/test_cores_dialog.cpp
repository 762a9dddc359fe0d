/*
 * Opens the main window's cores dialog for real and answers it from a script. The handler made by
 * cores_dialog copies what the dialog shows into a SeenCores, may type a count and presses a
 * button, while _open_cores_dialog is still running. The script's handled() then tells how many
 * windows turned up, which is how a missing or extra message box is noticed. Settings live in a
 * temporary home, and tests that need a known machine override the CPU count.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <filesystem>

#include "../materials/modal_script.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/core_config.hpp"
#include "fake_pages.hpp"
#include "temp_home.hpp"

namespace {

struct SeenCores {
    QString title, label, suffix;
    int minimum = 0, maximum = 0, value = 0;
    int width = 0;
};

// Reads the cores dialog, types `choose` into its box (0: leave it) and presses Ok or Cancel.
ModalScript::Handler cores_dialog(std::shared_ptr<SeenCores> seen, int choose, QDialogButtonBox::StandardButton press) {
    return [seen, choose, press](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        // A fatal assertion here leaves only the handler, which therefore has to return void; the
        // test itself goes on.
        ASSERT_NE(dialog, nullptr);
        auto* label = dialog->findChild<QLabel*>();
        auto* spin = dialog->findChild<QSpinBox*>();
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        if (!label || !spin || !buttons) {
            // Closed before the failure is reported, otherwise the modal dialog would stay open
            // and the test would hang.
            dialog->reject();
            FAIL() << "cores dialog incomplete";
        }
        *seen = SeenCores{dialog->windowTitle(), label->text(), spin->suffix(),
                          spin->minimum(),       spin->maximum(), spin->value(),
                          dialog->width()};
        // Comes after the snapshot, so seen->value is the count the dialog opened with. The spin
        // box clips to its range, so a choice has to lie between 1 and the maximum to be kept; 0
        // is outside it and free to mean no choice.
        if (choose) spin->setValue(choose);
        buttons->button(press)->click();
    };
}

class Cores : public testing::Test {
protected:
    // The override belongs to the process, not to the fixture, and would carry over into later
    // tests.
    void TearDown() override { core_config::detail::override_cpu_count(std::nullopt); }
    // Members are built in this order and destroyed in reverse, so the temporary home and the
    // factory are there for the window's whole life.
    TempHome home;
    RecordingFactory factory;
    MainWindow window{&factory};
};

}  // namespace

TEST_F(Cores, DialogShowsTheMachineAndTheSavedCount) {
    const int upper = core_config::max_cores();
    // Four more than this machine has: with 8 cores the file says 12 and the box has to open at 8.
    home.write_settings("{\"cores\": " + std::to_string(upper + 4) + "}");
    auto seen = std::make_shared<SeenCores>();
    ModalScript script;
    script.then(cores_dialog(seen, 0, QDialogButtonBox::Cancel)).box(nullptr);
    window._open_cores_dialog();
    EXPECT_EQ(script.handled(), 1);
    EXPECT_EQ(seen->title, "Simulation Cores");
    EXPECT_EQ(seen->label, QString("Number of CPU cores to use for simulation.\n"
                                   "This machine has %1 logical core(s).\n\n"
                                   "FEMM solves for each rotor step, skew slice and efficiency-map point run "
                                   "independently, so more cores means faster runs. Each core launches its own "
                                   "FEMM instance, so leave headroom for the rest of your system.")
                               .arg(upper));
    EXPECT_EQ(seen->minimum, 1);
    EXPECT_EQ(seen->maximum, upper);
    EXPECT_EQ(seen->value, upper);  // a larger machine's count is cut to this one
    EXPECT_EQ(seen->suffix, QString("  /  %1 cores").arg(upper));
    // The long line wraps instead of stretching the dialog past the main window.
    EXPECT_LT(seen->width, 700);
}

TEST_F(Cores, CancelLeavesTheFileAsItWasAndShowsNothing) {
    // A fixed 8 keeps both the saved 3 and the typed 6 in range on whatever machine runs the test.
    core_config::detail::override_cpu_count(8);
    const std::string before = "{\n  \"theme\": \"dark\",\n  \"cores\": 3\n}";
    home.write_settings(before);
    auto seen = std::make_shared<SeenCores>();
    ModalScript script;
    script.then(cores_dialog(seen, 6, QDialogButtonBox::Cancel)).box(nullptr);
    window._open_cores_dialog();
    EXPECT_EQ(seen->value, 3);
    EXPECT_EQ(script.handled(), 1);
    // Compared as text, so even a rewrite with the same values but another layout would show.
    EXPECT_EQ(home.read_settings(), before);
}

TEST_F(Cores, AcceptingStoresTheCountAndConfirmsIt) {
    core_config::detail::override_cpu_count(8);
    struct Case {
        int chosen;
        const char* text;
    };
    // One core has its own wording, 2 is the first plural and 8 is the top of the range.
    for (const Case& c : {Case{1, "Simulations will use 1 core (single-core)."},
                          Case{2, "Simulations will use 2 cores (parallel)."},
                          Case{8, "Simulations will use 8 cores (parallel)."}}) {
        auto seen = std::make_shared<SeenCores>();
        auto box = std::make_shared<BoxSeen>();
        ModalScript script;
        script.then(cores_dialog(seen, c.chosen, QDialogButtonBox::Ok)).box(box);
        window._open_cores_dialog();
        EXPECT_EQ(script.handled(), 2);
        EXPECT_EQ(box->title, "Cores");
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(core_config::get_core_count(), c.chosen);
    }
}

TEST_F(Cores, ASaveThatFailsIsReportedInPlaceOfTheConfirmation) {
    core_config::detail::override_cpu_count(8);
    std::filesystem::create_directory(home.settings());  // the file's name taken by a folder
    auto seen = std::make_shared<SeenCores>();
    auto box = std::make_shared<BoxSeen>();
    ModalScript script;
    // The last step is there for a confirmation that should not come; a count of 2 shows it was
    // not used.
    script.then(cores_dialog(seen, 2, QDialogButtonBox::Ok)).box(box).box(nullptr);
    window._open_cores_dialog();
    EXPECT_EQ(seen->value, core_config::default_cores());
    EXPECT_EQ(script.handled(), 2);
    EXPECT_EQ(box->title, "Cores");
    EXPECT_EQ(box->text, QString::fromStdString("The core count could not be saved to " + home.settings().string() + "."));
}

TEST_F(Cores, NoHomeFolderMeansNoDialog) {
    // An override that is set but names no file, unlike the nullopt that lifts it. The window is
    // already built, so only opening the dialog meets it; TempHome's destructor lifts it
    // afterwards.
    core_config::detail::override_settings_path(std::string());
    auto box = std::make_shared<BoxSeen>();
    ModalScript script;
    script.box(box).box(nullptr);
    window._open_cores_dialog();
    EXPECT_EQ(script.handled(), 1);
    EXPECT_EQ(box->title, "Cores");
    EXPECT_EQ(box->text, "Core settings unavailable:\nthe home folder cannot be found");
}
