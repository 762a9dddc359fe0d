#pragma once
// Drives the modal windows a test action opens, one handler per window in the order they
// appear. Each handler must close its window (directly or through a nested script).
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "core/materials/library.hpp"

struct BoxSeen {
    QString title, text;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

class ModalScript {
public:
    using Handler = std::function<void(QWidget*)>;

    ModalScript() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start();
    }

    // Handles the next modal window with `handler`.
    ModalScript& then(Handler handler) {
        handlers_.push_back(std::move(handler));
        return *this;
    }
    // Answers the next message box with `button`, recording what it showed.
    ModalScript& box(std::shared_ptr<BoxSeen> seen, QMessageBox::StandardButton button = QMessageBox::Ok) {
        return then([seen, button](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box) {
                if (seen) seen->title = "<not a message box>";
                w->close();
                return;
            }
            if (seen) {
                seen->title = box->windowTitle();
                seen->text = box->text();
                seen->default_button = box->defaultButton() ? box->standardButton(box->defaultButton())
                                                            : QMessageBox::NoButton;
            }
            QAbstractButton* b = box->button(button);
            if (b) b->click();
            else box->done(button);
        });
    }
    bool done() const { return handlers_.empty(); }
    int handled() const { return handled_; }

private:
    void tick() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w == last_.data() || handlers_.empty()) return;
        last_ = w;
        Handler h = std::move(handlers_.front());
        handlers_.pop_front();
        ++handled_;
        // Run outside the timer's slot, so a handler may open further modal windows.
        QPointer<QWidget> target(w);
        QTimer::singleShot(0, [h = std::move(h), target] {
            if (target) h(target.data());
        });
    }

    QTimer timer_;
    std::deque<Handler> handlers_;
    QPointer<QWidget> last_;
    int handled_ = 0;
};

inline std::shared_ptr<BoxSeen> seen_box() { return std::make_shared<BoxSeen>(); }
