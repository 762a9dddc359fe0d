// Study option blocks, the drive method's rows, the custom excitation with its waveform
// wizard, and "Set rotor to Iq", driven by clicks.
#include "app/simulation/excitation.hpp"
#include "app/simulation/study_options.hpp"
#include "app/simulation/waveform/wizard_registry.hpp"
#include "fixture.hpp"

namespace simtest {
namespace {

using OptionsAndExcitation = SimPageTest;

// Builds a waveform record with the given number of points per phase, 1 ms apart. The current
// climbs from 0 to 60 A in steps of 10 and starts over, so point 8 is 10 * (8 % 7) = 10 A.
Json waveform(const std::vector<std::pair<std::string, int>>& phases) {
    Json record{{"phases", Json::object()}};
    for (const auto& [name, points] : phases) {
        // Made as arrays from the start, so that a phase of 0 points holds two empty lists and not
        // null.
        Json time = Json::array(), current = Json::array();
        for (int k = 0; k < points; ++k) {
            time.push_back(k * 0.001);
            current.push_back(10.0 * (k % 7));
        }
        record["phases"][name] = Json{{"time", time}, {"current", current}};
    }
    return record;
}

// Stands in for the wizard dialog: exec() returns the chosen result at once without opening a
// window, so a click on the waveform button comes back without anyone to answer it.
class FakeWizard : public waveform::CurrentWaveformWizardBase {
public:
    FakeWizard(QWidget* parent, int result, Json values)
        : CurrentWaveformWizardBase(parent), result_(result), values_(std::move(values)) {}
    int exec() override { return result_; }
    Json get_values() override { return values_; }

private:
    int result_;
    Json values_;
};

// Installs a factory while alive and keeps what it was asked for.
struct WizardSlot {
    // Setting a factory hands back the one it replaces. The destructor puts that one back, also
    // when a failed ASSERT leaves the test early, so no later test meets this factory.
    explicit WizardSlot(waveform::WaveformWizardFactory f) : previous(waveform::set_waveform_wizard_factory(std::move(f))) {}
    ~WizardSlot() { waveform::set_waveform_wizard_factory(previous); }
    waveform::WaveformWizardFactory previous;
};

TEST_F(OptionsAndExcitation, StudyBoxesShowTheirBlocksAndKeepStepSavingOff) {
    show(pm_data());
    // isVisible() is false for each widget of a window that is not shown, so the block checks
    // below need the window up.
    show_window();
    PmsmForm& f = pm();
    click(f.back_emf_cb);
    EXPECT_TRUE(f.back_emf_sub->isVisible());
    EXPECT_FALSE(f.back_emf_save_femm_cb->isChecked());
    EXPECT_FALSE(f.back_emf_save_femm_cb->isEnabled());
    EXPECT_EQ(f.back_emf_save_femm_cb->text(), "Save FEMM Steps  [Not available in this version]");
    // Forced on by hand, which a user cannot do, so that the reset on unticking has something to
    // undo.
    f.back_emf_save_femm_cb->setEnabled(true);
    f.back_emf_save_femm_cb->setChecked(true);
    click(f.back_emf_cb);  // unticking hides the block and resets the box again
    EXPECT_FALSE(f.back_emf_sub->isVisible());
    EXPECT_FALSE(f.back_emf_save_femm_cb->isChecked() || f.back_emf_save_femm_cb->isEnabled());
    EXPECT_FALSE(page->get_values().contains("Save FEMM Steps"));

    click(f.ripple_cb);
    EXPECT_TRUE(f.ripple_sub->isVisible());
    EXPECT_FALSE(f.ripple_save_femm_cb->isEnabled());

    // Typed values stay while the block is hidden.
    click(f.eff_map_cb);
    ASSERT_TRUE(f.eff_sub->isVisible());
    // Looked up once and used again after the block was hidden and shown: the typed text can stay
    // because the block is hidden, not rebuilt.
    auto* speed_step = qobject_cast<QLineEdit*>(field_of(form_of(f.eff_sub), "Speed Step:"));
    QTest::keyClicks(speed_step, "12");
    click(f.eff_map_cb);
    EXPECT_FALSE(f.eff_sub->isVisible());
    click(f.eff_map_cb);
    EXPECT_EQ(speed_step->text(), "12");
    EXPECT_EQ(page->get_values()["Speed Step"], "12");

    // "custom" unticks, disables and hides a ticked efficiency map; back to a fixed
    // angle shows fresh current rows and enables the boxes unticked.
    choose(f.drive_method_combo, "custom");
    // The map was ticked just before, so this shows that "custom" takes the tick away and does not
    // merely grey the box out.
    EXPECT_FALSE(f.eff_map_cb->isChecked() || f.eff_map_cb->isEnabled());
    EXPECT_FALSE(f.ts_curve_cb->isEnabled());
    EXPECT_FALSE(f.eff_sub->isVisible());
    choose(f.drive_method_combo, "0deg advanced angle");
    EXPECT_TRUE(f.eff_map_cb->isEnabled() && f.ts_curve_cb->isEnabled());
    // The boxes can be ticked again, but the earlier tick is not restored, and the block stays
    // hidden with it.
    EXPECT_FALSE(f.eff_map_cb->isChecked() || f.eff_sub->isVisible());
    EXPECT_EQ(row_labels(f.excitation_layout), (std::vector<std::string>{"Current (A):", "DC Bus Voltage (V):"}));
    // The fixed-angle drive's blank current is refused, the MTPA drive's is 1.0 A; a blank
    // bus is 300 V.
    const auto hint = [&](const char* label) {
        // Finds the row anew on each call, since a change of drive method can replace the rows and
        // leave a kept pointer dangling.
        return qobject_cast<QLineEdit*>(field_of(f.excitation_layout, label))->placeholderText();
    };
    EXPECT_EQ(hint("Current (A):"), "");
    choose(f.drive_method_combo, "MTPA");
    EXPECT_EQ(hint("Current (A):"), "blank: 1.0");
    EXPECT_EQ(hint("DC Bus Voltage (V):"), "blank: 300 V");

    // MTPA and the fixed angle take the same current and bus: a switch between them keeps
    // what was typed, under the method's own hint; "custom" has no such rows to keep.
    const auto text = [&](const char* label) {
        return qobject_cast<QLineEdit*>(field_of(f.excitation_layout, label))->text();
    };
    // Typed under MTPA, so the next switch has to carry both texts over while the hint changes to
    // the fixed angle's empty one.
    QTest::keyClicks(qobject_cast<QLineEdit*>(field_of(f.excitation_layout, "Current (A):")), "12.5");
    QTest::keyClicks(qobject_cast<QLineEdit*>(field_of(f.excitation_layout, "DC Bus Voltage (V):")), "48");
    choose(f.drive_method_combo, "0deg advanced angle");
    EXPECT_EQ(text("Current (A):"), "12.5");
    EXPECT_EQ(text("DC Bus Voltage (V):"), "48");
    EXPECT_EQ(hint("Current (A):"), "");
    EXPECT_EQ(page->get_values()["Current (A)"], "12.5");
    choose(f.drive_method_combo, "MTPA");
    EXPECT_EQ(text("Current (A):"), "12.5");
    EXPECT_EQ(hint("Current (A):"), "blank: 1.0");
    // The detour drops the current and bus rows with their text, so the 12.5 does not come back
    // with MTPA.
    choose(f.drive_method_combo, "custom");
    choose(f.drive_method_combo, "MTPA");
    EXPECT_EQ(text("Current (A):"), "");
}

TEST_F(OptionsAndExcitation, SubContainerRowsReadBackByLabel) {
    // The save label becomes a check box, shown without its "_BEMF" ending; the others become text
    // fields. The container has no parent, so the test owns it.
    std::unique_ptr<QWidget> c(simulation::_create_sub_container(
        {"Num Steps_BEMF:", "Save FEMM Steps_BEMF", "a:b:", "Speed Step:"}));
    EXPECT_TRUE(c->isHidden());
    QCheckBox* save = simulation::_find_save_femm_checkbox(c.get());
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->text(), "Save FEMM Steps");
    // A value is read back under its label with all colons removed, not just the last: "a:b:"
    // becomes "ab". The spaces in the text are kept.
    qobject_cast<QLineEdit*>(field_of(form_of(c.get()), "a:b:"))->setText(" x ");
    auto* in_field = new QCheckBox("Flag");
    // A check box in the field column is read under its own text, "Flag", and not under the row's
    // label, "Flagged:".
    in_field->setChecked(true);
    form_of(c.get())->addRow("Flagged:", in_field);
    // Neither a box that spans the row nor a combo box is read back, so these two rows must leave
    // no key in the result.
    form_of(c.get())->addRow(new QCheckBox("Spanning"));
    form_of(c.get())->addRow("Choice:", new QComboBox);
    // The step-saving box made above is left out as well, although it sits in the form.
    EXPECT_EQ(simulation::_extract_sub_container_values(c.get()),
              (Json{{"Num Steps_BEMF", ""}, {"ab", " x "}, {"Speed Step", ""}, {"Flag", true}}));

