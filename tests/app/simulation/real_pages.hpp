#pragma once
// The real pages in the real main window, pages 1 to 3 filled as a user fills them for a
// small surface-magnet motor, in a folder of its own with the real engine behind the solver
// connection; the PMSM engine wrapped so a test sees its progress reports.
#include <QProgressBar>
#include <QStackedWidget>

#include "../geometry/preview_fixture.hpp"
#include "../winding/winding_fixture.hpp"
#include "app/project/file_manager.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/study_table.hpp"
#include "fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/file_dialogs.hpp"
#include "support/pm_motors.hpp"

namespace simtest {

struct Report {
    std::int64_t current, total;
    std::string label;
};

class EndToEnd : public testing::Test {
protected:
    void SetUp() override {
        viewers_ = femm::set_viewer_factory({});
        console = std::make_unique<Console>();
        new_window();
    }
    void new_window() {
        window = std::make_unique<MainWindow>();
        window->resize(1000, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The program started again with the project at `path` opened.
    void reopen_window(const QString& path) {
        window.reset();
        flush_deletes();
        new_window();
        test_support::MessageBoxLog boxes;
        answer_next_dialog(path);
        ASSERT_TRUE(window->file_manager->open_project());
    }
    void TearDown() override {
        window.reset();
        flush_deletes();
        console.reset();
        femm::set_viewer_factory(viewers_);
    }

    GeometryPage& geometry() { return *static_cast<GeometryPage*>(window->geometry_page); }
    WindingPage& winding() { return *static_cast<WindingPage*>(window->winding_page); }

    // Pages 1 and 2 as a user fills them for the 8-pole surface-magnet motor with `slot_count`
    // stator slots, both previews pressed.
    void make_geometry(const char* slot_count = "24") {
        MotorSelectionPage& p1 = *window->motor_selection_page;
        choose(p1.motor_family, "PMSM");
        choose(p1.rotor_type, "Inner Rotor");
        choose(p1.motor_type, "SPM");
        click(window->page2_btn);
        const std::vector<std::pair<const char*, std::string>> stator = {
            {"NumSlots", std::string(slot_count)}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"}, {"Hs1", "1"}, {"Hs2", "12"},
            {"Bs0", "2.5"},      {"Bs1", "6"},       {"Bs2", "8"},        {"R1", "0.5"},  {"R2", "0.5"}};
        for (const auto& [k, v] : stator) geom_test::type_into(geometry().stator_section, k, QString::fromStdString(v));
        const std::vector<std::pair<const char*, const char*>> rotor = {{"NumPoles", "8"}, {"RotorOD", "99"},
                                                                        {"RotorID", "30"}, {"MagThickness", "3"},
                                                                        {"MagReduction", "1"}, {"Embrace", "0.8"}};
        for (const auto& [k, v] : rotor) geom_test::type_into(geometry().rotor_section, k, v);
        type_over(geometry().corelength_le, "50");
        test_support::MessageBoxLog boxes;
        geom_test::press_button(geometry().stator_section, "Stator Preview");
        geom_test::press_button(geometry().rotor_section, "Rotor Preview");
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_rotor.FEM"))) << console->text();
    }

    // Page 3 with a double-layer coil table typed in, one row a slot: the full-pitch winding
    // of the 24-slot motor, or with another slot count tooth coils in phase order A, B, C.
    // Preview Winding is pressed when `build`.
    void make_winding(bool build = true) {
        click(window->page3_btn);
        WindingPage& w = winding();
        choose(w.num_layers_input(), "Double Layer");
        const int rows = w.coil_table->rowCount();
        ASSERT_GT(rows, 0);
        type_over(w.wire_size_input, "0.8");
        type_over(w.num_wires_input, "2");
        const Json full_pitch = test_support::pm_motor_data(test_support::PmMotor{test_support::PmRotor::Surface})["WindingTable"];
        const char* phases[] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
        for (int s = 0; s < rows; ++s) {
            const bool pitch = rows == 24;
            // Another slot count: the 8 poles' star of slots, coils of the pole pitch rounded
            // down, each given the phase and sense nearest its electrical angle.
            const int span = std::max(1, rows / 8);
            const double angle = 4.0 * 360.0 * (s + span / 2.0) / rows + 90.0;
            const int sector = static_cast<int>(std::lround(angle / 60.0)) % 6;  // A, -C, B, -A, C, -B
            const bool back = sector % 2 == 1;
            const int first = s + 1, second = (s + span) % rows + 1;
            const std::string in =
                pitch ? full_pitch[s]["in slot"].get<std::string>() : std::to_string(back ? second : first);
            const std::string out =
                pitch ? full_pitch[s]["Out slot"].get<std::string>() : std::to_string(back ? first : second);
            const std::string phase = pitch ? full_pitch[s]["Phase"].get<std::string>() : phases[sector];
            wdg_test::set_text(w, s, 1, QString::fromStdString(in));
            wdg_test::set_text(w, s, 2, QString::fromStdString(out));
            wdg_test::set_text(w, s, 4, "10");
            wdg_test::phase_combo(w, s)->setCurrentText(QString::fromStdString(phase));
        }
        if (!build) return;
        test_support::MessageBoxLog boxes;
        click(w.preview_button);
        for (const auto& b : boxes.seen)
            EXPECT_NE(b.icon, QMessageBox::Critical) << b.title.toStdString() << ": " << b.text.toStdString();
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_wdg.FEM"))) << console->text();
    }

    void go_to_simulation() {
        click(window->page4_btn);
        page = static_cast<SimulationPage*>(window->simulation_page);
        ASSERT_TRUE(page->pmsm);
    }

    // Pages 1 to 3 as a user fills them: the 24-slot, 8-pole surface-magnet motor.
    void make_motor() {
        make_geometry();
        if (testing::Test::HasFatalFailure()) return;
        make_winding();
        if (testing::Test::HasFatalFailure()) return;
        go_to_simulation();
    }

    // The engine is the real one; its progress reports are noted on the way to the page,
    // and `on_report` may act on them from the worker thread.
    void note_reports(std::function<void(const Report&)> on_report = {}) {
        slot.reset();  // the real engine back first, so the new slot wraps it
        slot = std::make_unique<ScopedEngine>(
            "SimulatePMSM", [this, on_report](Json& data, const infra::ProgressCallback& progress,
                                             const std::string& dir, const infra::StopCheck& stop) {
                {
                    std::lock_guard lock(reports_mutex);
                    run_data = data;
                }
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
        // A bound for a stuck run only, inside the test's own time limit: a loaded machine may
        // take minutes over a run that takes seconds alone.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 540000));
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
    Json run_data;  // what the engine was handed last
};

}  // namespace simtest
