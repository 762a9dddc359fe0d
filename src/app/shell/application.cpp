/*
 * Wraps Qt's event delivery in a catch-all: a throwing handler is logged and its event reported as
 * not handled.
 */
#include "app/shell/application.hpp"

#include "app/shell/uncaught.hpp"

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        log_current_exception();
        return false;
    }
}
