/*
 * Takes wheel events aimed at combo boxes and spin boxes and hands them to the viewport of the
 * nearest scroll area up the parent chain.
 */
#include "app/shell/wheel_guard.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

bool _WheelGuard::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() != QEvent::Wheel) return false;
    if (!qobject_cast<QComboBox*>(obj) && !qobject_cast<QAbstractSpinBox*>(obj)) return false;
    for (QObject* up = obj->parent(); up; up = up->parent()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            QApplication::sendEvent(area->viewport(), ev);
            break;
        }
    }
    // True stops the event here, so the box keeps its value even when no scroll area was found.
    return true;
}
