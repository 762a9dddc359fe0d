#include "app/shell/main_window.hpp"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Quorvel - New Project"));
    resize(1280, 800);
}
