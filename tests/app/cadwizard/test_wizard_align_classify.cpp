// The Align step's turns and topology, and the Classify Regions step's roles and materials.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <cmath>

#include "core/dxf/orientation.hpp"
#include "support/comma_locale.hpp"
#include "wizard_fixture.hpp"

using namespace wizard_test;
using dxf_fixture::DxfWriter;

namespace {

// Copies each region's outer ring in region order, so the result stays a snapshot while the wizard
// turns the regions.
std::vector<dxf::PointList> rings(const cad::CadImportWizard& w) {
    std::vector<dxf::PointList> out;
    for (const auto& r : w.regions) out.push_back(r->poly.exterior());
    return out;
}

// Compares vertices by index, not by nearest distance, so both lists need the same regions and
// vertices in the same order. A quarter turn that takes (50, 0) to (0, 50) counts as about 70.7,
// even if the outline looks the same afterwards.
double farthest(const std::vector<dxf::PointList>& a, const std::vector<dxf::PointList>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t k = 0; k < a[i].size(); ++k)
            worst = std::max(worst, std::hypot(a[i][k].x - b[i][k].x, a[i][k].y - b[i][k].y));
    return worst;
}

// Joins the entries with bars. An empty list and a single blank entry both give an empty text, so
// a caller that must tell them apart also checks count().
std::string combo_items(const QComboBox* c) {
    std::string out;
    for (int i = 0; i < c->count(); ++i) out += (i ? "|" : "") + c->itemText(i).toStdString();
    return out;
}

// Regions given straight to the wizard, as an import would leave them.
void give(cad::CadImportWizard& w, std::vector<std::shared_ptr<dxf::Region>> rs) {
    w.regions = std::move(rs);
    // Loads from w.regions because rs has been moved from by now.
    w.scene->load_regions(w.regions);
}

// An axis-aligned rectangle whose ring is closed by repeating the first corner. Only the tag is
// passed, so the component and material keep the constructor's defaults.
std::shared_ptr<dxf::Region> box(double x0, double y0, double x1, double y1, const char* tag) {
    return std::make_shared<dxf::Region>(
        dxf::Geometry::polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}), tag);
}

// Scene y runs downwards, hence the negated y. The point is mapped through the view's current
// transform and rounded to a whole pixel, so go to the Classify step first and aim well inside a
// shape.
void click(cad::CadImportWizard& w, QPointF data, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(w.class_view->viewport(), Qt::LeftButton, mods, w.class_view->mapFromScene(data.x(), -data.y()));
}

}  // namespace

TEST(WizardAlign, QuarterTurnsComeBackAndDirectionsTurnAlong) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    f.wizard->_goto(1);
    const auto start = rings(*f.wizard);
    // Only this region gets a direction; its neighbour at 28 shows that a turn does not invent one
    // where none is set.
    f.wizard->regions[27]->magnetization_angle = 30.0;
    f.button(QString::fromUtf8("Rotate +90°"))->click();
    EXPECT_EQ(*f.wizard->regions[27]->magnetization_angle, 120.0);
    EXPECT_FALSE(f.wizard->regions[28]->magnetization_angle);
    // Proves the turn moved something; otherwise the comparison after turning back would also pass
    // with buttons that do nothing.
    EXPECT_GT(farthest(start, rings(*f.wizard)), 1.0);
    f.button(QString::fromUtf8("Rotate −90°"))->click();
    EXPECT_LT(farthest(start, rings(*f.wizard)), 1e-9);
    EXPECT_EQ(*f.wizard->regions[27]->magnetization_angle, 30.0);
    for (int i = 0; i < 4; ++i) f.wizard->_rotate(90);
    EXPECT_LT(farthest(start, rings(*f.wizard)), 1e-9);
    // The four quarter turns have brought the angle back to 30, so this gives 30 - 90 = -60, which
    // is stored as 300.
    f.wizard->_rotate(-90);
    EXPECT_EQ(*f.wizard->regions[27]->magnetization_angle, 300.0);
    // The canvas shows the turned polygons.
    EXPECT_EQ(f.wizard->scene->region_items.size(), f.wizard->regions.size());
    EXPECT_EQ(f.wizard->topo_label->text().toStdString(), "Topology: <b>Inner Rotor</b> (auto from bounding radii)");
}

// The stator reaches a radius of 50. A rotor core counts as outer only when it reaches further: 60
// does, while 50 is a tie and stays inner, like 40. With just one of the two cores present the
// label shows a dash.
TEST(WizardAlign, TopologyFromTheCoreRadii) {
    struct Case {
        double rotor_outer;
        const char* topology;
    } cases[] = {{60, "Outer Rotor"}, {50, "Inner Rotor"}, {40, "Inner Rotor"}};
    for (const Case& c : cases) {
        Drawings d;
        Fixture f;
        f.import(0, d.write("stator.dxf", dxf_fixture::drawing([](DxfWriter& w) { w.circle(0, 0, 50).circle(0, 0, 30); })));
        f.wizard->_goto(1);
        EXPECT_EQ(f.wizard->topo_label->text().toStdString(), "Topology: —");
        const double r = c.rotor_outer;
        f.import(1, d.write("rotor.dxf", dxf_fixture::drawing([r](DxfWriter& w) { w.circle(0, 0, r).circle(0, 0, 5); })));
        EXPECT_EQ(f.wizard->topo_label->text().toStdString(), "Topology: —");  // refreshed on entering Align
        f.wizard->_goto(1);
        EXPECT_EQ(f.wizard->topo_label->text().toStdString(),
                  std::string("Topology: <b>") + c.topology + "</b> (auto from bounding radii)")
            << r;
    }
}

