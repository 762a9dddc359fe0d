/*
 * Passes each question or message of the wizard to Qt's static modal dialogs, which return only
 * once the user has answered.
 */
#include "app/cad/wizard_dialogs.hpp"

#include <QFileDialog>
#include <QMessageBox>

namespace cad {

QString WizardDialogs::open_file(QWidget* parent, const QString& title, const QString& filter) {
    // The empty directory leaves the starting folder to Qt.
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

void WizardDialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void WizardDialogs::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void WizardDialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

}  // namespace cad
