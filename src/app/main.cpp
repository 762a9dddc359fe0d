#include <QApplication>

#include <cstdio>

#include "app/shell/main_window.hpp"
#include "core/infra/femm/engine_endpoint.hpp"

int main(int argc, char** argv) {
    // The run log goes to the launching terminal line by line.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    femm::install_engine_factory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
