#pragma once
// Application-wide filter: the mouse wheel never changes a combo box or spin box. The
// wheel event goes to the nearest enclosing scroll area instead, so the page scrolls;
// with none around, nothing happens.
#include <QObject>

class _WheelGuard : public QObject {
    Q_OBJECT
public:
    bool eventFilter(QObject* obj, QEvent* ev) override;
};
