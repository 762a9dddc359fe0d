// The geometry page with the program's own CAD import wizard registered.
#include <QTimer>
#include <fstream>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/register_wizard.hpp"
#include "app/cadwizard/wizard_fixture.hpp"
#include "custom_fixture.hpp"

using namespace geom_test;

TEST_F(CustomTest, TheRegisteredWizardOpensWithThePagesFamilyTypeAndLibrary) {
    update(config("PMSM", "Inner Rotor", "IPM"));
    std::ofstream(dir / "material_lib.json")
        << R"({"steel": [{"name": "M-19 Steel"}, {"name": "Works Grade"}], "magnet": [{"name": "N42"}],
              "winding": [{"name": "Copper"}]})";

    cad::set_cad_wizard_factory({});
    click_import();
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Wizard unavailable");

    cad::register_cad_wizard();
    std::string family, type, title;
    std::vector<std::string> steels, magnets, windings;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<cad::CadImportWizard*>(QApplication::activeModalWidget());
        if (!w) return;
        seen = true;
        family = w->motor_family;
        type = w->motor_type;
        steels = w->steel_options;
        magnets = w->magnet_options;
        windings = w->winding_options;
        title = w->windowTitle().toStdString();
        w->reject();
    });
    poll.start(5);
    click_import();
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(title, "Custom CAD Import & Alignment Wizard");
    EXPECT_EQ(family, "PMSM");
    EXPECT_EQ(type, "IPM");
    EXPECT_EQ(steels, (std::vector<std::string>{"M-19 Steel", "Works Grade"}));
    EXPECT_EQ(magnets, std::vector<std::string>{"N42"});
    EXPECT_EQ(windings, std::vector<std::string>{"Copper"});
    // Rejected: the page keeps its geometry.
    EXPECT_EQ(page->_geometry_source, "parametric");
    EXPECT_EQ(boxes.seen.size(), 1u);
}

namespace {

// Imports a stator and a rotor file into the wizard on show and finishes it, or cancels it.
struct Drive {
    std::string stator, rotor;
    bool finish = true;
    std::string status_on_open;  // the Import step's status when the wizard opened
    std::vector<wizard_test::Message> messages;
};

void run_wizard(const std::function<void()>& click_import, Drive& d) {
    auto dialogs = std::make_shared<wizard_test::ScriptedDialogs>();
    cad::set_cad_wizard_factory([dialogs](const cad::CadWizardArgs& args) {
        return std::make_unique<cad::CadImportWizard>(args, cad::WizardBackend::standard(), dialogs);
    });
    testing::internal::CaptureStdout();
    const bool driven = wizard_test::drive_modal_wizard(click_import, [&](cad::CadImportWizard& w) {
        d.status_on_open = w.import_status->text().toStdString();
        for (const auto& [button, path] : {std::pair{0, d.stator}, std::pair{1, d.rotor}}) {
            dialogs->paths.push_back(path);
            w.stack->widget(0)->findChildren<QPushButton*>().at(button)->click();
        }
        w._goto(5);
        if (d.finish) QTest::mouseClick(w.btn_finish, Qt::LeftButton);
    });
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(driven);
    d.messages = dialogs->messages;
}

// The outer radius of each outline the payload has of `tag`.
std::vector<long> radii(const dxf::CadPayload& p, const char* tag) {
    std::vector<long> out;
    for (const Json& rec : p.region_outlines) {
        if (rec.value("tag", std::string()) != tag) continue;
        double r = 0;
        for (const Json& pt : rec["exterior"]) r = std::max(r, std::hypot(pt[0].get<double>(), pt[1].get<double>()));
        out.push_back(std::lround(r));
    }
    return out;
}

}  // namespace

