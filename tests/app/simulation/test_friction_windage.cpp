// Friction and windage typed on page 1 reach the run the simulation page starts, whatever
// copy of page 1's entries another page kept from an earlier visit: the three-phase
// induction-motor run (its solver stages stood in for, its torque-slip stage the real one)
// takes them off its output power.
#include <mutex>
#include <numbers>

#include "core/im/run.hpp"
#include "core/im/torque_slip.hpp"
#include "fixture.hpp"
#include "support/im_motors.hpp"

namespace simtest {
namespace {

using std::numbers::pi;

// The solver stages of a small cage motor, answered without the engine.
im::RunStages offline_stages() {
    im::RunStages s;
    s.material_weights = [](const Json&) { return Json{{"stator_iron_kg", 4.0}}; };
    s.precompute = [](Json&) {
        return Json{{"f_s", 50.0},    {"omega", 2 * pi * 50}, {"p", 2},         {"n_s", 1500.0},   {"m", 3},
                    {"R_s", 1.0},     {"L_ls", 0.005},        {"L_lr", 0.008},  {"R_r_ref", 0.9},  {"V_phase", 230.0},
                    {"N_s", 120},     {"N_eff", 120.0},       {"N_r", 28},      {"k_ws", 0.95},    {"Lm", 0.2},
                    {"Lm_FEMM", 0.2}, {"skin_rated", {{"k_r", 1.0}, {"k_x", 1.0}, {"slip_rated", 0.04}}}};
    };
    s.saturation_map = [](const Json&, Json& pre, const infra::ProgressCallback&, const infra::StopCheck&) {
        Json r{{"I_table", {1.0, 2.0}}, {"Ld_table", {0.21, 0.2}}, {"I_m_rated", 1.5}, {"L_d_rated", 0.205},
               {"Lm_rated", 0.2},       {"ans_path", nullptr}};
        for (auto it = r.begin(); it != r.end(); ++it) pre[it.key()] = it.value();
        return r;
    };
    s.iron_loss = [](const Json&, const Json&, double, const std::set<int>&, const std::set<int>&, double, double) {
        return Json{{"P_iron_stator_W", 30.0}, {"P_iron_rotor_W", 1.0}, {"rotor_B_rms_T", 0.8}, {"rotor_mass_kg", 2.0}};
    };
    s.rotor_params = [](const Json&, const Json&, const infra::ProgressCallback&, const infra::StopCheck&) {
        im::RotorCurves rc;
        rc.R_r_curve = im::PiecewiseLinear({0.0, 50.0}, {0.9, 1.1}, im::PiecewiseLinear::Ends::Clamp);
        rc.L_lr_curve = im::PiecewiseLinear({0.0, 50.0}, {0.008, 0.006}, im::PiecewiseLinear::Ends::Clamp);
        return rc;
    };
    s.torque_slip = im::EquivalentCircuitCurve;
    return s;
}

class FrictionWindage : public SimPageTest {
protected:
    // Page 4 reached from page 1, its form filled, Simulate pressed and the run awaited:
    // the full-load point of the run's record.
    Json run_from_page_one() {
        click(window->page4_btn);
        type_over(page->im3->im3_voltage_le, "400");
        type_over(page->im3->im3_freq_le, "50");
        type_over(page->im3->im3_rated_speed_le, "1440");
        type_over(page->im3->im3_temp_le, "75");
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->worker.isNull() && !page->simulation_running(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 5000));
        if (!boxes.seen.empty()) {
            EXPECT_EQ(boxes.seen[0].title, "Success") << boxes.seen[0].text.toStdString();
        }
        return page->get_simulation_results()["results"]["rated_torque"];
    }
    Json data_seen() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // The real run on the offline stages, keeping the project data it was handed.
    ScopedEngine recording_engine() {
        return ScopedEngine("SimulateIM", [this](Json& data, const infra::ProgressCallback& progress,
                                                 const std::string& dir, const infra::StopCheck& stop) {
            {
                std::lock_guard lock(mutex);
                seen = data;
            }
            return im::SimulateIM(data, progress, dir, stop, offline_stages());
        });
    }
    // The reference cage motor on the geometry page, its family left to page 1.
    Json reference_design() {
        Json design = test_support::im_reference_data();
        for (const char* key : {"Mot_Family", "Inner_Outer"}) design.erase(key);
        pages.geometry->values = design;
        return design;
    }
    // The reference motor on pages 2 and 3, the winding page holding `kept` of an earlier
    // visit to page 1, and page 1 on the three-phase induction motor.
    void open_three_phase(const Json& kept) {
        const Json design = reference_design();
        pages.winding->values = Json{{"WindingTable", design["WindingTable"]},
                                     {"wire_size", "0.6"},
                                     {"num_wires", "1"},
                                     {"phase_resistance", design["phase_resistance"]}};
        pages.winding->values.update(kept);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        choose(window->motor_selection_page->motor_family, "Three phase Induction motor");
    }
    std::mutex mutex;
    Json seen;
};

TEST_F(FrictionWindage, TypedOnPageOneItComesOffTheRunsOutputPower) {
    const ScopedEngine engine = recording_engine();
    // The winding page holds page 1's entries as it was handed them on an earlier visit.
    open_three_phase({{"Rated_Speed", ""}, {"Pfw", ""}});
    ASSERT_FALSE(HasFatalFailure());
    MotorSelectionPage& p1 = *window->motor_selection_page;

    QTest::keyClicks(p1.pfw_input, "12");
    const Json with = run_from_page_one();
    EXPECT_EQ(data_seen()["Pfw"], "12");
    ASSERT_TRUE(with.is_object()) << console->text();
    // The figure at the rated speed (the stages' rated slip 0.04: 1440 rpm), the full-load
    // point's own at its speed.
    const double P_fw = 12.0 * with["speed_rpm"].get<double>() / 1440.0;
    EXPECT_NEAR(with["P_fw_W"].get<double>(), P_fw, 1e-12);

    click(window->page1_btn);
    p1.pfw_input->clear();
    const Json without = run_from_page_one();
    EXPECT_EQ(data_seen()["Pfw"], "");
    EXPECT_EQ(without["P_fw_W"], 0.0);

    // The same point of the curve, that much less at the shaft; the input is the supply's.
    EXPECT_EQ(with["slip"], without["slip"]);
    EXPECT_EQ(with["P_in_W"], without["P_in_W"]);
    EXPECT_NEAR(without["P_out_W"].get<double>() - with["P_out_W"].get<double>(), P_fw, 1e-9);
    EXPECT_NEAR(with["efficiency"].get<double>(), 100 * with["P_out_W"].get<double>() / with["P_in_W"].get<double>(),
                1e-9);
}

TEST_F(FrictionWindage, TheRatedSpeedIsOneFigureOnPageOneAndTheInductionForms) {
    const ScopedEngine engine = recording_engine();
    // The winding page holds page 1's entries and a rated speed of an earlier visit.
    open_three_phase({{"Rated_Speed", "1500"}, {"Rated_Speed_RPM", "1380"}});
    ASSERT_FALSE(HasFatalFailure());
    MotorSelectionPage& p1 = *window->motor_selection_page;
    const auto start = [&] {
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->worker.isNull() && !page->simulation_running(); }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.seen.empty(); }, 5000));
        const Json run = data_seen();
        return std::pair{run["Rated_Speed_RPM"], page->get_simulation_results()["results"]["rated_torque"]["speed_rpm"]};
    };

    // Typed on page 1 after page 4 was built: page 4 shows it and the run's rated point is there.
    click(window->page4_btn);
    click(window->page1_btn);
    type_over(p1.speed_input, "1440");
    click(window->page4_btn);
    EXPECT_EQ(page->im3->im3_rated_speed_le->text(), "1440");
    const auto [taken, speed] = start();
    EXPECT_EQ(taken, "1440");
    ASSERT_TRUE(speed.is_number()) << console->text();
    EXPECT_NEAR(speed.get<double>(), 1440.0, 1500.0 / 200) << "the curve's point nearest the rated slip";

    // Typed on page 4: page 1 shows it, and it stays through the next visit to page 1.
    type_over(page->im3->im3_rated_speed_le, "1420");
    EXPECT_EQ(p1.speed_input->text(), "1420");
    click(window->page1_btn);
    click(window->page4_btn);
    EXPECT_EQ(page->im3->im3_rated_speed_le->text(), "1420");
    EXPECT_EQ(start().first, "1420");

    // Page 1 visited without typing leaves page 4's figure as it is.
    type_over(page->im3->im3_rated_speed_le, "1410");
    p1.speed_input->clear();
    click(window->page1_btn);
    click(window->page4_btn);
    EXPECT_EQ(page->im3->im3_rated_speed_le->text(), "1410");
}