    std::unique_ptr<QWidget> empty(simulation::_create_sub_container({}));
    EXPECT_EQ(simulation::_extract_sub_container_values(empty.get()), Json::object());
    QWidget bare;
    // A widget without a form layout gives null and an empty object, the same empty object as a
    // container without rows.
    EXPECT_EQ(simulation::_find_save_femm_checkbox(&bare), nullptr);
    EXPECT_EQ(simulation::_extract_sub_container_values(&bare), Json::object());
}

TEST_F(OptionsAndExcitation, CustomRowsFollowTheWindingPhasesAndTheInputKind) {
    Json data = pm_data();
    // Out of order, with one phase twice and one blank: the rows below show each named phase once,
    // sorted, and none for the blank.
    data["WindingTable"] = Json::array({Json{{"Phase", "Phase B"}}, Json{{"Phase", "Phase A"}},
                                        Json{{"Phase", "Phase A"}}, Json{{"Phase", ""}}});
    show(data);
    PmsmForm& f = pm();
    choose(f.drive_method_combo, "custom");
    EXPECT_EQ(row_labels(f.excitation_layout),
              (std::vector<std::string>{"Excitation Input:", "Current Phase Phase A (A):", "Current Phase Phase B (A):"}));
    // The row label puts "Current Phase " before the phase's name, which itself begins with
    // "Phase", hence the doubled word.
    auto* phase_a = qobject_cast<QLineEdit*>(field_of(f.excitation_layout, "Current Phase Phase A (A):"));
    ASSERT_NE(phase_a, nullptr);
    EXPECT_EQ(phase_a->placeholderText(), "e.g. 10*1.414*sin(2*pi*50*time)  or  5*2");

    choose(f.custom_mode_combo, "Waveform table");
    EXPECT_EQ(page->_custom_mode, "waveform");
    // The status text and the button sit in rows without a label, which read back as empty
    // strings.
    EXPECT_EQ(row_labels(f.excitation_layout), (std::vector<std::string>{"Excitation Input:", "", ""}));
    ASSERT_NE(f.waveform_status_label, nullptr);
    EXPECT_EQ(f.waveform_status_label->text(), "No waveform loaded. Click the button to enter or import one.");
    EXPECT_EQ(f.waveform_btn->text(), QString::fromUtf8("Import / Edit Current Waveform\u2026"));

    // Set on the page directly, past the wizard, so the status label knows nothing of it until the
    // rows are built again by the two choices below.
    page->_custom_waveform = waveform({{"Phase A", 200}, {"Phase B", 200}});
    choose(f.drive_method_combo, "MTPA");
    choose(f.drive_method_combo, "custom");  // the kind and the waveform outlive the detour
    // Read from the form again, because leaving "custom" took the earlier label away.
    ASSERT_NE(f.waveform_status_label, nullptr);
    EXPECT_EQ(f.waveform_status_label->text(),
              QString::fromUtf8("Waveform loaded \u2014 Phase A: 200 pts, Phase B: 200 pts"));

    show_window();
    // Widgets waiting for their deferred deletion still count as children, so they are flushed
    // before both counts.
    flush_deletes();
    const auto children = page->findChildren<QWidget*>().size();
    // The kind is "Waveform table" here and the first pass picks "Expression", so each pass is a
    // real change. The last, i = 49, is odd and ends on "Waveform table" again; an equal count
    // then means that the old rows were deleted.
    for (int i = 0; i < 50; ++i) choose(f.custom_mode_combo, i % 2 ? "Waveform table" : "Expression");
    flush_deletes();
    EXPECT_EQ(page->findChildren<QWidget*>().size(), children);
    EXPECT_EQ(page->_custom_mode, "waveform");

    // Without phases the expression input has only its choice row.
    data.erase("WindingTable");
    // Cleared so that the page comes up again with neither a waveform nor winding phases.
    page->_custom_waveform = nullptr;
    show(data);
    choose(pm().drive_method_combo, "custom");
    EXPECT_EQ(row_labels(pm().excitation_layout), (std::vector<std::string>{"Excitation Input:"}));
}

TEST_F(OptionsAndExcitation, WaveformStatusTable) {
    const std::string none = "No waveform loaded. Click the button to enter or import one.";
    // A phase counts by the length of its time list. Phases of 0 points are left out, the rest
    // keep the record's order, C before B, and if none is left the text is that of no waveform. A
    // "phases" entry that is no object and a time given as text count as nothing, not as 3 points
    // for "abc".
    const std::vector<std::pair<Json, std::string>> cases = {
        {nullptr, none},
        {Json::object(), none},
        {Json{{"phases", "x"}}, none},
        {waveform({{"Phase A", 0}, {"Phase B", 0}}), none},
        {waveform({{"Phase C", 3}, {"Phase A", 0}, {"Phase B", 200}}),
         "Waveform loaded \u2014 Phase C: 3 pts, Phase B: 200 pts"},
        {Json{{"phases", {{"Phase A", {{"time", "abc"}}}}}}, none},
    };
    for (const auto& [record, text] : cases) EXPECT_EQ(simulation::_waveform_status_text(record), text) << record.dump();
}

TEST_F(OptionsAndExcitation, WizardGetsThePhasesAndAcceptReplacesTheWaveform) {
    show(pm_data());
    show_window();
    choose(pm().drive_method_combo, "custom");
    choose(pm().custom_mode_combo, "Waveform table");
    std::vector<waveform::WaveformWizardArgs> asked;
    // The factory below takes this by reference, so changing it later changes how the next wizard
    // ends without installing another factory.
    int result = QDialog::Accepted;
    const Json accepted = waveform({{"Phase A", 4}});
    WizardSlot slot([&](const waveform::WaveformWizardArgs& a) {
        asked.push_back(a);
        return std::make_unique<FakeWizard>(a.parent, result, Json{{"CustomWaveform", accepted}});
    });
    click(pm().waveform_btn);
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].phases, (std::vector<std::string>{"Phase A", "Phase B", "Phase C"}));
    EXPECT_TRUE(asked[0].existing.is_null());
    EXPECT_EQ(asked[0].parent, page);
    EXPECT_EQ(page->_custom_waveform, accepted);
    EXPECT_EQ(pm().waveform_status_label->text(), QString::fromUtf8("Waveform loaded \u2014 Phase A: 4 pts"));

    result = QDialog::Rejected;
    click(pm().waveform_btn);
    ASSERT_EQ(asked.size(), 2u);
    // The second wizard is opened on what the first one accepted, so an edit starts from the
    // waveform in use.
    EXPECT_EQ(asked[1].existing, accepted);
    EXPECT_EQ(page->_custom_waveform, accepted);
}