// The wizard opens on the project's import as the files it came from; a file imported then
// replaces the one of its part, and a Cancel keeps the project's geometry as it was.
TEST_F(CustomTest, ReopenedTheWizardShowsTheImportAndAFileReplacesItsPart) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    type_into(page->skew_selection, "Corelength", "40");
    type_into(page->rotor_section, "NumPoles", "8");
    wizard_test::Drawings files;
    Drive first{files.write("a_stator.dxf", dxf_fixture::stator_drawing(50, 25, 24, 28, 40, 3)),
                files.write("a_rotor.dxf", dxf_fixture::rotor_drawing(24, 6)), true, {}, {}};
    run_wizard([this] { click_import(); }, first);
    for (const auto& m : first.messages) ADD_FAILURE() << m.title << ": " << m.text;
    EXPECT_EQ(first.status_on_open, "No files imported yet.");
    ASSERT_EQ(page->_geometry_source, "custom_dxf");
    EXPECT_EQ(radii(*page->cad_payload, dxf::TAG_STATOR), std::vector<long>{50});
    EXPECT_EQ(page->_cad_flat["NumSlots"], 24);

    // Another motor, imported over the first: one stator and one rotor, the new ones.
    Drive second{files.write("b_stator.dxf", dxf_fixture::stator_drawing(60, 31, 36, 34, 50, 3)),
                 files.write("b_rotor.dxf", dxf_fixture::rotor_drawing(30, 8)), true, {}, {}};
    run_wizard([this] { click_import(); }, second);
    for (const auto& m : second.messages) ADD_FAILURE() << m.title << ": " << m.text;
    EXPECT_EQ(second.status_on_open.rfind("Imported: Stator Core\u00d71", 0), 0u) << second.status_on_open;
    EXPECT_NE(second.status_on_open.find("Rotor Core\u00d71"), std::string::npos) << second.status_on_open;
    ASSERT_EQ(page->_geometry_source, "custom_dxf");
    EXPECT_EQ(radii(*page->cad_payload, dxf::TAG_STATOR), std::vector<long>{60});
    EXPECT_EQ(radii(*page->cad_payload, dxf::TAG_ROTOR), std::vector<long>{30});
    EXPECT_EQ(page->_cad_flat["NumSlots"], 36);

    // Opened again, a third drawing imported and the wizard cancelled: nothing changes.
    const Json payload = page->cad_payload->to_serializable();
    const Json flat = page->_cad_flat;
    Drive cancelled{first.stator, first.rotor, false, {}, {}};
    run_wizard([this] { click_import(); }, cancelled);
    EXPECT_EQ(page->cad_payload->to_serializable(), payload);
    EXPECT_EQ(page->_cad_flat, flat);
}

// A drawing whose rotor reaches into the stator's bore cannot be finished: the wizard says
// why, and once it is cancelled the project keeps the geometry it had.
TEST_F(CustomTest, ARotorReachingTheStatorLeavesTheGeometryAsItWas) {
    update(config("PMSM", "Inner Rotor", "SPM"));
    type_into(page->skew_selection, "Corelength", "40");
    type_into(page->rotor_section, "NumPoles", "8");
    wizard_test::Drawings files;
    Drive good{files.write("stator.dxf", dxf_fixture::stator_drawing(50, 25, 24, 28, 40, 3)),
               files.write("rotor.dxf", dxf_fixture::rotor_drawing(24, 6)), true, {}, {}};
    run_wizard([this] { click_import(); }, good);
    for (const auto& m : good.messages) ADD_FAILURE() << m.title << ": " << m.text;
    ASSERT_EQ(page->_geometry_source, "custom_dxf");
    const Json payload = page->cad_payload->to_serializable();
    const Json flat = page->_cad_flat;

    Drive overlapping{good.stator, files.write("big_rotor.dxf", dxf_fixture::rotor_drawing(26, 6)), true, {}, {}};
    run_wizard([this] { click_import(); }, overlapping);
    ASSERT_EQ(overlapping.messages.size(), 1u);
    EXPECT_EQ(overlapping.messages[0].title, "Missing / invalid parameters");
    EXPECT_NE(overlapping.messages[0].text.find("Rotor OD must be smaller than Stator ID: the rotor needs an air gap "
                                                "(Rotor OD 52 mm, Stator ID 50 mm)"),
              std::string::npos)
        << overlapping.messages[0].text;
    EXPECT_EQ(page->_geometry_source, "custom_dxf");
    EXPECT_EQ(page->cad_payload->to_serializable(), payload);
    EXPECT_EQ(page->_cad_flat, flat);
    EXPECT_EQ(radii(*page->cad_payload, dxf::TAG_ROTOR), std::vector<long>{24});
}

