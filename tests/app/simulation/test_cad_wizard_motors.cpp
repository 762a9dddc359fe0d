// Interior-magnet motors typed into pages 1 to 3, exported as one DXF file from the File
// menu, imported again through the CAD import wizard as a user drives it (every region
// classed by clicking it, the rest proposed), and simulated on that geometry: the wizard's
// motor must give the back-EMF of the motor it was drawn from.
#include <QAction>
#include <QTableWidget>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/orientation.hpp"
#include "core/infra/num.hpp"
#include "support/belt_winding.hpp"
#include "support/file_dialogs.hpp"
#include "wizard_run.hpp"

namespace simtest {
namespace {

using Fields = std::vector<std::pair<const char*, const char*>>;

// The rotor pairs are field labels and texts for page 2. The motor type is the combo choice and
// the DXF file's name, and its first letter picks the test's name.
struct WizardMotor {
    const char* name;
    const char* motor_type;
    Fields rotor;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const WizardMotor& m, std::ostream* os) { *os << m.name; }

// 36 slots of 1 + 11 mm under a 2.5 mm mouth, 150 mm outside and 100 mm bore; six poles.
const Fields kStator = {{"NumSlots", "36"}, {"StatorOD", "150"}, {"StatorID", "100"}, {"Hs0", "1"},
                        {"Hs1", "0"},       {"Hs2", "11"},       {"Bs0", "2.5"},      {"Bs1", "5"},
                        {"Bs2", "8"},       {"R1", "0.5"},       {"R2", "0.5"}};

// Both rotors leave 0.75 mm of air on each side, (100 - 98.5) / 2. The test expects six poles with
// two magnets each, so a motor with another count needs the fixed numbers there changed as well.
const WizardMotor kMotors[] = {
    {"V magnets", "V IPM",
     {{"NumPoles", "6"}, {"RotorOD", "98.5"}, {"RotorID", "30"}, {"Magnet V angle (Layer 1)", "130"},
      {"Mag centre angle (Layer 1)", "40"}, {"Bridge Length (Layer 1)", "1"}, {"Web Length (Layer 1)", "2"},
      {"Web Thickness (Layer 1)", "1.5"}, {"Magnet Length (Layer 1)", "14"}, {"Magnet Thickness (Layer 1)", "4"},
      {"Magnet Separation (Layer 1)", "1"}, {"Magnet Post (Layer 1)", "1.5"}}},
    {"flat magnets", "Flat IPM",
     {{"NumPoles", "6"}, {"RotorOD", "98.5"}, {"RotorID", "30"}, {"MagThickness", "4"}, {"MagWidth", "28"},
      {"BridgeThickness", "1"}, {"WebThickness", "2"}, {"WebLength", "5"}, {"MagnetSeperation", "1"},
      {"MagnetPost", "2"}, {"MagnetCenterAngle", "45"}}},
};

// The same number is typed as the study's step count and used as the length of the sum below, one
// sample every 30 electrical degrees.
constexpr int kSteps = 12;

// The fundamental's amplitude of phase A's back-EMF over the period's distinct samples (the
// last sample repeats the first).
double fundamental(const Json& back_emf) {
    const Json& a = back_emf["back_emf_V"]["Phase A"];
    EXPECT_EQ(a.size(), std::size_t(kSteps + 1)) << back_emf.dump().substr(0, 300);
    // This is the first term of a discrete Fourier transform. For a pure sine of amplitude A the
    // twelve products add up to a magnitude of 6A, and 2 * 6A / 12 gives A back. Taking the
    // magnitude drops the phase, so a shifted starting angle does not alter the result.
    std::complex<double> sum = 0;
    for (int k = 0; k < kSteps; ++k)
        sum += a[std::size_t(k)].get<double>() * std::polar(1.0, -2 * std::numbers::pi * k / kSteps);
    return 2 * std::abs(sum) / kSteps;
}

// The helpers are the stages of one run, and previewing and simulating are used twice, before and
// after the import. A failed ASSERT leaves only the helper it stands in, so the test checks
// HasFatalFailure after the stages that assert.
class WizardMotors : public WizardEndToEnd, public testing::WithParamInterface<WizardMotor> {
protected:
    // Fills pages 1 to 3 but leaves the winding preview unpressed, so that preview_winding can be
    // repeated on the imported geometry without typing the table again.
    void type_motor(const WizardMotor& m) {
        MotorSelectionPage& p1 = *window->motor_selection_page;
        choose(p1.motor_family, "PMSM");
        choose(p1.rotor_type, "Inner Rotor");
        choose(p1.motor_type, m.motor_type);
        click(window->page2_btn);
        for (const auto& [k, v] : kStator) geom_test::type_into(geometry().stator_section, k, v);
        for (const auto& [k, v] : m.rotor) geom_test::type_into(geometry().rotor_section, k, v);
        type_over(geometry().corelength_le, "50");
        test_support::MessageBoxLog boxes;
        geom_test::press_button(geometry().stator_section, "Stator Preview");
        geom_test::press_button(geometry().rotor_section, "Rotor Preview");
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_rotor.FEM"))) << console->text();

        click(window->page3_btn);
        WindingPage& w = winding();
        choose(w.num_layers_input(), "Single Layer");
        type_over(w.wire_size_input, "0.8");
        type_over(w.num_wires_input, "2");
        const Json table = test_support::belt_winding_table(36, "20");
        // The loop below indexes the table by row number, so the page must offer exactly one row
        // for each of its coils.
        ASSERT_EQ(w.coil_table->rowCount(), int(table.size()));
        for (int r = 0; r < w.coil_table->rowCount(); ++r) {
            wdg_test::set_text(w, r, 1, QString::fromStdString(table[r]["in slot"].get<std::string>()));
            wdg_test::set_text(w, r, 2, QString::fromStdString(table[r]["Out slot"].get<std::string>()));
            wdg_test::set_text(w, r, 4, "20");
            wdg_test::phase_combo(w, r)->setCurrentText(QString::fromStdString(table[r]["Phase"].get<std::string>()));
        }
    }