TEST_F(OptionsAndExcitation, WizardFailuresAreShownAndChangeNothing) {
    show(pm_data());
    choose(pm().drive_method_combo, "custom");
    choose(pm().custom_mode_combo, "Waveform table");
    // Something to lose: with no waveform loaded, a failure that cleared it would go unseen.
    page->_custom_waveform = waveform({{"Phase A", 2}});
    const Json before = page->_custom_waveform;
    {
        // An empty factory stands for a build that has no wizard registered, which gets a title of
        // its own, apart from a wizard that fails to open.
        WizardSlot none({});
        test_support::MessageBoxLog boxes;
        click(pm().waveform_btn);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].title, "Wizard unavailable");
        EXPECT_EQ(boxes.seen[0].text, "Could not load the Current Waveform wizard.\n\n"
                                      "waveform::WaveformWizardUnavailable: no current-waveform wizard is registered "
                                      "in this build");
    }
    {
        WizardSlot throwing([](const waveform::WaveformWizardArgs&) -> std::unique_ptr<waveform::CurrentWaveformWizardBase> {
            throw std::runtime_error("boom");
        });
        test_support::MessageBoxLog boxes;
        // The error also goes to stderr. The capture is ended before the first ASSERT, which could
        // otherwise return with stderr still captured.
        testing::internal::CaptureStderr();
        click(pm().waveform_btn);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Waveform Wizard Error");
        EXPECT_EQ(boxes.seen[0].text, "Could not open the Current Waveform wizard:\n\nstd::runtime_error: boom");
        EXPECT_NE(err.find("std::runtime_error: boom"), std::string::npos) << err;
    }
    EXPECT_EQ(page->_custom_waveform, before);
}

