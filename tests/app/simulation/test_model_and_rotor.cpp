// Simulate runs the motor pages 2 and 3 describe, with its rotor where it makes torque: the
// model is built again when the form changed and refused when the form cannot be built,
// and a new project's rotor starts on the q-axis current.
#include "core/infra/text_form.hpp"
#include "core/modelprep/prepare.hpp"
#include "fem/io/fem_file.hpp"
#include "app/project/file_manager.hpp"
#include "app/results/results_page.hpp"
#include "real_pages.hpp"
#include "support/file_dialogs.hpp"

namespace simtest {
namespace {

// Coil sides in the assembled model: the labels that carry a phase circuit.
int coil_sides(const fs::path& model) {
    int n = 0;
    for (const auto& label : fem::io::load_fem(model).labels) n += label.circuit.rfind("Phase ", 0) == 0;
    return n;
}

QLineEdit* row_edit(QWidget* container, const char* label) {
    return qobject_cast<QLineEdit*>(field_of(form_of(container), QString::fromUtf8(label)));
}

TEST_F(EndToEnd, PageOneTypedAfterTheWindingPageIsWhatTheRunReads) {
    make_motor();
    if (HasFatalFailure()) return;
    Json seen;
    ScopedEngine engine("SimulatePMSM", [&seen](Json& data, const infra::ProgressCallback&, const std::string&,
                                               const infra::StopCheck&) {
        seen = data;
        return Json{{"back_emf", Json{{"peak", 1}}}};
    });
    const auto start = [&] {
        page->pmsm->back_emf_cb->setChecked(true);
        type_over(row_edit(page->pmsm->back_emf_sub, "Num Steps_BEMF:"), "4");
        const auto boxes = simulate();
        EXPECT_EQ(boxes.size(), 1u) << console->text();
        if (!boxes.empty()) { EXPECT_EQ(boxes[0].title, "Success") << boxes[0].text.toStdString(); }
        return Json{{"Rated_Speed", seen["Rated_Speed"]}, {"Pfw", seen["Pfw"]}};
    };
    MotorSelectionPage& p1 = *window->motor_selection_page;
    // Pages 2 and 3 hold page 1's entries as they were on their last visit, blank.
    click(window->page1_btn);
    type_over(p1.speed_input, "2400");
    type_over(p1.pfw_input, "7.5");
    go_to_simulation();
    EXPECT_EQ(start(), (Json{{"Rated_Speed", "2400"}, {"Pfw", "7.5"}}));
    // Changed again after pages 2 and 3 were visited with the first entries.
    click(window->page2_btn);
    click(window->page3_btn);
    click(window->page1_btn);
    type_over(p1.speed_input, "1800");
    p1.pfw_input->clear();
    go_to_simulation();
    EXPECT_EQ(start(), (Json{{"Rated_Speed", "1800"}, {"Pfw", ""}}));
}

TEST_F(EndToEnd, StartRebuildsAChangedMotorAndRefusesOneThatCannotBeBuilt) {
    make_motor();
    if (HasFatalFailure()) return;
    ASSERT_EQ(coil_sides(folder.file("temp_wdg.FEM")), 48);
    click(page->pmsm->back_emf_cb);
    QTest::keyClicks(row_edit(page->pmsm->back_emf_sub, "Num Steps_BEMF:"), "1");
    note_reports();

    // A slot count the builders refuse: no run, and the model stays as it was.
    click(window->page2_btn);
    geom_test::type_into(geometry().stator_section, "NumSlots", "-24");
    go_to_simulation();
    const auto model_before = fs::last_write_time(folder.file("temp_wdg.FEM"));
    const auto refused = simulate();
    ASSERT_EQ(refused.size(), 1u) << console->text();
    EXPECT_EQ(refused[0].title, "Input Error");
    EXPECT_TRUE(refused[0].text.startsWith("The motor on the Motor Geometry page cannot be built:\n\n"))
        << refused[0].text.toStdString();
    EXPECT_TRUE(refused[0].text.contains("NumSlots")) << refused[0].text.toStdString();
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(fs::exists(folder.file("pmsm_simulation_results.json")));
    EXPECT_EQ(fs::last_write_time(folder.file("temp_wdg.FEM")), model_before);

    // 36 slots and a winding for them, typed but never built: Simulate builds them first.
    click(window->page2_btn);
    geom_test::type_into(geometry().stator_section, "NumSlots", "36");
    make_winding(false);
    if (HasFatalFailure()) return;
    ASSERT_EQ(coil_sides(folder.file("temp_wdg.FEM")), 48);
    go_to_simulation();
    const auto done = simulate();
    ASSERT_EQ(done.size(), 1u) << console->text();
    EXPECT_EQ(done[0].title, "Success") << done[0].text.toStdString();
    EXPECT_EQ(run_data["NumSlots"], "36");
    EXPECT_EQ(coil_sides(folder.file("temp_wdg.FEM")), 72);
    EXPECT_EQ(winding().coil_table->rowCount(), 36);

    // Nothing changed since: the next run takes the model as it is.
    const auto built = fs::last_write_time(folder.file("temp_wdg.FEM"));
    ASSERT_EQ(simulate().size(), 1u);
    EXPECT_EQ(fs::last_write_time(folder.file("temp_wdg.FEM")), built);
}

TEST_F(EndToEnd, ANewMotorsRotorStartsOnTheQAxisAndATypedPositionStays) {
    make_motor();
    if (HasFatalFailure()) return;
    const std::string iq_angle = infra::format_real(modelprep::SetRotortoIq(page->all_data));
    EXPECT_NE(iq_angle, "0.0");
    EXPECT_EQ(page->pmsm->rotor_pos_le->text().toStdString(), iq_angle);
    EXPECT_EQ(page->get_values()["Rotor_Position_Auto"], true);

    PmsmForm& f = *page->pmsm;
    choose(f.drive_method_combo, "0deg advanced angle");
    QTest::keyClicks(qobject_cast<QLineEdit*>(field_of(f.excitation_layout, "Current (A):")), "10");
    QTest::keyClicks(f.motor_temp_le, "20");
    click(f.ripple_cb);
    QTest::keyClicks(row_edit(f.ripple_sub, "Num Steps_TorqueSim:"), "2");
    note_reports();
    const auto torque = [this] {
        const auto boxes = simulate();
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) { EXPECT_EQ(boxes[0].title, "Success") << boxes[0].text.toStdString(); }
        const Json stats = page->get_simulation_results()["torque_ripple"]["torque_statistics"];
        return stats.is_object() ? stats["average_Nm"].get<double>() : 0.0;
    };
    const double aligned = torque();
    EXPECT_GT(aligned, 1.0);

