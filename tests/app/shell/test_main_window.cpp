/*
 * Checks the main window as a frame around its six pages: the starting state, the navigation row,
 * the switching off of pages 2 to 6, the refusal during a run, and the end of the program. Some
 * tests build the window with its default pages, others pass a factory to control what a page
 * reports. Button state and stack index are compared together, since navigation has to keep the
 * two in step. Pages are numbered from 1 in names and helpers but from 0 in the stack.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "app/femview/fem_viewer.hpp"
#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/simulation/simulation_page.hpp"
#include "fake_pages.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "message_boxes.hpp"
#include "support/engine_folder.hpp"

namespace {
// Listed in page order, so element i belongs to stack index i.
std::vector<QPushButton*> buttons_of(const MainWindow& w) {
    return {w.page1_btn, w.page2_btn, w.page3_btn, w.page4_btn, w.page5_btn, w.page6_btn};
}
std::vector<bool> checked(const MainWindow& w) {
    std::vector<bool> out;
    for (auto* b : buttons_of(w)) out.push_back(b->isChecked());
    return out;
}
// The expected button state with a single page chosen: only(1) is true followed by five false.
// page must be 1 to 6, as the index is not checked.
std::vector<bool> only(int page) {
    std::vector<bool> v(6, false);
    v[static_cast<std::size_t>(page - 1)] = true;
    return v;
}
}  // namespace

TEST(MainWindow, StartsOnPageOneWithTheNavigationRowAtTheBottomLeft) {
    // Built without a factory, so these are the window's default pages.
    MainWindow w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quorvel - New Project"));
    EXPECT_FALSE(w.isVisible());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.geometry(), QRect(100, 100, 1000, 700));
    EXPECT_FALSE(w.windowIcon().isNull());

    ASSERT_EQ(w.stack->count(), 6);
    EXPECT_EQ(w.stack->currentIndex(), 0);
    const QWidget* pages[] = {w.motor_selection_page, w.geometry_page, w.winding_page,
                              w.simulation_page, w.results_page, w.graphs_page};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(w.stack->widget(i), pages[i]) << i;
    EXPECT_EQ(w.simulation_page->parent_window(), &w);
    EXPECT_EQ(w.results_page->parent_window(), &w);
    EXPECT_EQ(w.graphs_page->parent_window(), &w);
    ASSERT_NE(w.winding_page->num_layers_input(), nullptr);
    EXPECT_EQ(w.file_manager->main_window, &w);
    EXPECT_TRUE(w.file_manager->current_project_path.isEmpty());
    EXPECT_TRUE(w.file_manager->current_project_name.isEmpty());

    EXPECT_EQ(checked(w), only(1));
    const QStringList texts{"Motor Type", "Motor Geometry", "Winding", "Simulation Setup", "Results", "Graphs"};
    // The lower edge of the page stack in window coordinates; each button has to start at or below
    // it.
    const int stack_bottom = w.stack->mapTo(&w, QPoint(0, w.stack->height())).y();
    int previous_right = 0;
    for (int i = 0; i < 6; ++i) {
        QPushButton* b = buttons_of(w)[static_cast<std::size_t>(i)];
        EXPECT_EQ(b->text(), texts[i]);
        EXPECT_TRUE(b->isEnabled());
        EXPECT_TRUE(b->isCheckable());
        const QPoint at = b->mapTo(&w, QPoint(0, 0));
        EXPECT_GE(at.y(), stack_bottom);
        if (i == 0) {
            EXPECT_LE(at.x(), 15);
        } else {
            EXPECT_LE(at.x() - previous_right, 12);  // side by side
        }
        // Carries the right edge to the next pass, where the gap to the following button may be at
        // most 12 pixels.
        previous_right = at.x() + b->width();
    }
    // In a window 1000 wide the last button must end left of x = 800.
    EXPECT_LT(previous_right, w.width() - 200);  // the stretch takes the rest

    // Extra height goes to the page stack; the row keeps its height.
    const int row_height = w.page1_btn->height(), stack_height = w.stack->height();
    w.resize(1000, 900);
    // Gives the layout time to handle the resize; the heights read before that could still be the
    // old ones.
    QTest::qWait(10);
    QApplication::processEvents();
    EXPECT_EQ(w.page1_btn->height(), row_height);
    EXPECT_EQ(w.stack->height(), stack_height + 200);
}

TEST(MainWindow, UnsupportedFamilyAtConstructionDisablesPagesTwoToSix) {
    // Supplies a page whose family is already unsupported when the window receives it. The factory
    // is declared before the window and so outlives it.
    struct OddFamily : RecordingFactory {
        std::unique_ptr<MotorSelectionPage> make_motor_selection_page() override {
            auto p = std::make_unique<MotorSelectionPage>();
            // With signals blocked no change handler hears of the new entry, so the window has to
            // look at the current family itself while it is being constructed.
            p->motor_family->blockSignals(true);
            p->motor_family->insertItem(0, "Axial flux");
            p->motor_family->setCurrentIndex(0);
            p->motor_family->blockSignals(false);
            return p;
        }
    } factory;
    MainWindow w(&factory);
    EXPECT_TRUE(w.page1_btn->isEnabled());
    for (auto* b : {w.page2_btn, w.page3_btn, w.page4_btn, w.page5_btn, w.page6_btn})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_EQ(w.stack->currentIndex(), 0);
}

TEST(MainWindow, DisablingPagesTwoToSixFallsBackToPageOne) {
    MainWindow w;
    w.show();
    // Moves off page 1 first, because the fallback shows only when the page being left is one of
    // those switched off.
    QTest::mouseClick(w.page4_btn, Qt::LeftButton);
    ASSERT_EQ(w.stack->currentIndex(), 3);
    w._set_non_pmsm_pages_enabled(false);
    EXPECT_EQ(w.stack->currentIndex(), 0);
    EXPECT_EQ(checked(w), only(1));
    for (auto* b : {w.page2_btn, w.page3_btn, w.page4_btn, w.page5_btn, w.page6_btn})
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(w.page1_btn->isEnabled());

    w._set_non_pmsm_pages_enabled(false);  // on page 1 already: nothing else changes
    EXPECT_EQ(checked(w), only(1));

    w._set_non_pmsm_pages_enabled(true);
    for (auto* b : buttons_of(w)) EXPECT_TRUE(b->isEnabled());
    // Switching the pages on again does not return to page 4, where the user was before.
    EXPECT_EQ(w.stack->currentIndex(), 0);
}

TEST(MainWindow, RunningSimulationRefusesWithTheSharedBox) {
    RecordingFactory factory;
    MainWindow w(&factory);
    EXPECT_FALSE(w.simulation_running());
    // No box is armed here: without a run the call has to return false and show nothing.
    EXPECT_FALSE(w.refuse_while_simulation_running());

    // The window asks the page at each call, so changing the flag after construction takes effect
    // at once.
    factory.simulation->running = true;
    EXPECT_TRUE(w.simulation_running());
    auto seen = close_next_box();
    EXPECT_TRUE(w.refuse_while_simulation_running());
    ASSERT_TRUE(seen->has_value());
    EXPECT_EQ((*seen)->title, "Simulation running");
    EXPECT_EQ((*seen)->text, "Stop the running simulation first.");
    EXPECT_EQ((*seen)->icon, QMessageBox::Warning);
}

TEST(PlaceholderPages, KeepWhatTheyAreHandedTruthfully) {
    SimulationPage sim;
    EXPECT_EQ(sim.parent_window(), nullptr);
    // Before any run the results are a null Json value, which callers can tell from an empty
    // object.
    EXPECT_TRUE(sim.get_simulation_results().is_null());
    EXPECT_FALSE(sim.simulation_running());
    sim.update_fields(Json::parse(R"({"Mot_Family":"SRM"})"));
    EXPECT_EQ(sim.all_data, Json::parse(R"({"Mot_Family":"SRM"})"));
}

// A model viewer is a window of its own; File > Exit must still end the program.
TEST(MainWindow, ExitClosesTheModelViewersAndEndsTheEventLoop) {
    test_support::EngineFolder folder{"exit"};
    // The viewer factory is a global setting. The previous one is kept here and put back at the
    // end, after the inner block has destroyed the window and the endpoint.
    const femm::ViewerFactory previous = femm::set_viewer_factory({});
    femview::install_viewer_factory();
    {
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        auto ep = femm::make_engine_endpoint(true);
        ep->execute("main_restore()");
        ep->execute("newdocument(0)");
        // Picked out of the top-level widgets by type, because a viewer is not a child of the main
        // window. Exactly one must have appeared for the one new document.
        std::vector<QWidget*> shown_viewers;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (qobject_cast<femview::FemViewer*>(t) && t->isVisible()) shown_viewers.push_back(t);
        ASSERT_EQ(shown_viewers.size(), 1u);

        QAction* exit_action = nullptr;
        for (QAction* a : w.findChildren<QAction*>())
            if (a->text() == "E&xit") exit_action = a;
        ASSERT_NE(exit_action, nullptr);
        // Queued instead of called directly, so that Exit runs once exec() has started its loop
        // and there is a loop to end.
        QTimer::singleShot(0, exit_action, &QAction::trigger);
        // Without the fix the loop would only end here, with another code.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // Exit code 7 separates a timeout from a normal end: if Exit leaves the loop running, the
        // comparison with 0 fails after five seconds and the test does not hang.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(7); });
        watchdog.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_FALSE(w.isVisible());
        EXPECT_FALSE(shown_viewers[0]->isVisible());
    }
    femm::set_viewer_factory(previous);
}
