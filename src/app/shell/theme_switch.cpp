/*
 * Switches the look of the running application: the mode is set first, then applied to the
 * QApplication, then three pages refresh in turn. Each page runs behind its own handlers, so a
 * throw from one is printed and the next still refreshes.
 */
#include <QApplication>
#include <exception>
#include <string>

#include "app/shell/main_window.hpp"
#include "app/shell/page_interfaces.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/log.hpp"

namespace {

template <class Page>
void refresh_guarded(Page* page, const char* class_name) {
    if (!page) return;
    try {
        page->refresh_theme();
    } catch (const std::exception& e) {
        infra::print_line(std::string("[theme] refresh_theme failed on ") + class_name + ": " + e.what());
    } catch (...) {
        infra::print_line(std::string("[theme] refresh_theme failed on ") + class_name + ": unknown error");
    }
}

}  // namespace

void MainWindow::_set_theme(std::string_view mode) {
    theme::set_theme(mode);
    // Without a QApplication instance the cast gives null and this step is skipped.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        theme::apply_theme(app, std::string(mode));
    refresh_guarded(winding_page, "WindingPage");
    refresh_guarded(results_page, "ResultsPage");
    refresh_guarded(graphs_page, "GraphsPage");
}