// The wizard must remember the turn and apply it to later imports. Pockets and magnets are both
// drawn at radius 18 in steps of 45 degrees; without the 7.5 degree turn each magnet would sit 2 *
// 18 * sin(3.75°), about 2.35, from its nearest pocket.
TEST(WizardAlign, AFileImportedAfterATurnFollowsIt) {
    Drawings d;
    Fixture g;
    g.import(0, d.write("stator.dxf", stator_24()));
    g.import(1, d.write("rotor.dxf", dxf_fixture::drawing([](DxfWriter& w) {
        w.circle(0, 0, 24).circle(0, 0, 6);
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            w.circle(18 * std::cos(a), 18 * std::sin(a), 2.5);
        }
    })));
    g.wizard->_goto(1);
    g.wizard->fine_spin->setValue(7.5);
    g.button("Apply rotation")->click();
    EXPECT_EQ(g.wizard->fine_spin->value(), 7.5);
    g.import(2, d.write("magnets.dxf", dxf_fixture::drawing([](DxfWriter& w) {
        for (int k = 0; k < 8; ++k) {
            const double a = k * M_PI / 4;
            w.circle(18 * std::cos(a), 18 * std::sin(a), 2.0);
        }
    })));
    // Each magnet sits in the middle of one pocket.
    std::vector<const dxf::Region*> pockets, magnets;
    for (const auto& r : g.wizard->regions) {
        // A pocket of radius 2.5 covers about 19.6, so this window takes the pockets and leaves
        // out the core and the inner circle of radius 6, about 113.
        if (r->component == "rotor" && r->poly.area() < 30 && r->poly.area() > 15) pockets.push_back(r.get());
        if (r->tag == dxf::TAG_MAGNET) magnets.push_back(r.get());
    }
    ASSERT_EQ(pockets.size(), 8u);
    ASSERT_EQ(magnets.size(), 8u);
    for (const dxf::Region* m : magnets) {
        const dxf::Point c = m->poly.centroid();
        double best = 1e9;
        for (const dxf::Region* p : pockets) {
            const dxf::Point pc = p->poly.centroid();
            best = std::min(best, std::hypot(pc.x - c.x, pc.y - c.y));
        }
        EXPECT_LT(best, 1e-3) << c.x << "," << c.y;
    }
}

TEST(WizardClassify, OpensOnStatorCoreWithSteelsAndMaterialsFollowTheRole) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    EXPECT_EQ(w.sel_label->text(), "Selected: none");
    EXPECT_EQ(w.tag_combo->currentText(), "Stator Core");
    EXPECT_EQ(combo_items(w.tag_combo),
              "Stator Core|Stator Air Pocket|Rotor Core|Magnet|Rotor Bar|Shaft / Air|Unassigned");
    EXPECT_EQ(combo_items(w.mat_combo), "M270-50A|M-19 Steel|M-36 Steel");
    EXPECT_EQ(w.mat_combo->currentText(), "M270-50A");
    EXPECT_TRUE(w.mat_combo->isEditable());
    EXPECT_FALSE(w.tag_combo->isEditable());
    struct Case {
        const char* role;
        const char* items;
    } cases[] = {
        {"Stator Air Pocket", "Air"},  {"Rotor Core", "M270-50A|M-19 Steel|M-36 Steel"},
        {"Magnet", "N35|N38|N40|N42|N48"}, {"Rotor Bar", "Copper|Aluminum 6061-T6"},
        {"Shaft / Air", ""},           {"Unassigned", ""},
    };
    for (const Case& c : cases) {
        // Text typed for the previous role must not leak into the list of the next one.
        w.mat_combo->setEditText("typed");
        w.tag_combo->setCurrentText(c.role);
        EXPECT_EQ(combo_items(w.mat_combo), c.items) << c.role;
        if (!*c.items) {
            // combo_items cannot tell a blank entry from no entry; these roles offer exactly one
            // blank entry.
            EXPECT_EQ(w.mat_combo->count(), 1) << c.role;
        }
    }
}

