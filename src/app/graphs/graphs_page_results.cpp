// The results the page loads and the data its commands read: project data, results files
// and the family.
#include <QCoreApplication>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "app/graphs/graphs_page.hpp"
#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/log.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kPmsmFile = "pmsm_simulation_results.json";
constexpr const char* kImFile = "im_simulation_results.json";

Json read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) throw std::runtime_error("cannot read " + path.string());
    return infra::read_json(bytes);
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

std::string program_dir() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath().toStdString() : std::string();
}

// The first of the working folder's and the program's copies of `name` that loads; {}
// when none does. A copy that fails prints "[Page6] <name> read error: <reason>".
Json first_loading(const std::string& name) {
    std::error_code ec;
    for (const fs::path& dir : {fs::current_path(ec), fs::path(program_dir())}) {
        if (dir.empty()) continue;
        const fs::path path = dir / name;
        if (!present(path)) continue;
        try {
            return read_file(path);
        } catch (const std::exception& e) {
            infra::print_line("[Page6] " + name + " read error: " + e.what());
        }
    }
    return Json::object();
}

fs::path folder_of(const std::string& results_dir) {
    std::error_code ec;
    return results_dir.empty() ? fs::current_path(ec) : fs::path(results_dir);
}

const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

}  // namespace

void GraphsPage::update_fields(const Json& /*data*/) {
    simulation_results = Json();
    if (_active_family().find("Induction") == std::string::npos) return;
    const fs::path path = folder_of(results_dir) / kImFile;
    if (!present(path)) return;
    try {
        simulation_results["im_results"] = read_file(path);
    } catch (const std::exception& e) {
        infra::print_line(std::string("[Page6] ") + kImFile + " read error: " + e.what());
    }
}

Json GraphsPage::_get_project_data() const {
    if (MainWindow* w = parent_window(); w && w->file_manager) {
        try {
            return w->file_manager->_collect_all_data();
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page6] _get_project_data from UI failed: ") + e.what());
        }
    }
    return first_loading("project_data.json");
}

Json GraphsPage::_get_results_data() const { return first_loading(kPmsmFile); }

const Json& GraphsPage::_get_im() const {
    if (!simulation_results.is_object()) return empty_map();
    const auto it = simulation_results.find("im_results");
    return it == simulation_results.end() || !it->is_object() ? empty_map() : *it;
}

std::string GraphsPage::_active_family() const {
    try {
        if (MainWindow* w = parent_window(); w && w->motor_selection_page) {
            const Json values = w->motor_selection_page->get_values();
            const auto it = values.find("Mot_Family");
            if (it != values.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
    } catch (const std::exception&) {
    }
    const fs::path dir = folder_of(results_dir);
    try {
        if (present(dir / kImFile)) {
            const Json im = read_file(dir / kImFile);
            const auto it = im.is_object() ? im.find("motor_family") : im.end();
            if (im.is_object() && it != im.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
    } catch (const std::exception&) {
    }
    return present(dir / kPmsmFile) ? "PMSM" : "";
}
