// Stop while the engine waits on real worker processes: the run ends as stopped, and no
// worker, scratch folder or working-folder file outlives it.
#include <QProgressBar>
#include <QStackedWidget>

#include "core/infra/pool/run_parallel.hpp"
#include "core/pool/pool_test_support.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

using Stop = SimPageTest;

// This process's pool scratch roots in the temporary folder.
std::vector<std::string> scratch_roots() {
    std::vector<std::string> out;
    // The closing underscore keeps other processes out: for process 12 the prefix qvl_pool_12_
    // does not match a folder of process 123.
    const std::string prefix = "qvl_pool_" + std::to_string(::getpid()) + "_";
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

// Gives an engine that ends at once with the given record, calling no progress, checking no stop
// and writing no file. The record is captured by value, as the engine runs after this function has
// returned.
infra::EngineFn returning(Json record) {
    return [record](Json&, const infra::ProgressCallback&, const std::string&, const infra::StopCheck&) { return record; };
}

// A quick run first leaves results to be kept. The hanging run is then stopped once its processes
// exist, the page and the system are checked for leftovers, and a last run shows that the page
// still works.
TEST_F(Stop, StopEndsTheRunAndReapsItsWorkerProcesses) {
    show(pm_data());
    show_window();
    tick_a_study(*page);
    const Json earlier{{"back_emf", Json{{"peak", 1.5}}}};
    {
        ScopedEngine quick("SimulatePMSM", returning(earlier));
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
        ASSERT_EQ(boxes.titles(), (std::vector<QString>{"Success"}));
    }
    ASSERT_EQ(page->get_simulation_results(), earlier);

    const fs::path hang_dir = pooltest::fresh_dir("simulation_stop");
    ScopedEngine hanging("SimulatePMSM", [hang_dir](Json&, const infra::ProgressCallback&, const std::string&,
                                                   const infra::StopCheck& stop) {
        // Three jobs that do not end by themselves: the stop check passed on here is the way out
        // of this call.
        pool::run_parallel(pooltest::act(), std::vector<Json>(3, pooltest::hang(hang_dir)), 3, {}, stop);
        // If the page took this record as a result, the later comparison with the earlier results
        // would fail.
        return Json{{"back_emf", Json{{"never", true}}}};
    });
    // The running flag can clear before the worker object is gone, so the quick run's worker is
    // waited out before the baselines below are taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->worker.isNull(); }, 5000));
    const auto entries_before = folder_entries();
    const auto children_before = pooltest::live_children();
    click(page->simulate_btn);
    // Stop is pressed only once all three processes have reported, so there is something real to
    // end. Their ids and folders are read now, to be looked for afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pooltest::hang_pids(hang_dir).size() == 3; }, 30000));
    const std::vector<pid_t> pids = pooltest::hang_pids(hang_dir);
    const std::vector<std::string> folders = pooltest::hang_folders(hang_dir);
    for (const std::string& f : folders) EXPECT_TRUE(fs::is_directory(f)) << f;

    auto boxes = std::make_unique<test_support::MessageBoxLog>();
    click(page->stop_btn);
    // These checks follow the click with no event loop in between, so the end of the run cannot
    // yet have reset the button and label.
    EXPECT_FALSE(page->stop_btn->isEnabled());
    EXPECT_EQ(page->stop_btn->text(), "Stopping...");
    EXPECT_EQ(page->progress_label->text(), "Stopping simulation...");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 30000));

    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes->seen[0].title, "Stopped");
    EXPECT_EQ(boxes->seen[0].text, "Simulation was stopped by user.\n\nNo results will be saved.");
    boxes.reset();
    EXPECT_EQ(page->progress_label->text(), "Simulation stopped by user.");
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->simulate_btn->isEnabled());
    EXPECT_TRUE(page->stop_btn->isHidden());
    EXPECT_EQ(page->stop_btn->text(), "Stop Simulation");
    EXPECT_TRUE(page->stop_btn->isEnabled());

    for (pid_t pid : pids) EXPECT_TRUE(pooltest::wait_until([&] { return pooltest::pid_gone(pid); }, std::chrono::seconds(10))) << pid;
    // Compared with the baseline and not with zero, since the test process may have had children
    // before this run.
    EXPECT_EQ(pooltest::live_children(), children_before);
    for (const std::string& f : folders) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(scratch_roots().empty());
    EXPECT_EQ(folder_entries(), entries_before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->worker.isNull(); }, 5000));

    // The earlier results are kept; the stand-in engine wrote no results file, so the
    // Results button has none to show. A new run completes.
    EXPECT_EQ(page->get_simulation_results(), earlier);
    {
        test_support::MessageBoxLog results_boxes;
        window->show_page5();
        EXPECT_EQ(results_boxes.titles(), (std::vector<QString>{"No Results"}));
    }
    // The stack counts from 0, so 3 is the fourth page: with no results to show, show_page5() must
    // not have moved on.
    EXPECT_EQ(window->stack->currentIndex(), 3);
    window->show_page4();
    // Takes over the name while the hanging engine is still in scope; locals are destroyed in
    // reverse order, so this one is undone first.
    ScopedEngine quick("SimulatePMSM", returning(Json{{"torque_ripple", Json{{"mean", 2}}}}));
    test_support::MessageBoxLog second;
    click(page->simulate_btn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
    EXPECT_EQ(second.titles(), (std::vector<QString>{"Success"}));
    EXPECT_EQ(page->get_simulation_results()["torque_ripple"]["mean"], 2);
}

}  // namespace
}  // namespace simtest
