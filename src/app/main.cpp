#include <QApplication>

#include "app/shell/main_window.hpp"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
