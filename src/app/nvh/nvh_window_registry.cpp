/*
 * Keeps the installed window factory and a pointer to the live NVH window. Showing datasets reuses
 * that window if it accepts them, and otherwise builds a new one, for which a factory must be
 * installed first.
 */
#include "app/nvh/nvh_window_registry.hpp"

#include <QPointer>

namespace nvh {

namespace {

NvhWindowFactory& installed() {
    static NvhWindowFactory factory;
    return factory;
}

// QPointer turns null when the window is deleted on closing, so the next call builds a new one.
QPointer<QWidget>& live() {
    static QPointer<QWidget> window;
    return window;
}

}  // namespace

NvhWindowFactory set_nvh_window_factory(NvhWindowFactory factory) {
    NvhWindowFactory previous = std::move(installed());
    installed() = std::move(factory);
    return previous;
}

NvhWindowFactory nvh_window_factory() {
    if (!installed()) throw NvhWindowUnavailable("the NVH results window is not part of this build");
    return installed();
}

QWidget* open_nvh_window() { return live().data(); }

QWidget* show_nvh_window(const Json& datasets) {
    QWidget* window = live().data();
    // The cast also gives null for a null pointer, so having no window and having one of another
    // type share the else branch.
    if (auto* view = dynamic_cast<NvhDatasetsView*>(window)) {
        view->set_datasets(datasets);
    } else {
        std::unique_ptr<QWidget> made = nvh_window_factory()(datasets);
        if (!made) throw std::runtime_error("the NVH window could not be built");
        // The old window is closed only once its replacement exists, so a failing factory leaves
        // it open.
        if (window) window->close();
        made->setAttribute(Qt::WA_DeleteOnClose);
        window = made.release();
        live() = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

}  // namespace nvh
