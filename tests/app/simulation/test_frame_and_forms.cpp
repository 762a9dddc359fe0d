// The frame, the rebuild per motor family and the three family forms as they are built.
#include <QButtonGroup>
#include <QGroupBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>

#include "app/selection/motor_selection_page.hpp"
#include "app/simulation/im3_form.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

using FrameAndForms = SimPageTest;

// Gives the keys in the order the record iterates them. The comparisons with kNoFormKeys below are
// of whole vectors, so they pin the order of the keys as well as the set.
std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> out;
    for (auto it = record.begin(); it != record.end(); ++it) out.push_back(it.key());
    return out;
}

// The keys a record has when no family form is on screen. Family forms add theirs to the record,
// so an extra key after a switch to an unknown family points to a form that was not let go.
const std::vector<std::string> kNoFormKeys = {"Speed_RPM",          "Drive_Method",          "Rotor_Position",
                                              "Motor_Temperature",  "Magnet_Axial_Segments", "Magnet_Radial_Segments",
                                              "CopperLoss_Enabled", "CoreLoss_Enabled",      "MagnetEddyLoss_Enabled"};

// Checks the page before any project is shown, then the solver box for each kind of family. The
// box starts enabled and without a tip; showing a project of any of these families leaves one
// entry, disabled, with the tip of its group.
TEST_F(FrameAndForms, IdleFrameAndTheSolverBoxPerFamilyGroup) {
    EXPECT_TRUE(page->solver_combo->isEnabled());
    EXPECT_TRUE(page->solver_combo->toolTip().isEmpty());
    // isHidden() reads the widget's own flag. isVisible() would be false for all of these while
    // the window is not on screen, and would tell nothing.
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->stop_btn->isHidden());
    EXPECT_TRUE(page->simulation_detail_label->isHidden());
    EXPECT_FALSE(page->simulate_btn->isHidden());
    EXPECT_EQ(page->simulate_btn->text(), "Simulate");
    EXPECT_EQ(page->stop_btn->text(), "Stop Simulation");
    EXPECT_EQ(page->progress_bar->maximum(), 100);
    EXPECT_TRUE(page->get_simulation_results().is_null());
    EXPECT_FALSE(page->simulation_running());
    page->on_stop_clicked();  // no run yet: nothing to stop
    EXPECT_TRUE(page->stop_btn->isEnabled());
    EXPECT_TRUE(page->progress_label->text().isEmpty());

    const QString fe = "Finite-element (FEMM) solver.", im = "Magnetostatic FEA with prescribed bar currents.";
    // The induction families get the second tip and everything else the first, including no family
    // at all and "pmsm", which in lower case is not the known family but still lands in that
    // default.
    const std::vector<std::pair<Json, QString>> cases = {
        {Json{{"Mot_Family", "PMSM"}}, fe},
        {Json{{"Mot_Family", "Three phase Induction motor"}}, im},
        {Json{{"Mot_Family", "Single phase Induction motor"}}, im},
        {Json{{"Mot_Family", "Ceiling fan stator Induction motor (PSC)"}}, im},
        {Json{{"Mot_Family", "SRM"}}, fe},
        {Json{{"Mot_Family", "pmsm"}}, fe},
        {Json::object(), fe},
    };
    for (const auto& [data, tip] : cases) {
        show(data);
        EXPECT_EQ(page->solver_combo->count(), 1) << data.dump();
        EXPECT_EQ(page->solver_combo->itemText(0), "FEMM (FEA)");
        EXPECT_FALSE(page->solver_combo->isEnabled());
        EXPECT_EQ(page->solver_combo->toolTip(), tip) << data.dump();
    }
}

// A missing family, an empty one and one in the wrong case are treated alike, so family names are
// matched exactly.
TEST_F(FrameAndForms, UnknownOrMissingFamilyShowsOnlyTheNoteAndNineKeys) {
    for (const Json& data : {Json::object(), Json{{"Mot_Family", "pmsm"}}, Json{{"Mot_Family", ""}}}) {
        show(data);
        ASSERT_EQ(page->form_layout->rowCount(), 1) << data.dump();
        auto* note = qobject_cast<QLabel*>(page->form_layout->itemAt(0, QFormLayout::SpanningRole)->widget());
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), "Program not yet written for this motor family.");
        EXPECT_EQ(note->styleSheet(), "color: red; font-style: italic;");
        EXPECT_FALSE(page->pmsm || page->im3 || page->im1);

        const Json record = page->get_values();
        EXPECT_EQ(keys_of(record), kNoFormKeys);
        // With no form there is no speed to read and the key holds null, whereas the temperature
        // is an empty string. Readers of the record must cope with both kinds of absence.
        EXPECT_TRUE(record["Speed_RPM"].is_null());
        EXPECT_EQ(record["Motor_Temperature"], "");
        EXPECT_EQ(record["CopperLoss_Enabled"], true);
        EXPECT_EQ(record["CoreLoss_Enabled"], false);
    }
}

