// Pressing Simulate: the refusals first, then the running state and the data the engine
// gets.
#include <QProgressBar>

#include "app/project/file_manager.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

// Presses Simulate on the simulation page with a paced engine in place of the real one, and checks
// what the user sees and what the engine receives. Each test first installs the fixture's engine
// under the call name its motor family uses, then fills the page and the stub winding and geometry
// pages. A refused press must show one box, leave the engine's call count as it was and pass
// expect_idle. An accepted press shows no box; the test then waits for the engine call before
// reading its data, and ends with finish_run, which lets the held run return.
class RunStart : public SimPageTest {
protected:
    // Presses Simulate; the boxes shown meanwhile.
    std::vector<test_support::MessageBoxLog::Box> press_simulate() {
        // The log has to exist before the click to catch the boxes the click opens. An accepted
        // press returns an empty list, because the engine is still held and the run's closing box
        // comes only in finish_run.
        test_support::MessageBoxLog boxes;
        click(page->simulate_btn);
        return boxes.seen;
    }
    void expect_idle() {
        EXPECT_FALSE(page->simulation_running());
        EXPECT_TRUE(page->simulate_btn->isEnabled());
        EXPECT_EQ(page->simulate_btn->text(), "Simulate");
        EXPECT_TRUE(page->stop_btn->isHidden());
        EXPECT_TRUE(page->worker.isNull());
    }
    // Lets the paced run return and answers its box.
    void finish_run() {
        // Created before the engine is released, so the closing box finds the log in place. The
        // running flag and the worker pointer are waited for separately, as expect_idle checks
        // both straight afterwards.
        test_support::MessageBoxLog boxes;
        engine.finish();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->simulation_running(); }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return page->worker.isNull(); }, 10000));
    }
    // GoogleTest builds a new fixture for each test, so the call count starts at 0 and adds up
    // over all presses within one test.
    PacedEngine engine;
};

TEST_F(RunStart, RatedSpeedRefusalsChangeNothing) {
    ScopedEngine slot("SimulateIM", engine.fn());
    const Json project{{"Mot_Family", "Three phase Induction motor"}, {"NumPoles", "4"}};
    show(project);
    show_window();
    struct Case {
        const char* rated;
        const char* poles;
        const char* text;
    };
    // The first case sits exactly on the synchronous speed, which is refused because the limit is
    // strict. In the second the speed is fine and the pole text "4.0" is what fails, yet the
    // message still names the rated speed.
    const std::vector<Case> cases = {
        {"1500", "4",
         "Rated speed must be > 0 and strictly less than synchronous speed (n_sync = 1500 RPM).\n"
         "Please enter a value between 1 and 1499 RPM."},
        {"1400", "4.0", "Rated Speed must be a valid number."},
        {"nan", "4", "Rated Speed must be a valid number."},
    };
    for (const Case& c : cases) {
        pages.geometry->values = Json{{"NumPoles", c.poles}};
        type_over(page->im3->im3_rated_speed_le, c.rated);
        // Taken after the typing, so the later comparison shows that the refusal itself altered no
        // field.
        const Json record = page->get_values();
        const auto boxes = press_simulate();
        ASSERT_EQ(boxes.size(), 1u) << c.rated;
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(boxes[0].title, "Input Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(engine.call_count(), 0);
        EXPECT_EQ(page->all_data, project);
        EXPECT_EQ(page->get_values(), record);
        EXPECT_TRUE(page->progress_label->text().isEmpty());
        expect_idle();
    }
    pages.geometry->values = Json{{"NumPoles", "4"}};
    // The highest speed the refusal text allows: with 1500 refused above, both sides of the limit
    // are covered.
    type_over(page->im3->im3_rated_speed_le, "1499");
    EXPECT_TRUE(press_simulate().empty());
    EXPECT_TRUE(page->simulation_running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.call_count() == 1; }, 10000));
    EXPECT_EQ(engine.data()["Rated_Speed_RPM"], "1499");
    finish_run();
}

// A 36-slot cage motor's coil table laid out for 4 poles, with the motor page changed to 6:
// Simulate says why before anything is solved, and runs once the counts agree.
TEST_F(RunStart, ACoilTableOfAnotherPoleCountIsRefusedBeforeAnySolve) {
    ScopedEngine slot("SimulateIM", engine.fn());
    show(Json{{"Mot_Family", "Three phase Induction motor"}, {"NumPoles", "4"}});
    show_window();
    Json table = Json::array();
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int pair = 0; pair < 2; ++pair)
        for (int k = 0; k < 3; ++k)
            for (int s = 0; s < 3; ++s) {
                // Each pair of poles takes 18 slots and each phase 6 of them, three being "in"
                // sides. The first coil is 1 to (1 + 8) % 36 + 1 = 10, the last 33 to 41 % 36 + 1
                // = 6, so every coil spans 9 slots, wrapping past slot 36.
                const int in = 18 * pair + 6 * k + s + 1;
                table.push_back(Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string((in + 8) % 36 + 1)},
                                     {"Phase", phases[k]}, {"Turns", "40"}});
            }
    pages.winding->values = Json{{"WindingTable", table}};
    // At 6 poles a slot is 30 electrical degrees, so the two halves of each phase, 18 slots apart,
    // lie 540° apart and cancel: hence the winding factor of 0.000 in the message.
    pages.geometry->values = Json{{"NumSlots", "36"}, {"NumPoles", "6"}};
    type_over(page->im3->im3_rated_speed_le, "960");
    const auto boxes = press_simulate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Input Error");
    EXPECT_TRUE(boxes[0].text.startsWith(
        "The coil table does not fit 6 poles: its coils span 9 slots, where 36 slots and 6 poles make a pole pitch "
        "of 6 slots, and its winding factor at 6 poles is 0.000. It is laid out for 4 poles"))
        << boxes[0].text.toStdString();
    EXPECT_EQ(engine.call_count(), 0);
    expect_idle();

    // The table stays as it was: 36 slots over 4 poles give a pole pitch of 9, the span of its
    // coils.
    pages.geometry->values["NumPoles"] = "4";
    type_over(page->im3->im3_rated_speed_le, "1450");
    EXPECT_TRUE(press_simulate().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.call_count() == 1; }, 10000));
    finish_run();
}

