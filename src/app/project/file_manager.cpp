/*
 * Saving merges the values of pages 1 to 4 into one JSON map and writes it to a .qvl file; opening
 * reads such a map, hands it back to the same pages and then has the results and graphs pages
 * reload. The current project's path and name are the state the commands share: saving and opening
 * set them, starting a new project empties them, and an empty path makes the next save ask for a
 * file. Opening and starting anew first check that no simulation is running. Page pointers are
 * tested before use, so an absent page is passed over.
 */
#include "app/project/file_manager.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>
#include <boost/stacktrace.hpp>
#include <exception>
#include <filesystem>
#include <string>

#include "app/geometry/custom_leftovers.hpp"
#include "app/project/start_folder.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/selection/resource_path.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/page_interfaces.hpp"
#include "app/shell/uncaught.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/log.hpp"
#include "core/project/qvl_io.hpp"

namespace fs = std::filesystem;

const QString FileManager::QVL_FILTER = QStringLiteral("Quorvel Project (*.qvl)");
const QString FileManager::QVL_EXT = QStringLiteral(".qvl");

namespace {

// The missing-file message in open_user_manual spells this name out again, so a rename has to
// touch both places.
const QString kManual = QStringLiteral("D - 00001 User Guide.pdf");

// A console view of one value: texts quoted, missing or null as None.
std::string shown(const Json& data, const char* key) {
    const auto it = data.find(key);
    if (it == data.end() || it->is_null()) return "None";
    if (it->is_string()) return "'" + it->get<std::string>() + "'";
    return infra::write_json(*it, 0);
}

// Builds the line that save and open print, so the same three values can be compared across a
// round trip. With Skew set to the text Yes and no Corelength in the map, it ends in Skew='Yes'
// Corelength=None.
std::string slices_line(const char* lead, const Json& data) {
    return std::string(lead) + shown(data, "Number of Slices") + "  Skew=" + shown(data, "Skew") +
           "  Corelength=" + shown(data, "Corelength");
}

// Cuts at the last dot only, so "motor.v2.qvl" gives "motor.v2". A dot in first place does not
// count as the start of a suffix: ".qvl" stays whole instead of becoming an empty name.
QString base_name(const QString& path) {
    const QString file = QFileInfo(path).fileName();
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? file.left(dot) : file;
}

// Rethrowing is how the type behind an exception_ptr is recovered, which lets a catch (...) block
// show the message of a standard exception and still have a text for anything else.
QString error_text(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromStdString(ex.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs one page's update and turns whatever it throws into console output, so the remaining pages
// still get their turn. The label only names the page in the warning.
template <class Call>
void guarded_update(const char* label, Call call) {
    try {
        call();
    } catch (const std::exception& e) {
        infra::print_line(std::string("Warning: ") + label + ".update_fields raised an error: " + e.what());
        infra::print_error_line(format_trace("std::exception", e.what(), boost::stacktrace::stacktrace()));
    } catch (...) {
        infra::print_line(std::string("Warning: ") + label + ".update_fields raised an error: unknown error");
        infra::print_error_line(format_trace("unknown", "unknown error", boost::stacktrace::stacktrace()));
    }
}

}  // namespace

// The order of the merges matters, because the pages' maps can share keys. Page 1's map is kept in
// its own variable since its identity is applied once more at the very end.
Json FileManager::_collect_all_data() {
    MainWindow* w = main_window;
    Json all = Json::object();
    const Json page1 = w->motor_selection_page ? w->motor_selection_page->get_values() : Json::object();
    infra::merge_json(all, page1);
    // Kept outside the merge because it is used three times: merged here, merged again after the
    // later pages, and passed to drop_custom_leftovers. Without a geometry page it stays an empty
    // object, and those calls still get a valid map.
    Json geometry = Json::object();
    if (w->geometry_page) geometry = w->geometry_page->get_values();
    infra::merge_json(all, geometry);
    if (w->winding_page) infra::merge_json(all, w->winding_page->get_values());
    if (w->simulation_page) infra::merge_json(all, w->simulation_page->get_values());
    // Pages 3 and 4 may carry their own copies of geometry keys, so the geometry page's values go
    // in again after theirs.
    infra::merge_json(all, geometry);
    geom::drop_custom_leftovers(all, geometry);
    // The family on page 1 decides what is saved, whatever page 2 last received.
    MainWindow::_apply_motor_identity(all, page1);
    return all;
}

// Page 1 is restored outside guarded_update, so an exception from it travels to open_project and
// ends the opening with an error box. Errors of the other three pages are logged and the loading
// goes on.
void FileManager::_load_data_to_pages(const Json& data) {
    MainWindow* w = main_window;
    if (w->motor_selection_page) w->motor_selection_page->restore_values(data);
    if (w->geometry_page)
        guarded_update("geometry_page", [&] {
            // A parametric record cannot be told from page 1's values by update_fields,
            // so an import still active from before would leak into this project.
            w->geometry_page->reset_geometry_source();
            w->geometry_page->update_fields(data);
        });
    if (w->winding_page)
        guarded_update("winding_page", [&] {
            // The fields go in before the saved diagram is shown; if the update throws, the
            // diagram step is skipped with it, as both share one guard.
            w->winding_page->update_fields(data);
            w->winding_page->show_saved_diagram();
        });
    if (w->simulation_page)
        guarded_update("simulation_page", [&] { w->simulation_page->update_fields(data); });
}

// Takes no project data: the two pages are just told to refresh. Each has its own try block, so
// results that cannot be read cost one console warning and do not keep the graphs from refreshing.
void FileManager::_load_results_to_pages() {
    MainWindow* w = main_window;
    if (w->results_page) {
        try {
            w->results_page->load_all_results();
            infra::print_line("Page5 results refreshed");
        } catch (const std::exception& e) {
            infra::print_line(std::string("Warning: Could not populate Page5: ") + e.what());
        }
    }
    if (w->graphs_page) {
        try {
            w->graphs_page->update_fields(nullptr);
            infra::print_line("Page6 graphs refreshed");
        } catch (const std::exception& e) {
            infra::print_line(std::string("Warning: Could not populate Page6: ") + e.what());
        }
    }
}

void FileManager::_clear_working_files() {
    const fs::path folder = fs::current_path();
    // The folder is listed completely before anything is deleted, since the standard leaves open
    // whether a running directory_iterator notices entries removed meanwhile.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // With an error code is_directory answers false on failure instead of throwing, so an
        // entry whose type cannot be read stays in the list.
        std::error_code ec;
        if (!entry.is_directory(ec)) files.push_back(entry.path());
    }
    // Only the file name is converted to upper case, so the extension passed in must already be
    // upper case. "temp_wdg.fem" matches ".FEM": the comparison starts at index 12 - 4 = 8, the
    // dot.
    auto ends_ci = [](const std::string& s, const std::string& ext) {
        // Without this test the unsigned subtraction below would wrap for names shorter than the
        // extension and index far outside the string.
        if (s.size() < ext.size()) return false;
        for (std::size_t i = 0; i < ext.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(s[s.size() - ext.size() + i])) != ext[i])
                return false;
        return true;
    };
    auto clear = [](const fs::path& p) {
        std::error_code ec;
        const std::string name = p.filename().string();
        // There are three outcomes: removed, failed with an error code, or already gone. In the
        // last case remove returns false with no error, and nothing is printed.
        if (fs::remove(p, ec))
            infra::print_line("Cleared: " + name);
        else if (ec)
            infra::print_line("Warning: Could not clear " + name + ": " + ec.message());
    };
    for (const char* ext : {".FEM", ".ANS"})
        for (const fs::path& p : files)
            if (ends_ci(p.filename().string(), ext)) clear(p);
    for (const char* name : {"pmsm_simulation_results.json", "im_simulation_results.json"}) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing and is removed too.
        if (fs::exists(fs::symlink_status(folder / name, ec))) clear(folder / name);
    }
}

