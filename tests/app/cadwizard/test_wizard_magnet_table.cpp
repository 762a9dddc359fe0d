// The Adjust Magnets step and the payload rebuild's reading of its table.
#include "app/cad/magnet_arrow_item.hpp"
#include "late_steps.hpp"

using namespace wizard_test;

namespace {

// The stator is always region 0 and the rotor region 1, so magnet i sits at index i + 2. The tests
// below count on this offset.
std::vector<std::shared_ptr<dxf::Region>> rotor_with(std::vector<std::shared_ptr<dxf::Region>> mags) {
    std::vector<std::shared_ptr<dxf::Region>> rs = {
        region_of({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}}, dxf::TAG_STATOR),
        region_of({{-25, -25}, {25, -25}, {25, 25}, {-25, 25}}, dxf::TAG_ROTOR, "rotor")};
    rs.insert(rs.end(), mags.begin(), mags.end());
    return rs;
}

// The magnets stand at 0, 90, 180 and 270 degrees round the axis, as regions 2 to 5 and table rows
// 0 to 3.
std::vector<std::shared_ptr<dxf::Region>> four_magnets() {
    return rotor_with({magnet_at(10, 0), magnet_at(0, 10), magnet_at(-10, 0), magnet_at(0, -10)});
}

}  // namespace

TEST(WizardMagnets, RadialAlternatingFillsTheTable) {
    Fixture f;
    give(*f.wizard, four_magnets());
    cad::CadImportWizard& w = *f.wizard;
    w._goto(4);
    // A direction set by hand on the second magnet, to show that the button overwrites it with
    // 270.
    w.regions[3]->magnetization_angle = 45.0;
    f.button("Auto: radial, poles alternating")->click();
    ASSERT_EQ(w.mag_table->rowCount(), 4);
    // Outward and inward take turns: the magnet at 0 degrees points out at 0, the one at 90 points
    // in at 270, the one at 180 out at 180, and the one at 270 in at 90.
    const char* angles[] = {"0.0", "270.0", "180.0", "90.0"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cell(w, i, 0), "M" + std::to_string(i + 1));
        EXPECT_EQ(cell(w, i, 2), angles[i]);
    }
    EXPECT_EQ(cell(w, 2, 1), "(-10.0, 0.0)");
    EXPECT_EQ(*w.regions[3]->magnetization_angle, 270.0);
    EXPECT_EQ(w.pp_spin->value(), 2);
    EXPECT_EQ(w.scene->arrow_items.size(), 4u);
}

TEST(WizardMagnets, PolePairsDefaultAndThenStayTheUsers) {
    // The default is half the number of magnets, rounded down and kept between 1 and 64: 9 gives
    // 4, none gives 1, and 130 gives 64 instead of 65.
    for (const auto& [n, pp] : std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {3, 1}, {5, 2}, {8, 4}, {9, 4}, {130, 64}}) {
        Fixture f;
        std::vector<std::shared_ptr<dxf::Region>> mags;
        for (int i = 0; i < n; ++i) mags.push_back(magnet_at(-20 + 0.3 * i, 20));
        give(*f.wizard, rotor_with(mags));
        f.wizard->_goto(4);
        EXPECT_EQ(f.wizard->pp_spin->value(), pp) << n;
    }
    Fixture f;
    give(*f.wizard, four_magnets());
    cad::CadImportWizard& w = *f.wizard;
    w._goto(4);
    // A value entered by the user outlasts leaving the step, coming back and the Auto button, as
    // long as the magnets stay the same.
    w.pp_spin->setValue(5);
    w._goto(3);
    w._goto(4);
    EXPECT_EQ(w.pp_spin->value(), 5);
    f.button("Auto: radial, poles alternating")->click();
    EXPECT_EQ(w.pp_spin->value(), 5);
    // The magnets changed: the box follows them again.
    w.regions[2]->tag = dxf::TAG_UNASSIGNED;
    w._goto(4);
    EXPECT_EQ(w.pp_spin->value(), 1);
}