TEST_F(OptionsAndExcitation, SetRotorToIqWritesTheAngleOrKeepsTheField) {
    Json data = pm_data();
    data["NumSlots"] = "12";
    data["NumPoles"] = "4";
    data["WindingTable"] = twelve_slot_table();
    show(data);
    show_window();
    // Emptied so that the text found below can come only from this click.
    console->clear();
    {
        test_support::MessageBoxLog none;
        click(pm().iq_align_btn);
        // Reports the text of an unexpected box, which tells more than a wrong count would.
        for (const auto& b : none.seen) ADD_FAILURE() << b.text.toStdString();
    }
    EXPECT_EQ(pm().rotor_pos_le->text(), "45.0");
    EXPECT_NE(console->text().find("Rotor aligned to Iq position: 45.0\u00b0\n"), std::string::npos);
    EXPECT_EQ(page->get_values()["Rotor_Position"], "45.0");

    // Without a slot count the alignment cannot be worked out. The field then holds 7.5, neither
    // blank nor the 45.0 from before, so a write on failure would show.
    data.erase("NumSlots");
    show(data);
    type_over(pm().rotor_pos_le, "7.5");
    console->clear();
    test_support::MessageBoxLog boxes;
    click(pm().iq_align_btn);
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    EXPECT_EQ(boxes.seen[0].title, "Error");
    EXPECT_EQ(boxes.seen[0].text, "Failed to align rotor to Iq:\nNumSlots not found in data");
    EXPECT_EQ(pm().rotor_pos_le->text(), "7.5");
    EXPECT_NE(console->text().find("Error in Iq alignment: NumSlots not found in data"), std::string::npos);
}

