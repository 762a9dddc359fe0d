#pragma once
// Answers the next modal file dialog as a user would and remembers what it showed.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <memory>
#include <optional>

struct SeenDialog {
    QString title;
    QStringList filters;
    QString proposed;
    QString folder;  // where it opened
};

// Waits for the next file dialog, records it, types `answer` into its name field and
// accepts it (or rejects it when `answer` is empty). Gives up after `give_up_ms`.
inline std::shared_ptr<std::optional<SeenDialog>> answer_next_dialog(const QString& answer,
                                                                     int give_up_ms = 10000) {
    auto seen = std::make_shared<std::optional<SeenDialog>>();
    auto* timer = new QTimer;
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, answer, waited, give_up_ms] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) {
            if ((*waited += 5) > give_up_ms) {
                timer->stop();
                timer->deleteLater();
            }
            return;
        }
        timer->stop();
        timer->deleteLater();
        auto* edit = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        *seen = SeenDialog{dlg->windowTitle(), dlg->nameFilters(), edit ? edit->text() : QString(),
                           dlg->directory().absolutePath()};
        if (answer.isEmpty()) {
            dlg->reject();
            return;
        }
        edit->setText(answer);
        QMetaObject::invokeMethod(dlg, "accept");
    });
    timer->start(5);
    return seen;
}
