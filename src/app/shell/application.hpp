#pragma once
// The application object. An exception may not cross Qt's event loop, so every one that
// escapes an event handler or slot is caught here, reported as uncaught, and the program
// runs on.
#include <QApplication>

class Application : public QApplication {
public:
    Application(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};
