/*
 * Joins path parts onto one base folder, which is the override while that is non-empty and the
 * executable's folder otherwise.
 */
#include "app/selection/resource_path.hpp"

#include <QCoreApplication>
#include <QDir>

namespace {
// A function-local static is built on first use, whatever the initialisation order.
QString& base_override() {
    static QString base;
    return base;
}
}  // namespace

void set_resource_base(const QString& folder) { base_override() = folder; }

QString resource_path(std::initializer_list<QString> parts) {
    QString path = base_override().isEmpty() ? QCoreApplication::applicationDirPath()
                                             : QDir(base_override()).absolutePath();
    for (const QString& p : parts) path += QDir::separator() + p;
    return path;
}
