/*
 * Picks the folder a file dialog starts in and stores the folder of an answered one as a setting.
 * Both directions go through the same test, so an unsuitable folder is neither stored nor offered
 * from the setting.
 */
#include "app/project/start_folder.hpp"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include "core/infra/core_config.hpp"

namespace start_folder {

namespace {

// A folder that exists and is not the working folder (the process's current folder).
bool usable(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QFileInfo info(folder);
    if (!info.isDir()) return false;
    std::error_code ec;
    const std::filesystem::path work = std::filesystem::current_path(ec);
    // If the working folder cannot be determined there is nothing to compare with, and an existing
    // folder is accepted.
    if (ec) return true;
    // equivalent compares the folders on disk, not their spelling, so a link to the working folder
    // is recognised too.
    return !std::filesystem::equivalent(std::filesystem::path(folder.toStdString()), work, ec);
}

}  // namespace

QString for_dialog(const QString& project_path) {
    if (!project_path.isEmpty()) {
        const QString project_folder = QFileInfo(project_path).absolutePath();
        if (usable(project_folder)) return project_folder;
    }
    const Json last = core_config::get_setting(kLastFolderKey);
    if (last.is_string()) {
        const QString folder = QString::fromStdString(last.get<std::string>());
        if (usable(folder)) return folder;
    }
    return QDir::homePath();
}

void remember(const QString& chosen_file) {
    if (chosen_file.isEmpty()) return;
    const QString folder = QFileInfo(chosen_file).absolutePath();
    if (usable(folder)) core_config::set_setting(kLastFolderKey, folder.toStdString());
}

}  // namespace start_folder
