// What the real pages keep of the user's work: a change of motor family asks before it
// empties typed geometry and winding fields, and a reopened project shows its winding
// diagram from the saved coil table.
#include <gtest/gtest.h>

#include <cmath>

#include <QComboBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>

#include "../geometry/page_fixture.hpp"
#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "app/shell/main_window.hpp"
#include "app/simulation/simulation_page.hpp"
#include "app/winding/winding_page.hpp"
#include "core/infra/text_form.hpp"
#include "core/project/qvl_io.hpp"
#include "message_boxes.hpp"
#include "support/file_dialogs.hpp"
#include "support/message_box_log.hpp"
#include "in_folder.hpp"
#include "support/scratch_dir.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;

namespace {

// The line edit of the row labelled `key` in a geometry section, or null.
QLineEdit* field(geom::CollapsibleSection* s, const QString& key) {
    return qobject_cast<QLineEdit*>(geom_test::field(s, key));
}

class Pages : public testing::Test {
protected:
    Pages() : dir("pages_keep"), in(dir.path()) {
        window = std::make_unique<MainWindow>();
        window->show();
    }
    GeometryPage& geometry() { return *static_cast<GeometryPage*>(window->geometry_page); }
    WindingPage& winding() { return *static_cast<WindingPage*>(window->winding_page); }
    QComboBox* family() { return window->motor_selection_page->motor_family; }

    TempHome home;
    test_support::ScratchDir dir;
    InFolder in;
    Quiet quiet;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Pages, ChangingTheFamilyAsksBeforeItEmptiesTypedFields) {
    // Nothing typed yet: nothing to ask.
    {
        test_support::MessageBoxLog boxes;
        family()->setCurrentText("Three phase Induction motor");
        EXPECT_TRUE(boxes.seen.empty());
    }
    window->show_page2();
    ASSERT_NE(field(geometry().stator_section, "NumSlots"), nullptr);
    field(geometry().stator_section, "NumSlots")->setText("24");
    field(geometry().stator_section, "StatorOD")->setText("150");
    window->show_page3();
    ASSERT_GT(winding().coil_table->rowCount(), 0);
    winding().coil_table->item(0, 1)->setText("1");
    winding().coil_table->item(0, 2)->setText("6");
    window->show_page1();

    // Cancel: the family and every value stay. The question names the typed fields the new
    // forms lack; the coil table keeps its slot count through this change, so it is not named.
    auto cancelled = close_next_box(QMessageBox::Cancel);
    family()->setCurrentText("SynRM");
    ASSERT_TRUE(cancelled->has_value());
    const SeenBox& box = **cancelled;
    EXPECT_EQ(box.title, "Change Motor Family");
    EXPECT_EQ(box.icon, QMessageBox::Question);
    EXPECT_TRUE(box.buttons.contains(QMessageBox::Cancel) && box.buttons.contains(QMessageBox::Yes));
    for (const char* name : {"SynRM", "NumSlots", "StatorOD"})
        EXPECT_TRUE(box.text.contains(QString::fromUtf8(name))) << name << " in " << box.text.toStdString();
    EXPECT_FALSE(box.text.contains("Winding Layout Table")) << box.text.toStdString();
    EXPECT_EQ(family()->currentText(), "Three phase Induction motor");
    EXPECT_EQ(window->motor_selection_page->motor_type->currentText(), "3 Phase Induction motor");
    EXPECT_TRUE(window->motor_selection_page->rotor_type->isEnabled());
    window->show_page2();
    EXPECT_EQ(field(geometry().stator_section, "NumSlots")->text(), "24");
    EXPECT_EQ(field(geometry().stator_section, "StatorOD")->text(), "150");
    window->show_page3();
    EXPECT_EQ(winding().coil_table->item(0, 1)->text(), "1");
    EXPECT_EQ(winding().coil_table->item(0, 2)->text(), "6");
    window->show_page1();

    // Yes: the change goes ahead, and the visits empty what the new forms lack.
    auto accepted = close_next_box(QMessageBox::Yes);
    family()->setCurrentText("SynRM");
    ASSERT_TRUE(accepted->has_value());
    EXPECT_EQ(family()->currentText(), "SynRM");
    EXPECT_EQ(window->motor_selection_page->motor_type->currentText(), "SynRM: 'U' shaped rotor");
    window->show_page2();
    EXPECT_EQ(field(geometry().stator_section, "NumSlots"), nullptr);
    window->show_page3();
    ASSERT_GT(winding().coil_table->rowCount(), 0);
    EXPECT_EQ(winding().coil_table->item(0, 1)->text(), "1");
    window->show_page1();

    // On to the single-phase motor, whose empty slot-count field would rebuild the table.
    auto second = close_next_box(QMessageBox::Yes);
    family()->setCurrentText("Single phase Induction motor");
    ASSERT_TRUE(second->has_value());
    EXPECT_TRUE((*second)->text.contains("Winding Layout Table")) << (*second)->text.toStdString();
    EXPECT_EQ(family()->currentText(), "Single phase Induction motor");
    window->show_page2();
    window->show_page3();
    EXPECT_EQ(winding().coil_table->rowCount(), 0);
    window->show_page1();
    // With nothing left to empty, the next change asks nothing.
    test_support::MessageBoxLog boxes;
    family()->setCurrentText("Three phase Induction motor");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_EQ(family()->currentText(), "Three phase Induction motor");
}

// A coil table the change keeps is not said to be emptied: the question tells what it keeps
// and what it sets again, and the table then holds just that.
TEST_F(Pages, TheFamilyQuestionSaysWhatTheCoilTableKeeps) {
    window->show_page2();
    field(geometry().stator_section, "NumSlots")->setText("12");
    window->show_page3();
    ASSERT_EQ(winding().coil_table->rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        winding().coil_table->item(r, 1)->setText(QString::number(2 * r + 1));
        winding().coil_table->item(r, 2)->setText(QString::number(2 * r + 2));
    }
    window->show_page1();
    auto accepted = close_next_box(QMessageBox::Yes);
    family()->setCurrentText("Single phase Induction motor");
    ASSERT_TRUE(accepted->has_value());
    const QString text = (*accepted)->text;
    EXPECT_FALSE(text.contains("empties")) << text.toStdString();
    EXPECT_TRUE(text.contains("The Winding Layout Table keeps the slot numbers and turns of coils 1 to 6 and gives "
                              "every coil the phase Main."))
        << text.toStdString();
    window->show_page2();
    window->show_page3();
    ASSERT_EQ(winding().coil_table->rowCount(), 6);
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(winding().coil_table->item(r, 1)->text(), QString::number(2 * r + 1));
        auto* phase = qobject_cast<QComboBox*>(winding().coil_table->cellWidget(r, 3));
        ASSERT_NE(phase, nullptr);
        EXPECT_EQ(phase->currentText(), "Main");
    }
}