TEST_F(FrictionWindage, AnEntryThatIsNoPowerIsRefusedAtStartNamingTheField) {
    int calls = 0;
    const auto counting = [&calls](Json&, const infra::ProgressCallback&, const std::string&, const infra::StopCheck&) {
        ++calls;
        return Json::object();
    };
    ScopedEngine pm("SimulatePMSM", counting);
    ScopedEngine im("SimulateIM", counting);
    reference_design();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MotorSelectionPage& p1 = *window->motor_selection_page;
    const std::pair<const char*, const char*> entries[] = {
        {"abc", "Friction & Windage (W) must be a number, not 'abc'."},
        {"-5", "Friction & Windage (W) must not be negative."},
        {"1e400", "Friction & Windage (W) must be a finite number, not '1e400'."},
        {"2e6", "Friction & Windage (W) must not exceed 1000000."},
    };
    for (const char* family : {"PMSM", "Three phase Induction motor", "Single phase Induction motor"}) {
        SCOPED_TRACE(family);
        click(window->page1_btn);
        choose(p1.motor_family, family);
        for (const auto& [typed, refusal] : entries) {
            SCOPED_TRACE(typed);
            click(window->page1_btn);
            type_over(p1.pfw_input, typed);
            click(window->page4_btn);
            tick_a_study(*page);
            test_support::MessageBoxLog boxes;
            click(page->simulate_btn);
            ASSERT_EQ(boxes.seen.size(), 1u);
            EXPECT_EQ(boxes.seen[0].title, "Input Error");
            EXPECT_TRUE(boxes.seen[0].text.startsWith(QString::fromUtf8(refusal))) << boxes.seen[0].text.toStdString();
            EXPECT_FALSE(page->simulation_running());
        }
    }
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace simtest
