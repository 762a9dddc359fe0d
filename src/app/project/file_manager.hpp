#pragma once
// The project manager: New, Open and Save of project files and the user manual. Built by
// the main window before its menus and pages; it reads the window only when a command runs.
#include <QString>

class MainWindow;

class FileManager {
public:
    explicit FileManager(MainWindow* main_window) : main_window(main_window) {}

    MainWindow* main_window;
    // Empty when no project file is known (at start and after New).
    QString current_project_path;
    QString current_project_name;
};