TEST(WizardClassify, ClicksLabelTheSelectionAndApplyWritesOnePair) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    // A 10 x 8.746 bar: 87.46 mm².
    give(w, {box(-30, -30, 30, 30, dxf::TAG_ROTOR), box(0, 10, 10, 18.746, dxf::TAG_ROTOR_BAR),
             box(-20, 10, -12, 18, dxf::TAG_MAGNET), box(-20, -20, -12, -12, dxf::TAG_COIL)});
    w._goto(2);
    // The bar, the magnet and the coil all lie within the rotor core's box, so this click must
    // pick the bar and not the core beneath it.
    click(w, {5, 14});
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: Rotor Bar  (area 87.5 mm²)");
    EXPECT_EQ(w.tag_combo->currentText(), "Rotor Bar");
    EXPECT_EQ(w.mat_combo->currentText(), "Copper");
    EXPECT_EQ(w._current_region, w.regions[1].get());
    click(w, {-16, 14}, Qt::ControlModifier);
    click(w, {25, -25}, Qt::ControlModifier);
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: 3 regions");
    // With several regions selected the label only counts them, while the role box follows the
    // last one clicked, here the core.
    EXPECT_EQ(w.tag_combo->currentText(), "Rotor Core");

    // Ctrl+click off one of two: the one left is described.
    click(w, {25, -25}, Qt::ControlModifier);
    click(w, {-16, 14}, Qt::ControlModifier);
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: Rotor Bar  (area 87.5 mm²)");
    // Taking the last region off by Ctrl+click reads as 0 regions, unlike the "none" shown when
    // the step first opens.
    click(w, {5, 14}, Qt::ControlModifier);
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: 0 regions");

    // A coil region's role is not offered: the role stays.
    w.tag_combo->setCurrentText("Magnet");
    click(w, {-16, -16});
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: Coil Region  (area 64.0 mm²)");
    EXPECT_EQ(w.tag_combo->currentText(), "Magnet");

    click(w, {5, 14});
    click(w, {-16, 14}, Qt::ControlModifier);
    click(w, {-16, -16}, Qt::ControlModifier);
    // The role is chosen after the clicks because each click on a region with an offered role
    // resets the box. Choosing it also brings up Air, which Apply writes along with it.
    w.tag_combo->setCurrentText("Stator Air Pocket");
    f.button("Apply to selected")->click();
    for (int i : {1, 2, 3}) {
        EXPECT_EQ(w.regions[std::size_t(i)]->tag, "Stator Air Pocket");
        EXPECT_EQ(w.regions[std::size_t(i)]->material, "Air");
    }
    // The core lies under all three regions but was not selected, so it keeps its role.
    EXPECT_EQ(w.regions[0]->tag, dxf::TAG_ROTOR);
    EXPECT_EQ(w.scene->region_items[1].first->brush().color(), QColor(150, 220, 235, 110));
    // Apply repaints the items yet keeps the selection, so the next Apply reaches the same three
    // regions.
    EXPECT_EQ(w.scene->selected_regions().size(), 3u);

    // A typed material is stored exactly as entered, surrounding spaces included.
    w.mat_combo->setEditText("  my steel ");
    f.button("Apply to selected")->click();
    EXPECT_EQ(w.regions[2]->material, "  my steel ");
    EXPECT_TRUE(f.dialogs->messages.empty());
    // One region given a role: the line names the new role.
    click(w, {5, 14});
    w.tag_combo->setCurrentText("Magnet");
    f.button("Apply to selected")->click();
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: Magnet  (area 87.5 mm²)");

    // No dialog has appeared up to here, so the single message below comes from applying with
    // nothing selected.
    w.scene->clear_selection();
    f.button("Apply to selected")->click();
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].kind, "information");
    EXPECT_EQ(f.dialogs->messages[0].title, "No selection");
    EXPECT_EQ(f.dialogs->messages[0].text, "Click a polygon first.");
}

TEST(WizardClassify, AreaTextIgnoresTheProcessLocale) {
    // Declared before the fixture so that the comma locale is in force for the wizard's whole
    // life; locale-bound formatting would print 87,5.
    test_support::CommaLocale comma;
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    give(w, {box(0, 10, 10, 18.746, dxf::TAG_ROTOR_BAR)});
    w._goto(2);
    click(w, {5, 14});
    EXPECT_EQ(w.sel_label->text().toStdString(), "Selected: Rotor Bar  (area 87.5 mm²)");
}

// Applying a core role must update the topology label at once, without a visit to the Align step.
// The unassigned box in the far corner reaches beyond the stator but is no core, so it must not
// turn the result into an outer rotor.
TEST(WizardClassify, ApplyOnACoreRefreshesTheTopology) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    give(w, {box(-50, -50, 50, 50, dxf::TAG_STATOR), box(-60, 60, -55, 65, dxf::TAG_UNASSIGNED),
             box(-30, -30, 30, 30, dxf::TAG_UNASSIGNED)});
    w._goto(2);
    // The point lies in both the stator's box and the smaller unassigned one; the smaller must be
    // picked, as regions[2] shows below.
    click(w, {10, 5});
    w.tag_combo->setCurrentText("Rotor Core");
    f.button("Apply to selected")->click();
    EXPECT_EQ(w.regions[2]->material, "M270-50A");
    EXPECT_EQ(w.topo_label->text().toStdString(), "Topology: <b>Inner Rotor</b> (auto from bounding radii)");
}
