// A small surface-magnet motor made through the real pages and simulated by the real PMSM
// engine from the simulation page.
#include <QProgressBar>
#include <QStackedWidget>

#include "../geometry/preview_fixture.hpp"
#include "../winding/winding_fixture.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/study_table.hpp"
#include "fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/pm_motors.hpp"

namespace simtest {
namespace {

struct Report {
    std::int64_t current, total;
    std::string label;
};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        viewers_ = femm::set_viewer_factory({});
        console = std::make_unique<Console>();
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        flush_deletes();
        console.reset();
        femm::set_viewer_factory(viewers_);
    }

    // Pages 1 to 3 as a user fills them: the 24-slot, 8-pole surface-magnet motor.
    void make_motor() {
        MotorSelectionPage& p1 = *window->motor_selection_page;
        choose(p1.motor_family, "PMSM");
        choose(p1.rotor_type, "Inner Rotor");
        choose(p1.motor_type, "SPM");
        click(window->page2_btn);
        auto& geometry = *static_cast<GeometryPage*>(window->geometry_page);
        const test_support::PmMotor m{test_support::PmRotor::Surface};
        const std::vector<std::pair<const char*, std::string>> stator = {
            {"NumSlots", "24"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"}, {"Hs1", "1"}, {"Hs2", "12"},
            {"Bs0", "2.5"},     {"Bs1", "6"},       {"Bs2", "8"},        {"R1", "0.5"},  {"R2", "0.5"}};
        for (const auto& [k, v] : stator) geom_test::type_into(geometry.stator_section, k, QString::fromStdString(v));
        const std::vector<std::pair<const char*, const char*>> rotor = {{"NumPoles", "8"}, {"RotorOD", "99"},
                                                                        {"RotorID", "30"}, {"MagThickness", "3"},
                                                                        {"MagReduction", "1"}, {"Embrace", "0.8"}};
        for (const auto& [k, v] : rotor) geom_test::type_into(geometry.rotor_section, k, v);
        type_over(geometry.corelength_le, "50");
        test_support::MessageBoxLog boxes;
        geom_test::press_button(geometry.stator_section, "Stator Preview");
        geom_test::press_button(geometry.rotor_section, "Rotor Preview");
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_rotor.FEM"))) << console->text();

        click(window->page3_btn);
        auto& winding = *static_cast<WindingPage*>(window->winding_page);
        choose(winding.num_layers_input(), "Double Layer");
        ASSERT_EQ(winding.coil_table->rowCount(), 24);
        QTest::keyClicks(winding.wire_size_input, "0.8");
        QTest::keyClicks(winding.num_wires_input, "2");
        const Json table = test_support::pm_motor_data(m)["WindingTable"];
        for (int s = 0; s < 24; ++s) {
            wdg_test::set_text(winding, s, 1, QString::fromStdString(table[s]["in slot"].get<std::string>()));
            wdg_test::set_text(winding, s, 2, QString::fromStdString(table[s]["Out slot"].get<std::string>()));
            wdg_test::set_text(winding, s, 4, "10");
            wdg_test::phase_combo(winding, s)->setCurrentText(QString::fromStdString(table[s]["Phase"].get<std::string>()));
        }
        click(winding.preview_button);
        for (const auto& b : boxes.seen)
            EXPECT_NE(b.icon, QMessageBox::Critical) << b.title.toStdString() << ": " << b.text.toStdString();
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_wdg.FEM"))) << console->text();
        click(window->page4_btn);
        page = static_cast<SimulationPage*>(window->simulation_page);
        ASSERT_TRUE(page->pmsm);
    }

    // The engine is the real one; its progress reports are noted on the way to the page,
    // and `on_report` may act on them from the worker thread.
    void note_reports(std::function<void(const Report&)> on_report = {}) {
        slot.reset();  // the real engine back first, so the new slot wraps it
        slot = std::make_unique<ScopedEngine>(
            "SimulatePMSM", [this, on_report](Json& data, const infra::ProgressCallback& progress,
                                             const std::string& dir, const infra::StopCheck& stop) {
                return pmsm::SimulatePMSM(
                    data,
                    [&](std::int64_t c, std::int64_t t, const std::string& l) {
                        {
                            std::lock_guard lock(reports_mutex);
                            reports.push_back({c, t, l});
                        }
                        if (on_report) on_report(reports.back());
                        progress(c, t, l);
                    },
                    dir, stop);
            });
    }

    std::vector<test_support::MessageBoxLog::Box> simulate() {
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 120000));
        return boxes.seen;
    }

    femm::ViewerFactory viewers_;
    StrayBoxGuard stray_boxes;
    test_support::EngineFolder folder{"simpage"};
    std::unique_ptr<Console> console;
    std::unique_ptr<MainWindow> window;
    SimulationPage* page = nullptr;
    std::unique_ptr<ScopedEngine> slot;
    std::mutex reports_mutex;
    std::vector<Report> reports;
};

TEST_F(EndToEnd, MaterialWeightsRunSucceedsAndAStopMidRunSavesNothing) {
    make_motor();
    if (HasFatalFailure()) return;

    // Stop pressed while the weights are being solved: the run ends at the engine's next poll.
    note_reports([this](const Report& r) {
        if (r.label == "Calculating material weights...")
            QMetaObject::invokeMethod(page->stop_btn, "click", Qt::BlockingQueuedConnection);
    });
    const auto stopped = simulate();
    ASSERT_EQ(stopped.size(), 1u) << console->text();
    EXPECT_EQ(stopped[0].title, "Stopped");
    EXPECT_FALSE(fs::exists(folder.file("pmsm_simulation_results.json"))) << console->text();
    EXPECT_TRUE(page->get_simulation_results().is_null());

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
    EXPECT_EQ(results["back_emf"], Json::object());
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
    EXPECT_GE(reports.back().total, 9);
    ASSERT_TRUE(fs::is_regular_file(folder.file("pmsm_simulation_results.json")));
}

}  // namespace
}  // namespace simtest
