// Projects saved and opened again, run by the real engine: a phase resistance the user typed
// stays the run's through the save and the model's rebuild at the first Start, and a project
// as the pages before wrote it (untouched fields blank, no resistance computed) runs with
// the documented defaults.
#include <cmath>

#include "app/project/file_manager.hpp"
#include "app/winding/winding_page.hpp"
#include "core/infra/num.hpp"
#include "core/project/qvl_io.hpp"
#include "real_pages.hpp"
#include "support/file_dialogs.hpp"

namespace simtest {
namespace {

QLineEdit* sub_edit(QWidget* container, const char* label) {
    return qobject_cast<QLineEdit*>(field_of(form_of(container), QString::fromUtf8(label)));
}

class SavedProjects : public EndToEnd {
protected:
    QString project() const { return QString::fromStdString(folder.file("motor.qvl").string()); }
    // The project data of the saved archive, its files unpacked aside.
    Json saved_data() {
        fs::create_directories(folder.file("unpacked"));
        return qvl_io::read_qvl(folder.file("motor.qvl"), folder.file("unpacked")).project_data;
    }
    void save() {
        test_support::MessageBoxLog boxes;
        window->file_manager->current_project_path = project();
        ASSERT_TRUE(window->file_manager->save_project(false));
    }
    // The program started again with the project opened, on the simulation page.
    void reopen() {
        reopen_window(project());
        go_to_simulation();
    }
    // One Start that succeeds; the results it returned.
    Json run() {
        note_reports();
        const auto boxes = simulate();
        EXPECT_EQ(boxes.size(), 1u);
        if (!boxes.empty()) {
            EXPECT_EQ(boxes[0].title, "Success") << boxes[0].text.toStdString();
        }
        return page->get_simulation_results();
    }
};

// The on-load study on the q-axis at 10 A, `steps` positions.
void on_load(PmsmForm& f, const char* steps) {
    choose(f.drive_method_combo, "0deg advanced angle");
    type_over(qobject_cast<QLineEdit*>(field_of(f.excitation_layout, "Current (A):")), "10");
    f.ripple_cb->setChecked(true);
    type_over(sub_edit(f.ripple_sub, "Num Steps_TorqueSim:"), steps);
}

// The copper loss of the run at each step from its own currents and AC resistance.
void expect_copper_loss_of(const Json& ripple, double r_dc) {
    const Json& cu = ripple["copper_loss"];
    EXPECT_NEAR(cu["R_dc_per_phase_Ohm"].get<double>(), r_dc, 1e-12);
    const double r = cu["R_eff_per_phase_Ohm"];
    for (std::size_t k = 0; k < ripple["angles_degrees"].size(); ++k) {
        double sum = 0;
        for (const auto& [phase, list] : ripple["phase_currents_A"].items())
            sum += std::pow(list[k].get<double>(), 2) * r;
        EXPECT_NEAR(cu["per_step_total_copper_loss_W"][k].get<double>(), sum, 1e-9 * sum) << k;
    }
}

TEST_F(SavedProjects, ATypedResistanceIsTheRunsAfterSaveOpenAndTheRebuild) {
    make_motor();
    if (HasFatalFailure()) return;
    click(window->page3_btn);
    const QString computed = winding().resistance_input->text();
    ASSERT_TRUE(computed.startsWith("Phase A: ")) << computed.toStdString();
    type_over(winding().resistance_input, "0.5");
    go_to_simulation();
    on_load(*page->pmsm, "2");
    type_over(page->pmsm->motor_temp_le, "20");
    save();
    if (HasFatalFailure()) return;

    reopen();
    if (HasFatalFailure()) return;
    EXPECT_EQ(winding().resistance_input->text(), "0.5");
    // The first Start builds the model again through the winding page.
    const Json results = run();
    EXPECT_NE(console->text().find("Rebuilding the model"), std::string::npos);
    EXPECT_EQ(run_data["phase_resistance"], "0.5");
    EXPECT_EQ(winding().resistance_input->text(), "0.5");
    expect_copper_loss_of(results["torque_ripple"], 0.5);

    // Saved again, the project keeps it.
    save();
    EXPECT_EQ(saved_data()["phase_resistance"], "0.5");

    // Another rotor touches no winding field: the next Start builds the model again and
    // still runs on the typed resistance.
    click(window->page1_btn);
    {
        test_support::MessageBoxLog boxes(QMessageBox::Yes);
        choose(window->motor_selection_page->motor_type, "Flat IPM");
    }
    click(window->page2_btn);
    const std::vector<std::pair<const char*, const char*>> flat = {
        {"MagThickness", "4"}, {"MagWidth", "20"}, {"BridgeThickness", "1"},  {"WebThickness", "2"},
        {"WebLength", "5"},    {"MagnetSeperation", "1.5"}, {"MagnetPost", "2.5"}, {"MagnetCenterAngle", "32"}};
    for (const auto& [k, v] : flat) geom_test::type_into(geometry().rotor_section, k, v);
    click(window->page3_btn);
    EXPECT_EQ(winding().resistance_input->text().toStdString(), "0.5");
    go_to_simulation();
    const Json after = run();
    EXPECT_EQ(run_data["Motor_Type"], "Flat IPM");
    EXPECT_EQ(run_data["phase_resistance"], "0.5");
    EXPECT_EQ(winding().resistance_input->text().toStdString(), "0.5");
    expect_copper_loss_of(after["torque_ripple"], 0.5);
}

TEST_F(SavedProjects, AProjectTheEarlierPagesWroteRunsWithTheDocumentedDefaults) {
    make_motor();
    if (HasFatalFailure()) return;
    PmsmForm& f = *page->pmsm;
    f.back_emf_cb->setChecked(true);
    type_over(sub_edit(f.back_emf_sub, "Num Steps_BEMF:"), "1");
    on_load(f, "2");
    save();
    if (HasFatalFailure()) return;
    const Json saved = saved_data();

    // Untouched fields as those pages stored them: empty texts; no resistance computed
    // ("N/A"), or one typed; no rotor-position flag. A blank stored speed leaves the form's
    // own 3000; cleared on the form, the studies run at 1000 rpm.
    const struct {
        const char* resistance;
        bool clear_speed;
        double rpm;
    } cases[] = {{"N/A", false, 3000}, {"0.45", true, 1000}};
    for (const auto& c : cases) {
        const char* resistance = c.resistance;
        SCOPED_TRACE(resistance);
        Json old = saved;
        old.erase("Rotor_Position_Auto");
        for (const char* key : {"Motor_Temperature", "Num Steps_BEMF", "Magnet_Axial_Segments",
                                "Magnet_Radial_Segments", "DC Bus Voltage (V)", "Speed_RPM"})
            old[key] = "";
        old["phase_resistance"] = resistance;
        old["fill_factor"] = "N/A";
        qvl_io::write_qvl(folder.file("motor.qvl"), old, std::nullopt, folder.dir());
        reopen();
        if (HasFatalFailure()) return;
        EXPECT_EQ(page->pmsm->speed_le->text(), "3000");
        EXPECT_TRUE(page->pmsm->speed_le->placeholderText().contains("blank: 1000"));
        if (c.clear_speed) type_over(page->pmsm->speed_le, "");
        const Json results = run();
        EXPECT_EQ(run_data["Motor_Temperature"], "");
        EXPECT_EQ(run_data["Num Steps_BEMF"], "");
        // Ten back-EMF steps, the copper at 20 °C, no bus voltage nobody gave.
        EXPECT_EQ(results["back_emf"]["simulation_parameters"]["NumSteps"], 10);
        EXPECT_FALSE(results["material_weights"].contains("dc_bus"));
        for (const char* study : {"back_emf", "torque_ripple"})
            EXPECT_EQ(results[study]["simulation_parameters"]["RPM"], c.rpm) << study;
        const std::string used = run_data["phase_resistance"];
        if (std::string(resistance) == "N/A") {
            EXPECT_TRUE(used.rfind("Phase A: ", 0) == 0) << used;
            const std::optional<double> shown = num::parse_real(used.substr(used.find(": ") + 2, 6));
            ASSERT_TRUE(shown.has_value()) << used;
            EXPECT_NEAR(results["torque_ripple"]["copper_loss"]["R_dc_per_phase_Ohm"].get<double>(), *shown, 1e-4);
        } else {
            EXPECT_EQ(used, resistance);
            expect_copper_loss_of(results["torque_ripple"], 0.45);
        }
    }
}

}  // namespace
}  // namespace simtest
