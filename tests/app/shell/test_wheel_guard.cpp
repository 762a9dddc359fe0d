/*
 * Sends synthetic wheel events to combo boxes, spin boxes and other widgets while an
 * application-wide event filter is installed. Guarded boxes must keep their value while the
 * nearest scroll area moves, and other widgets must still receive their events. Each test builds
 * and shows its widgets first, because scroll bars have a range only after layout, and then
 * installs the filter for a scope.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>

#include "app/shell/wheel_guard.hpp"

namespace {

// One notch down, delivered through the application as the window system would.
bool turn_wheel(QWidget* target) {
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    // Qt counts wheel angles in eighths of a degree, so -120 is 15 degrees towards the user.
    QWheelEvent ev(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    // sendEvent is synchronous, so the event can live on the stack, and it passes through the
    // filters installed on the application.
    return QApplication::sendEvent(target, &ev);
}

struct Counted {
    int wheels = 0;
};
class CountingLineEdit : public QLineEdit, public Counted {
protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        QLineEdit::wheelEvent(e);
    }
};
class CountingWidget : public QWidget, public Counted {
protected:
    // The base class ignores the event, so after counting it still travels on to the parent.
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        QWidget::wheelEvent(e);
    }
};

QComboBox* combo_with_items() {
    auto* c = new QComboBox;
    c->addItems({"1", "2", "3", "4"});
    // Starting in the middle leaves room to move: an unguarded notch down goes from index 1 to 2.
    c->setCurrentIndex(1);
    return c;
}

// A scroll area whose content is taller than its view, holding `inside` near the top.
struct ScrollPage {
    // The layout and the scroll area take ownership, so `inside` is deleted together with the
    // page.
    explicit ScrollPage(QWidget* inside) {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->addWidget(inside);
        layout->addSpacing(2000);
        area.setWidget(content);
        area.resize(300, 200);
        area.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    }
    int position() const { return area.verticalScrollBar()->value(); }
    QScrollArea area;
};

// Ties the filter to a scope, so a test can compare guarded and unguarded behaviour on the same
// widget.
struct GuardInstalled {
    GuardInstalled() { qApp->installEventFilter(&guard); }
    ~GuardInstalled() { qApp->removeEventFilter(&guard); }
    _WheelGuard guard;
};

}  // namespace

TEST(WheelGuard, BoxesInAScrollAreaKeepTheirValueAndThePageScrolls) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        std::function<QString(QWidget*)> value;
    };
    // Spin boxes and the date edit share QAbstractSpinBox, so one cast covers everything that is
    // not a combo box.
    auto text_of = [](QWidget* w) {
        if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
        return qobject_cast<QAbstractSpinBox*>(w)->text();
    };
    const Case cases[] = {
        {"combo box", [] { return combo_with_items(); }, text_of},
        {"spin box",
         [] {
             auto* s = new QSpinBox;
             s->setValue(5);
             return s;
         },
         text_of},
        {"double spin box",
         [] {
             auto* s = new QDoubleSpinBox;
             s->setValue(2.5);
             return s;
         },
         text_of},
        {"date edit", [] { return new QDateEdit(QDate(2024, 5, 6)); }, text_of},
    };
    for (const Case& c : cases) {
        QWidget* box = c.make();
        ScrollPage page(box);
        const QString before = c.value(box);
        {
            // The inner scope removes the filter before the second notch below, which has to reach
            // the box.
            GuardInstalled guard;
            EXPECT_TRUE(turn_wheel(box)) << c.name;
            EXPECT_EQ(c.value(box), before) << c.name;
            EXPECT_GT(page.position(), 0) << c.name;
        }
        // Without the guard the same notch changes the value: the test's event is a real one.
        turn_wheel(box);
        EXPECT_NE(c.value(box), before) << c.name;
    }
}

TEST(WheelGuard, ComboInATableCellScrollsTheTableNotThePage) {
    auto* table = new QTableWidget(50, 1);
    // Fifty rows do not fit in 150 pixels, so the table has its own scroll range and can use up
    // the notch before the page sees it.
    table->setFixedSize(200, 150);
    auto* combo = combo_with_items();
    table->setCellWidget(0, 0, combo);
    ScrollPage page(table);
    GuardInstalled guard;
    turn_wheel(combo);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_GT(table->verticalScrollBar()->value(), 0);
    EXPECT_EQ(page.position(), 0);
}

TEST(WheelGuard, BoxWithoutScrollAreaIgnoresTheWheel) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* spin = new QSpinBox;
    spin->setValue(5);
    auto* combo = combo_with_items();
    layout->addWidget(spin);
    layout->addWidget(combo);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GuardInstalled guard;
    // The event counts as handled even though there is nothing to scroll.
    EXPECT_TRUE(turn_wheel(spin));
    EXPECT_TRUE(turn_wheel(combo));
    EXPECT_EQ(spin->value(), 5);
    EXPECT_EQ(combo->currentIndex(), 1);

    // Keys still work on a guarded box.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 2);
    // QTest sends the key straight to the widget, so the spin box steps from 5 to 6 although the
    // combo box was given the focus.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(spin->value(), 6);
}

TEST(WheelGuard, OtherWidgetsGetTheirWheelEvents) {
    auto* edit = new CountingLineEdit;
    auto* plain = new CountingWidget;
    plain->setMinimumSize(50, 50);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->addWidget(edit);
    layout->addWidget(plain);
    ScrollPage page(holder);
    GuardInstalled guard;
    turn_wheel(edit);
    turn_wheel(plain);
    // The two widgets are siblings, so an event passed up from one never reaches the other, and
    // exactly 1 means neither swallowed nor repeated.
    EXPECT_EQ(edit->wheels, 1);
    EXPECT_EQ(plain->wheels, 1);
}
