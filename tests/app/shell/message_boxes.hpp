#pragma once
// Answers the next modal message box and remembers what it showed.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <optional>

struct SeenBox {
    QString title, text;
    QMessageBox::Icon icon;
    QList<QMessageBox::StandardButton> buttons;
};

// `answer` is the button pressed when the box has it; otherwise the box closes with Ok.
inline std::shared_ptr<std::optional<SeenBox>> close_next_box(QMessageBox::StandardButton answer = QMessageBox::Ok) {
    auto seen = std::make_shared<std::optional<SeenBox>>();
    auto* timer = new QTimer;
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, seen, ticks, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (++*ticks > 300) timer->deleteLater();
            return;
        }
        QList<QMessageBox::StandardButton> buttons;
        for (QAbstractButton* b : box->buttons()) buttons << box->standardButton(b);
        *seen = SeenBox{box->windowTitle(), box->text(), box->icon(), buttons};
        timer->stop();
        timer->deleteLater();
        if (QAbstractButton* b = box->button(answer)) b->click();
        else box->done(QMessageBox::Ok);
    });
    timer->start(5);
    return seen;
}