    // A typed position is the user's: kept over a page visit, and run as typed.
    type_over(page->pmsm->rotor_pos_le, "0");
    click(window->page3_btn);
    go_to_simulation();
    EXPECT_EQ(page->pmsm->rotor_pos_le->text(), "0");
    EXPECT_EQ(page->get_values()["Rotor_Position_Auto"], false);
    const double at_zero = torque();
    EXPECT_LT(std::abs(at_zero), 0.1 * aligned) << at_zero;

    // "Set rotor to Iq" gives the very angle the new project started with.
    click(page->pmsm->iq_align_btn);
    EXPECT_EQ(page->pmsm->rotor_pos_le->text().toStdString(), iq_angle);
    const double pressed = torque();
    EXPECT_NEAR(pressed, aligned, 0.01 * std::abs(aligned));
}

// Answers New Project's question with Yes and every other box with Ok, noting the titles.
class AnswerYes {
public:
    AnswerYes() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            titles.push_back(box->windowTitle());
            box->done(box->windowTitle() == "New Project" ? QMessageBox::Yes : QMessageBox::Ok);
        });
        timer_.start(2);
    }
    std::vector<QString> titles;

private:
    QTimer timer_;
};

TEST_F(EndToEnd, ResultsComeBackWithTheProjectAndGoWithNewProject) {
    make_motor();
    if (HasFatalFailure()) return;
    click(page->pmsm->back_emf_cb);
    QTest::keyClicks(row_edit(page->pmsm->back_emf_sub, "Num Steps_BEMF:"), "1");
    note_reports();
    ASSERT_EQ(simulate().size(), 1u);
    const fs::path results = folder.file("pmsm_simulation_results.json");
    ASSERT_TRUE(fs::is_regular_file(results));
    const QString project = QString::fromStdString(folder.file("motor.qvl").string());
    {
        test_support::MessageBoxLog boxes;
        window->file_manager->current_project_path = project;
        ASSERT_TRUE(window->file_manager->save_project(false));
    }

    // Quit; the working folder loses the results; start again and open the project.
    window.reset();
    flush_deletes();
    fs::remove(results);
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    {
        test_support::MessageBoxLog boxes;
        answer_next_dialog(project);
        ASSERT_TRUE(window->file_manager->open_project());
    }
    ASSERT_TRUE(fs::is_regular_file(results));
    EXPECT_TRUE(window->simulation_page->get_simulation_results().is_null());
    {
        test_support::MessageBoxLog boxes;
        click(window->page5_btn);
        EXPECT_TRUE(boxes.seen.empty()) << boxes.seen[0].title.toStdString();
    }
    EXPECT_EQ(window->stack->currentIndex(), 4);
    auto& results_page = *static_cast<ResultsPage*>(window->results_page);
    EXPECT_TRUE(results_page.status_label->text().contains("Loaded: ")) << results_page.status_label->text().toStdString();
    EXPECT_FALSE(results_page.back_emf_section->get_field_value("back_emf_rms").value_or("").empty());

    // New Project deletes the file and starts on the motor type page; the Results button
    // says there are none and stays there.
    click(window->page4_btn);
    {
        AnswerYes answers;
        ASSERT_TRUE(window->file_manager->new_project());
        EXPECT_EQ(window->stack->currentIndex(), 0);
        click(window->page5_btn);
        EXPECT_EQ(answers.titles, (std::vector<QString>{"New Project", "No Results"}));
    }
    EXPECT_FALSE(fs::exists(results));
    EXPECT_EQ(window->stack->currentIndex(), 0);
}

}  // namespace
}  // namespace simtest
