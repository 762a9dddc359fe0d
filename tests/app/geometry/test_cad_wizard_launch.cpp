// The geometry page with the program's own CAD import wizard registered.
#include <QTimer>
#include <fstream>

#include "app/cad/cad_import_wizard.hpp"
#include "app/cad/register_wizard.hpp"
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
