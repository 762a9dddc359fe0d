/*
 * Finds the motor family by trying three sources in turn and returning the first usable answer.
 * Each source has its own handler, so a failure or an empty text in one leads to the next instead
 * of ending the search.
 */
#include "app/results/active_family.hpp"

#include "app/results/results_files.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"

namespace results {

std::string _active_family(const MainWindow* window, const std::string& results_dir) {
    try {
        if (window && window->motor_selection_page) {
            const Json values = window->motor_selection_page->get_values();
            const auto it = values.find("Mot_Family");
            if (it != values.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                return it->get<std::string>();
        }
    } catch (...) {
    }
    try {
        const std::string im_path = join_path(results_dir, kImResultsFile);
        if (path_exists(im_path)) {
            const Json data = read_results_json(im_path);
            if (data.is_object()) {
                const auto it = data.find("motor_family");
                if (it != data.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
                    return it->get<std::string>();
            }
        }
    } catch (...) {
    }
    try {
        // Only the file's presence is tested. This is also reached when the induction-motor file
        // exists but is unreadable or names no family.
        if (path_exists(join_path(results_dir, kPmsmResultsFile))) return "PMSM";
    } catch (...) {
    }
    return {};
}

}  // namespace results