// Another motor type or rotor arrangement of the family asks before it empties typed rotor
// fields, as a change of family does; with nothing typed it asks nothing.
TEST_F(Pages, ChangingTheRotorAsksBeforeItEmptiesTypedFields) {
    MotorSelectionPage& p1 = *window->motor_selection_page;
    {
        test_support::MessageBoxLog boxes;
        p1.motor_type->setCurrentText("Flat IPM");
        p1.motor_type->setCurrentText("SPM");
        EXPECT_TRUE(boxes.seen.empty());
        EXPECT_EQ(p1.motor_type->currentText(), "SPM");
    }
    window->show_page2();
    for (const auto& [k, v] : {std::pair{"RotorOD", "99"}, std::pair{"MagThickness", "3"},
                               std::pair{"MagReduction", "1"}, std::pair{"Embrace", "0.8"}})
        field(geometry().rotor_section, k)->setText(v);
    window->show_page1();

    const struct {
        QComboBox* box;
        const char* to;
        const char* title;
        std::vector<const char*> named, not_named;
    } cases[] = {
        {p1.motor_type, "V IPM", "Change Motor Type", {"MagThickness", "MagReduction", "Embrace"}, {"RotorOD"}},
        {p1.rotor_type, "Outer Rotor", "Change Rotor Arrangement", {"MagReduction"}, {"MagThickness", "Embrace"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const QString before = c.box->currentText();
        auto cancelled = close_next_box(QMessageBox::Cancel);
        c.box->setCurrentText(c.to);
        ASSERT_TRUE(cancelled->has_value());
        const SeenBox& box = **cancelled;
        EXPECT_EQ(box.title.toStdString(), c.title);
        EXPECT_EQ(box.icon, QMessageBox::Question);
        EXPECT_TRUE(box.text.contains(c.to)) << box.text.toStdString();
        for (const char* name : c.named) EXPECT_TRUE(box.text.contains(name)) << name << " in " << box.text.toStdString();
        for (const char* name : c.not_named) EXPECT_FALSE(box.text.contains(name)) << name << " in " << box.text.toStdString();
        EXPECT_EQ(c.box->currentText(), before);
        EXPECT_EQ(p1.motor_type->currentText(), "SPM");
        window->show_page2();
        EXPECT_EQ(field(geometry().rotor_section, "MagReduction")->text(), "1");
        window->show_page1();
    }

    auto accepted = close_next_box(QMessageBox::Yes);
    p1.motor_type->setCurrentText("V IPM");
    ASSERT_TRUE(accepted->has_value());
    EXPECT_EQ(p1.motor_type->currentText(), "V IPM");
    window->show_page2();
    EXPECT_EQ(field(geometry().rotor_section, "MagReduction"), nullptr);
    EXPECT_EQ(field(geometry().rotor_section, "RotorOD")->text(), "99");
}

// An imported geometry given up for the parametric forms leaves nothing of itself in the
// data the pages hand on, save or run: the fill factor is the parametric slot's again.
TEST_F(Pages, RevertToParametricGivesTheParametricSlotBack) {
    window->show_page2();
    const std::pair<const char*, const char*> stator[] = {
        {"NumSlots", "24"}, {"StatorOD", "150"}, {"StatorID", "102"}, {"Hs0", "0.5"}, {"Hs1", "1"}, {"Hs2", "12"},
        {"Bs0", "2.5"},     {"Bs1", "6"},        {"Bs2", "8"},        {"R1", "0.5"},  {"R2", "0.5"}};
    for (const auto& [k, v] : stator) field(geometry().stator_section, k)->setText(v);
    const std::pair<const char*, const char*> rotor[] = {{"NumPoles", "8"},     {"RotorOD", "99"},
                                                         {"RotorID", "30"},     {"MagThickness", "3"},
                                                         {"MagReduction", "1"}, {"Embrace", "0.8"}};
    for (const auto& [k, v] : rotor) field(geometry().rotor_section, k)->setText(v);
    geometry().findChild<QLineEdit*>(QStringLiteral("Corelength"))->setText("50");
    window->show_page3();
    WindingPage& w = winding();
    w.num_layers_input()->setCurrentText("Double Layer");
    w.wire_size_input->setText("0.8");
    w.num_wires_input->setText("2");
    ASSERT_EQ(w.coil_table->rowCount(), 24);
    // Full-pitch coils of the 8 poles, one slot a phase belt: A+ C- B+ A- C+ B-.
    const char* belts[] = {"Phase A", "Phase C", "Phase B"};
    for (int r = 0; r < 24; ++r) {
        const bool back = r % 2 == 1;
        w.coil_table->item(r, 1)->setText(QString::number(back ? (r + 3) % 24 + 1 : r + 1));
        w.coil_table->item(r, 2)->setText(QString::number(back ? r + 1 : (r + 3) % 24 + 1));
        w.coil_table->item(r, 4)->setText("10");
        qobject_cast<QComboBox*>(w.coil_table->cellWidget(r, 3))->setCurrentText(belts[r % 3]);
    }
    // The preview's placement stops at the missing rotor model; the fill factor comes first.
    const auto preview = [&] {
        test_support::MessageBoxLog boxes;
        w.preview_button->click();
        return w.fill_factor_input->text().toStdString();
    };
    const std::string parametric = preview();
    ASSERT_NE(parametric, "N/A");

    // A custom geometry as the import wizard leaves it, its slot template measured at 45.98 mm^2.
    GeometryPage& g = geometry();
    g._cad_flat = Json{{"GeometrySource", "custom_dxf"}, {"NumSlots", 24}, {"SlotArea", 45.98},
                       {"CoilRStart", 52.0}, {"CoilRDepth", 11.0}, {"CoilHalfWidth", 2.5}};
    g._geometry_source = "custom_dxf";
    g._btn_revert_geom->setEnabled(true);
    window->show_page3();
    // 2 layers x 10 turns x 2 strands of 0.8 mm over the template.
    EXPECT_EQ(preview(), infra::format_fixed(2 * 10 * 2 * M_PI * 0.16 / 45.98, 4));

    window->show_page2();
    g._btn_revert_geom->click();
    for (const Json& data : {window->file_manager->_collect_all_data(), window->_winding_page_data()})
        for (const char* key : {"GeometrySource", "_CadPayloadSerialized", "SlotArea", "CoilRStart"})
            EXPECT_FALSE(data.contains(key)) << key;
    window->show_page3();
    EXPECT_EQ(w.fill_factor_input->text().toStdString(), "N/A");  // it was the import's
    EXPECT_EQ(preview(), parametric);
    window->show_page4();
    EXPECT_FALSE(window->file_manager->_collect_all_data().contains("GeometrySource"));
}

TEST_F(Pages, AReopenedProjectDrawsItsWindingDiagramWithoutAPreview) {
    Json table = Json::array();
    for (int i = 1; i <= 24; ++i)
        table.push_back(Json{{"Coil No.", std::to_string(i)}, {"in slot", std::to_string(i)},
                             {"Out slot", std::to_string((i + 5) % 24 + 1)},
                             {"Phase", i % 3 == 1 ? "Phase A" : i % 3 == 2 ? "Phase B" : "Phase C"}, {"Turns", "10"}});
    // As a save writes it: the identity under all its names, the pages' values, the table.
    const Json project{{"Mot_Family", "PMSM"},      {"MotorFamily", "PMSM"},    {"Inner_Outer", "Inner Rotor"},
                       {"InnerOuter", "Inner Rotor"}, {"Motor_Type", "SPM"},    {"MotorType", "SPM"},
                       {"Mot_Type", "SPM"},         {"NumSlots", "24"},         {"NumPoles", "4"},
                       {"StatorOD", "150"},         {"num_layers", "Double Layer"}, {"wire_size", "0.8"},
                       {"num_wires", "1"},          {"WindingTable", table}};
    const fs::path file = dir.path() / "saved.qvl";
    qvl_io::write_qvl(file, project);
    ASSERT_EQ(winding()._diagram_canvas, nullptr);

    auto dialog = answer_next_dialog(QString::fromStdString(file.string()));
    test_support::MessageBoxLog boxes;
    ASSERT_TRUE(window->file_manager->open_project());
    // The page asks nothing (the results page says its file is missing: none was saved).
    for (const QString& t : boxes.titles())
        EXPECT_TRUE(t == "Open Successful" || t == "File Not Found") << t.toStdString();
    EXPECT_EQ(winding().coil_table->rowCount(), 24);
    EXPECT_NE(winding()._diagram_canvas, nullptr);
    EXPECT_FALSE(winding()._diagram_scroll->isHidden());
    EXPECT_TRUE(winding()._diagram_placeholder->isHidden());
    // Visiting the page keeps it.
    window->show_page3();
    EXPECT_NE(winding()._diagram_canvas, nullptr);
}

namespace {

// What an import hands back besides the geometry's figures: the slot template the wizard
// measured, the label points of the coil sides, the slot measures.
const char* const kWizardOnly[] = {"CoilRegionTemplate", "SlotLabelPointsL1", "SlotLabelPointsL2", "SlotDepth",
                                   "SlotOpeningWidth", "CoilRStart", "CoilHalfWidth", "GeometrySource",
                                   "_CadPayloadSerialized"};

void import_into(GeometryPage& page) {
    page._cad_flat = Json{{"GeometrySource", "custom_dxf"}, {"Inner_Outer", "Inner Rotor"}, {"NumSlots", 24},
                          {"NumPoles", 4},
                          {"CoilRegionTemplate", Json::array({Json::array({40.0, -2.0}), Json::array({48.0, 2.0})})},
                          {"SlotLabelPointsL1", Json::array({Json::array({44.0, 0.0})})},
                          {"SlotLabelPointsL2", Json::array({Json::array({44.0, 1.0})})},
                          {"SlotDepth", 8.0}, {"SlotOpeningWidth", 2.0}, {"CoilRStart", 40.0},
                          {"CoilHalfWidth", 2.0}};
    page.cad_payload = dxf::CadPayload{};
    page._geometry_source = "custom_dxf";
}

std::vector<std::string> present(const Json& data, std::initializer_list<const char*> extra = {}) {
    std::vector<std::string> out;
    for (const char* k : kWizardOnly)
        if (data.contains(k)) out.push_back(k);
    for (const char* k : extra)
        if (data.contains(k)) out.push_back(k);
    return out;
}

}  // namespace

// The pages hand their copies of the project on to each other: after Revert the run gets
// none of the import's keys, and after New Project nothing of the previous project at all.
TEST_F(Pages, RevertAndNewProjectLeaveNothingOfTheImportOrTheProject) {
    auto& simulation = *static_cast<SimulationPage*>(window->simulation_page);
    const auto visit = [&] {
        window->show_page2();
        window->show_page3();
        window->show_page4();
        return simulation.all_data;
    };
    visit();
    import_into(geometry());
    Json run = visit();
    ASSERT_EQ(present(run).size(), std::size(kWizardOnly)) << "the import reaches the run";

    geometry().revert_to_parametric();
    for (int again = 0; again < 2; ++again) {
        run = visit();
        EXPECT_EQ(present(run), std::vector<std::string>{}) << "after Revert, visit " << again + 1;
    }

    import_into(geometry());
    visit();
    winding().resistance_input->setText("0.5");
    winding().de_overhang_input->setText("12");
    run = visit();
    ASSERT_EQ(run["phase_resistance"], "0.5");
    auto yes = close_next_box(QMessageBox::Yes);
    ASSERT_TRUE(window->file_manager->new_project());
    ASSERT_TRUE(yes->has_value());
    EXPECT_EQ(window->stack->currentIndex(), 0);
    EXPECT_EQ(geometry()._geometry_source, "parametric");
    family()->setCurrentText("Three phase Induction motor");
    run = visit();
    EXPECT_EQ(present(run), std::vector<std::string>{});
    EXPECT_EQ(run["phase_resistance"], "N/A");
    EXPECT_EQ(run["de_overhang"], "");
    EXPECT_EQ(winding().resistance_input->text(), "N/A");
    EXPECT_EQ(run["Mot_Family"], "Three phase Induction motor");
}