// Returns true only when the file has been written; cancelling the dialog returns false before the
// path or name changes. The values are collected before the dialog opens, so what is written is
// the state at the moment of the command.
bool FileManager::save_project(bool save_as) {
    const Json data = _collect_all_data();
    infra::print_line(slices_line("[SAVE] Number of Slices being written = ", data));

    if (save_as || current_project_path.isEmpty()) {
        QFileDialog dialog(main_window, QStringLiteral("Save Motor Design Project"),
                           start_folder::for_dialog(current_project_path), QVL_FILTER);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(current_project_name.isEmpty() ? QStringLiteral("Untitled") : current_project_name);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
        QString chosen = dialog.selectedFiles().constFirst();
        if (chosen.isEmpty()) return false;
        // The suffix is added unless it is there in any letter case: "motor" becomes "motor.qvl",
        // "motor.QVL" stays, and "motor.v2" becomes "motor.v2.qvl". It must come before the path
        // and name are stored, because base_name strips the last suffix.
        if (!chosen.endsWith(QVL_EXT, Qt::CaseInsensitive)) chosen += QVL_EXT;
        start_folder::remember(chosen);
        current_project_path = chosen;
        current_project_name = base_name(chosen);
    }

    try {
        qvl_io::_write_qvl_file(fs::path(current_project_path.toStdString()), data);
        main_window->setWindowTitle(QStringLiteral("Quorvel - ") + current_project_name);
        QMessageBox::information(main_window, QStringLiteral("Save Successful"),
                                 QStringLiteral("Project saved to:\n") + current_project_path);
        return true;
    } catch (...) {
        QMessageBox::critical(main_window, QStringLiteral("Save Error"),
                              QStringLiteral("Failed to save project:\n") + error_text(std::current_exception()));
        return false;
    }
}

