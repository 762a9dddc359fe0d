// The Coil Regions step: the one-time coil proposal, tagging by hand, the drawing buttons'
// states, the measured template data and the status text.
#include <QGraphicsSceneMouseEvent>
#include <QGroupBox>
#include <QLabel>

#include "wizard_fixture.hpp"

using namespace wizard_test;

namespace {

// The corners run anticlockwise and the first is repeated at the end, so the outline is a closed
// ring; `holes` are passed on as further rings in the same form. The result is a shared pointer
// because the tests put it straight into the wizard's `regions`, with no drawing imported.
std::shared_ptr<dxf::Region> box(double x0, double y0, double x1, double y1, const char* tag,
                                 std::vector<dxf::PointList> holes = {}) {
    return std::make_shared<dxf::Region>(
        dxf::Geometry::polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, holes), tag);
}

// Gives the same closed corner order as `box`, but as a bare point list, for use as a hole.
dxf::PointList ring(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// This family is the one for which the tests expect the main/aux group to show.
cad::CadWizardArgs spim() {
    cad::CadWizardArgs args;
    args.motor_family = "Single phase Induction motor";
    return args;
}

std::string status(const cad::CadImportWizard& w) { return w.coil_status->text().toStdString(); }

// The order is coil, main, aux; the expected triples below rely on it.
std::vector<bool> checked(const cad::CadImportWizard& w) {
    return {w.btn_draw_coil->isChecked(), w.btn_draw_main->isChecked(), w.btn_draw_aux->isChecked()};
}

// Goes through the view as a user's click does. Data y runs up and scene y down, hence the minus
// sign. The viewport position is in whole pixels, so the vertex may land slightly off `data`: use
// this where only the number of vertices matters, and `place` where measurements are checked.
void click(cad::CadImportWizard& w, QPointF data) {
    QTest::mouseClick(w.coil_view->viewport(), Qt::LeftButton, {}, w.coil_view->mapFromScene(data.x(), -data.y()));
}

// Exact vertices (data frame) placed by scene presses, where no pixel rounds them.
void place(cad::CadImportWizard& w, std::initializer_list<QPointF> pts) {
    for (QPointF p : pts) {
        QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMousePress);
        e.setScenePos({p.x(), -p.y()});
        e.setButton(Qt::LeftButton);
        e.setButtons(Qt::LeftButton);
        QApplication::sendEvent(w.scene.get(), &e);
    }
}

// The slot rectangle (40, -3)..(50, 3), its last corner placed by a double-click.
void draw_rectangle(cad::CadImportWizard& w) {
    place(w, {{40, -3}, {50, -3}, {50, 3}, {40, 3}});
    // The four presses have already set every corner, so the double-click lands on the first one
    // again, adding no area, and ends the drawing.
    QGraphicsSceneMouseEvent e(QEvent::GraphicsSceneMouseDoubleClick);
    e.setScenePos({40, -3});
    e.setButton(Qt::LeftButton);
    e.setButtons(Qt::LeftButton);
    QApplication::sendEvent(w.scene.get(), &e);
}

}  // namespace

TEST(WizardCoils, ProposesSlotsInTheIronOnceAndNeverTheBore) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    cad::CadImportWizard& w = *f.wizard;
    w._goto(3);
    EXPECT_EQ(f.count(dxf::TAG_COIL), 24u);
    // Together with the 24 coils this shows that the proposal passes over the disc although it too
    // was unassigned.
    EXPECT_EQ(f.count(dxf::TAG_UNASSIGNED), 1u);  // the bore disc
    EXPECT_EQ(status(w), "24 coil region(s) marked.  0 template(s) drawn.");
    std::vector<std::size_t> coils;
    for (std::size_t i = 0; i < w.regions.size(); ++i)
        if (w.regions[i]->tag == dxf::TAG_COIL) coils.push_back(i);
    // `region_items` runs parallel to `w.regions`, so one index serves both. The brush shows that
    // the proposal reached the scene and not just the tags.
    EXPECT_EQ(w.scene->region_items[coils[0]].first->brush().color(), QColor(80, 200, 100, 160));
    // `isVisibleTo` asks whether the group would show if the wizard did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(w.coil_spim_group->isVisibleTo(&w));

    // A new entry proposes nothing while one coil is left, and again once none is.
    for (std::size_t k = 1; k < coils.size(); ++k) w.regions[coils[k]]->tag = dxf::TAG_UNASSIGNED;
    w._goto(2);
    w._goto(3);
    EXPECT_EQ(f.count(dxf::TAG_COIL), 1u);
    w.regions[coils[0]]->tag = dxf::TAG_UNASSIGNED;
    // The step is already open here, so calling `_goto(3)` again counts as an entry too and runs
    // the proposal afresh.
    w._goto(3);
    EXPECT_EQ(f.count(dxf::TAG_COIL), 24u);
}