// The four families share one form class and differ only in which widgets are hidden, so the
// presets and row lists are checked the same way for each of them.
TEST_F(FrameAndForms, PermanentMagnetFormPresetsAndHiddenBlocks) {
    for (const char* family : {"PMSM", "SynRM", "PMaSynRM", "SRM"}) {
        show(Json{{"Mot_Family", family}});
        ASSERT_TRUE(page->pmsm) << family;
        const PmsmForm& f = pm();
        EXPECT_EQ(f.speed_le->text(), "3000");
        EXPECT_EQ(f.rotor_pos_le->text(), "0");
        EXPECT_EQ(f.drive_method_combo->currentText(), "MTPA");
        EXPECT_EQ(f.pmsm_connection_combo->currentText(), "Y");
        EXPECT_EQ(f.bemf_perturbation_le->text(), "1.0");
        EXPECT_EQ(f.eff_rotor_steps_le->text(), "5");
        EXPECT_EQ(f.inductance_type_combo->currentText(), "Apparent");
        EXPECT_EQ(f.eff_inductance_combo->currentText(), "Apparent");
        EXPECT_EQ(f.motor_temp_le->placeholderText(), "e.g. 75 (blank: 20)");
        // The blocks belong to studies that are off at first, so they are built but hidden.
        for (QWidget* sub : {f.back_emf_sub, f.ripple_sub, f.eff_sub}) EXPECT_TRUE(sub->isHidden());
        for (QCheckBox* b : {f.back_emf_cb, f.ripple_cb, f.ts_curve_cb, f.eff_map_cb, f.core_loss_cb, f.magnet_loss_cb})
            EXPECT_FALSE(b->isChecked());
        EXPECT_TRUE(f.ts_curve_cb->isEnabled());
        // No magnets to segment or lose power in without magnets, and no d-axis to align for
        // a switched-reluctance motor.
        const bool srm = std::string(family) == "SRM";
        // SynRM and SRM have no magnets. The next check is narrower: SynRM keeps its d-axis
        // alignment button and only SRM loses it.
        const bool magnet_free = srm || std::string(family) == "SynRM";
        for (QWidget* w : {static_cast<QWidget*>(f.magnet_axial_le), static_cast<QWidget*>(f.magnet_radial_le),
                           static_cast<QWidget*>(f.magnet_loss_cb)})
            EXPECT_EQ(w->isHidden(), magnet_free) << family << " " << w->metaObject()->className();
        EXPECT_EQ(f.iq_align_btn->isHidden(), srm) << family;
        EXPECT_EQ(row_labels(f.excitation_layout), (std::vector<std::string>{"Current (A):", "DC Bus Voltage (V):"}));
        EXPECT_EQ(row_labels(form_of(f.back_emf_sub)),
                  (std::vector<std::string>{"Num Steps_BEMF:", "[Save FEMM Steps]", "[NVH Analysis (vibro-acoustic)]",
                                            "[Calculate Incremental Inductance (perturbation)]",
                                            "Perturbation Current (A):"}));
        EXPECT_EQ(row_labels(form_of(f.eff_sub)),
                  (std::vector<std::string>{"Max Current (A):", "Step Current (A):", "Speed Step:",
                                            "Rotor Sweep Steps (2-10):", "Inductance Type:"}));
        // The same list is expected for all four families: what a family does not offer is hidden
        // inside its row and the row stays, so row positions do not depend on the family.
        EXPECT_EQ(row_labels(page->form_layout),
                  (std::vector<std::string>{"[]", "[]", "[Simulation Options]", "[Back EMF and Cogging Torque]", "[]",
                                            "[Torque Ripple Simulation]", "[]", "[Torque Speed Curve]",
                                            "[Efficiency Map and Loss Calculation]", "[]"}));
    }
}

