// The CAD import wizard from the geometry page to a meshed model on the real engine: a
// stator of 24 closed slots, a rotor with eight pockets and the eight magnets in them.
#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <cmath>
#include <filesystem>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/geometry_scene.hpp"
#include "app/cad/geometry_view.hpp"
#include "app/cadwizard/wizard_fixture.hpp"
#include "core/analytic/pmsm/airgap.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/winding/custom_dxf.h"
#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "fem/io/fem_file.hpp"
#include "real_page_fixture.hpp"
#include "support/message_box_log.hpp"

using namespace geom_test;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The magnets' ring sectors, r 20..23 over 30 degrees at every 45 degrees.
void sectors(dxf_fixture::DxfWriter& w) {
    for (int k = 0; k < 8; ++k) {
        const double a0 = 45.0 * k - 15.0, a1 = 45.0 * k + 15.0;
        w.arc(0, 0, 20, std::fmod(a0 + 360.0, 360.0), a1).arc(0, 0, 23, std::fmod(a0 + 360.0, 360.0), a1);
        for (double a : {a0, a1})
            w.line(20 * std::cos(a * kPi / 180), 20 * std::sin(a * kPi / 180), 23 * std::cos(a * kPi / 180),
                   23 * std::sin(a * kPi / 180));
    }
}

void click_at(cad::GeometryView* v, QPointF p, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->mapFromScene(p.x(), -p.y()));
}

