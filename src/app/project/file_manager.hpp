#pragma once
// The project manager: New, Open and Save of project files and the user manual. Built by
// the main window before its menus and pages; it reads the window only when a command runs.
#include <QString>

#include "core/infra/json/json.hpp"

class MainWindow;

class FileManager {
public:
    explicit FileManager(MainWindow* main_window) : main_window(main_window) {}
    virtual ~FileManager() = default;

    static const QString QVL_FILTER;
    static const QString QVL_EXT;

    MainWindow* main_window;
    // Empty when no project file is known (at start and after New).
    QString current_project_path;
    QString current_project_name;

    bool save_project(bool save_as = false);
    bool open_project();
    bool new_project();
    void open_user_manual();

    // Page 1, then pages 2-4 (the geometry map twice), page 1's identity last.
    virtual Json _collect_all_data();
    void _load_data_to_pages(const Json& data);
    void _load_results_to_pages();
    void _clear_working_files();
};
