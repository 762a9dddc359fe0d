/*
 * Exports the assembled FEMM model to a DXF file the user chooses. The handler finds the model on
 * disk, asks for a target, opens the model in a FEMM session and has it write the drawing. Success
 * is judged by the target file's type, size and time, not by the solver's answer. Once the target
 * is chosen, standard exceptions end in one handler that closes the session and shows the message.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <chrono>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "app/project/file_manager.hpp"
#include "app/project/start_folder.hpp"
#include "app/reports/report_images.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/femm/femm.hpp"

namespace fs = std::filesystem;

namespace {

// The assembled model: the working folder's first, then the one beside the program.
std::optional<fs::path> find_assembled_model() {
    // The error_code overloads keep these queries from throwing; an unreadable working folder
    // gives an empty path, which the loop skips.
    std::error_code ec;
    const fs::path folders[] = {fs::current_path(ec), fs::path(QCoreApplication::applicationDirPath().toStdString())};
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        const fs::path model = folder / "temp_wdg.FEM";
        // The first test looks at the entry itself without following it, so a symbolic link counts
        // as found even when its target is gone.
        if (fs::exists(fs::symlink_status(model, ec)) || fs::exists(model, ec)) return model;
    }
    return std::nullopt;
}

// State of the target just before the solver call; the time means something only while `exists` is
// true.
struct FileStamp {
    bool exists = false;
    fs::file_time_type mtime;
};

FileStamp stamp_of(const fs::path& p) {
    std::error_code ec;
    FileStamp s;
    s.mtime = fs::last_write_time(p, ec);
    s.exists = !ec;
    return s;
}

// The solver may answer without writing anything; only a fresh, non-empty regular file
// counts as written.
bool written_since(const fs::path& target, const FileStamp& before, fs::file_time_type started) {
    std::error_code ec;
    // The error test stands last because a failing file_size returns the largest possible value,
    // not 0, and reports the failure through `ec`.
    if (!fs::is_regular_file(target, ec) || fs::file_size(target, ec) == 0 || ec) return false;
    const auto mtime = fs::last_write_time(target, ec);
    if (ec) return false;
    // File times come from a coarser clock than the one read before the call.
    if (mtime < started - std::chrono::seconds(1)) return false;
    // An overwritten file must also carry a new time: the one-second allowance alone would accept
    // a file saved half a second before the call and left untouched by it.
    return !before.exists || mtime != before.mtime;
}

}  // namespace

void MainWindow::on_export_geometry_dxf() {
    const std::optional<fs::path> model = find_assembled_model();
    if (!model) {
        QMessageBox::warning(this, QStringLiteral("Geometry not available"),
                             QStringLiteral("No assembled geometry to export. Click \"Preview Winding\" on Page 3 "
                                            "(or run a simulation) first, then try again."));
        return;
    }
    const QString project = file_manager ? file_manager->current_project_name : QString();
    // A project called "pump" proposes pump_geometry.dxf.
    const QString default_name =
        project.isEmpty() ? QStringLiteral("motor_geometry.dxf") : project + QStringLiteral("_geometry.dxf");
    const QString folder = start_folder::for_dialog(file_manager ? file_manager->current_project_path : QString());
    QString target = QFileDialog::getSaveFileName(this, QStringLiteral("Export Geometry as DXF"),
                                                  QDir(folder).filePath(default_name),
                                                  QStringLiteral("DXF Files (*.dxf)"));
    if (target.isEmpty()) return;
    // The test ignores case: OUT.DXF stays as it is, while out becomes out.dxf.
    if (!target.toLower().endsWith(QStringLiteral(".dxf"))) target += QStringLiteral(".dxf");
    // Runs before the export is attempted, so it happens whether or not that succeeds.
    start_folder::remember(target);

    try {
        const std::string model_path = _femm_path(model->string());
        const std::string target_path = _femm_path(target.toStdString());
        // Refused texts are found before any session exists, so nothing reaches the solver.
        femm::format_command("mi_savedxf", femm::Args{femm::Arg(target_path)});
        femm::format_command("open", femm::Args{femm::Arg(model_path)});

        femm::openfemm(0);
        femm::opendocument(model_path);
        // Both are read right before the save, and the start time comes from the clock that file
        // times use, so it can be compared with the file's.
        const FileStamp before = stamp_of(fs::path(target_path));
        const auto started = fs::file_time_type::clock::now();
        femm::call("mi_savedxf", {femm::Arg(target_path)});
        femm::closefemm();
        if (!written_since(fs::path(target_path), before, started))
            throw std::runtime_error("No DXF file was written to " + target.toStdString() + ".");
        QMessageBox::information(this, QStringLiteral("Export Geometry"),
                                 QStringLiteral("Geometry exported to:\n") + target);
    } catch (const std::exception& e) {
        // The failure may have come before, during or after the session, so there may be nothing
        // left to close. An exception from this call is swallowed so that the original message
        // still reaches the user.
        try {
            femm::closefemm();
        } catch (...) {
        }
        QMessageBox::critical(this, QStringLiteral("Export Geometry failed"),
                              QStringLiteral("Failed to export DXF:\n") + QString::fromStdString(e.what()));
    }
}
