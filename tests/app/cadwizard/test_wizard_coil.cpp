// The Coil Regions step: the proposal, tagging by hand, drawing and measuring templates.
#include <QGroupBox>

#include "late_steps.hpp"

using namespace wizard_test;

namespace {

cad::CadWizardArgs of_family(const char* family) {
    cad::CadWizardArgs args;
    args.motor_family = family;
    return args;
}

std::string status(const cad::CadImportWizard& w) { return w.coil_status->text().toStdString(); }

int coils(const cad::CadImportWizard& w) {
    int n = 0;
    for (const auto& r : w.regions) n += r->tag == dxf::TAG_COIL;
    return n;
}

}  // namespace

TEST(WizardCoil, EntryProposesTheSlotLoopsOnlyAndOnlyWhileNoCoilIsMarked) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    f.import(1, d.write("rotor.dxf", rotor_with_pocket()));
    // Rotor pieces left unassigned still never become coils.
    for (auto& r : f.wizard->regions)
        if (r->component == "rotor" && r->tag == dxf::TAG_SHAFT) r->tag = dxf::TAG_UNASSIGNED;
    f.wizard->_goto(3);
    ASSERT_EQ(coils(*f.wizard), 24);
    for (const auto& r : f.wizard->regions) {
        if (r->tag != dxf::TAG_COIL) continue;
        EXPECT_EQ(r->component, "stator");
        EXPECT_NEAR(r->poly.area(), 36.0, 1e-3);  // a 12 x 3 slot loop, not the bore disc
    }
    EXPECT_EQ(status(*f.wizard), "24 coil region(s) marked.  0 template(s) drawn.");

    // Untagging by hand: a selected region only.
    cad::CadImportWizard& w = *f.wizard;
    dxf::Region* first_coil = nullptr;
    for (const auto& r : w.regions)
        if (r->tag == dxf::TAG_COIL && !first_coil) first_coil = r.get();
    for (const auto& [item, reg] : w.scene->region_items)
        if (reg == first_coil) w.scene->_select_only(item);
    f.button("Untag selected")->click();
    EXPECT_EQ(first_coil->tag, dxf::TAG_UNASSIGNED);
    EXPECT_EQ(status(w), "23 coil region(s) marked.  0 template(s) drawn.");
    w._goto(2);
    w._goto(3);
    EXPECT_EQ(coils(w), 23);  // the user's marking stands
    f.button("Tag selected as Coil")->click();
    EXPECT_EQ(coils(w), 24);
    w.scene->clear_selection();
    f.button("Tag selected as Coil")->click();  // nothing selected: nothing happens
    EXPECT_EQ(coils(w), 24);

    for (auto& r : w.regions)
        if (r->tag == dxf::TAG_COIL) r->tag = dxf::TAG_UNASSIGNED;
    w._goto(3);
    EXPECT_EQ(coils(w), 24);
}

TEST(WizardCoil, FourClicksAndADoubleClickDrawASnappedMeasuredTemplate) {
    Drawings d;
    Fixture f;
    f.import(0, d.write("stator.dxf", stator_24()));
    cad::CadImportWizard& w = *f.wizard;
    w._goto(3);
    f.wizard->btn_draw_coil->click();
    ASSERT_TRUE(w.scene->_draw_mode);
    // Near the corners of the slot on +x (28..40 mm, 3 mm wide), a few tenths off.
    const QPointF corners[] = {{28.2, -1.3}, {39.8, -1.6}, {40.1, 1.3}, {27.9, 1.6}};
    // The last corner is the double-click's.
    for (int i = 0; i < 3; ++i) click_at(w.coil_view, corners[i]);
    double_click_at(w.coil_view, corners[3]);
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_FALSE(w.btn_draw_coil->isChecked());
    ASSERT_TRUE(w._coil_template_data.contains("CoilRegionTemplate"));
    const Json& pts = w._coil_template_data["CoilRegionTemplate"];
    ASSERT_EQ(pts.size(), 4u);
    // Re-centring keeps the outer circle's centre on the origin whatever its chord count;
    // every vertex sits on a slot corner exactly.
    const double want[4][2] = {{28, -1.5}, {40, -1.5}, {40, 1.5}, {28, 1.5}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(pts[i][0].get<double>(), want[i][0], 1e-4) << i;
        EXPECT_NEAR(pts[i][1].get<double>(), want[i][1], 1e-4) << i;
        bool on_node = false;
        for (const QPointF& n : w.scene->_dxf_nodes)
            on_node |= n == QPointF(pts[i][0].get<double>(), -pts[i][1].get<double>());
        EXPECT_TRUE(on_node) << i;
    }
    EXPECT_EQ(status(w), "24 coil region(s) marked.  1 template(s) drawn.\n"
                         "Slot: r=28.04 mm, depth=11.99 mm, hw=1.35 mm, area=36.00 mm\u00b2");

    // The same four corners clicked and closed with "Finish polygon": the same template.
    const Json by_double_click = w._coil_template_data;
    f.button("Clear all templates")->click();
    f.wizard->btn_draw_coil->click();
    for (const QPointF& c : corners) click_at(w.coil_view, c);
    f.button(QString::fromUtf8("\u2713 Finish polygon"))->click();
    EXPECT_EQ(w._coil_template_data, by_double_click);

    // Two decimals, whatever the stored figure.
    w._coil_template_data = {{"CoilRStart", 12.3456}, {"CoilRDepth", 30}, {"CoilHalfWidth", 1.005},
                             {"SlotArea", 41.5},      {"CoilRStart_m", 30}, {"CoilRDepth_m", 2},
                             {"CoilHalfWidth_m", 1},  {"CoilRStart_a", 31}, {"CoilRDepth_a", 3},
                             {"CoilHalfWidth_a", 2}};
    w._update_coil_status();
    EXPECT_EQ(status(w), "24 coil region(s) marked.  1 template(s) drawn.\n"
                         "Slot: r=12.35 mm, depth=30.00 mm, hw=1.00 mm, area=41.50 mm\u00b2\n"
                         "Main: r=30.00 mm, depth=2.00 mm, hw=1.00 mm\n"
                         "Aux: r=31.00 mm, depth=3.00 mm, hw=2.00 mm");
}

