#pragma once
// Where the project and export file dialogs open: the folder of the current project,
// else the last folder a dialog was answered in (the settings file's "last_folder"),
// else the home folder. The working folder holds only scratch files and is never offered.
#include <QString>

namespace start_folder {

inline constexpr const char* kLastFolderKey = "last_folder";

// `project_path` is the current project's file, or empty.
QString for_dialog(const QString& project_path);

// Keeps the folder of `chosen_file` as the last folder used.
void remember(const QString& chosen_file);

}  // namespace start_folder
