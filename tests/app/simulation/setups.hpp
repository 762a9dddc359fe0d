/*
 * Simulated key presses, clicks and combo choices fill in one form of a shown simulation page, and
 * a table ties each such typing function to the project data it needs and to the name of a stored
 * record. The project's motor family has to be in force first: the functions dereference the
 * page's permanent-magnet, three-phase or single-phase form without a check. Within a function the
 * order of steps matters too, since rows are looked up by label after the choice or tick they
 * belong to. The waveform set-up also swaps the program-wide wizard factory for a moment and puts
 * the former one back.
 */
#pragma once
// Five set-ups of the simulation page typed as a user would, one per form and input kind,
// with the settings records they give kept under tests/data/simulation/.
#include <fstream>
#include <sstream>

#include "app/simulation/waveform/wizard_registry.hpp"
#include "core/infra/json/reader.hpp"
#include "fixture.hpp"
#include "support/checkout_paths.hpp"

namespace simtest {

// Binary mode hands the stored bytes to the JSON reader unchanged, line ends included.
inline Json read_record(const std::string& name) {
    std::ifstream in(checkout::test_data_dir().string() + "/simulation/" + name + ".json", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return infra::read_json(bytes.str(), infra::JsonEncoding::Utf8);
}

// The row is found by its label text at the moment of the call, so no pointer is kept across a
// change of the form. The result is null when the field is not a line edit.
inline QLineEdit* row_edit(QFormLayout* form, const char* label) {
    return qobject_cast<QLineEdit*>(field_of(form, QString::fromUtf8(label)));
}

// The slot count and the winding table are replaced together, because the table is written for
// twelve slots.
inline Json three_phase_winding() {
    Json data = pm_data();
    data["NumSlots"] = "12";
    data["WindingTable"] = twelve_slot_table();
    return data;
}

// A wizard that is accepted at once with a fixed record.
class AcceptingWizard : public waveform::CurrentWaveformWizardBase {
public:
    AcceptingWizard(QWidget* parent, Json record) : CurrentWaveformWizardBase(parent), record_(std::move(record)) {}
    // Returning without an event loop lets the click that opens the wizard run straight through,
    // with no dialog to answer.
    int exec() override { return QDialog::Accepted; }
    Json get_values() override { return Json{{"CustomWaveform", record_}}; }

private:
    Json record_;
};

// All three phases share the samples 0, 10, 0, -10 at times 0 to 0.75, with no closing point at 1.
inline Json four_point_waveform() {
    Json phases = Json::object();
    for (const char* p : {"Phase A", "Phase B", "Phase C"})
        phases[p] = Json{{"time", {0.0, 0.25, 0.5, 0.75}}, {"current", {0.0, 10.0, 0.0, -10.0}}};
    return Json{{"phases", phases}};
}

// The page already shows the form of the set-up's family.
inline void type_pmsm_all_options(SimulationPage& page) {
    PmsmForm& f = *page.pmsm;
    // The blanks on both sides are part of the input, so the record depends on what the page makes
    // of them.
    type_over(f.speed_le, " 3000 ");
    choose(f.pmsm_connection_combo, "Delta");
    type_over(f.rotor_pos_le, "12.5");
    // Key clicks insert at the cursor and clear nothing, so the field ends as plain "10" only if
    // it starts empty.
    QTest::keyClicks(row_edit(f.excitation_layout, "Current (A):"), "10");
    QTest::keyClicks(row_edit(f.excitation_layout, "DC Bus Voltage (V):"), "48");
    QTest::keyClicks(f.motor_temp_le, "75");
    QTest::keyClicks(f.magnet_axial_le, "2");
    QTest::keyClicks(f.magnet_radial_le, "1");
    // A click toggles a check box, so these clicks switch options on only where the form starts
    // with them off.
    click(f.core_loss_cb);
    click(f.magnet_loss_cb);
    click(f.back_emf_cb);
    QTest::keyClicks(row_edit(form_of(f.back_emf_sub), "Num Steps_BEMF:"), "60");
    click(f.back_emf_nvh_cb);
    click(f.bemf_inductance_cb);
    type_over(f.bemf_perturbation_le, "2.0");
    click(f.ripple_cb);
    QTest::keyClicks(row_edit(form_of(f.ripple_sub), "Num Steps_TorqueSim:"), "90");
    click(f.ripple_nvh_cb);
    click(f.inductance_cb);
    choose(f.inductance_type_combo, "Incremental");
    click(f.ts_curve_cb);
    click(f.eff_map_cb);
    QTest::keyClicks(row_edit(form_of(f.eff_sub), "Max Current (A):"), "100");
    QTest::keyClicks(row_edit(form_of(f.eff_sub), "Step Current (A):"), "2.5");
    QTest::keyClicks(row_edit(form_of(f.eff_sub), "Speed Step:"), "20");
    type_over(f.eff_rotor_steps_le, "6");
    choose(f.eff_inductance_combo, "Incremental");
}

inline void type_custom_expression(SimulationPage& page) {
    PmsmForm& f = *page.pmsm;
    // The custom method comes first because the three phase rows below are looked up by label
    // under it.
    choose(f.drive_method_combo, "custom");
    QTest::keyClicks(row_edit(f.excitation_layout, "Current Phase Phase A (A):"), "10*sin(2*pi*50*time)");
    QTest::keyClicks(row_edit(f.excitation_layout, "Current Phase Phase B (A):"), "10*sin(2*pi*50*time - 2*pi/3)");
    // A plain number stands beside two expressions, so the three currents are not a balanced set.
    QTest::keyClicks(row_edit(f.excitation_layout, "Current Phase Phase C (A):"), "0");
    click(f.back_emf_cb);
    QTest::keyClicks(row_edit(form_of(f.back_emf_sub), "Num Steps_BEMF:"), "30");
}

inline void type_custom_waveform(SimulationPage& page) {
    PmsmForm& f = *page.pmsm;
    choose(f.drive_method_combo, "custom");
    choose(f.custom_mode_combo, "Waveform table");
    // The factory is shared by the whole process, so it is replaced just for the click below and
    // then restored; left in place, it would hand later tests a wizard that accepts by itself.
    const auto previous = waveform::set_waveform_wizard_factory([](const waveform::WaveformWizardArgs& a) {
        return std::make_unique<AcceptingWizard>(a.parent, four_point_waveform());
    });
    click(page.pmsm->waveform_btn);
    waveform::set_waveform_wizard_factory(previous);
    click(f.ripple_cb);
    QTest::keyClicks(row_edit(form_of(f.ripple_sub), "Num Steps_TorqueSim:"), "64");
}

inline void type_three_phase(SimulationPage& page) {
    Im3Form& f = *page.im3;
    type_over(f.im3_temp_le, "80");
    type_over(f.im3_voltage_le, "415");
    choose(f.im3_connection_combo, "Delta");
    type_over(f.im3_rated_speed_le, "1450");
    type_over(f.im3_ts_pts_le, "40");
    choose(f.im3_mesh_combo, "Fine");
}

inline void type_single_phase_cscr(SimulationPage& page) {
    Im1Form& f = *page.im1;
    type_over(f.im1_temp_le, "60");
    type_over(f.im1_rated_speed_le, "1420");
    type_over(f.im1_ts_pts_le, "25");
    choose(f.im1_mesh_combo, "Coarse");
    choose(f.im1_drive_type_combo, "Capacitor Start Capacitor Run");
    type_over(f.im1_run_cap_le, "12");
    type_over(f.im1_start_cap_le, "80");
    type_over(f.im1_cap_esr_le, "0.01");
    type_over(f.im1_switch_speed_le, "70");
}

// The project and the function must agree: the project's motor family decides which form the
// function finds.
struct TypedSetUp {
    const char* record;  // file name under tests/data/simulation without ".json"
    Json project;        // the data the page is shown with
    void (*type)(SimulationPage&);
};

inline std::vector<TypedSetUp> five_setups() {
    return {{"pmsm_mtpa_all_options", pm_data(), type_pmsm_all_options},
            {"pmsm_custom_expression", three_phase_winding(), type_custom_expression},
            {"pmsm_custom_waveform", three_phase_winding(), type_custom_waveform},
            {"three_phase", Json{{"Mot_Family", "Three phase Induction motor"}, {"NumPoles", "4"}}, type_three_phase},
            {"single_phase_cscr", Json{{"Mot_Family", "Single phase Induction motor"}, {"NumPoles", "4"}},
             type_single_phase_cscr}};
}

}  // namespace simtest