QPushButton* button_of(QWidget* in, const QString& text) {
    for (QPushButton* b : in->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

// The whole run of the wizard as a user makes it.
void drive(cad::CadImportWizard& w, wizard_test::ScriptedDialogs& dialogs, const wizard_test::Drawings& d) {
    const auto import = [&](int button, const std::string& path) {
        dialogs.paths.push_back(path);
        QTest::mouseClick(w.stack->widget(0)->findChildren<QPushButton*>().at(button), Qt::LeftButton);
    };
    import(0, d.write("stator.dxf", wizard_test::stator_24()));
    import(1, d.write("rotor.dxf", dxf_fixture::drawing([](dxf_fixture::DxfWriter& dw) {
                          dw.circle(0, 0, 24).circle(0, 0, 6);
                          sectors(dw);
                      })));

    // The pockets are air: tagged before the magnets are laid over them.
    QTest::mouseClick(w.btn_next, Qt::LeftButton);
    QTest::mouseClick(w.btn_next, Qt::LeftButton);
    ASSERT_EQ(w.current_step(), 2);
    for (int k = 0; k < 8; ++k) {
        const double a = 45.0 * k * kPi / 180;
        click_at(w.class_view, {21.5 * std::cos(a), 21.5 * std::sin(a)}, k ? Qt::ControlModifier : Qt::NoModifier);
    }
    w.tag_combo->setCurrentText(dxf::TAG_UNASSIGNED);
    QTest::mouseClick(button_of(&w, "Apply to selected"), Qt::LeftButton);

    w.sidebar->setCurrentRow(0);
    import(2, d.write("magnets.dxf", dxf_fixture::drawing(sectors)));

    // Coil regions proposed; one template drawn over the slot on +x.
    w.sidebar->setCurrentRow(3);
    ASSERT_EQ(w.current_step(), 3);
    QTest::mouseClick(w.btn_draw_coil, Qt::LeftButton);
    for (QPointF p : {QPointF{28.2, -1.3}, QPointF{39.8, -1.6}, QPointF{40.1, 1.3}}) click_at(w.coil_view, p);
    const QPoint last = w.coil_view->mapFromScene(27.9, -1.6);
    QTest::mouseClick(w.coil_view->viewport(), Qt::LeftButton, {}, last);
    QTest::mousePress(w.coil_view->viewport(), Qt::LeftButton, {}, last);
    QTest::mouseDClick(w.coil_view->viewport(), Qt::LeftButton, {}, last);
    QTest::mouseRelease(w.coil_view->viewport(), Qt::LeftButton, {}, last);

    // Alternating poles typed into the table.
    QTest::mouseClick(w.btn_next, Qt::LeftButton);
    ASSERT_EQ(w.mag_table->rowCount(), 8);
    for (int k = 0; k < 8; ++k)
        w.mag_table->item(k, 2)->setText(QString::number(std::fmod(45.0 * k + (k % 2 ? 180.0 : 0.0), 360.0)));

    QTest::mouseClick(w.btn_next, Qt::LeftButton);
    for (const auto& [key, widget] : w.req_widgets)
        if (key == "Corelength") qobject_cast<QLineEdit*>(widget)->setText("40");
    QTest::mouseClick(w.btn_finish, Qt::LeftButton);
}

}  // namespace

class CadWizardEngineTest : public RealPageTest {
protected:
    void SetUp() override {
        RealPageTest::SetUp();
        previous_writer = dxf::set_payload_writer({});
        dxf::register_dxf_writer();
        previous_factory = cad::set_cad_wizard_factory([this](const cad::CadWizardArgs& args) {
            return std::make_unique<cad::CadImportWizard>(args, cad::WizardBackend::standard(), dialogs);
        });
    }
    void TearDown() override {
        cad::set_cad_wizard_factory(previous_factory);
        dxf::set_payload_writer(previous_writer);
        RealPageTest::TearDown();
    }
    std::shared_ptr<wizard_test::ScriptedDialogs> dialogs = std::make_shared<wizard_test::ScriptedDialogs>();
    dxf::PayloadWriter previous_writer;
    cad::CadWizardFactory previous_factory;
};

TEST_F(CadWizardEngineTest, DrawingsToAMeshedModelWithTheWinding) {
    update(config("PMSM", "Inner Rotor", "IPM"));
    test_support::MessageBoxLog boxes;
    wizard_test::Drawings d;
    testing::internal::CaptureStdout();
    // A wizard that refuses stays open and is rejected: the checks below say why.
    const bool driven = wizard_test::drive_modal_wizard(
        [&] { QTest::mouseClick(page->_btn_custom_geom, Qt::LeftButton); },
        [&](cad::CadImportWizard& w) { drive(w, *dialogs, d); });
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(driven);
    for (const auto& m : dialogs->messages) ADD_FAILURE() << m.title << ": " << m.text;

    ASSERT_EQ(page->_geometry_source, "custom_dxf") << console;
    EXPECT_TRUE(std::filesystem::exists(engine->file("temp_stator.FEM")));
    EXPECT_TRUE(std::filesystem::exists(engine->file("temp_rotor.FEM")));
    // Finish built them on a connection of its own, off the window's thread: the page only
    // moved them into place.
    EXPECT_FALSE(femm::default_client().is_open());
    EXPECT_FALSE(std::filesystem::exists(engine->file(GeometryPage::kBuiltStator)));
    EXPECT_EQ(fem::io::load_fem(engine->file("temp_stator.FEM").string()).nodes.size(),
              fem::io::load_fem(engine->file("temp_rotor.FEM").string()).nodes.size());
    EXPECT_NE(page->_geom_status->text().toStdString().find("Inner Rotor, 24 slots, 8 poles"), std::string::npos)
        << page->_geom_status->text().toStdString();
    const Json& flat = page->_cad_flat;
    EXPECT_EQ(flat["GeometrySource"], "custom_dxf");
    EXPECT_EQ(flat["NumPoles"], 8);
    EXPECT_EQ(flat["Corelength"], 40.0);
    ASSERT_TRUE(flat.contains("CoilRStart"));
    EXPECT_NEAR(flat["CoilRStart"].get<double>(), 28.0401, 1e-3);

    // The form's default magnet reduction is no reduction, in millimetres: the analytical
    // gap field is that of the parametric twin with MagReduction 0.
    EXPECT_EQ(flat["MagReduction"], 0.0);
    Json twin = Json::object();
    for (const char* k : {"StatorID", "RotorOD", "Corelength", "NumPoles", "NumSlots", "MagThickness", "Embrace",
                          "Magnet", "Bs0"})
        if (flat.contains(k)) twin[k] = flat[k];
    twin["MagReduction"] = "0";
    testing::internal::CaptureStdout();
    const double b_wizard = analytic::mec::_calc_peak_airgap_flux(flat).B_g;
    const double b_twin = analytic::mec::_calc_peak_airgap_flux(twin).B_g;
    twin["MagReduction"] = "1.0";  // what a factor of 1 would have read as: 1 mm
    const double b_reduced = analytic::mec::_calc_peak_airgap_flux(twin).B_g;
    testing::internal::GetCapturedStdout();
    EXPECT_DOUBLE_EQ(b_wizard, b_twin);
    EXPECT_LT(b_reduced, 0.95 * b_twin);

    // Saved and opened again in a fresh page, as a project file brings it back: what the
    // page hands on carries the slot template the winding placement needs.
    const Json saved = infra::read_json(infra::write_json(page->get_values(), 2));
    GeometryPage reopened;
    reopened.reset_geometry_source();
    testing::internal::CaptureStdout();
    reopened.update_fields(saved);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(reopened._geometry_source, "custom_dxf");
    ASSERT_TRUE(reopened.cad_payload);
    Json data = reopened.get_values();
    for (const char* k : {"CoilRStart", "CoilRDepth", "CoilHalfWidth"}) {
        ASSERT_TRUE(data.contains(k)) << k;
        EXPECT_EQ(data[k], flat[k]) << k;
    }

    // The winding on the reopened values: one coil per slot, pitch 3.
    Json table = Json::array();
    const char* phases[] = {"Phase A", "Phase C", "Phase B"};
    for (int i = 1; i <= 24; ++i)
        table.push_back({{"in slot", std::to_string(i)}, {"Out slot", std::to_string((i + 2) % 24 + 1)},
                         {"Phase", phases[(i - 1) % 3]}, {"Turns", "10"}});
    data["WindingTable"] = table;
    testing::internal::CaptureStdout();
    const auto warnings = winding::Drw_Wdg_custom(data);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(warnings.empty());
    const auto wdg = engine->file("temp_wdg.FEM");
    ASSERT_TRUE(std::filesystem::exists(wdg));
    const auto doc = fem::io::load_fem(wdg);
    int coil_labels = 0;
    for (const auto& l : doc.labels) {
        if (l.circuit.empty()) continue;
        ++coil_labels;
        // Turned back onto the nearest slot's axis, the label lies inside that slot loop.
        const double a = std::atan2(l.y, l.x);
        const double slot = std::round(a / (kPi / 12)) * (kPi / 12);
        const double x = l.x * std::cos(-slot) - l.y * std::sin(-slot);
        const double y = l.x * std::sin(-slot) + l.y * std::cos(-slot);
        EXPECT_GT(x, 28.0) << l.x << ", " << l.y;
        EXPECT_LT(x, 39.9) << l.x << ", " << l.y;
        EXPECT_LT(std::abs(y), 1.5) << l.x << ", " << l.y;
    }
    EXPECT_EQ(coil_labels, 48);

    // With the studies' outer boundary the assembled model meshes and solves.
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(data);
    femm::mi_saveas("temp_wdg_solved.FEM");
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    EXPECT_GT(femm::mo_numelements(), 5000);
    femm::closefemm();

    // "Build / edit" again opens the wizard on this import, not an empty one.
    std::size_t regions_seen = 0;
    Json template_seen;
    bool reopened_wizard = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* w = qobject_cast<cad::CadImportWizard*>(QApplication::activeModalWidget());
        if (!w || reopened_wizard) return;
        reopened_wizard = true;
        regions_seen = w->regions.size();
        template_seen = w->_coil_template_data;
        w->reject();
    });
    look.start(5);
    testing::internal::CaptureStdout();
    QTest::mouseClick(page->_btn_custom_geom, Qt::LeftButton);
    testing::internal::GetCapturedStdout();
    look.stop();
    ASSERT_TRUE(reopened_wizard);
    EXPECT_EQ(regions_seen, page->cad_payload->region_outlines.size());
    EXPECT_GT(regions_seen, 24u);
    EXPECT_EQ(template_seen.value("CoilRStart", Json()), flat["CoilRStart"]);
}
