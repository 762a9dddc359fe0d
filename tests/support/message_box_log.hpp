#pragma once
// Answers every modal message box that opens while it lives, keeping what each showed, so a
// UI test can drive code that asks the user and then check the questions.
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <vector>

namespace test_support {

class MessageBoxLog {
public:
    struct Box {
        QString title, text;
        QMessageBox::Icon icon;
    };
    // `answer` is pressed in a box that has it; any other box closes with Ok.
    explicit MessageBoxLog(QMessageBox::StandardButton answer = QMessageBox::Ok) {
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            seen.push_back({box->windowTitle(), box->text(), box->icon()});
            if (QAbstractButton* b = box->button(answer)) b->click();
            else box->done(QMessageBox::Ok);
        });
        timer_.start(2);
    }
    std::vector<QString> titles() const {
        std::vector<QString> out;
        for (const auto& b : seen) out.push_back(b.title);
        return out;
    }
    std::vector<Box> seen;

private:
    QTimer timer_;
};

}  // namespace test_support
