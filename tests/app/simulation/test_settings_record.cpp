// The settings record: what get_values reads off each form, what the restore puts back,
// and the round trip through the project file.
#include <QComboBox>
#include <QRadioButton>

#include "support/file_dialogs.hpp"
#include "app/project/file_manager.hpp"
#include "core/infra/json/writer.hpp"
#include "setups.hpp"

namespace simtest {
namespace {

using SettingsRecord = SimPageTest;

// Keys of over replace those of base whole, so a nested object is swapped and not blended. base is
// taken by value, which leaves the caller's project as it was.
Json merged(Json base, const Json& over) {
    base.update(over);
    return base;
}

// Each set-up goes through the page twice: typed into the widgets, then restored from the record
// that typing gave. Both readings must equal the stored record, so an error in reading and an
// error in restoring fail at different lines.
TEST_F(SettingsRecord, FiveTypedSetUpsGiveTheirRecordsAndComeBack) {
    for (const TypedSetUp& s : five_setups()) {
        SCOPED_TRACE(s.record);
        // A held waveform survives show() when the new data brings none, so without this reset one
        // set-up's waveform could end up in the next one's record.
        page->_custom_waveform = nullptr;
        show(s.project);
        show_window();
        s.type(*page);
        const Json record = page->get_values();
        const Json expected = read_record(s.record);
        // Comparing the written text instead of the Json values lets a mismatch show up as
        // differing lines in the test output.
        EXPECT_EQ(infra::write_json(record, 2), infra::write_json(expected, 2));

        // Shown again with the record merged in (a page visit), it reads the same.
        page->_custom_waveform = nullptr;
        // The waveform was cleared just before, so the one checked below can only have come out of
        // the record itself.
        show(merged(s.project, record));
        EXPECT_EQ(infra::write_json(page->get_values(), 2), infra::write_json(expected, 2));
        // A set-up whose record has no CustomWaveform key must leave the page holding null, which
        // the default value stands for here.
        EXPECT_EQ(page->_custom_waveform, expected.value("CustomWaveform", Json(nullptr)));
    }
}

// The record is taken before the save, another family's form is put up in between, and the file is
// then opened. Whatever matches afterwards must have travelled through the file and not stayed
// behind in a widget.
TEST_F(SettingsRecord, SaveThenOpenRestoresTheWidgets) {
    const Json winding = three_phase_winding();
    // The winding goes to the winding page as well as into show(), because the phase rows looked
    // up after opening follow from the winding's phases.
    pages.winding->values = Json{{"NumSlots", winding["NumSlots"]}, {"WindingTable", winding["WindingTable"]}};
    show(winding);
    show_window();
    type_custom_expression(*page);
    // 4500 differs from the form's preset of 3000, so finding it after opening proves a restore
    // and not just a freshly built form.
    type_over(pm().speed_le, "4500");
    const Json before = page->get_values();
    test_support::MessageBoxLog boxes;
    window->file_manager->current_project_path = QString::fromStdString((dir / "motor.qvl").string());
    ASSERT_TRUE(window->file_manager->save_project(false));

    show(Json{{"Mot_Family", "Three phase Induction motor"}});  // another form in between
    // The answer has to be arranged before open_project(), which asks for its file in a dialog and
    // would otherwise wait there.
    auto seen = answer_next_dialog(QString::fromStdString((dir / "motor.qvl").string()));
    ASSERT_TRUE(window->file_manager->open_project());
    // The induction form was up until now. Stopping here if no permanent-magnet form came back
    // keeps the pm() calls below from working on a missing form.
    ASSERT_TRUE(page->pmsm);
    EXPECT_EQ(pm().speed_le->text(), "4500");
    EXPECT_EQ(pm().drive_method_combo->currentText(), "custom");
    EXPECT_TRUE(pm().back_emf_cb->isChecked());
    EXPECT_EQ(row_edit(pm().excitation_layout, "Current Phase Phase B (A):")->text(), "10*sin(2*pi*50*time - 2*pi/3)");
    EXPECT_EQ(infra::write_json(page->get_values(), 2), infra::write_json(before, 2));
    // The project holds no results file, so the results page's reload says so while opening.
    EXPECT_EQ(boxes.titles(), (std::vector<QString>{"Save Successful", "File Not Found", "Open Successful"}));
}

TEST_F(SettingsRecord, RecordEdgeCases) {
    show(pm_data());
    show_window();
    // This pointer serves only while the present form is up. After the show() further down, the
    // code asks pm() again instead of using f.
    PmsmForm* f = &pm();

    // Efficiency map ticked or not: its typed options, ticked or not, are in the record.
    click(f->eff_map_cb);
    QTest::keyClicks(row_edit(form_of(f->eff_sub), "Step Current (A):"), "2.5");
    Json r = page->get_values();
    // One field is written under two keys, so 2.5 typed once must be found under both names.
    EXPECT_EQ(r["Step Current (A)"], "2.5");
    EXPECT_EQ(r["Current Step"], "2.5");
    click(f->eff_map_cb);
    r = page->get_values();
    EXPECT_EQ(r["EfficiencyMap_Enabled"], false);
    // The default "<missing>" tells an absent key from an empty one: Max Current (A) and Speed
    // Step were never typed and must be present as empty texts, while 5 and Apparent are the
    // form's presets.
    for (const auto& [k, v] : std::vector<std::pair<const char*, const char*>>{
             {"Max Current (A)", ""}, {"Step Current (A)", "2.5"}, {"Current Step", "2.5"}, {"Speed Step", ""},
             {"Rotor Sweep Steps (2-10)", "5"}, {"Eff_Rotor_Steps", "5"}, {"Eff_Inductance_Type", "Apparent"}})
        EXPECT_EQ(r.value(k, Json("<missing>")), v) << k;

    // Back-EMF unticked with its own boxes ticked: the combined flags are false.
    click(f->back_emf_cb);
    click(f->back_emf_nvh_cb);
    click(f->bemf_inductance_cb);
    // The study is unticked last, so its two inner boxes stay ticked underneath. A combined flag
    // that looked only at its own box would come out true.
    click(f->back_emf_cb);
    r = page->get_values();
    EXPECT_EQ(r["NVH_Enabled_BEMF"], false);
    EXPECT_EQ(r["Inductance_NoLoad_Enabled"], false);
    // Its fields are kept, its check boxes not: they count only with the study on.
    EXPECT_EQ(r["Num Steps_BEMF"], "");
    // Nobody typed 1.0 here: it is the field's preset, and like the step current it is recorded
    // under a second key, checked below.
    EXPECT_EQ(r["Perturbation Current (A)"], "1.0");
    EXPECT_FALSE(r.contains("NVH Analysis (vibro-acoustic)") || r.contains("Save FEMM Steps"));
    EXPECT_EQ(r["Inductance_Perturbation_A"], "1.0");

    // Texts are stored as typed, line breaks and double quotes included.
    Json data = three_phase_winding();
    show(data);
    choose(pm().drive_method_combo, "custom");
    // The blank at the end matters too: a record that trimmed the text would no longer equal the
    // formula.
    const QString formula = QStringLiteral("5*\"2\"\n+ 1 ");
    row_edit(pm().excitation_layout, "Current Phase Phase A (A):")->setText(formula);
    EXPECT_EQ(page->get_values()["Current Phase Phase A (A)"], formula.toStdString());

    // MTPA while a waveform is held: neither the input kind nor the waveform is written.
    page->_custom_waveform = four_point_waveform();
    choose(pm().drive_method_combo, "MTPA");
    r = page->get_values();
    EXPECT_FALSE(r.contains("Excitation_Mode") || r.contains("CustomWaveform"));
}

TEST_F(SettingsRecord, RestoreRules) {
    // Each case lays saved over the same three-phase winding, shows the result and lets check read
    // the page. check gets the page and not a form, because show() may build a new form for every
    // case.
    struct Case {
        const char* what;
        Json saved;
        std::function<void(SimulationPage&)> check;
    };
    // The checks capture this helper by reference, which holds because they are run inside the
    // same test body.
    const auto text = [](QLineEdit* e) { return e->text().toStdString(); };
    const std::vector<Case> cases = {
        {"empty or null speed keeps the preset",
         Json{{"Speed_RPM", ""}, {"Rotor_Position", nullptr}},
         [&](SimulationPage& p) {
             EXPECT_EQ(text(p.pmsm->speed_le), "3000");
             EXPECT_EQ(text(p.pmsm->rotor_pos_le), "0");
         }},
        {"numbers from an edited file show in their plain form",
         Json{{"Speed_RPM", 4500}, {"Rotor_Position", 2.5}, {"Connection", 5}},
         [&](SimulationPage& p) {
             EXPECT_EQ(text(p.pmsm->speed_le), "4500");
             EXPECT_EQ(text(p.pmsm->rotor_pos_le), "2.5");
             // 5 is no entry of the connection combo, so its preset Y stays, while the two numbers
             // beside it are taken over.
             EXPECT_EQ(p.pmsm->pmsm_connection_combo->currentText(), "Y");
         }},
        {"a combo text matches exactly", Json{{"Connection", "delta"}, {"Inductance_Type", "Incremental"}},
         [&](SimulationPage& p) {
             EXPECT_EQ(p.pmsm->pmsm_connection_combo->currentText(), "Y");
             EXPECT_EQ(p.pmsm->inductance_type_combo->currentText(), "Incremental");
         }},
        {"Current Step alone fills the step field and the page's data",
         Json{{"EfficiencyMap_Enabled", true}, {"Current Step", "2"}},
         [&](SimulationPage& p) {
             EXPECT_EQ(text(row_edit(form_of(p.pmsm->eff_sub), "Step Current (A):")), "2");
             // Only Current Step was saved, yet the page's data must also carry the value under
             // the field's own key, so that code reading either name finds 2.
             EXPECT_EQ(p.all_data["Step Current (A)"], "2");
             // This test never calls show_window(), and isVisible() is false for a widget whose
             // window is not shown. isHidden() reads the widget's own state and works either way.
             EXPECT_FALSE(p.pmsm->eff_sub->isHidden());
         }},
        {"Step Current (A) beats Current Step",
         Json{{"EfficiencyMap_Enabled", true}, {"Current Step", "2"}, {"Step Current (A)", "3"}},
         [&](SimulationPage& p) {
             EXPECT_EQ(text(row_edit(form_of(p.pmsm->eff_sub), "Step Current (A):")), "3");
             // Precedence settles only what the field shows: it reads 3, while the losing key
             // keeps its 2 in the page's data.
             EXPECT_EQ(p.all_data["Current Step"], "2");
         }},
        {"the later of two keys of one field wins",
         Json{{"Inductance_Perturbation_A", "2"}, {"Perturbation Current (A)", "3"}, {"Eff_Rotor_Steps", "6"},
              {"Rotor Sweep Steps (2-10)", "4"}},
         [&](SimulationPage& p) {
             // Which key is later is fixed by the page, not by the order in the data: Perturbation
             // Current (A) is listed second and wins with 3, while Eff_Rotor_Steps is listed first
             // and wins with 6.
             EXPECT_EQ(text(p.pmsm->bemf_perturbation_le), "3");
             EXPECT_EQ(text(p.pmsm->eff_rotor_steps_le), "6");
         }},
        {"a ticked study shows its block, a missing key leaves it unticked", Json{{"BackEMF_Enabled", true}},
         [&](SimulationPage& p) {
             EXPECT_TRUE(p.pmsm->back_emf_cb->isChecked());
             EXPECT_FALSE(p.pmsm->back_emf_sub->isHidden());
             EXPECT_FALSE(p.pmsm->ripple_cb->isChecked());
             EXPECT_TRUE(p.pmsm->ripple_sub->isHidden());
         }},
        {"custom without an input kind builds the expression rows of the winding's phases",
         Json{{"Drive_Method", "custom"},
              {"Current Phase Phase A (A)", "1"},
              {"Current Phase Phase C (A)", "3"},
              {"Current Phase Phase D (A)", "4"}},
         [&](SimulationPage& p) {
             EXPECT_EQ(p._custom_mode, "expression");
             // The rows come from the winding and not from the saved keys: phase B gets a row
             // although nothing was saved for it, and phase D gets none although a value was.
             EXPECT_EQ(row_labels(p.pmsm->excitation_layout),
                       (std::vector<std::string>{"Excitation Input:", "Current Phase Phase A (A):",
                                                 "Current Phase Phase B (A):", "Current Phase Phase C (A):"}));
             EXPECT_EQ(text(row_edit(p.pmsm->excitation_layout, "Current Phase Phase A (A):")), "1");
             EXPECT_EQ(text(row_edit(p.pmsm->excitation_layout, "Current Phase Phase B (A):")), "");
             EXPECT_EQ(text(row_edit(p.pmsm->excitation_layout, "Current Phase Phase C (A):")), "3");
             // A saved value without a row is not dropped; it stays in the page's data.
             EXPECT_EQ(p.all_data["Current Phase Phase D (A)"], "4");
         }},
        {"an unlisted drive method leaves the MTPA rows", Json{{"Drive_Method", "Custom"}, {"Current (A)", "7"}},
         [&](SimulationPage& p) {
             // The capital C is enough to miss the entry "custom", so the combo stays on MTPA, and
             // 7 still reaches that method's current row.
             EXPECT_EQ(p.pmsm->drive_method_combo->currentText(), "MTPA");
             EXPECT_EQ(text(row_edit(p.pmsm->excitation_layout, "Current (A):")), "7");
         }},
    };
    // All cases run on one page, so a value left over from the case before would show up as a
    // wrong preset in the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(merged(three_phase_winding(), c.saved));
        c.check(*page);
    }
}

TEST_F(SettingsRecord, InductionRestoreRules) {
    show(Json{{"Mot_Family", "Three phase Induction motor"},
              {"Rated_Speed_RPM", ""},
              {"Operating_Speed_RPM", "1400"},
              {"IM_Sim_Type", "single_load"}});
    // On the three-phase form an empty rated speed falls back to the operating speed, 1400. The
    // single-phase form below gets the same two keys and keeps its preset of 1455.
    EXPECT_EQ(page->im3->im3_rated_speed_le->text(), "1400");
    // single_load selects no mode of its own: the torque-speed button is the checked one, and the
    // next record says torque_speed instead of the saved text.
    EXPECT_TRUE(page->im3->im3_sim_radio_ts->isChecked());
    EXPECT_EQ(page->get_values()["IM_Sim_Type"], "torque_speed");

    show(Json{{"Mot_Family", "Single phase Induction motor"}, {"Rated_Speed_RPM", ""}, {"Operating_Speed_RPM", "1400"},
              {"Drive_Type", "Split Phase"}, {"Run_Capacitance_uF", "9"}});
    const Im1Form& f = *page->im1;
    EXPECT_EQ(f.im1_rated_speed_le->text(), "1455");
    EXPECT_EQ(f.im1_drive_type_combo->currentText(), "Split Phase");
    EXPECT_TRUE(f.im1_run_cap_le->isHidden());
    EXPECT_FALSE(f.im1_split_res_le->isHidden());
    const Json r = page->get_values();
    EXPECT_EQ(r["Run_Capacitance_uF"], "9");  // hidden fields are recorded too
    EXPECT_FALSE(r.contains("Connection"));

    // A family change keeps an imported waveform unless the data brings another one.
    page->_custom_waveform = four_point_waveform();
    show(pm_data());
    EXPECT_EQ(page->_custom_waveform, four_point_waveform());
    // A waveform with no phases still counts as one the data brings, so the key's presence
    // decides, not its content.
    show(merged(pm_data(), Json{{"CustomWaveform", Json{{"phases", Json::object()}}}}));
    EXPECT_EQ(page->_custom_waveform, (Json{{"phases", Json::object()}}));
}

TEST_F(SettingsRecord, AnUntickedStudyKeepsItsOptionsUntilItIsTickedAgain) {
    // The form is reached through the page button here and not only through show(), so the machine
    // data has to come from the geometry page.
    pages.geometry->values = pm_data();
    show_window();
    click(window->page4_btn);
    ASSERT_TRUE(page->pmsm);
    // Calls pm() afresh each time, since the page visits below rebuild the form, and reads the
    // widgets themselves, so that the fields are checked apart from the record.
    const auto typed = [&] {
        PmsmForm& f = pm();
        return std::vector<std::string>{
            row_edit(form_of(f.back_emf_sub), "Num Steps_BEMF:")->text().toStdString(),
            row_edit(form_of(f.ripple_sub), "Num Steps_TorqueSim:")->text().toStdString(),
            row_edit(form_of(f.eff_sub), "Speed Step:")->text().toStdString(), f.eff_rotor_steps_le->text().toStdString(),
            f.eff_inductance_combo->currentText().toStdString()};
    };
    {
        // The block ends the life of this reference before the page change replaces the form it
        // refers to.
        PmsmForm& f = pm();
        click(f.back_emf_cb);
        QTest::keyClicks(row_edit(form_of(f.back_emf_sub), "Num Steps_BEMF:"), "12");
        click(f.ripple_cb);
        QTest::keyClicks(row_edit(form_of(f.ripple_sub), "Num Steps_TorqueSim:"), "24");
        click(f.eff_map_cb);
        QTest::keyClicks(row_edit(form_of(f.eff_sub), "Speed Step:"), "30");
        // This field starts at 5, so it is typed over; keys sent to it as to the blank fields
        // above would add to the preset.
        type_over(f.eff_rotor_steps_le, "7");
        choose(f.eff_inductance_combo, "Incremental");
        for (QCheckBox* b : {f.back_emf_cb, f.ripple_cb, f.eff_map_cb}) click(b);
    }
    // Away and back: the form is built again from the project data, which holds them.
    click(window->page1_btn);
    click(window->page4_btn);
    // The studies are still unticked at this point: the record must hold 12 before any tick brings
    // the field back.
    EXPECT_EQ(page->get_values()["Num Steps_BEMF"], "12");
    for (QCheckBox* b : {pm().back_emf_cb, pm().ripple_cb, pm().eff_map_cb}) click(b);
    EXPECT_EQ(typed(), (std::vector<std::string>{"12", "24", "30", "7", "Incremental"}));
    EXPECT_EQ(page->get_values()["Num Steps_BEMF"], "12");

    // A field emptied while ticked stays empty; a study unticked again keeps its new text.
    row_edit(form_of(pm().back_emf_sub), "Num Steps_BEMF:")->clear();
    type_over(row_edit(form_of(pm().ripple_sub), "Num Steps_TorqueSim:"), "48");
    click(pm().ripple_cb);
    click(window->page1_btn);
    click(window->page4_btn);
    // Only the ripple box is clicked. The back-EMF study was left ticked and comes back ticked, so
    // a click would turn it off.
    click(pm().ripple_cb);
    // The first entry is the point: the 12 kept from earlier must not reappear in a field that was
    // emptied while its study was on.
    EXPECT_EQ(typed(), (std::vector<std::string>{"", "48", "30", "7", "Incremental"}));

    // Another project starts with the form's own blanks.
    for (QCheckBox* b : {pm().back_emf_cb, pm().ripple_cb, pm().eff_map_cb}) click(b);
    // Must come before show(): showing a form again is what brought the kept options back in the
    // visits above, and after this call the blanks and the presets 5 and Apparent are expected.
    page->forget_last_run();
    show(pm_data());
    for (QCheckBox* b : {pm().back_emf_cb, pm().ripple_cb, pm().eff_map_cb}) click(b);
    EXPECT_EQ(typed(), (std::vector<std::string>{"", "", "", "5", "Apparent"}));
}

// The map's options typed and the map unticked before the save: the opened project shows
// them, the map still unticked.
TEST_F(SettingsRecord, AnUntickedMapsOptionsComeBackFromTheProjectFile) {
    pages.geometry->values = pm_data();
    show(pm_data());
    show_window();
    PmsmForm& f = pm();
    click(f.eff_map_cb);
    for (const auto& [label, text] : {std::pair{"Max Current (A):", "30"}, std::pair{"Step Current (A):", "3"},
                                      std::pair{"Speed Step:", "20"}})
        type_over(row_edit(form_of(f.eff_sub), label), text);
    type_over(f.eff_rotor_steps_le, "4");
    click(f.eff_map_cb);
    const Json before = page->get_values();
    test_support::MessageBoxLog boxes;
    window->file_manager->current_project_path = QString::fromStdString((dir / "unticked.qvl").string());
    ASSERT_TRUE(window->file_manager->save_project(false));

    // Another family's form goes up first, so the fields read after opening cannot be the ones
    // typed into.
    show(Json{{"Mot_Family", "Three phase Induction motor"}});
    auto seen = answer_next_dialog(QString::fromStdString((dir / "unticked.qvl").string()));
    ASSERT_TRUE(window->file_manager->open_project());
    ASSERT_TRUE(page->pmsm);
    EXPECT_FALSE(pm().eff_map_cb->isChecked());
    click(pm().eff_map_cb);
    for (const auto& [label, text] : {std::pair{"Max Current (A):", "30"}, std::pair{"Step Current (A):", "3"},
                                      std::pair{"Speed Step:", "20"}})
        EXPECT_EQ(row_edit(form_of(pm().eff_sub), label)->text(), text) << label;
    EXPECT_EQ(pm().eff_rotor_steps_le->text(), "4");
    // The map is unticked again because the earlier record was taken that way; left ticked,
    // EfficiencyMap_Enabled alone would make the two differ.
    click(pm().eff_map_cb);
    EXPECT_EQ(infra::write_json(page->get_values(), 2), infra::write_json(before, 2));
}

}  // namespace
}  // namespace simtest