// A project of a motor without magnets saved with the magnet loss on asks for none: the
// form does not offer it.
TEST_F(FrameAndForms, AMagnetLossTheFamilyDoesNotOfferIsNotAskedFor) {
    for (const char* family : {"PMSM", "PMaSynRM", "SynRM", "SRM"}) {
        show(Json{{"Mot_Family", family}, {"MagnetEddyLoss_Enabled", true}});
        ASSERT_TRUE(page->pmsm) << family;
        // The box keeps the saved tick even where it is hidden, so the record cannot go by the
        // tick alone. For SRM the box is checked and the record must still say false.
        ASSERT_TRUE(pm().magnet_loss_cb->isChecked()) << family << ": restored as saved";
        const bool magnets = std::string(family) == "PMSM" || std::string(family) == "PMaSynRM";
        EXPECT_EQ(page->get_values()["MagnetEddyLoss_Enabled"], magnets) << family;
    }
}

// The page is taken through the three forms and on to an unknown family. After each switch the
// record must hold the new form's keys and none that belong only to an earlier one.
TEST_F(FrameAndForms, FamilySwitchesLeaveOnlyThatFamilysKeys) {
    const auto has = [](const Json& r, const char* k) { return r.contains(k); };
    show(Json{{"Mot_Family", "Three phase Induction motor"}});
    Json r = page->get_values();
    EXPECT_TRUE(has(r, "IM_Sim_Type") && has(r, "Line_Voltage_V"));
    EXPECT_FALSE(has(r, "BackEMF_Enabled") || has(r, "Drive_Type"));
    // The key is there for an induction motor too, but null: its speed goes under other keys.
    EXPECT_TRUE(r["Speed_RPM"].is_null());

    show(Json{{"Mot_Family", "PMSM"}});
    r = page->get_values();
    // The old form has to be emptied as well as taken off screen, since code asks these optionals
    // which family is showing.
    EXPECT_FALSE(page->im3);
    EXPECT_TRUE(has(r, "BackEMF_Enabled") && has(r, "Connection"));
    EXPECT_FALSE(has(r, "IM_Sim_Type") || has(r, "Line_Voltage_V") || has(r, "Drive_Type"));

    show(Json{{"Mot_Family", "Single phase Induction motor"}});
    r = page->get_values();
    EXPECT_TRUE(has(r, "Drive_Type") && has(r, "Run_Capacitance_uF"));
    EXPECT_FALSE(has(r, "BackEMF_Enabled") || has(r, "IM_Sim_Type") || has(r, "Connection"));
    EXPECT_TRUE(r["Drive_Method"].is_null());

    // Back to exactly the nine common keys, after three forms have each added their own.
    show(Json{{"Mot_Family", "Outer rotor something"}});
    EXPECT_EQ(keys_of(page->get_values()), kNoFormKeys);
}

// Both induction forms store their voltage under the same key, Line_Voltage_V, though one means
// line-to-line and the other phase voltage. A value typed into one form must therefore not turn up
// in the other.
TEST_F(FrameAndForms, EachInductionFormKeepsItsOwnSupplyVoltageAcrossAFamilySwitch) {
    // A copy of the three-phase voltage another page kept from an earlier visit.
    pages.winding->values = Json{{"Line_Voltage_V", "400"}};
    show_window();
    MotorSelectionPage& p1 = *window->motor_selection_page;
    // Goes through the page buttons as a user would, so that leaving and entering the pages runs
    // with each change of family.
    const auto switch_to = [&](const char* family) {
        click(window->page1_btn);
        choose(p1.motor_family, family);
        click(window->page4_btn);
    };
    switch_to("Three phase Induction motor");
    ASSERT_TRUE(page->im3);
    // The three-phase form takes the 400 held by the winding page. The single-phase form, built
    // later while that value is still there, must show its own 230.
    EXPECT_EQ(page->im3->im3_voltage_le->text(), "400");
    type_over(page->im3->im3_voltage_le, "415");
    switch_to("Single phase Induction motor");
    ASSERT_TRUE(page->im1);
    EXPECT_EQ(page->im1->im1_voltage_le->text(), "230") << "the single-phase form's own default, a phase voltage";
    type_over(page->im1->im1_voltage_le, "240");
    // Leaves and returns without changing the family, which is a different path from the switches
    // above.
    click(window->page1_btn);
    click(window->page4_btn);
    EXPECT_EQ(page->im1->im1_voltage_le->text(), "240") << "the same form built again keeps what was typed";
    // The way back leads through a form without a supply voltage, so the 415 has to be remembered
    // outside the form itself.
    switch_to("PMSM");
    switch_to("Three phase Induction motor");
    EXPECT_EQ(page->im3->im3_voltage_le->text(), "415");
    EXPECT_EQ(page->get_values()["Line_Voltage_V"], "415");

    // An opened project brings its own voltage, whichever form was on screen.
    page->forget_last_run();
    // 240 was typed into this same form earlier, so 110 shows that the project's value wins over
    // the remembered one.
    show(Json{{"Mot_Family", "Single phase Induction motor"}, {"Line_Voltage_V", "110"}});
    EXPECT_EQ(page->im1->im1_voltage_le->text(), "110");
}