    // Page 3 is opened again here because the second call comes after the simulation page was
    // used. Warnings and notices are let through; a critical box fails the test.
    void preview_winding() {
        click(window->page3_btn);
        test_support::MessageBoxLog boxes;
        click(winding().preview_button);
        for (const auto& b : boxes.seen)
            EXPECT_NE(b.icon, QMessageBox::Critical) << b.title.toStdString() << ": " << b.text.toStdString();
        ASSERT_TRUE(fs::is_regular_file(folder.file("temp_wdg.FEM"))) << console->text();
    }

    // The back-EMF study alone, from the simulation page: its record.
    Json back_emf() {
        go_to_simulation();
        // On the second run the box may still be ticked, and a further click would switch the
        // study off.
        if (!page->pmsm->back_emf_cb->isChecked()) click(page->pmsm->back_emf_cb);
        type_over(qobject_cast<QLineEdit*>(field_of(form_of(page->pmsm->back_emf_sub), "Num Steps_BEMF:")),
                  QString::number(kSteps));
        const auto boxes = simulate();
        // One box titled "Success" is the sign of a finished run; a second box, or another title,
        // fails the test with its text and the console's.
        EXPECT_EQ(boxes.size(), 1u);
        for (const auto& b : boxes) EXPECT_EQ(b.title, "Success") << b.text.toStdString() << "\n" << console->text();
        return page->get_simulation_results().value("back_emf", Json());
    }

