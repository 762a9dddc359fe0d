// A small surface-magnet motor made through the real pages and simulated by the real PMSM
// engine from the simulation page.
#include "real_pages.hpp"

namespace simtest {
namespace {

// Two runs are made on one motor. The first is stopped from inside a progress report and must
// leave neither a results file nor results on the page. The second starts from the same form, runs
// to its end and must leave both, which also shows that a stop does not spoil the next start.
TEST_F(EndToEnd, BackEmfRunSucceedsAndAStopMidRunSavesNothing) {
    make_motor();
    if (HasFatalFailure()) return;
    click(page->pmsm->back_emf_cb);
    QTest::keyClicks(qobject_cast<QLineEdit*>(field_of(form_of(page->pmsm->back_emf_sub), "Num Steps_BEMF:")), "2");

    // Stop pressed while the weights are being solved: the run ends at the engine's next poll.
    note_reports([this](const Report& r) {
        // The blocking queued call holds the reporting thread until the page's thread has handled
        // the click, so the stop is in place before the engine goes on. It relies on reports
        // coming from another thread; made on the page's own thread it would deadlock.
        if (r.label == "Calculating material weights...")
            QMetaObject::invokeMethod(page->stop_btn, "click", Qt::BlockingQueuedConnection);
    });
    const auto stopped = simulate();
    ASSERT_EQ(stopped.size(), 1u) << console->text();
    EXPECT_EQ(stopped[0].title, "Stopped");
    EXPECT_FALSE(fs::exists(folder.file("pmsm_simulation_results.json"))) << console->text();
    EXPECT_TRUE(page->get_simulation_results().is_null());

    // The stopped run's reports have to go first: the checks below read the front, the back and
    // the rising order of a single run.
    reports.clear();
    note_reports();
    const auto done = simulate();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].title, "Success") << done[0].text.toStdString();
    EXPECT_EQ(page->progress_label->text(), "Simulation complete!");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().label, "Calculating material weights...");
    EXPECT_EQ(reports.back().label, "Simulation complete");
    EXPECT_EQ(reports.back().current, reports.back().total);
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].current, reports[i - 1].current);

    const Json results = page->get_simulation_results();
    EXPECT_GT(results["material_weights"]["magnet_weight"].get<double>(), 0.0);
    EXPECT_TRUE(results["back_emf"].is_object() && !results["back_emf"].empty());
    ASSERT_TRUE(fs::is_regular_file(folder.file("pmsm_simulation_results.json")));
    click(window->page5_btn);
    EXPECT_EQ(window->stack->currentIndex(), 4);
}

TEST_F(EndToEnd, BackEmfAtEightSteps) {
    if (!pmsm::study_table().getbemf) GTEST_SKIP() << "the back-EMF study is not part of this build yet";
    make_motor();
    if (HasFatalFailure()) return;
    note_reports();
    click(page->pmsm->back_emf_cb);
    QTest::keyClicks(qobject_cast<QLineEdit*>(field_of(form_of(page->pmsm->back_emf_sub), "Num Steps_BEMF:")), "8");
    const auto done = simulate();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].title, "Success") << done[0].text.toStdString();
    const Json results = page->get_simulation_results();
    EXPECT_TRUE(results["back_emf"].is_object() && !results["back_emf"].empty());
    // Eight steps were asked for, so a total of 8 would fail here: the progress must count some
    // work besides the steps.
    EXPECT_GE(reports.back().total, 9);
    ASSERT_TRUE(fs::is_regular_file(folder.file("pmsm_simulation_results.json")));
}

}  // namespace
}  // namespace simtest
