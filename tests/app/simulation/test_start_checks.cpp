// Simulate with a set-up the run cannot use beyond one field's own rule (every field's rule
// is test_field_verdicts.cpp's): one "Input Error" box, no engine call, no results file, the
// page left idle. Each case changes one thing of a set-up that starts.
#include <functional>

#include "core/im/results_file.hpp"
#include "core/pmsm/results_file.hpp"
#include "setups.hpp"

namespace simtest {
namespace {

using StartChecks = SimPageTest;

QLineEdit* sub_row(QWidget* container, const char* label) { return row_edit(form_of(container), label); }

// The permanent-magnet form with the back-EMF study at 8 steps: a run that starts.
void pm_base(SimulationPage& p) { tick_a_study(p); }

// The torque-ripple study at 4 steps, 10 A at 20 °C, back-EMF off.
void pm_on_load(SimulationPage& p) {
    PmsmForm& f = *p.pmsm;
    f.ripple_cb->setChecked(true);
    sub_row(f.ripple_sub, "Num Steps_TorqueSim:")->setText("4");
    row_edit(f.excitation_layout, "Current (A):")->setText("10");
    row_edit(f.excitation_layout, "DC Bus Voltage (V):")->setText("48");
    f.motor_temp_le->setText("20");
}

// The efficiency map besides: a 20 A drive in steps of 5 A, 10 speed steps.
void pm_map(SimulationPage& p) {
    pm_on_load(p);
    PmsmForm& f = *p.pmsm;
    f.eff_map_cb->setChecked(true);
    sub_row(f.eff_sub, "Max Current (A):")->setText("20");
    sub_row(f.eff_sub, "Step Current (A):")->setText("5");
    sub_row(f.eff_sub, "Speed Step:")->setText("10");
}

void pm_custom(SimulationPage& p) {
    PmsmForm& f = *p.pmsm;
    choose(f.drive_method_combo, "custom");
    f.ripple_cb->setChecked(true);
    sub_row(f.ripple_sub, "Num Steps_TorqueSim:")->setText("4");
    f.motor_temp_le->setText("20");
    for (const char* phase : {"A", "B", "C"})
        row_edit(f.excitation_layout, (std::string("Current Phase Phase ") + phase + " (A):").c_str())
            ->setText("10*sin(2*pi*50*time)");
}

struct Case {
    const char* what;
    Json project;
    std::function<void(SimulationPage&)> base;    // gives a set-up that starts
    std::function<void(SimulationPage&)> change;  // the one thing that stops it
    std::string message;
};

std::vector<Case> cases() {
    const Json pm = pm_data();
    const Json winding = three_phase_winding();
    const auto text = [](QLineEdit* (*field)(SimulationPage&), const char* value) {
        return [field, value](SimulationPage& p) { field(p)->setText(QString::fromUtf8(value)); };
    };
    const auto current = [](SimulationPage& p) { return row_edit(p.pmsm->excitation_layout, "Current (A):"); };
    const auto bus = [](SimulationPage& p) { return row_edit(p.pmsm->excitation_layout, "DC Bus Voltage (V):"); };
    return {
        {"no study", pm, pm_base, [](SimulationPage& p) { p.pmsm->back_emf_cb->setChecked(false); },
         "Nothing to run: no study is ticked under Simulation Options.\n\nTick Back EMF and Cogging Torque, Torque "
         "Ripple Simulation, Torque Speed Curve or Efficiency Map and Loss Calculation."},
        {"step above the drive's maximum", pm, pm_map,
         [](SimulationPage& p) { sub_row(p.pmsm->eff_sub, "Step Current (A):")->setText("510"); },
         "Step Current (A) must not exceed Max Current (A), the drive's maximum (20 A)."},
        {"current above the drive's maximum", pm, pm_map, text(current, "30"),
         "Current (A) must not exceed Max Current (A), the drive's maximum (20 A)."},
        // The back-EMF study alone reads no bus, but the weights show one when it is typed.
        {"a bus voltage typed for the weights", pm, pm_base, text(bus, "-48"), "DC Bus Voltage (V) must be greater than zero."},
        {"no bus on the curve", pm, pm_on_load,
         [](SimulationPage& p) {
             p.pmsm->ts_curve_cb->setChecked(true);
             row_edit(p.pmsm->excitation_layout, "DC Bus Voltage (V):")->setText("0");
         },
         "DC Bus Voltage (V) must be greater than zero."},
        {"phase formula", winding, pm_custom,
         [](SimulationPage& p) { row_edit(p.pmsm->excitation_layout, "Current Phase Phase B (A):")->setText("T"); },
         "Current Phase Phase B (A): could not evaluate 'T' (time=0s): "},
        {"phase formula empty", winding, pm_custom,
         [](SimulationPage& p) { row_edit(p.pmsm->excitation_layout, "Current Phase Phase C (A):")->clear(); },
         "Current Phase Phase C (A): empty: enter a number or a formula of time (0 for an open phase)"},
        {"no waveform", winding, pm_custom, [](SimulationPage& p) { choose(p.pmsm->custom_mode_combo, "Waveform table"); },
         "No current waveform is loaded: press \u201cImport / Edit Current Waveform\u2026\u201d and enter or import "
         "one, or choose the Expression input."},
    };
}

TEST_F(StartChecks, EachUnusableFieldIsRefusedByNameAndNothingRuns) {
    int calls = 0;
    // Each run ends as the drivers' do, its results file written by their writer into the
    // folder the page hands over: a refused start that ran anyway would leave one.
    const auto counting = [&calls](void (*write)(const Json&, const std::string&)) {
        return [&calls, write](Json&, const infra::ProgressCallback&, const std::string& out, const infra::StopCheck&) {
            ++calls;
            const Json record{{"back_emf", Json{{"peak", 1}}}, {"results", Json{{"I_line_A", 1.0}}}};
            write(record, out);
            return record;
        };
    };
    ScopedEngine pm("SimulatePMSM", counting(&pmsm::save_all_results));
    ScopedEngine im("SimulateIM", counting(&im::_write_results));
    const auto results_files = [&] {
        int n = 0;
        for (const char* name : {"pmsm_simulation_results.json", "im_simulation_results.json"})
            n += fs::exists(dir / name);
        return n;
    };
    show_window();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        show(c.project);
        c.base(*page);
        {
            // The set-up itself starts.
            test_support::MessageBoxLog boxes;
            const int before = calls;
            click(page->simulate_btn);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running() && page->worker.isNull(); }, 10000));
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].title, "Success") << boxes.seen[0].text.toStdString();
            EXPECT_EQ(calls, before + 1);
            ASSERT_EQ(results_files(), 1);
            for (const char* name : {"pmsm_simulation_results.json", "im_simulation_results.json"})
                fs::remove(dir / name);
        }
        c.change(*page);
        test_support::MessageBoxLog boxes;
        const int before = calls;
        click(page->simulate_btn);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes.seen[0].title, "Input Error");
        EXPECT_TRUE(boxes.seen[0].text.startsWith(QString::fromStdString(c.message))) << boxes.seen[0].text.toStdString();
        EXPECT_FALSE(page->simulation_running());
        EXPECT_TRUE(page->simulate_btn->isEnabled());
        // The engine runs on a worker thread: a run that started anyway has written its file
        // once no worker is left.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running() && page->worker.isNull(); }, 10000));
        EXPECT_EQ(calls, before);
        EXPECT_EQ(results_files(), 0);
    }
}

}  // namespace
}  // namespace simtest