    // File > Export Geometry as DXF..., the save dialog answered with `path`.
    void export_dxf(const std::string& path) {
        // The menu entry is found by its visible text, so renaming it ends the helper at the null
        // check.
        QAction* action = nullptr;
        for (QAction* a : window->findChildren<QAction*>())
            if (a->text() == "Export Geometry as DXF...") action = a;
        ASSERT_NE(action, nullptr);
        // The answer is arranged before the trigger, because the action does not return until its
        // file dialog is closed. The returned value is filled once the dialog has been answered.
        const auto seen = answer_next_dialog(QString::fromStdString(path));
        test_support::MessageBoxLog boxes;
        action->trigger();
        ASSERT_TRUE(seen->has_value());
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Export Geometry") << boxes.seen[0].text.toStdString();
        ASSERT_TRUE(fs::is_regular_file(path));
    }
};

QPointF at(dxf::Point p) { return {p.x, p.y}; }

}  // namespace

TEST_P(WizardMotors, TheProgramsOwnExportSimulatesAsTheMotorItCameFrom) {
    const WizardMotor& m = GetParam();
    type_motor(m);
    if (HasFatalFailure()) return;
    preview_winding();
    if (HasFatalFailure()) return;
    const double parametric = fundamental(back_emf());
    // The result is later a divisor, and a floor of 1 V also keeps two motors with hardly any
    // voltage from passing as equal.
    ASSERT_GT(parametric, 1.0);

    const std::string dxf_path = folder.file(std::string(m.motor_type) + ".dxf").string();
    export_dxf(dxf_path);
    if (HasFatalFailure()) return;
    // The drawn model says which region is which; the user sees it on the canvas.
    const fem::model::Document drawn = fem::io::load_fem(folder.file("temp_wdg.FEM"));
    const Json page2 = geometry().get_values();
    const std::string rotor_steel = page2["RotorSteel"], magnet = page2["Magnet"];
    // These point into the labels of the drawn document, which therefore has to stay alive and
    // unchanged until the wizard has been driven.
    std::vector<const fem::model::BlockLabel*> rotor, shaft, magnets;
    // The group decides for magnets, group and steel together for the rotor core, and an air label
    // at the centre for the shaft. Labels that fit none of these are passed over.
    for (const auto& l : drawn.labels) {
        if (l.group == dxf::GROUP_MAGNET) magnets.push_back(&l);
        else if (l.group == dxf::GROUP_ROTOR && l.material == rotor_steel) rotor.push_back(&l);
        else if (l.material == "Air" && std::hypot(l.x, l.y) < 1e-9) shaft.push_back(&l);
    }
    ASSERT_EQ(rotor.size(), 1u);
    ASSERT_EQ(shaft.size(), 1u);
    // Six poles with two magnets each.
    ASSERT_EQ(magnets.size(), 12u);

    // The wizard, opened from page 2 and driven through its six steps.
    bool driven = false;
    Json offered;
    // Held by pointer so that it can be ended before preview_winding sets up a log of its own.
    auto boxes = std::make_unique<test_support::MessageBoxLog>();
    QTimer poll;
    // The click that opens the wizard blocks in the dialog's own event loop, so the wizard is
    // driven from a timer that fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<cad::CadImportWizard*>(QApplication::activeModalWidget());
        if (!w || driven) return;
        // Set before the first click, because the file dialog runs a nested event loop in which
        // the timer fires again and would start a second drive.
        driven = true;
        const auto chosen = answer_next_dialog(QString::fromStdString(dxf_path));
        QTest::mouseClick(w->stack->widget(0)->findChildren<QPushButton*>().at(0), Qt::LeftButton);
        EXPECT_TRUE(chosen->has_value());
        // The lamination is proposed as the stator core; the rest awaits the user.
        std::size_t cores = 0;
        for (const auto& r : w->regions) {
            if (r->tag != dxf::TAG_STATOR) continue;
            ++cores;
            // Arcs are turned into chords that may stray from the circle by the sag, so a diameter
            // may be off by twice that.
            EXPECT_NEAR(2 * dxf::radius_range(r->exterior()).second, 150.0, 2 * dxf::ARC_SAG);
        }
        EXPECT_EQ(cores, 1u);

        QTest::mouseClick(w->btn_next, Qt::LeftButton);
        QTest::mouseClick(w->btn_next, Qt::LeftButton);
        EXPECT_EQ(w->current_step(), 2);
        // Every region answers a click inside it, the axis cross through it or not.
        for (const auto& r : w->regions) {
            wizard_test::click_at(w->class_view, at(dxf::inner_label_point(r->poly)));
            // Exactly one region may be selected, so each click also has to drop the selection
            // left by the one before.
            const auto picked = w->scene->selected_regions();
            EXPECT_TRUE(picked.size() == 1 && picked[0] == r.get()) << r->tag << " of area " << r->poly.area();
        }
        tag(*w, rotor, dxf::TAG_ROTOR, rotor_steel);
        tag(*w, magnets, dxf::TAG_MAGNET, magnet);
        tag(*w, shaft, dxf::TAG_SHAFT, "");
        // Rejecting closes the modal dialog; a bare return would leave the click that opened it
        // waiting for good.
        if (testing::Test::HasFatalFailure()) return w->reject();

        QTest::mouseClick(w->btn_next, Qt::LeftButton);
        int coils = 0;
        for (const auto& r : w->regions) coils += dxf::is_coil_tag(r->tag);
        // A single-layer winding fills each of the 36 slots with one coil region.
        EXPECT_EQ(coils, 36);
        QTest::mouseClick(w->btn_next, Qt::LeftButton);
        // Three pole pairs for the six poles.
        EXPECT_EQ(w->pp_spin->value(), 3);
        QTest::mouseClick(w->btn_next, Qt::LeftButton);
        // The offered texts are copied out before Finish, while the wizard's fields are still
        // there to read.
        for (const char* key : {"StatorOD", "NumSlots", "NumPoles", "Corelength"})
            offered[key] = wizard_test::text_of(wizard_test::field(*w, key));
        QTest::mouseClick(w->btn_finish, Qt::LeftButton);
        // If Finish is refused the wizard stays open, and closing it here lets the checks below
        // report the failure instead of hanging.
        if (w->isVisible()) w->reject();
    });
    poll.start(5);
    // This returns only when the wizard has closed, so whatever the timer's function stored is
    // complete from here on.
    QTest::mouseClick(geometry()._btn_custom_geom, Qt::LeftButton);
    poll.stop();
    ASSERT_TRUE(driven);
    if (HasFatalFailure()) return;
    // The proposals of the last step: the lamination's diameter, the slots its coil
    // regions fill, page 2's stack length.
    EXPECT_NEAR(num::parse_real(offered["StatorOD"].get<std::string>()).value_or(0), 150.0, 2 * dxf::ARC_SAG)
        << offered.dump();
    EXPECT_EQ(offered["NumSlots"], "36");
    EXPECT_EQ(offered["NumPoles"], "6");
    EXPECT_EQ(offered["Corelength"], "50.0");
    ASSERT_EQ(geometry()._geometry_source, "custom_dxf") << console->text();
    // The one box expected from the whole import is the notice of success.
    ASSERT_EQ(boxes->seen.size(), 1u);
    EXPECT_EQ(boxes->seen[0].title, "Custom geometry loaded") << boxes->seen[0].text.toStdString();
    boxes.reset();

    // The winding model has to be drawn anew on the imported geometry before the second study; the
    // coil table is the one typed at the start.
    preview_winding();
    if (HasFatalFailure()) return;
    const double imported = fundamental(back_emf());
    // Comparing the ratio makes the allowance one percent of each motor's own voltage, whatever
    // its size.
    EXPECT_NEAR(imported / parametric, 1.0, 0.01) << "parametric " << parametric << " V, imported " << imported
                                                   << " V";
}

INSTANTIATE_TEST_SUITE_P(InteriorMagnets, WizardMotors, testing::ValuesIn(kMotors),
                         [](const testing::TestParamInfo<WizardMotor>& info) {
                             // Test names must be unique within the suite, so a third motor needs
                             // a further case here: any type not starting with V is called Flat.
                             return std::string(info.param.motor_type[0] == 'V' ? "V" : "Flat");
                         });

}  // namespace simtest
