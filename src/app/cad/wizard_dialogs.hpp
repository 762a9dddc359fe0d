#pragma once
// The questions and messages of the CAD import wizard: the file dialog and the message
// boxes, behind one interface so a test can answer them. The default shows Qt's own.
#include <QString>

class QWidget;

namespace cad {

class WizardDialogs {
public:
    virtual ~WizardDialogs() = default;
    // The chosen path, or an empty text when the user cancelled.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& filter);
    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    virtual void critical(QWidget* parent, const QString& title, const QString& text);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
};

}  // namespace cad
