#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "app/project/file_manager.hpp"
#include "app/shell/main_window.hpp"

void MainWindow::_create_menu_bar() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    FileManager* fm = file_manager.get();
    QAction* a = file->addAction(QStringLiteral("&New Project"));
    a->setShortcut(QKeySequence::New);
    connect(a, &QAction::triggered, this, [fm] { fm->new_project(); });
    a = file->addAction(QStringLiteral("&Open Project..."));
    a->setShortcut(QKeySequence::Open);
    connect(a, &QAction::triggered, this, [fm] { fm->open_project(); });
    file->addSeparator();
    a = file->addAction(QStringLiteral("&Save Project"));
    a->setShortcut(QKeySequence::Save);
    connect(a, &QAction::triggered, this, [fm] { fm->save_project(false); });
    a = file->addAction(QStringLiteral("Save Project &As..."));
    a->setShortcut(QKeySequence::SaveAs);
    connect(a, &QAction::triggered, this, [fm] { fm->save_project(true); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    a = help->addAction(QStringLiteral("&User Manual"));
    a->setShortcut(QKeySequence(QStringLiteral("F1")));
    connect(a, &QAction::triggered, this, [fm] { fm->open_user_manual(); });
}