TEST(WizardCoils, TaggingByHandAndTheMainAuxGroup) {
    Fixture f(spim());
    cad::CadImportWizard& w = *f.wizard;
    // The stator is a square frame, solid from 60 to 100 mm off the axis. Region 1 (x 88 to 98)
    // lies within that frame, region 2 lies wholly outside it, and region 3 fills the hole and
    // surrounds the axis.
    w.regions = {box(-100, -100, 100, 100, dxf::TAG_STATOR, {ring(-60, -60, 60, 60)}), box(88, -5, 98, 5, dxf::TAG_MAGNET),
                 box(-200, 150, -190, 160, dxf::TAG_MAGNET), box(-59, -59, 59, 59, dxf::TAG_UNASSIGNED)};
    // Regions assigned directly have no items in the scene until they are loaded; the selections
    // below need those items.
    w.scene->load_regions(w.regions);
    w._goto(3);
    EXPECT_TRUE(w.coil_spim_group->isVisibleTo(&w));
    f.button("Tag selected as Coil")->click();  // nothing selected: nothing happens
    EXPECT_EQ(f.count(dxf::TAG_COIL), 0u);
    w.scene->_select_only(w.scene->region_items[1].first);
    f.button("Tag selected as Coil")->click();
    EXPECT_EQ(w.regions[1]->tag, dxf::TAG_COIL);
    EXPECT_EQ(status(w), "1 coil region(s) marked.  0 template(s) drawn.");
    EXPECT_TRUE(f.dialogs->messages.empty());
    // Neither the bore's air nor a region off the stator can hold a coil side: they keep
    // their roles, and the user is told why.
    w.scene->_select_only(w.scene->region_items[2].first);
    // Adds region 3 to the selection, so that one click meets both reasons for refusal.
    w.scene->_toggle(w.scene->region_items[3].first);
    f.button("Tag selected as Coil")->click();
    EXPECT_EQ(w.regions[2]->tag, dxf::TAG_MAGNET);
    EXPECT_EQ(w.regions[3]->tag, dxf::TAG_UNASSIGNED);
    EXPECT_EQ(status(w), "1 coil region(s) marked.  0 template(s) drawn.");
    // One message covers both refused regions, and its being the only one shows that the accepted
    // tagging raised none.
    ASSERT_EQ(f.dialogs->messages.size(), 1u);
    EXPECT_EQ(f.dialogs->messages[0].title, "Not a coil region");
    EXPECT_EQ(f.dialogs->messages[0].text,
              "Coil regions lie in the stator's slots. Of the selected regions, 1 goes round the machine's axis (the "
              "bore's air, the air gap or a core) and 1 lies outside the stator's slots; they keep their roles.");
    // Untagging is not limited to coils: the stator loses its role as well, and the region stays
    // selected afterwards.
    w.scene->_select_only(w.scene->region_items[0].first);
    f.button("Untag selected")->click();
    EXPECT_EQ(w.regions[0]->tag, dxf::TAG_UNASSIGNED);
    EXPECT_EQ(w.scene->selected_regions().size(), 1u);

    for (const char* family : {"PMSM", "Three phase Induction motor", ""}) {
        // The family is handed over when the wizard is built, so each one needs its own fixture.
        cad::CadWizardArgs args;
        args.motor_family = family;
        Fixture g(args);
        g.wizard->regions = {box(0, 0, 1, 1, dxf::TAG_STATOR)};
        g.wizard->_goto(3);
        EXPECT_FALSE(g.wizard->coil_spim_group->isVisibleTo(g.wizard.get())) << family;
    }
}