bool FileManager::open_project() {
    // Opening replaces the scratch and results files a running simulation works on.
    if (main_window->refuse_while_simulation_running()) return false;
    QFileDialog dialog(main_window, QStringLiteral("Open Motor Design Project"),
                       start_folder::for_dialog(current_project_path), QVL_FILTER);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty()) return false;
    start_folder::remember(chosen);

    // A file that is not a zip archive gets its own warning and leaves the open project untouched.
    // Errors found later, while reading the archive, end in the Open Error box instead.
    if (!qvl_io::is_zip_file(fs::path(chosen.toStdString()))) {
        QMessageBox::warning(main_window, QStringLiteral("Invalid File"),
                             QStringLiteral("The selected file is not a valid .qvl project file."));
        return false;
    }
    try {
        // The whole file is read before any project state changes, so a failed read leaves the
        // current path, name and pages as they were.
        const Json data = qvl_io::_read_qvl_file(fs::path(chosen.toStdString()));
        infra::print_line(slices_line("[OPEN] Number of Slices read from file = ", data));
        current_project_path = chosen;
        current_project_name = base_name(chosen);
        if (main_window->simulation_page) main_window->simulation_page->forget_last_run();
        _load_data_to_pages(data);
        _load_results_to_pages();
        main_window->setWindowTitle(QStringLiteral("Quorvel - ") + current_project_name);
        QMessageBox::information(main_window, QStringLiteral("Open Successful"),
                                 QStringLiteral("Project loaded from:\n") + chosen);
        return true;
    } catch (...) {
        QMessageBox::critical(main_window, QStringLiteral("Open Error"),
                              QStringLiteral("Failed to open project:\n") + error_text(std::current_exception()));
        return false;
    }
}

bool FileManager::new_project() {
    // Clearing would delete the files of a running simulation.
    if (main_window->refuse_while_simulation_running()) return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("New Project"),
                    QStringLiteral("Are you sure you want to create a new project?\nUnsaved changes will be lost."),
                    QMessageBox::Yes | QMessageBox::No, main_window);
    // Pressing Enter without choosing must not discard unsaved work, so No is the default. Closing
    // the box is not Yes either and also ends here.
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() != QMessageBox::Yes) return false;
    // With the path empty, the next save asks for a file instead of writing over the project just
    // left.
    current_project_path.clear();
    current_project_name.clear();
    _clear_working_files();
    MainWindow* w = main_window;
    // Page 1 is reset before the others because its fresh values are read right after as the
    // identity the geometry page starts from. Read earlier, they would carry the old motor into
    // the new project.
    if (w->motor_selection_page) w->motor_selection_page->reset_values();
    // Every page's copy of the project goes: the pages hand their copies on to each other,
    // so a key any of them kept would come back in the next run.
    const Json identity = w->motor_selection_page ? w->motor_selection_page->get_values() : Json::object();
    if (w->geometry_page) guarded_update("geometry_page", [&] { w->geometry_page->start_new_project(identity); });
    if (w->winding_page) guarded_update("winding_page", [&] { w->winding_page->start_new_project(); });
    if (w->simulation_page) guarded_update("simulation_page", [&] { w->simulation_page->start_new_project(); });
    w->_rated_speed_typed = false;
    w->show_page1();
    w->setWindowTitle(QStringLiteral("Quorvel - New Project"));
    return true;
}

// Hands the file to the desktop's own viewer. If it is not there, the message shows the full path
// that was tried, so the user knows where to put it.
void FileManager::open_user_manual() {
    const QString path = resource_path({kManual});
    if (QFileInfo(path).isFile()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        return;
    }
    QMessageBox::warning(main_window, QStringLiteral("User Manual Not Found"),
                         QStringLiteral("Could not locate D - 00001 User Guide.pdf.\n\nPlease place the file here:\n") +
                             path);
}