// Compares widget counts before and after many rebuilds with the same family on screen both times,
// since forms of different families differ in size.
TEST_F(FrameAndForms, RebuildsLeaveNoWidgetBehind) {
    show_window();
    const char* families[] = {"PMSM", "Three phase Induction motor", "Single phase Induction motor", "x"};
    show(Json{{"Mot_Family", "PMSM"}});
    // Widgets given up with deleteLater() live on until their deletion event is handled. Without
    // this flush, here and before the second count, old widgets would be counted as present.
    flush_deletes();
    const auto top_levels = QApplication::topLevelWidgets().size();
    const auto children = page->findChildren<QWidget*>().size();
    // Thirty passes over four entries build each family at least seven times. The last one, 29 % 4
    // = 1, is three-phase, so PMSM has to be shown again before counting.
    for (int i = 0; i < 30; ++i) {
        show(Json{{"Mot_Family", families[i % 4]}});
        // Moves the drive method off its preset, so the form is also torn down in a changed state.
        if (page->pmsm) choose(pm().drive_method_combo, "custom");
    }
    show(Json{{"Mot_Family", "PMSM"}});
    flush_deletes();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), top_levels);
    EXPECT_EQ(page->findChildren<QWidget*>().size(), children);
}

TEST_F(FrameAndForms, RatedSpeedPresetTable) {
    // The results are 97 % of synchronous speed, 120 * f / poles, rounded with halves going to the
    // even number: 750 * 0.97 = 727.5 gives 728, but 450 * 0.97 = 436.5 gives 436. Missing or
    // unreadable entries count as 50 Hz and 4 poles. The text "0" is a real frequency and gives 0,
    // while the number 0 counts as missing. One pole is treated as two, and 8.9 poles as 8.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json::object(), "1455"},
        {Json{{"Supply_Frequency_Hz", "50"}, {"NumPoles", "8"}}, "728"},
        {Json{{"Supply_Frequency_Hz", "60"}, {"NumPoles", "16"}}, "436"},
        {Json{{"Supply_Frequency_Hz", "60"}, {"NumPoles", "4"}}, "1746"},
        {Json{{"Supply_Frequency_Hz", 50}, {"NumPoles", 6}}, "970"},
        {Json{{"Supply_Frequency_Hz", "50"}, {"NumPoles", "2"}}, "2910"},
        {Json{{"Supply_Frequency_Hz", "50"}, {"NumPoles", "1"}}, "2910"},
        {Json{{"Supply_Frequency_Hz", "0"}}, "0"},
        {Json{{"Supply_Frequency_Hz", 0}, {"NumPoles", 0}}, "1455"},
        {Json{{"Supply_Frequency_Hz", ""}, {"NumPoles", nullptr}}, "1455"},
        {Json{{"Supply_Frequency_Hz", " 60 "}}, "1746"},
        {Json{{"Supply_Frequency_Hz", "abc"}, {"NumPoles", "4.0"}}, "1455"},
        {Json{{"Supply_Frequency_Hz", "nan"}}, "1455"},
        {Json{{"NumPoles", 8.9}}, "728"},
    };
    for (const auto& [data, preset] : cases) EXPECT_EQ(simulation::rated_speed_preset(data), preset) << data.dump();

    // A pole count that is no number still builds the whole form, at 4 poles.
    for (const char* family : {"Three phase Induction motor", "Single phase Induction motor"}) {
        show(Json{{"Mot_Family", family}, {"NumPoles", "abc"}, {"Supply_Frequency_Hz", "50"}});
        QLineEdit* rated = page->im3 ? page->im3->im3_rated_speed_le : page->im1->im1_rated_speed_le;
        EXPECT_EQ(rated->text(), "1455") << family;
        flush_deletes();
        // The old form's boxes must be flushed first or they would add to the count. The full
        // number of boxes shows that the bad pole count did not cut the building short.
        EXPECT_EQ(page->findChildren<QGroupBox*>().size(), page->im3 ? 3u : 2u);
    }
}