TEST(WizardCoils, DrawingButtonsFollowTheScene) {
    Fixture f(spim());
    cad::CadImportWizard& w = *f.wizard;
    w.regions = {box(-100, -100, -90, -90, dxf::TAG_STATOR)};
    w.scene->load_regions(w.regions);
    w._goto(3);
    w.btn_draw_coil->click();
    EXPECT_TRUE(w.scene->_draw_mode);
    EXPECT_EQ(checked(w), (std::vector<bool>{true, false, false}));
    // Leaves one vertex pending, so that the empty point list checked after the switch means
    // something was dropped.
    click(w, {40, -3});
    w.btn_draw_main->click();  // another kind: the outline is dropped
    EXPECT_EQ(w.scene->_draw_tag, dxf::TAG_COIL_MAIN);
    EXPECT_TRUE(w.scene->_draw_pts_scene.empty());
    EXPECT_EQ(checked(w), (std::vector<bool>{false, true, false}));
    w.btn_draw_main->click();  // its own kind: off
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(w), (std::vector<bool>{false, false, false}));

    // Finish with two vertices stores nothing; leaving the step cancels a drawing.
    w.btn_draw_aux->click();
    // Two vertices enclose no area; a polygon needs at least three.
    click(w, {40, -3});
    click(w, {50, -3});
    f.button(QString::fromUtf8("✓ Finish polygon"))->click();
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_TRUE(w._coil_template_data.empty());
    EXPECT_EQ(checked(w), (std::vector<bool>{false, false, false}));
    w.btn_draw_coil->click();
    // Entering the same step again keeps the drawing alive; moving to another step is what ends
    // it.
    w._goto(3);
    EXPECT_TRUE(w.scene->_draw_mode);
    w._goto(2);
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(w), (std::vector<bool>{false, false, false}));
}

TEST(WizardCoils, TemplatesAreMeasuredStoredShownAndCleared) {
    Fixture f(spim());
    cad::CadImportWizard& w = *f.wizard;
    w.regions = {box(-100, -100, -90, -90, dxf::TAG_STATOR)};
    w.scene->load_regions(w.regions);
    w._goto(3);
    w._goto(2);
    w._goto(3);
    w._goto(3);  // entered three times: the template still arrives
    w.btn_draw_coil->click();
    // Exact vertices are needed because the half width and area are compared without tolerance;
    // the area is 10 x 6 = 60.
    draw_rectangle(w);
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(w), (std::vector<bool>{false, false, false}));
    ASSERT_TRUE(w._coil_template_data.contains("CoilRStart"));
    EXPECT_EQ(w._coil_template_data["CoilHalfWidth"], 2.7);
    EXPECT_EQ(w._coil_template_data["SlotArea"], 60.0);
    EXPECT_EQ(w._coil_template_data.size(), 5u);
    // Radii are taken to the corners, not along x: hypot(40, 3) = 40.11, and hypot(50, 3) -
    // hypot(40, 3) = 50.09 - 40.11 = 9.98 for the depth.
    EXPECT_EQ(status(w), "0 coil region(s) marked.  1 template(s) drawn.\n"
                         "Slot: r=40.11 mm, depth=9.98 mm, hw=2.70 mm, area=60.00 mm²");

    // Main by the finish button, aux by double-click: the three sets side by side.
    w.btn_draw_main->click();
    // A trapezium that widens outwards, so its figures differ from the rectangle's and a mix-up of
    // the sets would show: hypot(40, 2) = 40.05 and hypot(50, 4) - 40.05 = 10.11.
    place(w, {{40, -2}, {50, -4}, {50, 4}, {40, 2}});
    f.button(QString::fromUtf8("✓ Finish polygon"))->click();
    w.btn_draw_aux->click();
    draw_rectangle(w);
    // Five values for each of three templates: the kinds use separate keys, so none overwrites
    // another.
    EXPECT_EQ(w._coil_template_data.size(), 15u);
    EXPECT_EQ(status(w), "0 coil region(s) marked.  3 template(s) drawn.\n"
                         "Slot: r=40.11 mm, depth=9.98 mm, hw=2.70 mm, area=60.00 mm²\n"
                         "Main: r=40.05 mm, depth=10.11 mm, hw=2.17 mm\n"
                         "Aux: r=40.11 mm, depth=9.98 mm, hw=2.70 mm");

    // Clearing also ends a drawing under way.
    w.btn_draw_coil->click();
    click(w, {40, -3});
    f.button("Clear all templates")->click();
    EXPECT_FALSE(w.scene->_draw_mode);
    // The measured values and the scene's own templates are held separately, and clearing has to
    // empty both.
    EXPECT_TRUE(w._coil_template_data.empty());
    EXPECT_TRUE(w.scene->_coil_templates.empty());
    EXPECT_EQ(status(w), "0 coil region(s) marked.  0 template(s) drawn.");
    // Cancelling with no drawing under way must leave the buttons up.
    f.button(QString::fromUtf8("✕ Cancel drawing"))->click();
    EXPECT_EQ(checked(w), (std::vector<bool>{false, false, false}));
}
