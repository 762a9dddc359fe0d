// Following a run: the worker's FEMM-run counts on the bar and the progress text, and a
// page visit in the middle of a run.
#include <QProgressBar>
#include <optional>

#include "app/simulation/run_control.hpp"
#include "core/infra/progress.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

using Progress = SimPageTest;

TEST_F(Progress, CountsReachTheBarAndTheText) {
    PacedEngine engine;
    ScopedEngine slot("SimulatePMSM", engine.fn());
    show(pm_data());
    show_window();
    tick_a_study(*page);
    click(page->simulate_btn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.call_count() == 1; }, 10000));

    // Through the engines' own tracker: 29 solves of an estimated 100.
    std::optional<infra::ProgressTracker> tracker;
    engine.run([&](const infra::ProgressCallback& p, const infra::StopCheck&) {
        tracker.emplace(100, p);
        tracker->tick(std::nullopt, 29);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->progress_label->text() == "FEMM run 29/100"; }, 5000));
    EXPECT_EQ(page->progress_bar->value(), 28);

    const QString label = QString::fromUtf8("Back-EMF \u2014 step 120/301 (slice 1/4)");
    engine.run([&](const infra::ProgressCallback& p, const infra::StopCheck&) { p(37, 412, label.toStdString()); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->progress_label->text().endsWith("FEMM runs]"); }, 5000));
    EXPECT_EQ(page->progress_label->text(), label + "   [37/412 FEMM runs]");
    EXPECT_EQ(page->progress_bar->value(), 8);

    // Directly: a zero total changes nothing, a count beyond the total keeps the bar.
    page->on_simulation_progress(5, 0, "x");
    EXPECT_EQ(page->progress_label->text(), label + "   [37/412 FEMM runs]");
    EXPECT_EQ(page->progress_bar->value(), 8);
    page->on_simulation_progress(150, 100, "");
    EXPECT_EQ(page->progress_bar->value(), 8);
    EXPECT_EQ(page->progress_label->text(), "FEMM run 150/100");
    page->on_simulation_progress(1, 3, "");
    EXPECT_EQ(page->progress_bar->value(), 33);

    // A visit to another page and back rebuilds the form but the run goes on.
    window->show_page1();
    window->show_page4();
    EXPECT_TRUE(page->pmsm);
    EXPECT_TRUE(page->simulation_running());
    EXPECT_FALSE(page->simulate_btn->isEnabled());
    EXPECT_EQ(page->simulate_btn->text(), "Simulating...");
    EXPECT_FALSE(page->stop_btn->isHidden());
    EXPECT_EQ(page->progress_bar->value(), 33);

    test_support::MessageBoxLog boxes;
    engine.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
    EXPECT_EQ(boxes.titles(), (std::vector<QString>{"Success"}));
}

TEST(ProgressTexts, Table) {
    const std::vector<std::tuple<int, int, std::optional<int>>> percents = {
        {29, 100, 28}, {1, 3, 33}, {37, 412, 8}, {100, 100, 100}, {0, 5, 0}, {5, 0, std::nullopt},
        {150, 100, std::nullopt}, {-1, 100, std::nullopt}, {2147483647, 1, std::nullopt}};
    for (const auto& [c, t, v] : percents) EXPECT_EQ(simulation::progress_percent(c, t), v) << c << "/" << t;
    EXPECT_EQ(simulation::progress_text(29, 100, ""), "FEMM run 29/100");
    EXPECT_EQ(simulation::progress_text(3, 9, "Torque"), "Torque   [3/9 FEMM runs]");
}

}  // namespace
}  // namespace simtest