// The saved 60 Hz must reach both the frequency field and the rated speed: 120 * 60 / 4 = 1800,
// and 97 % of that is 1746.
TEST_F(FrameAndForms, ThreePhaseFormAsBuilt) {
    show(Json{{"Mot_Family", "Three phase Induction motor"}, {"Supply_Frequency_Hz", "60"}, {"NumPoles", "4"}});
    ASSERT_TRUE(page->im3);
    const Im3Form& f = *page->im3;
    EXPECT_EQ(f.im3_freq_le->text(), "60");
    EXPECT_EQ(f.im3_rated_speed_le->text(), "1746");
    EXPECT_EQ(f.im3_temp_le->text(), "75");
    EXPECT_EQ(f.im3_mesh_combo->currentText(), "Medium");
    EXPECT_EQ(f.im3_drive_combo->count(), 1);
    // Only the first simulation type can be chosen; the other two are shown disabled with the
    // reason as their tip.
    EXPECT_TRUE(f.im3_sim_radio_ts->isChecked() && f.im3_sim_radio_ts->isEnabled());
    for (QRadioButton* b : {f.im3_sim_radio_sl, f.im3_sim_radio_lr}) {
        EXPECT_FALSE(b->isEnabled());
        EXPECT_EQ(b->toolTip(), QString::fromUtf8("Time-domain simulation \u2014 not yet implemented."));
    }
    EXPECT_EQ(f._im3_sim_btn_group->id(f.im3_sim_radio_lr), 2);
}

TEST_F(FrameAndForms, SinglePhaseRowsFollowTheDriveType) {
    show(Json{{"Mot_Family", "Ceiling fan stator Induction motor (PSC)"}});
    ASSERT_TRUE(page->im1);
    const Im1Form& f = *page->im1;
    // Lists the texts of the edits not hidden, in a fixed order. The presets all differ (15, 30,
    // 0.0025, 5 and 75), so a list of texts tells which rows are on screen.
    const auto shown = [&] {
        std::vector<std::string> out;
        for (QLineEdit* e : {f.im1_run_cap_le, f.im1_start_cap_le, f.im1_cap_esr_le, f.im1_split_res_le,
                             f.im1_switch_speed_le})
            if (!e->isHidden()) out.push_back(e->text().toStdString());
        return out;
    };
    // The fan family starts on the PSC drive without anyone choosing it, and that choice alone
    // must already have set the rows.
    EXPECT_EQ(f.im1_drive_type_combo->currentText(), "PSC");
    EXPECT_EQ(shown(), (std::vector<std::string>{"15", "0.0025"}));
    // Labels are separate widgets and have to be hidden and shown along with their edits.
    EXPECT_FALSE(f._im1_run_cap_lbl->isHidden());
    EXPECT_TRUE(f._im1_split_res_lbl->isHidden());
    choose(f.im1_drive_type_combo, "Split Phase");
    EXPECT_EQ(shown(), (std::vector<std::string>{"5", "75"}));
    choose(f.im1_drive_type_combo, "Capacitor Start Capacitor Run");
    EXPECT_EQ(shown(), (std::vector<std::string>{"15", "30", "0.0025", "75"}));

    using simulation::DriveRows;
    // The flags stand in the same order as the edits above: run capacitance, start capacitance,
    // ESR, split resistance, switch speed. PSC thus shows the first and third, matching the 15 and
    // 0.0025 seen on the form. Names are matched exactly, so "psc" and an empty name show no rows.
    const std::vector<std::pair<const char*, DriveRows>> table = {
        {"PSC", {true, false, true, false, false}},
        {"Capacitor Start", {false, true, true, false, true}},
        {"Capacitor Start Capacitor Run", {true, true, true, false, true}},
        {"Split Phase", {false, false, false, true, true}},
        {"psc", {false, false, false, false, false}},
        {"", {false, false, false, false, false}},
    };
    for (const auto& [type, rows] : table) EXPECT_EQ(simulation::drive_rows(type), rows) << type;
}

}  // namespace
}  // namespace simtest