// A rotor without a known magnet axis runs where its own d-axis lies on phase A's axis:
// the note under the field says so, a finished run's angle takes the field's place, saying
// that the angle typed there was not used, and the page shown again keeps it.
TEST_F(OptionsAndExcitation, AReluctanceRotorShowsThePositionTheRunUsed) {
    Json data = pm_data();
    data["Mot_Family"] = "SynRM";
    show(data);
    show_window();
    ASSERT_NE(pm().rotor_pos_note, nullptr);
    // isVisibleTo() asks whether the note would show if the page did, so the answer does not hang
    // on the page being the one in front.
    EXPECT_TRUE(pm().rotor_pos_note->isVisibleTo(page));
    type_over(pm().rotor_pos_le, "73.075");
    test_support::MessageBoxLog boxes;
    // The result is handed to the page directly, with no run. It carries both angles: the one
    // used, which goes into the field, and the one it replaced, which is quoted in the note.
    page->on_simulation_finished(std::make_shared<const Json>(
        Json{{"rotor_axes", {{"rotor_position_deg", 55.1267}, {"rotor_position_replaced_deg", 73.075}}}}));
    EXPECT_EQ(pm().rotor_pos_le->text(), "55.1267");
    EXPECT_EQ(pm().rotor_pos_note->text().toStdString(),
              "The last run turned the rotor to 55.1267\u00b0, its d-axis on phase A's axis. The 73.075\u00b0 the form "
              "held was not used.");
    // The page's values are laid over the design, as on a return to the page, so the used angle
    // comes back as the form's own entry.
    Json again = data;
    again.update(page->get_values());
    show(again);
    EXPECT_EQ(pm().rotor_pos_le->text(), "55.1267");

    // A permanent-magnet rotor's position is the form's: no note.
    show(pm_data());
    EXPECT_FALSE(pm().rotor_pos_note->isVisibleTo(page));
}

}  // namespace
}  // namespace simtest
