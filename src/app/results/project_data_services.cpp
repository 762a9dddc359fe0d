// The project data the fillers read besides the results file: the project record, the
// live inputs of design pages 1 to 3 and the first usable positive number of a list.
#include "app/project/file_manager.hpp"
#include "app/results/results_files.hpp"
#include "app/results/results_page.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "core/infra/json/objects.hpp"
#include "core/infra/log.hpp"
#include "core/infra/num.hpp"

// Live window data wins over the disk: project_data.json is tried only when there is no window or
// file manager, or when _collect_all_data() throws. The file is looked up in results_dir before
// program_dir. Failures are printed rather than passed on, and an empty object is returned when no
// source delivers.
Json ResultsPage::_get_project_data() {
    if (MainWindow* w = parent_window(); w && w->file_manager) {
        try {
            return w->file_manager->_collect_all_data();
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page5] _get_project_data from UI failed: ") + e.what());
        } catch (...) {
            infra::print_line("[Page5] _get_project_data from UI failed: unknown error");
        }
    }
    for (const std::string& dir : {results_dir, program_dir}) {
        if (dir.empty()) continue;
        const std::string path = results::join_path(dir, "project_data.json");
        if (!results::path_exists(path)) continue;
        // A parse failure here only moves the loop on, so a damaged copy in results_dir still lets
        // the one in program_dir be used.
        try {
            return results::read_results_json(path);
        } catch (const std::exception& e) {
            infra::print_line(std::string("[Page5] project_data.json read error: ") + e.what());
        }
    }
    return Json::object();
}

// An absent page, one that throws or one whose values are not an object adds nothing, while the
// remaining pages still count. Without a window the result is an empty object.
Json ResultsPage::_geometry_all_data() {
    Json merged = Json::object();
    MainWindow* w = parent_window();
    if (!w) return merged;
    auto take = [&merged](auto* page) {
        if (!page) return;
        try {
            const Json values = page->get_values();
            if (!values.is_object()) return;
            infra::merge_json(merged, values);
        } catch (...) {
        }
    };
    take(w->motor_selection_page);
    take(w->geometry_page);
    take(w->winding_page);
    return merged;
}

// Zero, negative numbers, unparsable strings, nulls and nested containers are passed over: [null,
// 0, -3, 4.5, 7] gives 4.5. A true counts as 1 and therefore qualifies.
std::optional<double> ResultsPage::_first_num(const Json& candidates) {
    auto number = [](const Json& v) -> std::optional<double> {
        if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
        return std::nullopt;
    };
    // A bare value is wrapped so that 5 is handled like [5].
    const Json list = candidates.is_array() ? candidates : Json::array({candidates});
    for (const Json& c : list)
        if (const std::optional<double> x = number(c); x && *x > 0) return x;
    return std::nullopt;
}
