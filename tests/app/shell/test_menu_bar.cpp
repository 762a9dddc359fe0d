/*
 * Checks the menu bar of the main window: the order, texts and shortcuts of its entries, and what
 * triggering them does. Entries are looked up by their exact text and triggered directly, except
 * in the last test, which sends real key presses. A TempHome is created before each window,
 * because the menus read the saved theme and applying a theme writes it. Boxes and dialogs are
 * armed before the trigger, which blocks until they are answered.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <filesystem>

#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/selection/resource_path.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/json/reader.hpp"
#include "fake_pages.hpp"
#include "support/file_dialogs.hpp"
#include "message_boxes.hpp"
#include "in_folder.hpp"
#include "temp_home.hpp"

namespace {

// Compares the raw text, mnemonic ampersand included, so the title is "&File" and not "File". A
// miss is recorded as a failure and gives null, so callers must check the result before they use
// it.
QMenu* menu_titled(QWidget* owner, const QList<QAction*>& actions, const QString& title) {
    for (QAction* a : actions)
        if (a->menu() && a->text() == title) return a->menu();
    ADD_FAILURE() << "no menu " << title.toStdString() << " in " << owner->objectName().toStdString();
    return nullptr;
}

// menu must not be null. The text has to match exactly, with its ampersand and trailing dots; a
// miss records a failure and returns null.
QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    ADD_FAILURE() << "no entry " << text.toStdString();
    return nullptr;
}

}  // namespace

TEST(MenuBar, MenusEntriesShortcutsAndTips) {
    TempHome home;
    RecordingFactory factory;
    MainWindow w(&factory);
    QList<QString> tops;
    for (QAction* a : w.menuBar()->actions()) tops << a->text();
    EXPECT_EQ(tops, (QList<QString>{"&File", "&Settings", "&Help"}));

    // One expected entry. The first characters of text select which checks apply: separators and
    // submenus are compared briefly, ordinary entries in full.
    struct Row {
        const char* text;  // "-": a separator; "> name": a submenu
        QKeySequence::StandardKey standard;
        const char* keys;  // the platform's keys, or a literal sequence; "" for none
        const char* tip;
    };
    const auto none = QKeySequence::UnknownKey;
    const std::vector<std::pair<const char*, std::vector<Row>>> menus = {
        {"&File",
         {{"&New Project", QKeySequence::New, "Ctrl+N", ""},
          {"&Open Project...", QKeySequence::Open, "Ctrl+O", ""},
          {"-", none, "", ""},
          {"&Save Project", QKeySequence::Save, "Ctrl+S", ""},
          {"Save Project &As...", QKeySequence::SaveAs, "Ctrl+Shift+S", ""},
          {"Export Geometry as DXF...", none, "", ""},
          {"-", none, "", ""},
          {"E&xit", QKeySequence::Quit, "Ctrl+Q", ""}}},
        {"&Settings",
         {{"&Cores\u2026", none, "", "Set the number of CPU cores used for simulation"},
          {"> &Display", none, "", ""}}},
        {"&Help", {{"&User Manual", none, "F1", ""}, {"-", none, "", ""}, {"&About", none, "", ""}}},
    };
    for (const auto& [title, rows] : menus) {
        QMenu* menu = menu_titled(&w, w.menuBar()->actions(), QString::fromUtf8(title));
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        // Fatal on purpose: the loop below indexes actions by row, so a shorter menu would be read
        // past its end.
        ASSERT_EQ(actions.size(), static_cast<qsizetype>(rows.size())) << title;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            QAction* a = actions[static_cast<qsizetype>(i)];
            const std::string text = row.text;
            if (text == "-") {
                EXPECT_TRUE(a->isSeparator()) << title << " " << i;
                continue;
            }
            EXPECT_FALSE(a->isSeparator());
            // True when the text begins with "> ". For "> &Display" the two marker characters are
            // cut off and "&Display" is compared.
            if (text.rfind("> ", 0) == 0) {
                ASSERT_NE(a->menu(), nullptr);
                EXPECT_EQ(a->text().toStdString(), text.substr(2));
                continue;
            }
            EXPECT_EQ(a->text().toStdString(), text);
            EXPECT_EQ(a->menu(), nullptr);
            EXPECT_TRUE(a->isEnabled());
            EXPECT_FALSE(a->isCheckable()) << text;
            // Entries without a standard role have a fixed shortcut, such as F1 for the manual, or
            // none, which reads as an empty string.
            if (row.standard == none) {
                EXPECT_EQ(a->shortcut().toString(), QString::fromUtf8(row.keys)) << text;
            } else {
                // The platform decides; where it binds the role, these are its keys
                // (a headless platform may leave Save As and Quit unbound).
                const QList<QKeySequence> platform = QKeySequence::keyBindings(row.standard);
                // A standard role may have several key sequences. The whole list must match the
                // platform's, while the text comparison below looks at the first one.
                EXPECT_EQ(a->shortcuts(), platform) << text;
                if (!platform.isEmpty()) {
                    EXPECT_EQ(a->shortcut().toString(), QString::fromUtf8(row.keys)) << text;
                }
            }
            EXPECT_EQ(a->statusTip(), QString::fromUtf8(row.tip)) << text;
            EXPECT_TRUE(a->icon().isNull());
        }
    }

    QMenu* display = menu_titled(&w, menu_titled(&w, w.menuBar()->actions(), "&Settings")->actions(), "&Display");
    ASSERT_NE(display, nullptr);
    ASSERT_EQ(display->actions().size(), 2);
    EXPECT_EQ(display->actions()[0], w._light_action);
    EXPECT_EQ(display->actions()[1], w._dark_action);
    EXPECT_EQ(w._light_action->text(), "&Light Mode");
    EXPECT_EQ(w._dark_action->text(), "&Dark Mode");
    ASSERT_NE(w._light_action->actionGroup(), nullptr);
    // Sharing one exclusive group is what unchecks one mode when the other is chosen.
    EXPECT_EQ(w._light_action->actionGroup(), w._dark_action->actionGroup());
    EXPECT_TRUE(w._light_action->actionGroup()->isExclusive());
}

TEST(MenuBar, ThemeEntriesFollowTheSavedThemeWithoutApplyingIt) {
    TempHome home;
    // Puts the application into a known light state, so that a dark palette later on could only
    // come from the code under test.
    theme::apply_theme(qApp, std::string("light"));
    struct Saved {
        const char* json;
        bool dark_checked;
    };
    // Three saved states: dark, a name that is no known theme, and no entry at all. The last two
    // must both come out as light.
    for (const Saved& s : {Saved{R"({"theme": "dark"})", true}, Saved{R"({"theme": "night"})", false},
                           Saved{"{}", false}}) {
        home.write_settings(s.json);
        RecordingFactory factory;
        MainWindow w(&factory);
        EXPECT_EQ(w._dark_action->isChecked(), s.dark_checked) << s.json;
        EXPECT_EQ(w._light_action->isChecked(), !s.dark_checked) << s.json;
        // Even with "dark" saved the window colour is still the light 240: the menu marks the
        // saved theme but leaves applying it to others.
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(240, 240, 240)) << s.json;
        EXPECT_EQ(home.read_settings(), s.json);  // building the menus writes nothing
        EXPECT_TRUE(factory.rec.refreshes.empty());
    }

    // Starts from a saved dark theme, so the trigger has something to change in the check marks
    // and in the settings file.
    home.write_settings(R"({"theme": "dark"})");
    RecordingFactory factory;
    MainWindow w(&factory);
    w._light_action->trigger();
    EXPECT_TRUE(w._light_action->isChecked());
    EXPECT_FALSE(w._dark_action->isChecked());
    EXPECT_EQ(infra::read_json(home.read_settings(), infra::JsonEncoding::Utf8).at("theme"), "light");
    // A theme change refreshes pages 3, 5 and 6, in that order.
    EXPECT_EQ(factory.rec.refreshes, (std::vector<int>{3, 5, 6}));

    w._light_action->trigger();  // the checked entry: stays checked, applies again
    EXPECT_TRUE(w._light_action->isChecked());
    // Three refreshes from the first trigger and three from the second: choosing the active theme
    // again is not skipped.
    EXPECT_EQ(factory.rec.refreshes.size(), 6u);

    w._dark_action->trigger();
    EXPECT_TRUE(w._dark_action->isChecked());
    EXPECT_FALSE(w._light_action->isChecked());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(53, 53, 53));
    EXPECT_EQ(theme::get_theme(), "dark");
    // The palette belongs to the application and outlives the window, so light is restored for
    // tests that run later in the same process.
    theme::apply_theme(qApp, std::string("light"));
}

TEST(MenuBar, AboutBoxAndExit) {
    TempHome home;
    RecordingFactory factory;
    MainWindow w(&factory);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto box = close_next_box();
    entry(menu_titled(&w, w.menuBar()->actions(), "&Help"), "&About")->trigger();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "About Quorvel");
    EXPECT_EQ((*box)->text, "Quorvel v2.0\n\nA comprehensive tool for motor design and simulation.");
    // A single Ok button, so the box informs and offers no choice.
    EXPECT_EQ((*box)->buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Ok}));
    EXPECT_TRUE(w.isVisible());

    // No event loop is running here, so the entry must hide the window directly during the
    // trigger.
    entry(menu_titled(&w, w.menuBar()->actions(), "&File"), "E&xit")->trigger();
    EXPECT_FALSE(w.isVisible());
}

// Each File and Help entry reaches the project manager's command.
TEST(MenuBar, ProjectEntriesRunTheProjectCommands) {
    TempHome home;
    QTemporaryDir work;
    // New and Open work on files in the current folder, so the test moves to an empty temporary
    // one and remembers where it came from.
    const auto old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(work.path().toStdString());
    RecordingFactory factory;
    MainWindow w(&factory);
    w.show();
    QMenu* file = menu_titled(&w, w.menuBar()->actions(), "&File");
    QMenu* help = menu_titled(&w, w.menuBar()->actions(), "&Help");

    // The box is closed with Ok, which does not count as Yes, so New ends at the question and
    // clears nothing.
    auto box = close_next_box();
    entry(file, "&New Project")->trigger();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "New Project");

    // No project has been saved yet, so plain Save has no path and must ask for one just as Save
    // As does. Each dialog is cancelled, which keeps it that way for the next pass.
    for (const char* text : {"&Open Project...", "&Save Project", "Save Project &As..."}) {
        auto dialog = answer_next_dialog(QString());
        entry(file, text)->trigger();
        ASSERT_TRUE(dialog->has_value()) << text;
        EXPECT_EQ((*dialog)->title, std::string(text).find("Open") != std::string::npos
                                        ? QStringLiteral("Open Motor Design Project")
                                        : QStringLiteral("Save Motor Design Project"))
            << text;
    }

    box = close_next_box();
    entry(file, "Export Geometry as DXF...")->trigger();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "Geometry not available");

    // Points the lookup at the empty folder, because a manual may lie beside the test executable
    // and would then be found.
    set_resource_base(work.path());
    box = close_next_box();
    entry(help, "&User Manual")->trigger();
    ASSERT_TRUE(box->has_value());
    EXPECT_EQ((*box)->title, "User Manual Not Found");
    set_resource_base(QString());
    // Goes back before work is destroyed, since its destructor deletes the folder.
    std::filesystem::current_path(old_cwd);
}

// Ctrl+N and Ctrl+O start New and Open wherever the user is: in a field of the window, or
// in another window of the program, such as the model viewer a preview opens.
TEST(MenuBar, CtrlNAndCtrlOStartNewAndOpen) {
    TempHome home;
    QTemporaryDir work;
    const InFolder in(work.path().toStdString());
    RecordingFactory factory;
    MainWindow w(&factory);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Has no parent, so it is a separate top-level window. A shortcut limited to the main window
    // would not fire while this one is active.
    QWidget viewer;
    viewer.setWindowTitle("Model viewer");
    viewer.resize(300, 200);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    w.motor_selection_page->speed_input->setFocus();
    // The cast gives both list elements the type QWidget*, which the loop needs to deduce its list
    // type.
    for (QWidget* target : {static_cast<QWidget*>(w.motor_selection_page->speed_input), &viewer}) {
        SCOPED_TRACE(target->window()->windowTitle().toStdString());
        // Shortcuts are resolved against the active window, so the target's own window is
        // activated before each key press.
        QApplication::setActiveWindow(target->window());
        // Answered No, so the window keeps its state for the Ctrl+O that follows.
        auto box = close_next_box(QMessageBox::No);
        QTest::keyClick(target, Qt::Key_N, Qt::ControlModifier);
        ASSERT_TRUE(box->has_value());
        EXPECT_EQ((*box)->title, "New Project");

        // Activated again, because showing and closing the message box may have moved the
        // activation to another window.
        QApplication::setActiveWindow(target->window());
        auto dialog = answer_next_dialog(QString());
        QTest::keyClick(target, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(dialog->has_value());
        EXPECT_EQ((*dialog)->title, "Open Motor Design Project");
    }
}
