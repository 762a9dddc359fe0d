/*
 * Turns the model, a solution and the winding into picture files for the reports. The two solver
 * pictures share one path: the input is looked up first, then an engine session opens it, sets the
 * view and saves a bitmap, which is checked and converted to PNG. The winding diagram is built
 * from the project data and needs no engine session. Standard exceptions raised while a picture is
 * being made end in a log line and an empty result, so the caller can go on without it.
 */
#include "app/reports/report_images.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <chrono>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/winding/winding_diagram.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/paths.hpp"
#include "core/infra/log.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "[report_images] ";
constexpr double kWidth = 800, kHeight = 600;
// A floor for spotting an empty or cut-off file, far below a real picture: 800 x 600 pixels at
// even one bit each, uncompressed, take 60,000 bytes.
constexpr std::uintmax_t kLeastBitmapBytes = 1000;

std::string& program_folder_override() {
    static std::string folder;
    return folder;
}

std::string in_folder(const std::string& dir, const std::string& name) { return (fs::path(dir) / name).string(); }

bool present(const fs::path& p) {
    // The first test does not follow a link, so a link whose target is gone still counts as
    // present. The error code keeps file system errors from throwing.
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec);
}

std::optional<std::string> find_model() {
    std::error_code ec;
    for (const fs::path& folder : {fs::current_path(ec), fs::path(report_program_folder())}) {
        // current_path gives an empty path when it fails, and the program folder is empty without
        // an application object or an override.
        if (folder.empty()) continue;
        if (const fs::path model = folder / "temp_wdg.FEM"; present(model)) return model.string();
    }
    return std::nullopt;
}

std::string safe_label(std::string label) {
    for (char& c : label)
        if (c == ' ' || c == '/' || c == '-') c = '_';
    return label;
}

void pause(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Window commands the engine may not need; a failure there does not spoil the picture.
template <class F>
void optional_step(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

void close_quietly() {
    try {
        femm::closefemm();
    } catch (const std::exception&) {
    }
}

// Opens the document in a hidden session (the engine draws bitmaps without a window, so no
// model window flashes up), sizes the picture, runs `draw` and saves the bitmap through
// `save`; then checks it, closes the connection and converts it.
template <class Draw, class Save>
std::optional<std::string> capture(const std::string& name, const std::string& document, const std::string& bmp,
                                   const std::string& png, double wait_s, Draw&& draw, Save&& save) {
    try {
        femm::openfemm(1);
        femm::opendocument(_femm_path(document));
        optional_step([] { femm::main_resize(kWidth, kHeight); });
        draw();
        pause(wait_s);
        save(_femm_path(bmp));
        // Checked before the conversion, so an undrawn picture is reported with its size, not as
        // an unreadable file. A throw here leaves the session to the handler below to close.
        _check_bmp(bmp);
        femm::closefemm();
        return _bmp_to_png(bmp, png);
    } catch (const std::exception& e) {
        infra::print_line(kTag + name + " failed: " + e.what());
        // The failure may have come from the conversion, after the normal close, so this can be a
        // second close; its own standard exceptions are dropped.
        close_quietly();
        return std::nullopt;
    }
}

}  // namespace

std::string _femm_path(const std::string& path) { return femm::_femm_path(path); }

std::string report_program_folder() {
    if (!program_folder_override().empty()) return program_folder_override();
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : std::string();
}

void set_report_program_folder(const std::string& folder) { program_folder_override() = folder; }

void _check_bmp(const std::string& bmp_path) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(bmp_path, ec);
    // On an error file_size returns the largest uintmax_t, which would pass the test below; zero
    // makes a missing file fail it.
    if (ec) size = 0;
    if (size < kLeastBitmapBytes)
        throw std::runtime_error("FEMM wrote a zero/tiny bitmap to " + bmp_path + " (" + std::to_string(size) +
                                 " bytes). The window may not have rendered before the screenshot was taken.");
}

std::string _bmp_to_png(const std::string& bmp_path, const std::string& png_path) {
    // Qt image formats can come from plugins, so they are asked for at run time. Callers must use
    // the returned path, since it names the bitmap when no conversion was possible.
    if (!QImageReader::supportedImageFormats().contains("bmp") || !QImageWriter::supportedImageFormats().contains("png"))
        return bmp_path;
    QImage image;
    if (!image.load(QString::fromStdString(bmp_path), "BMP")) throw std::runtime_error("cannot read the bitmap " + bmp_path);
    if (!image.save(QString::fromStdString(png_path), "PNG")) throw std::runtime_error("cannot write " + png_path);
    return png_path;
}

std::optional<std::string> capture_geometry_image(const std::string& tmp_dir, double wait_s) {
    const std::optional<std::string> model = find_model();
    if (!model) {
        infra::print_line(std::string(kTag) + "temp_wdg.FEM not found \u2014 skipping geometry image");
        return std::nullopt;
    }
    return capture(
        "capture_geometry_image", *model, in_folder(tmp_dir, "geom.bmp"), in_folder(tmp_dir, "geom.png"), wait_s,
        [] { femm::mi_zoomnatural(); }, [](const std::string& bmp) { femm::mi_savebitmap(bmp); });
}

std::optional<std::string> capture_flux_density_image(const std::string& ans_path, const std::string& tmp_dir,
                                                      const std::string& label, double upper_B, double wait_s) {
    if (ans_path.empty() || !present(ans_path)) {
        infra::print_line(kTag + (ans_path.empty() ? std::string("(no path)") : ans_path) +
                          " not found \u2014 skipping " + label + " flux density image");
        return std::nullopt;
    }
    const std::string stem = "fd_" + safe_label(label);
    return capture(
        "capture_flux_density_image(" + label + ")", ans_path, in_folder(tmp_dir, stem + ".bmp"),
        in_folder(tmp_dir, stem + ".png"), wait_s,
        [upper_B] {
            femm::mo_zoomnatural();
            // The upper end of the range comes before the lower. A fixed range, not one fitted to
            // each solution, keeps colours comparable between pictures that share `upper_B`.
            femm::mo_showdensityplot(1, 0, upper_B, 0, "mag");
        },
        [](const std::string& bmp) { femm::mo_savebitmap(bmp); });
}

std::optional<std::string> capture_winding_diagram_image(const Json& all_data, const std::string& tmp_dir) {
    try {
        const WindingFigure figure = build_winding_diagram_figure(all_data, false);
        const std::string png = in_folder(tmp_dir, "winding_diagram.png");
        figure.save_png(QString::fromStdString(png), 150.0, true);
        return png;
    } catch (const std::exception& e) {
        infra::print_line(std::string(kTag) + "capture_winding_diagram_image failed: " + e.what());
        return std::nullopt;
    }
}
