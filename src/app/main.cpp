#include <QApplication>

#include "app/shell/main_window.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/infra/pool/worker.hpp"

int main(int argc, char** argv) {
    if (pool::is_pool_worker(argc, argv)) return pool::run_pool_worker(argc, argv);
    pool::register_pool_tasks();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    MainWindow window;
    window.show();
    return QApplication::exec();
}