TEST(WizardMagnets, DraggingAnArrowRewritesItsOwnRowOnly) {
    Fixture f;
    give(*f.wizard, four_magnets());
    cad::CadImportWizard& w = *f.wizard;
    w._goto(4);
    auto* arrow = w.scene->arrow_items.at(2);  // the magnet at (-10, 0), pointing along -x
    ASSERT_EQ(arrow->region, w.regions[4].get());
    // The middle of the arrow's shaft, turned into viewport pixels below, so that the press lands
    // on the arrow itself.
    const QPointF grip = (arrow->_base() + arrow->_tip()) / 2;
    QWidget* vp = w.mag_view->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, w.mag_view->mapFromScene(grip));
    // Straight down in the drawing (scene y grows downwards): 270 degrees.
    QTest::mouseMove(vp, w.mag_view->mapFromScene(arrow->_base() + QPointF(0, 15)));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, w.mag_view->mapFromScene(arrow->_base() + QPointF(0, 15)));
    EXPECT_EQ(*w.regions[4]->magnetization_angle, 270.0);
    EXPECT_EQ(cell(w, 2, 2), "270.0");
    // Row 2 is skipped, so its empty text is never compared. The other rows hold the alternating
    // directions that entering the step gave to magnets without one.
    for (int row : {0, 1, 3}) EXPECT_EQ(cell(w, row, 2), std::vector<std::string>({"0.0", "270.0", "", "90.0"})[row]);
    // A region that is no magnet changes nothing.
    w.on_arrow_angle_changed(w.regions[0].get(), 12.0);
    EXPECT_EQ(cell(w, 0, 2), "0.0");
}

TEST(WizardMagnets, TypedCellsBecomeDirectionsOnRebuild) {
    struct Case {
        const char* text;
        double stored;
    };
    // atan2(20, 30) in degrees, the direction from the axis to the magnet's centroid.
    const double radial = 33.690067525979785;  // the centroid (30, 20)
    // Finite numbers are stored as typed, without wrapping into 0 to 360, and blanks round them
    // are ignored. A degree sign, a decimal comma, words, an empty cell, nan and inf all fall back
    // to the radial direction.
    const std::vector<Case> cases = {{"-90", -90}, {"400", 400}, {"1e2", 100}, {" 30 ", 30},    {"30\u00b0", radial},
                                     {"45,5", radial}, {"abc", radial}, {"", radial},   {"nan", radial}, {"inf", radial}};
    Fixture f;
    give(*f.wizard, rotor_with({magnet_at(30, 20)}));
    cad::CadImportWizard& w = *f.wizard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without the reset the step would keep the angle typed in the previous case; an empty one
        // is filled with the radial direction again.
        w.regions[2]->magnetization_angle.reset();
        w._goto(4);
        EXPECT_EQ(*w.regions[2]->magnetization_angle, radial);
        w.mag_table->item(0, 2)->setText(QString::fromUtf8(c.text));
        // Entering the last step rebuilds the payload, and that is when the cell's text is read
        // back into the region.
        w._goto(5);
        EXPECT_EQ(*w.regions[2]->magnetization_angle, c.stored);
        EXPECT_EQ(w._pole_pairs, std::optional<int>(1));
    }
    // An untouched cell holds the direction to one decimal.
    w.regions[2]->magnetization_angle.reset();
    w._goto(4);
    w._goto(5);
    EXPECT_EQ(*w.regions[2]->magnetization_angle, 33.7);

    // A value typed with the cell's editor still open is taken.
    w._goto(4);
    w.mag_table->setCurrentCell(0, 2);
    w.mag_table->editItem(w.mag_table->item(0, 2));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // The text is only in the open editor and not yet in the table item, so the step change has to
    // commit it before the table is read.
    editor->setText("-45");
    w._goto(5);
    EXPECT_EQ(*w.regions[2]->magnetization_angle, -45.0);
    EXPECT_EQ(w.payload->magnets["elements"][0]["magnetization_angle"], -45.0);

    // No magnets: no pole pairs, whatever the box shows.
    w.regions[2]->tag = dxf::TAG_UNASSIGNED;
    w.pp_spin->setValue(5);
    w._goto(5);
    EXPECT_EQ(w._pole_pairs, std::nullopt);
    EXPECT_FALSE(w.payload->rotor.contains("pole_pairs"));
}

TEST(WizardMagnets, ARetaggedMagnetNeverGivesItsDirectionToAnother) {
    Fixture f;
    give(*f.wizard, four_magnets());
    cad::CadImportWizard& w = *f.wizard;
    w._goto(4);
    // Different values, 100 to 103, show which row each region's direction came from.
    for (int row = 0; row < 4; ++row) w.mag_table->item(row, 2)->setText(QString::number(100 + row));
    // The first magnet is re-tagged on Classify, and Verify reached without Adjust Magnets.
    w._goto(2);
    w.regions[2]->tag = dxf::TAG_UNASSIGNED;
    // The table was filled before the re-tagging and still has four rows. Rows must be matched to
    // their own regions: matched by position, region 3 would receive 100 instead of 101.
    w._goto(5);
    EXPECT_EQ(*w.regions[3]->magnetization_angle, 101.0);
    EXPECT_EQ(*w.regions[4]->magnetization_angle, 102.0);
    EXPECT_EQ(*w.regions[5]->magnetization_angle, 103.0);
    ASSERT_EQ(w.payload->magnets["elements"].size(), 3u);
    EXPECT_EQ(w.payload->magnets["elements"][0]["magnetization_angle"], 101.0);
}
