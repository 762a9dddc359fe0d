/*
 * Fills the main window's menu bar with File, Settings and Help, and shows the About box. Building
 * the menus only creates actions and connects their signals; the work happens later, when the user
 * picks an entry, in the file manager or in other methods of the window. The saved theme is read
 * once during building to place a check mark, and a later pick goes through _set_theme.
 */
#include <QAction>
#include <QActionGroup>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "app/project/file_manager.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"

namespace {

// The platform's keys of a standard command (Ctrl and `key` where the platform binds none),
// taken in every window of the program: with the model viewer a preview opens in front, the
// window's own shortcuts would not be.
void set_standard_keys(QAction* action, QKeySequence::StandardKey command, int key) {
    // A platform may bind several key sequences to one command. All of them are set, and the menu
    // shows the first.
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (keys.isEmpty()) keys << QKeySequence(Qt::CTRL | key);
    action->setShortcuts(keys);
    action->setShortcutContext(Qt::ApplicationShortcut);
}

}  // namespace

// The window is the parent of every action here, because QMenu::addAction does not take ownership
// of an action it is handed. The lambdas read file_manager through `this` when they run, so it
// must be set by the first pick, not by the time the menus are built.
void MainWindow::_create_menu_bar() {
    QMenuBar* menubar = menuBar();

    QMenu* file_menu = menubar->addMenu(QStringLiteral("&File"));
    auto* new_action = new QAction(QStringLiteral("&New Project"), this);
    set_standard_keys(new_action, QKeySequence::New, Qt::Key_N);
    connect(new_action, &QAction::triggered, this, [this] { file_manager->new_project(); });
    file_menu->addAction(new_action);
    auto* open_action = new QAction(QStringLiteral("&Open Project..."), this);
    set_standard_keys(open_action, QKeySequence::Open, Qt::Key_O);
    connect(open_action, &QAction::triggered, this, [this] { file_manager->open_project(); });
    file_menu->addAction(open_action);
    file_menu->addSeparator();
    auto* save_action = new QAction(QStringLiteral("&Save Project"), this);
    // Unlike New and Open, this keeps Qt's default window context, so the keys do not work from
    // another top-level window. Where the platform binds no key to the command the shortcut stays
    // empty, as no fallback is added.
    save_action->setShortcut(QKeySequence::Save);
    connect(save_action, &QAction::triggered, this, [this] { file_manager->save_project(/*save_as=*/false); });
    file_menu->addAction(save_action);
    auto* save_as_action = new QAction(QStringLiteral("Save Project &As..."), this);
    save_as_action->setShortcut(QKeySequence::SaveAs);
    connect(save_as_action, &QAction::triggered, this, [this] { file_manager->save_project(/*save_as=*/true); });
    file_menu->addAction(save_as_action);
    auto* export_dxf_action = new QAction(QStringLiteral("Export Geometry as DXF..."), this);
    connect(export_dxf_action, &QAction::triggered, this, [this] { on_export_geometry_dxf(); });
    file_menu->addAction(export_dxf_action);
    file_menu->addSeparator();
    auto* exit_action = new QAction(QStringLiteral("E&xit"), this);
    exit_action->setShortcut(QKeySequence::Quit);
    // Goes through the window's close event, as the title bar's close button does, so both ways
    // out are handled alike.
    connect(exit_action, &QAction::triggered, this, [this] { close(); });
    file_menu->addAction(exit_action);

    QMenu* settings_menu = menubar->addMenu(QStringLiteral("&Settings"));
    auto* cores_action = new QAction(QStringLiteral("&Cores\u2026"), this);
    cores_action->setStatusTip(QStringLiteral("Set the number of CPU cores used for simulation"));
    connect(cores_action, &QAction::triggered, this, [this] { _open_cores_dialog(); });
    settings_menu->addAction(cores_action);

    QMenu* display_menu = settings_menu->addMenu(QStringLiteral("&Display"));
    auto* theme_group = new QActionGroup(this);
    // Picking one mode clears the other, and clicking the checked mode again cannot leave both
    // unchecked.
    theme_group->setExclusive(true);
    _light_action = new QAction(QStringLiteral("&Light Mode"), this);
    _light_action->setCheckable(true);
    _dark_action = new QAction(QStringLiteral("&Dark Mode"), this);
    _dark_action->setCheckable(true);
    theme_group->addAction(_light_action);
    theme_group->addAction(_dark_action);
    // Only the check marks follow the saved theme here; applying it is start-up's job.
    const std::string current_theme = theme::get_theme();
    // get_theme returns only DARK or LIGHT, so exactly one of the two gets the mark. setChecked
    // emits toggled but not triggered, so placing the mark does not call _set_theme.
    _dark_action->setChecked(current_theme == theme::DARK);
    _light_action->setChecked(current_theme != theme::DARK);
    connect(_light_action, &QAction::triggered, this, [this] { _set_theme(theme::LIGHT); });
    connect(_dark_action, &QAction::triggered, this, [this] { _set_theme(theme::DARK); });
    display_menu->addAction(_light_action);
    display_menu->addAction(_dark_action);

    QMenu* help_menu = menubar->addMenu(QStringLiteral("&Help"));
    auto* manual_action = new QAction(QStringLiteral("&User Manual"), this);
    // Given as text and not as a standard key, so it is F1 on every platform.
    manual_action->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(manual_action, &QAction::triggered, this, [this] { file_manager->open_user_manual(); });
    help_menu->addAction(manual_action);
    help_menu->addSeparator();
    auto* about_action = new QAction(QStringLiteral("&About"), this);
    connect(about_action, &QAction::triggered, this, [this] { _show_about(); });
    help_menu->addAction(about_action);
}

// The box is modal: the call returns once the user has closed it.
void MainWindow::_show_about() {
    QMessageBox::about(this, QStringLiteral("About Quorvel"),
                       QStringLiteral("Quorvel v2.0\n\nA comprehensive tool for motor design and simulation."));
}
