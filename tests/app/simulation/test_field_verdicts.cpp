// Every numeric field of the simulation page's three forms, typed as a user types it and
// started: the page refuses it naming the field by its label, nothing runs, or the run
// starts with the text as typed (a blank one handed on blank, read as the default the
// field's placeholder names). The engine's own entry check, handed the data the page
// built, gives the same verdict in the same words.
#include <functional>

#include "core/inputs/run_inputs.hpp"

#include "core/im/run_checks.hpp"
#include "core/pmsm/input_checks.hpp"
#include "setups.hpp"
#include "support/pm_motors.hpp"
#include "support/text_lines.hpp"

namespace simtest {
namespace {

using Verdict = std::optional<std::string>;  // a refusal, or none: the run starts

// One field of a form, with what is needed to predict the page's answer to a typed text. The test
// turns each row into a series of values, asks expected() for the verdict and compares it with
// both the page and the engine's entry check. The edit is found through a function rather than
// stored, because the page builds its form anew for each value and a kept pointer would dangle.
struct Row {
    const char* label;
    std::function<QLineEdit*(SimulationPage&)> edit;
    // Marks a field that takes whole numbers only; the test then also types 2.5 and expects a
    // refusal.
    bool count = false;
    const char* below = nullptr;  // the words after the label refusing -3000; none: -3000 is taken
    const char* blank = nullptr;  // the default a blank stands for, as the placeholder names it; none: refused
    // The number a blank run reads through the field's description; none: worked out by its reader.
    std::optional<double> taken = std::nullopt;
    // Null skips the check of how a blank is read. That is the case for the fields whose blank is
    // refused, as no run then receives one.
    const inputs::Field* field = nullptr;
    // Verdicts of this field worded otherwise than the rest's: value, refusal ("" runs).
    std::vector<std::pair<std::string, std::string>> own = {};
};

// A project together with the set-up under which all its rows can be tried. Apart from the field
// under test, the project and set-up must be acceptable, otherwise a refusal could come from some
// other field and the expected label would not match.
struct Form {
    const char* name;
    Json project;
    // Runs after the project is shown and before the tested value is typed, so it may fill the
    // very field under test.
    std::function<void(SimulationPage&)> setup;  // a set-up that reads every row's field and starts
    std::vector<Row> rows;
    // The engine's entry check brought to one shape for both engines: the refusal text, or none
    // when the data is accepted.
    std::function<Verdict(const Json&)> driver;
};

QLineEdit* in_sub(QWidget* container, const char* label) { return row_edit(form_of(container), label); }

// A field of an induction-motor form, held by the page while the form is on screen.
template <class F>
Row form_row(std::optional<F> SimulationPage::*form, const char* label, QLineEdit* F::*edit, bool count,
             const char* below, const char* blank, std::optional<double> taken = std::nullopt,
             const inputs::Field* field = nullptr) {
    // Both member pointers are followed only when the row is used, so the lambda finds the edit of
    // the form then on screen. The optional must hold a form at that moment: a row used with a
    // project of another family would dereference an empty one.
    return Row{label, [form, edit](SimulationPage& p) { return (*(p.*form)).*edit; }, count, below, blank, taken,
               field};
}

// The permanent-magnet set-up reading every field of the form: all four studies on the
// MTPA drive, the no-load inductance and the magnet loss.
void pm_everything(SimulationPage& p) {
    // Each field gets an acceptable value and each study that reads one is switched on. A field
    // whose study is off might not be checked, and a bad text in it would then pass unnoticed.
    PmsmForm& f = *p.pmsm;
    f.speed_le->setText("3000");
    f.rotor_pos_le->setText("0");
    row_edit(f.excitation_layout, "Current (A):")->setText("10");
    row_edit(f.excitation_layout, "DC Bus Voltage (V):")->setText("48");
    f.motor_temp_le->setText("20");
    f.magnet_axial_le->setText("1");
    f.magnet_radial_le->setText("1");
    f.magnet_loss_cb->setChecked(true);
    f.back_emf_cb->setChecked(true);
    in_sub(f.back_emf_sub, "Num Steps_BEMF:")->setText("8");
    f.bemf_inductance_cb->setChecked(true);
    f.bemf_perturbation_le->setText("1.0");
    f.ripple_cb->setChecked(true);
    in_sub(f.ripple_sub, "Num Steps_TorqueSim:")->setText("4");
    f.ts_curve_cb->setChecked(true);
    f.eff_map_cb->setChecked(true);
    in_sub(f.eff_sub, "Max Current (A):")->setText("20");
    in_sub(f.eff_sub, "Step Current (A):")->setText("5");
    in_sub(f.eff_sub, "Speed Step:")->setText("10");
    f.eff_rotor_steps_le->setText("5");
}

// The surface-magnet motor of the builders with its winding page's values: nothing but the
// simulation form left for the driver to refuse.
Json pm_project() {
    // update() replaces keys the builder already set and adds the others, so the values listed
    // here win over the builder's.
    Json d = test_support::pm_motor_data(test_support::PmMotor{test_support::PmRotor::Surface});
    d.update(Json{{"Motor_Type", "SPM"},
                  {"Bs0", "2.5"},
                  {"MagThickness", "3"},
                  {"MagReduction", "1"},
                  {"Embrace", "0.8"},
                  {"wire_size", "0.8"},
                  {"num_wires", "2"},
                  {"de_overhang", "10"},
                  {"nde_overhang", "10"},
                  {"parallel_paths", "1"},
                  {"phase_resistance", "Phase A: 0.3, Phase B: 0.3, Phase C: 0.3"}});
    return d;
}

void im1_capacitor_start_run(SimulationPage& p) {
    // This drive shows the run and start capacitances, the ESR and the switch speed together, so
    // one set-up serves all those rows. The split resistance is not shown for it and gets a form
    // of its own.
    choose(p.im1->im1_drive_type_combo, "Capacitor Start Capacitor Run");
}

// Turns the check's exception into a verdict. The engine's tag is cut from the front so that the
// rest can be compared with the page's words; a text without the tag is kept whole. Exceptions of
// types other than std::invalid_argument are not taken as refusals and go on to fail the test.
Verdict im_driver(const Json& d) {
    try {
        im::check_operating_inputs(d);
        return std::nullopt;
    } catch (const std::invalid_argument& e) {
        const std::string text = e.what(), tag = "[SimulateIM] ";
        return text.rfind(tag, 0) == 0 ? text.substr(tag.size()) : text;
    }
}

std::vector<Form> forms() {
    const auto pm_row = [](const char* label, std::function<QLineEdit*(PmsmForm&)> edit, bool count, const char* below,
                           const char* blank, std::optional<double> taken = std::nullopt,
                           const inputs::Field* field = nullptr) {
        // Only the accessor is captured, by value, since the row outlives this call. The PMSM form
        // is looked up on the page at each use, and p.pmsm must hold one.
        return Row{label, [edit](SimulationPage& p) { return edit(*p.pmsm); }, count, below, blank, taken, field};
    };
    // These endings start with a space because expected() joins them straight to the label, as in
    // "Current (A)" + " must be greater than zero."
    const char* const positive = " must be greater than zero.";
    const char* const cold = " must be greater than -273.15 (absolute zero).";
    // Two rows differ from the rest. Rotor Position has no ending for -3000, as a negative angle
    // is accepted and the run starts. Step Current names a default but gives no number: a tenth of
    // Max Current depends on another field, so reading the blank field alone is expected to yield
    // none.
    std::vector<Row> pm_rows = {
        pm_row(
            "Motor Speed (RPM)", [](PmsmForm& f) { return f.speed_le; }, false, positive, "1000", 1000,
            &inputs::pm::speed),
        pm_row(
            "Rotor Position (deg)", [](PmsmForm& f) { return f.rotor_pos_le; }, false, nullptr, "0", 0,
            &inputs::pm::rotor_position),
        pm_row(
            "Num Steps_BEMF", [](PmsmForm& f) { return in_sub(f.back_emf_sub, "Num Steps_BEMF:"); }, true,
            " must be from 1 to 6000.", "10", 10, &inputs::pm::bemf_steps),
        pm_row(
            "Perturbation Current (A)", [](PmsmForm& f) { return f.bemf_perturbation_le; }, false, positive, "1.0", 1.0,
            &inputs::pm::perturbation),
        pm_row(
            "Num Steps_TorqueSim", [](PmsmForm& f) { return in_sub(f.ripple_sub, "Num Steps_TorqueSim:"); }, true,
            " must be from 2 to 6000.", "10", 10, &inputs::pm::ripple_steps),
        pm_row(
            "Current (A)", [](PmsmForm& f) { return row_edit(f.excitation_layout, "Current (A):"); }, false, positive,
            "1.0", 1.0, &inputs::pm::current),
        pm_row(
            "DC Bus Voltage (V)", [](PmsmForm& f) { return row_edit(f.excitation_layout, "DC Bus Voltage (V):"); },
            false, positive, "300 V", 300, &inputs::pm::dc_bus),
        pm_row(
            "Max Current (A)", [](PmsmForm& f) { return in_sub(f.eff_sub, "Max Current (A):"); }, false, positive,
            "100", 100, &inputs::pm::max_current),
        pm_row(
            "Step Current (A)", [](PmsmForm& f) { return in_sub(f.eff_sub, "Step Current (A):"); }, false, positive,
            "a tenth of Max Current (A)", std::nullopt, &inputs::pm::step_current),
        pm_row(
            "Speed Step", [](PmsmForm& f) { return in_sub(f.eff_sub, "Speed Step:"); }, true, " must be from 2 to 200.",
            "50", 50, &inputs::pm::speed_steps),
        pm_row(
            "Rotor Sweep Steps (2-10)", [](PmsmForm& f) { return f.eff_rotor_steps_le; }, true,
            " must be from 2 to 10.", "5", 5, &inputs::pm::rotor_sweep),
        pm_row(
            "Motor Temperature (\u00b0C)", [](PmsmForm& f) { return f.motor_temp_le; }, false, cold, "20", 20,
            &inputs::pm::temperature),
        pm_row(
            "Magnet Axial Segments", [](PmsmForm& f) { return f.magnet_axial_le; }, true, " must be from 1 to 10000.", "1",
            1, &inputs::pm::axial_segments),
        pm_row(
            "Magnet Radial Segments", [](PmsmForm& f) { return f.magnet_radial_le; }, true, " must be from 1 to 10000.",
            "1", 1, &inputs::pm::radial_segments),
    };

    // The map's axes take a count of points; 500 would make a map no project file holds.
    for (Row& r : pm_rows)
        if (std::string(r.label) == "Speed Step") r.own = {{"500", "Speed Step must be from 2 to 200."}};
    // A magnet is cut into no more pieces than that each way: their product stays exact.
    for (Row& r : pm_rows)
        if (std::string(r.label).rfind("Magnet ", 0) == 0)
            r.own = {{"3037000500", std::string(r.label) + " must be from 1 to 10000."},
                     {"4294967296", std::string(r.label) + " must be from 1 to 10000."}};

    // The 1500 RPM follows from the 4 poles in the projects below and a 50 Hz supply: 120 * 50 / 4
    // = 1500. The upper end offered to the user is one less, 1499. Changing the pole count of
    // either induction project changes this text.
    const std::string sync =
        "Rated speed must be > 0 and strictly less than synchronous speed (n_sync = 1500 RPM).\n"
        "Please enter a value between 1 and 1499 RPM.";
    const std::string invalid = "Rated Speed must be a valid number.";
    // Rated speed has its own wording for all five common values. A blank and -3000 get the range
    // message, while text that gives no finite number, 1e400 included, gets the shorter one
    // without the value in it.
    const std::vector<std::pair<std::string, std::string>> rated = {
        {"", sync}, {"abc", invalid}, {"1,5", invalid}, {"-3000", sync}, {"1e400", invalid}};
    // Voltage, frequency and rated speed have neither a default nor a description here: a blank in
    // them is refused instead of being read as a number.
    std::vector<Row> im3_rows = {
        form_row(&SimulationPage::im3, "Operating Temperature (\u00b0C)", &Im3Form::im3_temp_le, false, cold, "75", 75,
                 &inputs::im::temperature),
        form_row(&SimulationPage::im3, "Line Voltage, line-to-line RMS (V)", &Im3Form::im3_voltage_le, false, positive,
                 nullptr),
        form_row(&SimulationPage::im3, "Supply Frequency (Hz)", &Im3Form::im3_freq_le, false, positive, nullptr),
        form_row(&SimulationPage::im3, "Rated Speed (RPM)", &Im3Form::im3_rated_speed_le, false, nullptr, nullptr),
        form_row(&SimulationPage::im3, "Number of T-S Curve Points", &Im3Form::im3_ts_pts_le, true,
                 " must be at least 2.", "30", 30, &inputs::im::curve_points),
    };
    // Index 3 is the Rated Speed row, so a row added above it must move this index. The row's null
    // endings are never consulted, because expected() looks in this list first and it covers each
    // value tried.
    im3_rows[3].own = rated;

    // The order matters to the two assignments by index after the list: Rated Speed is at 3 and
    // Switch Speed at 8.
    std::vector<Row> im1_rows = {
        form_row(&SimulationPage::im1, "Operating Temperature (\u00b0C)", &Im1Form::im1_temp_le, false, cold, "75", 75,
                 &inputs::im::temperature),
        form_row(&SimulationPage::im1, "Supply Voltage, phase RMS (V)", &Im1Form::im1_voltage_le, false, positive,
                 nullptr),
        form_row(&SimulationPage::im1, "Supply Frequency (Hz)", &Im1Form::im1_freq_le, false, positive, nullptr),
        form_row(&SimulationPage::im1, "Rated Speed (RPM)", &Im1Form::im1_rated_speed_le, false, nullptr, nullptr),
        form_row(&SimulationPage::im1, "Number of T-S Curve Points", &Im1Form::im1_ts_pts_le, true,
                 " must be at least 2.", "30", 30, &inputs::im::curve_points),
        form_row(&SimulationPage::im1, "Run Capacitance (\u00b5F)", &Im1Form::im1_run_cap_le, false, positive, nullptr),
        form_row(&SimulationPage::im1, "Start Capacitance (\u00b5F)", &Im1Form::im1_start_cap_le, false, positive,
                 nullptr),
        form_row(&SimulationPage::im1, "Capacitor ESR (\u03a9)", &Im1Form::im1_cap_esr_le, false,
                 " must not be negative.", "0.0025", 0.0025, &inputs::im::capacitor_esr),
        form_row(&SimulationPage::im1, "Switch Speed (% of sync. speed)", &Im1Form::im1_switch_speed_le, false,
                 positive, "75", 75, &inputs::im::switch_speed),
    };
    im1_rows[3].own = rated;
    // A switch speed of 100 % or more never switches.
    im1_rows[8].own = {{"100", "Switch Speed (% of sync. speed) must be below 100."}};

    // The supply fields are not given, so the form fills them with its presets; only the family
    // and the pole count are needed to build it.
    const Json im3{{"Mot_Family", "Three phase Induction motor"}, {"NumPoles", "4"}};
    // The engine takes a winding of Main and Aux coils for a single-phase motor.
    const Json im1{
        {"Mot_Family", "Single phase Induction motor"},
        {"NumPoles", "4"},
        {"WindingTable", Json::array({Json{{"in slot", "1"}, {"Out slot", "4"}, {"Phase", "Main"}, {"Turns", "50"}},
                                      Json{{"in slot", "2"}, {"Out slot", "5"}, {"Phase", "Aux"}, {"Turns", "60"}}})}};
    // The split resistance row is on screen only for this drive type, hence a separate form with
    // that single row on the same project.
    const auto split = [](SimulationPage& p) { choose(p.im1->im1_drive_type_combo, "Split Phase"); };
    // The three-phase set-up does nothing because the presets of a freshly built form already make
    // an acceptable run.
    return {
        {"permanent magnet", pm_project(), pm_everything, pm_rows,
         [](const Json& d) { return pmsm::pmsm_input_problems(d); }},
        {"three-phase", im3, [](SimulationPage&) {}, im3_rows, im_driver},
        {"single-phase", im1, im1_capacitor_start_run, im1_rows, im_driver},
        {"split phase",
         im1,
         split,
         {form_row(&SimulationPage::im1, "Split Resistance (\u03a9)", &Im1Form::im1_split_res_le, false, positive,
                   "5.0", 5.0, &inputs::im::split_resistance)},
         im_driver},
    };
}

// The verdict the field's rule gives `value`.
Verdict expected(const Row& r, const std::string& value) {
    // A field's own wording comes before the general rules. For Switch Speed, "100" finds its
    // refusal here; without the entry it would fall through to the end and count as accepted.
    for (const auto& [v, refusal] : r.own)
        if (v == value) return refusal.empty() ? Verdict() : refusal;
    const std::string label = r.label;
    // A row with a named default accepts a blank; a row without one must be refused as empty.
    if (value.empty()) return r.blank ? Verdict() : label + " must not be empty.";
    if (value == "abc") return label + " must be a number, not 'abc'.";
    if (value == "1,5") return label + " must be a number, not '1,5'. Use a point as the decimal mark.";
    if (value == "-3000") return r.below ? Verdict(label + r.below) : Verdict();
    if (value == "1e400") return label + " must be a finite number, not '1e400'.";
    // This goes by the value alone and does not look at the count flag. It is right because the
    // test types 2.5 only into rows that have the flag set.
    if (value == "2.5") return label + " must be a whole number, not '2.5'.";
    return std::nullopt;
}

using test_support::lines_of;

using FieldVerdicts = SimPageTest;

// For each value the form is built, filled and started, and three answers are compared: the
// expected verdict, the engine check on the data the page would hand over, and what the page does.
// A refusal must show one box and start nothing; an acceptance must call the engine exactly once.
TEST_F(FieldVerdicts, EveryFieldIsRefusedByItsLabelOrRunsAsTheEngineTakesIt) {
    int calls = 0;
    Json received;
    // Takes the engine's place and keeps the data it was handed, so the checks below can look at
    // what really arrived. The reply has a block for either family, which lets one callable serve
    // both.
    const auto counting = [&](Json& d, const infra::ProgressCallback&, const std::string&, const infra::StopCheck&) {
        ++calls;
        received = d;
        return Json{{"back_emf", Json{{"peak", 1}}}, {"results", Json{{"I_line_A", 1.0}}}};
    };
    // The same callable goes under both engine names, so a single counter shows a run whichever
    // family the form belongs to.
    ScopedEngine pm("SimulatePMSM", counting);
    ScopedEngine im("SimulateIM", counting);
    show_window();
    for (const Form& form : forms()) {
        for (const Row& row : form.rows) {
            std::vector<std::string> values = {"", "abc", "1,5", "-3000", "1e400"};
            if (row.count) values.push_back("2.5");
            // Adds only special values not yet in the list. The rated speed texts are all among
            // the common five and add nothing, while Speed Step gains "500".
            for (const auto& [v, refusal] : row.own)
                if (std::find(values.begin(), values.end(), v) == values.end()) values.push_back(v);
            for (const std::string& value : values) {
                SCOPED_TRACE(std::string(form.name) + ": " + row.label + " = '" + value + "'");
                // The order is fixed: show() replaces the form, the set-up fills it, and only then
                // is the edit looked up and given the tested text. Typing before the set-up would
                // let the set-up overwrite the value, and an edit taken before show() would belong
                // to the old form.
                show(form.project);
                form.setup(*page);
                QLineEdit* edit = row.edit(*page);
                ASSERT_NE(edit, nullptr);
                edit->setText(QString::fromStdString(value));
                // The placeholder must promise a default exactly where a blank is accepted, and
                // name the same default as the row.
                if (value.empty() && row.blank) {
                    const QString hint = QString::fromUtf8("blank: ") + QString::fromUtf8(row.blank);
                    EXPECT_TRUE(edit->placeholderText().contains(hint)) << edit->placeholderText().toStdString();
                } else if (value.empty()) {
                    EXPECT_FALSE(edit->placeholderText().contains("blank:")) << edit->placeholderText().toStdString();
                }
                const Verdict want = expected(row, value);

                // Asked before the click, on the data the page would build for a run, so the
                // engine's opinion is known also where the page refuses and no run starts.
                const Verdict driver = form.driver(page->_run_data());
                // Made anew for each value and before the click, so its list holds only the boxes
                // this start brings up.
                test_support::MessageBoxLog boxes;
                const int before = calls;
                click(page->simulate_btn);
                // Keeps the event loop going until the run has ended and its worker is gone; after
                // that the counter and the received data no longer change. A refused value starts
                // no worker, so the wait ends at once.
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return !page->simulation_running() && page->worker.isNull(); }, 10000));
                ASSERT_EQ(boxes.seen.size(), 1u);
                if (want) {
                    EXPECT_EQ(boxes.seen[0].title, "Input Error");
                    EXPECT_EQ(boxes.seen[0].text.toStdString(), *want);
                    EXPECT_EQ(calls, before);
                    ASSERT_TRUE(driver.has_value());
                    const std::vector<std::string> lines = lines_of(*driver);
                    // The engine's check may give several problems, one to a line, so the page's
                    // refusal is looked for among them. Only its first line is compared, since a
                    // refusal such as the rated speed one itself spans two lines.
                    EXPECT_NE(std::find(lines.begin(), lines.end(), lines_of(*want).front()), lines.end()) << *driver;
                } else {
                    EXPECT_EQ(boxes.seen[0].title, "Success") << boxes.seen[0].text.toStdString();
                    EXPECT_EQ(calls, before + 1);
                    EXPECT_EQ(driver, std::nullopt);
                    // The data built before the click was accepted above; this puts the same
                    // question to the data the engine was in fact handed.
                    EXPECT_EQ(form.driver(received), std::nullopt);
                    // A blank reaches the engine blank and is read there as the number named.
                    if (value.empty() && row.field) {
                        EXPECT_TRUE(inputs::read(received, *row.field).blank) << received.dump();
                        // For Current (A) left blank this must give 1.0. For Step Current both
                        // sides are empty, because its default is worked out elsewhere.
                        EXPECT_EQ(inputs::value_of(received, *row.field), row.taken);
                    }
                }
                // Holds after a success too: the callable writes no file, so one found here would
                // have come from the page.
                EXPECT_FALSE(fs::exists(dir / "pmsm_simulation_results.json"));
                EXPECT_FALSE(fs::exists(dir / "im_simulation_results.json"));
            }
        }
    }
}

}  // namespace
}  // namespace simtest