TEST_F(RunStart, SinglePhaseCheckMessageIsShownUnchanged) {
    ScopedEngine slot("SimulateIM", engine.fn());
    show(Json{{"Mot_Family", "Single phase Induction motor"}});
    show_window();
    page->im1->im1_run_cap_le->clear();
    const auto boxes = press_simulate();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Input Error");
    EXPECT_EQ(boxes[0].text, QString::fromUtf8("Run Capacitance (\u00b5F) must not be empty."));
    EXPECT_EQ(engine.call_count(), 0);
    expect_idle();

    // The rated-speed check comes first.
    type_over(page->im1->im1_rated_speed_le, "3000");
    // The capacitance is still empty, so both inputs are wrong; a single box shows that the first
    // refusal ends the press.
    const auto first = press_simulate();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].text.startsWith("Rated speed must be > 0"));
}

TEST_F(RunStart, RunningStateAndTheMergedData) {
    ScopedEngine slot("SimulatePMSM", engine.fn());
    // Each source overrides the one before: stored project, winding page, geometry page, then the
    // form. The temperature is in all four and must arrive as the form's "75", while in_winding is
    // in the first two and must arrive as "winding".
    const Json stored{{"Mot_Family", "PMSM"},         {"Motor_Temperature", "stored"}, {"in_stored", 1},
                      {"in_winding", "stored"},      {"in_geometry", "stored"}};
    show(stored);
    show_window();
    type_over(pm().motor_temp_le, "75");
    tick_a_study(*page);
    pages.winding->values = Json{{"Motor_Temperature", "winding"}, {"in_winding", "winding"}, {"in_geometry", "winding"}};
    pages.geometry->values = Json{{"Motor_Temperature", "geometry"}, {"in_geometry", "geometry"}};
    console->clear();
    EXPECT_TRUE(press_simulate().empty());

    EXPECT_TRUE(page->simulation_running());
    EXPECT_EQ(page->simulate_btn->text(), "Simulating...");
    EXPECT_FALSE(page->simulate_btn->isEnabled());
    EXPECT_FALSE(page->stop_btn->isHidden());
    EXPECT_TRUE(page->stop_btn->isEnabled());
    EXPECT_FALSE(page->progress_bar->isHidden());
    EXPECT_EQ(page->progress_bar->value(), 0);
    EXPECT_EQ(page->progress_label->text(), "Initializing simulations...");
    EXPECT_FALSE(page->simulation_detail_label->isHidden());
    EXPECT_NE(console->text().find("Starting simulation with data:\n{'Mot_Family': 'PMSM'"), std::string::npos);

    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.call_count() == 1; }, 10000));
    const Json got = engine.data();
    EXPECT_EQ(got["Motor_Temperature"], "75");
    EXPECT_EQ(got["in_stored"], 1);
    EXPECT_EQ(got["in_winding"], "winding");
    EXPECT_EQ(got["in_geometry"], "geometry");
    EXPECT_EQ(got["BackEMF_Enabled"], true);
    EXPECT_EQ(got["Num Steps_BEMF"], "8");
    // The merged data goes to the engine alone; the page's stored project must not take on values
    // from the other pages.
    EXPECT_EQ(page->all_data, stored);

    // Refusals elsewhere while it runs.
    {
        test_support::MessageBoxLog boxes;
        EXPECT_FALSE(window->file_manager->new_project());
        EXPECT_FALSE(window->file_manager->open_project());
        ASSERT_EQ(boxes.seen.size(), 2u);
        for (const auto& b : boxes.seen) {
            EXPECT_EQ(b.title, "Simulation running");
            EXPECT_EQ(b.text, "Stop the running simulation first.");
        }
    }
    finish_run();
    expect_idle();
}

TEST_F(RunStart, IdentityComesFromPageOneAndAnUnreadableGeometryPageRefuses) {
    ScopedEngine slot("SimulatePMSM", engine.fn());
    show(pm_data());
    show_window();
    tick_a_study(*page);
    // The ordinary key shows that winding values do get merged, so the two family keys are
    // exceptions to the usual override.
    pages.winding->values = Json{{"from_winding", "w"}, {"Mot_Family", ""}, {"MotorFamily", "SRM"}};
    EXPECT_TRUE(press_simulate().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine.call_count() == 1; }, 10000));
    EXPECT_EQ(engine.data()["from_winding"], "w");
    // An empty or stale identity from the other pages gives way to the one page 4 was handed.
    EXPECT_EQ(engine.data()["Mot_Family"], "PMSM");
    EXPECT_EQ(engine.data()["MotorFamily"], "PMSM");
    finish_run();

    // Without the geometry page's values the model cannot be checked against the form.
    pages.geometry->fails_with = "geo";
    // Emptied so that the text found below can only come from the second press.
    console->clear();
    const auto boxes = press_simulate();
    EXPECT_NE(console->text().find("[Page4] Could not refresh live geometry before simulate: geo\n"), std::string::npos);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Input Error");
    EXPECT_EQ(boxes[0].text, "The model could not be built: geo");
    // Still the one call of the first run: the second press stopped before the engine instead of
    // falling back on stored geometry.
    EXPECT_EQ(engine.call_count(), 1);
    expect_idle();
}

}  // namespace
}  // namespace simtest