TEST(WizardCoil, DrawingButtonsFollowTheScene) {
    Drawings d;
    Fixture f(of_family("Single phase Induction motor"));
    f.import(0, d.write("stator.dxf", stator_24()));
    cad::CadImportWizard& w = *f.wizard;
    w._goto(3);
    EXPECT_TRUE(w.coil_spim_group->isVisible());
    auto checked = [&] {
        return std::string(w.btn_draw_coil->isChecked() ? "C" : "-") + (w.btn_draw_main->isChecked() ? "M" : "-") +
               (w.btn_draw_aux->isChecked() ? "A" : "-");
    };

    // Its own button switches a drawing off.
    w.btn_draw_coil->click();
    EXPECT_TRUE(w.scene->_draw_mode);
    EXPECT_EQ(checked(), "C--");
    w.btn_draw_coil->click();
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(), "---");

    // Main, two vertices, then Aux: the Main outline is dropped.
    w.btn_draw_main->click();
    click_at(w.coil_view, {33, 0});
    click_at(w.coil_view, {35, 0});
    EXPECT_EQ(w.scene->_draw_pts_scene.size(), 2u);
    w.btn_draw_aux->click();
    EXPECT_EQ(w.scene->_draw_tag, dxf::TAG_COIL_AUX);
    EXPECT_TRUE(w.scene->_draw_pts_scene.empty());
    EXPECT_EQ(checked(), "--A");

    // Finish with two vertices stores nothing.
    click_at(w.coil_view, {33, 0});
    click_at(w.coil_view, {35, 0});
    f.button(QString::fromUtf8("✓ Finish polygon"))->click();
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(), "---");
    EXPECT_TRUE(w._coil_template_data.empty());
    EXPECT_TRUE(w.scene->_coil_templates.empty());

    // Finish with three: stored under its kind's suffix.
    w.btn_draw_main->click();
    for (QPointF p : {QPointF{33, -1}, QPointF{36, -1}, QPointF{36, 1}}) click_at(w.coil_view, p);
    f.button(QString::fromUtf8("✓ Finish polygon"))->click();
    EXPECT_TRUE(w._coil_template_data.contains("CoilRStart_m"));
    EXPECT_FALSE(w._coil_template_data.contains("CoilRStart"));

    // Leaving mid-drawing cancels; coming back to the same step keeps a drawing.
    w.btn_draw_coil->click();
    click_at(w.coil_view, {33, 0});
    w._goto(3);
    EXPECT_TRUE(w.scene->_draw_mode);
    w._goto(4);
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(), "---");

    // Clear empties the templates, the data and the status, and ends a drawing.
    w._goto(3);
    w.btn_draw_coil->click();
    f.button("Clear all templates")->click();
    EXPECT_FALSE(w.scene->_draw_mode);
    EXPECT_EQ(checked(), "---");
    EXPECT_TRUE(w._coil_template_data.empty());
    EXPECT_TRUE(w.scene->_coil_templates.empty());
    EXPECT_EQ(status(w), "24 coil region(s) marked.  0 template(s) drawn.");

    // The Main/Aux group is for single-phase induction motors only.
    for (const char* family : {"PMSM", "Three phase Induction motor", ""}) {
        Fixture g(of_family(family));
        g.import(0, d.write("stator.dxf", stator_24()));
        g.wizard->_goto(3);
        EXPECT_FALSE(g.wizard->coil_spim_group->isVisible()) << family;
    }
}
