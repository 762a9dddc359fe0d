// The Adjust Magnets step: arrows and the magnet table, the radial default, the pole pairs,
// and table cells following dragged arrows.
#include <QSpinBox>
#include <cmath>
#include <numbers>
#include <QTableWidget>

#include "app/cad/magnet_arrow_item.hpp"
#include "wizard_fixture.hpp"

using namespace wizard_test;

namespace {

// The square is 2 x 2 with its centroid exactly at (cx, cy), and the ring repeats its first corner
// to close. The angle of that centroid round the origin therefore gives the radial direction each
// test expects: (0, 10) sits at 90 degrees.
std::shared_ptr<dxf::Region> magnet_at(double cx, double cy, const char* tag = dxf::TAG_MAGNET) {
    return std::make_shared<dxf::Region>(
        dxf::Geometry::polygon({{cx - 1, cy - 1}, {cx + 1, cy - 1}, {cx + 1, cy + 1}, {cx - 1, cy + 1}, {cx - 1, cy - 1}}),
        tag);
}

// A cell without an item reads as an empty string, so the result has one entry per row and a
// comparison also checks the row count.
std::vector<std::string> column(const QTableWidget* t, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < t->rowCount(); ++r) out.push_back(t->item(r, c) ? t->item(r, c)->text().toStdString() : "");
    return out;
}

// Puts regions in without an import. The wizard's list and the scene must get the same regions,
// since the arrows come from the scene and the table from the wizard. The table is filled only
// when step 4 is entered, so call this before `_goto(4)`.
void give(cad::CadImportWizard& w, std::vector<std::shared_ptr<dxf::Region>> rs) {
    w.regions = std::move(rs);
    w.scene->load_regions(w.regions);
}

}  // namespace

TEST(WizardMagnets, RadialDefaultsTableAndArrows) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    give(w, {magnet_at(10, 0), magnet_at(0, 10), magnet_at(-10, 0), magnet_at(0, -10),
             magnet_at(30, 30, dxf::TAG_ROTOR)});
    // A direction set before the step is entered must survive it. Only the unset ones get the
    // radial default, so M2 reads 33.0 where its own default would be 270.0.
    w.regions[1]->magnetization_angle = 33.0;
    w._goto(4);
    EXPECT_EQ(w.scene->arrow_items.size(), 4u);
    EXPECT_EQ(column(w.mag_table, 0), (std::vector<std::string>{"M1", "M2", "M3", "M4"}));
    // Radial, the poles alternating: outward, inward, outward, inward round from +x.
    EXPECT_EQ(column(w.mag_table, 2), (std::vector<std::string>{"0.0", "33.0", "180.0", "90.0"}));
    EXPECT_EQ(column(w.mag_table, 1)[1], "(0.0, 10.0)");
    EXPECT_EQ(w.mag_table->horizontalHeaderItem(2)->text().toStdString(), "Angle °");
    EXPECT_EQ(w.pp_spin->value(), 2);
    // Unlike entering the step, the button overwrites directions already set. The magnet at 90
    // degrees is the second pole, so it points inward: 90 + 180 = 270. The table, the region and
    // the arrow must all agree afterwards, while the rotor region gets no direction.
    f.button("Auto: radial, poles alternating")->click();
    EXPECT_EQ(column(w.mag_table, 2), (std::vector<std::string>{"0.0", "270.0", "180.0", "90.0"}));
    EXPECT_EQ(*w.regions[1]->magnetization_angle, 270.0);
    EXPECT_EQ(w.scene->arrow_items[1]->_angle, 270.0);
    EXPECT_FALSE(w.regions[4]->magnetization_angle);

    // Typed text goes when the step is entered again.
    w.mag_table->item(0, 2)->setText("12");
    // Leaving the step removes the arrows. The typed 12 was never applied to the region, so coming
    // back shows the region's own 0.0.
    w._goto(3);
    EXPECT_TRUE(w.scene->arrow_items.empty());
    w._goto(4);
    EXPECT_EQ(column(w.mag_table, 2)[0], "0.0");

    // Centroids are shown to one decimal and a small negative keeps its sign, so -0.04 reads
    // "-0.0".
    auto odd = magnet_at(12.345, -0.04);
    give(w, {odd});
    w._goto(4);
    EXPECT_EQ(column(w.mag_table, 1)[0], "(12.3, -0.0)");
}

// The poles alternate whatever the drawing's order: one magnet a pole, two a pole (each
// pair along its pole's axis, the pole nearest +x outward), the arms of wide V's, and
// magnets that do not share out over the poles left radial outward.
TEST(WizardMagnets, AutoDirectionsAlternatePoleByPole) {
    // Places a magnet by polar angle in degrees. The radius does not change the radial direction.
    const auto at_angle = [](double deg, double r = 20) {
        const double a = deg * std::numbers::pi / 180;
        return magnet_at(r * std::cos(a), r * std::sin(a));
    };
    struct Case {
        const char* what;
        std::vector<double> angles;  // centroid angles in drawing order
        int pole_pairs;
        // Expected directions, index for index with `angles`, so drawing order is kept even where
        // the poles are worked out in another order.
        std::vector<double> directions;
    };
    // Poles are numbered round from the one nearest +x, even ones outward and odd ones turned by
    // 180. In the second case 10 and 35 average to 22.5 and stay, while 100 and 125 average to
    // 112.5 and become 292.5. In the third case 348 and 12 must average to 0 across the wrap, not
    // to 180. Five magnets do not divide over four poles, so each keeps its own angle.
    const Case cases[] = {
        {"eight poles, drawn out of order", {90, 0, 45, 135, 180, 225, 315, 270}, 4,
         {90, 0, 225, 315, 180, 45, 135, 270}},
        {"two magnets a pole, the poles off the axis", {10, 35, 100, 125, 190, 215, 280, 305}, 2,
         {22.5, 22.5, 292.5, 292.5, 202.5, 202.5, 112.5, 112.5}},
        {"two magnets a pole, a pole across +x", {102, 348, 12, 78, 168, 192, 258, 282}, 2,
         {270, 0, 0, 270, 180, 180, 90, 90}},
        {"five magnets over four poles", {0, 72, 144, 216, 288}, 2, {0, 72, 144, 216, 288}},
    };
    // Eight poles of wide V's: each arm from its pole's post (radius 20, 2 degrees off the
    // axis) out to radius 30, 21 degrees off it, 1 mm thick. The arms of neighbouring poles
    // lie closer together, by angle and by centroid, than the two arms of one pole. Each arm
    // is magnetised through its thickness, in its pole's sense.
    std::vector<std::shared_ptr<dxf::Region>> vees;
    // Filled in step with `vees`, one expected direction per arm.
    std::vector<double> vee_directions;
    const auto polar = [](double r, double d) {
        return dxf::Point{r * std::cos(d * std::numbers::pi / 180), r * std::sin(d * std::numbers::pi / 180)};
    };
    const dxf::Point in = polar(20, 2), out = polar(30, 21);
    const double len = std::hypot(out.x - in.x, out.y - in.y);
    // Unit normal of the arm, its run turned 90 degrees counterclockwise. It serves both as the 1
    // mm thickness offset and as the magnetisation axis, whose sign is still open.
    const dxf::Point across{-(out.y - in.y) / len, (out.x - in.x) / len};
    const dxf::PointList arm = {in, out, {out.x + across.x, out.y + across.y}, {in.x + across.x, in.y + across.y}};
    for (int k = 0; k < 8; ++k)
        for (int side : {1, -1}) {
            // Each arm is the one template mirrored in the x axis when `side` is -1, then turned
            // by 45k degrees. The mirror has to come first, so that the two arms stay symmetric
            // about their own pole's axis.
            const double c = std::cos(k * std::numbers::pi / 4), s = std::sin(k * std::numbers::pi / 4);
            dxf::PointList ring;
            for (const dxf::Point& p : arm) ring.push_back({c * p.x - s * side * p.y, s * p.x + c * side * p.y});
            vees.push_back(std::make_shared<dxf::Region>(dxf::Geometry::polygon(ring), dxf::TAG_MAGNET));
            // The pole's sense: its axis, turned round for odd k. For k = 5 that is 225 + 180 =
            // 405, reduced to 45.
            const double pole = std::fmod(45.0 * k + (k % 2 ? 180.0 : 0.0), 360.0);
            // The normal goes through the same mirror and turn as the corners, so it stays
            // perpendicular to the placed arm.
            const double thick = std::atan2(s * across.x + c * side * across.y, c * across.x - s * side * across.y) *
                                 180 / std::numbers::pi;
            // Of the two directions through the thickness, takes the one within 90 degrees of the
            // pole's sense. For k = 0 and side 1 the normal is at about 141.4, too far from 0, so
            // 321.4 is expected; the mirrored arm gives 38.6.
            const double sensed = std::abs(std::remainder(thick - pole, 360.0)) < 90 ? thick : thick + 180;
            // `fmod` keeps the sign of its argument, so whole turns are added first to bring the
            // result into 0 to 360.
            vee_directions.push_back(std::fmod(sensed + 720.0, 360.0));
        }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        std::vector<std::shared_ptr<dxf::Region>> rs;
        for (double a : c.angles) rs.push_back(at_angle(a));
        give(*f.wizard, rs);
        f.wizard->_goto(4);
        // Set after the step is entered, because entering proposes a count of its own, and before
        // the click, because the button reads the box.
        f.wizard->pp_spin->setValue(c.pole_pairs);
        f.button("Auto: radial, poles alternating")->click();
        for (std::size_t i = 0; i < c.angles.size(); ++i)
            EXPECT_NEAR(*f.wizard->regions[i]->magnetization_angle, c.directions[i], 1e-4) << i;
    }
    Fixture f;
    give(*f.wizard, vees);
    f.wizard->_goto(4);
    f.wizard->pp_spin->setValue(4);
    f.button("Auto: radial, poles alternating")->click();
    // Read through `vees` itself: the wizard shares these region objects, so the directions it
    // writes show up here.
    for (std::size_t i = 0; i < vees.size(); ++i)
        EXPECT_NEAR(*vees[i]->magnetization_angle, vee_directions[i], 1e-4) << "wide V, arm " << i;
}

// Without usable project poles the proposal is half the magnet count rounded down, held between 1
// and 64: 5 gives 2, 0 gives 1, and 130 gives 64 rather than 65. Project poles win when they
// divide the magnets, so 12 magnets at 6 poles give 3 pairs. Twelve do not divide over 8 or 5,
// which leaves 12 / 2 = 6.
TEST(WizardMagnets, PolePairsFollowTheProjectOrTheMagnetCountButKeepTheUsersChoice) {
    struct Case {
        int magnets;
        std::optional<int> project_poles;
        int pole_pairs;
    } cases[] = {{0, {}, 1}, {1, {}, 1}, {3, {}, 1}, {5, {}, 2}, {130, {}, 64},
                 // The project's poles when the magnets share out over them.
                 {12, 6, 3}, {12, 12, 6}, {8, 8, 4}, {12, 8, 6}, {12, 5, 6}, {0, 6, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project_poles.value_or(0));
        cad::CadWizardArgs args;
        args.project_poles = c.project_poles;
        Fixture f(args);
        // The stator keeps the drawing from being empty in the cases with no magnets, and it must
        // not get a table row.
        std::vector<std::shared_ptr<dxf::Region>> rs = {magnet_at(500, 500, dxf::TAG_STATOR)};
        // Spaced 3 apart along +x, so the 2 wide squares never touch, and two or more of them show
        // no repeat round the axis that could suggest a pole count.
        for (int i = 0; i < c.magnets; ++i) rs.push_back(magnet_at(3.0 * i, 0));
        give(*f.wizard, rs);
        f.wizard->_goto(4);
        EXPECT_EQ(f.wizard->pp_spin->value(), c.pole_pairs) << c.magnets;
        EXPECT_EQ(f.wizard->mag_table->rowCount(), c.magnets);
    }
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    give(w, {magnet_at(10, 0), magnet_at(-10, 0), magnet_at(0, 10), magnet_at(0, -10)});
    w._goto(4);
    // Five differs from the 2 that four magnets propose, so seeing it again after leaving the
    // step, and after the button, shows that the user's choice was kept.
    w.pp_spin->setValue(5);
    w._goto(2);
    w._goto(4);
    EXPECT_EQ(w.pp_spin->value(), 5);
    f.button("Auto: radial, poles alternating")->click();
    EXPECT_EQ(w.pp_spin->value(), 5);
    // Two more magnets make the kept choice stale, so the step proposes afresh: 6 / 2 = 3.
    w.regions.push_back(magnet_at(20, 20));
    w.regions.push_back(magnet_at(-20, 20));
    w.scene->load_regions(w.regions);
    w._goto(4);
    EXPECT_EQ(w.pp_spin->value(), 3);
}

TEST(WizardMagnets, DraggedArrowsWriteTheirOwnRow) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    // The rotor takes index 0, so table row r belongs to `regions[r + 1]`. A row looked up by
    // region index would write to the wrong magnet.
    give(w, {std::make_shared<dxf::Region>(dxf::Geometry::polygon({{-30, -30}, {30, -30}, {30, 30}, {-30, 30}, {-30, -30}}),
                                           dxf::TAG_ROTOR),
             magnet_at(-11, 0), magnet_at(0, -11), magnet_at(11, 0)});
    w._goto(4);
    ASSERT_EQ(w.scene->arrow_items.size(), 3u);
    // Drag the third magnet's arrow (tip at (19, 0)) straight up.
    QWidget* vp = w.mag_view->viewport();
    // Scene y runs downward while drawing y runs upward, hence the minus.
    auto at = [&](double x, double y) { return w.mag_view->mapFromScene(x, -y); };
    // The press lands on the shaft, short of the tip. The release point (11, 20) is straight above
    // the magnet's centre (11, 0), which makes the angle 90.
    QTest::mousePress(vp, Qt::LeftButton, {}, at(17, 0));
    QTest::mouseMove(vp, at(11, 20));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at(11, 20));
    EXPECT_EQ(*w.regions[3]->magnetization_angle, 90.0);
    EXPECT_EQ(column(w.mag_table, 2), (std::vector<std::string>{"180.0", "270.0", "90.0"}));

    // The cell rounds to one decimal, and reporting the same angle twice must leave the table as
    // it was.
    w.on_arrow_angle_changed(w.regions[2].get(), 45.04);
    w.on_arrow_angle_changed(w.regions[2].get(), 45.04);
    EXPECT_EQ(column(w.mag_table, 2), (std::vector<std::string>{"180.0", "45.0", "90.0"}));
    // Neither a region that has lost its magnet tag nor the rotor may write to a row, although the
    // table still shows three rows from when it was filled.
    w.regions[1]->tag = dxf::TAG_UNASSIGNED;
    w.on_arrow_angle_changed(w.regions[1].get(), 10.0);
    w.on_arrow_angle_changed(w.regions[0].get(), 10.0);
    EXPECT_EQ(column(w.mag_table, 2), (std::vector<std::string>{"180.0", "45.0", "90.0"}));
}

TEST(WizardPayload, TableDirectionsAndPolePairsReachThePayload) {
    Fixture f;
    cad::CadImportWizard& w = *f.wizard;
    give(w, {std::make_shared<dxf::Region>(dxf::Geometry::polygon({{-50, -50}, {50, -50}, {50, 50}, {-50, 50}, {-50, -50}},
                                                                  {{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}}}),
                                           dxf::TAG_STATOR),
             std::make_shared<dxf::Region>(dxf::Geometry::polygon({{-19, -19}, {19, -19}, {19, 19}, {-19, 19}, {-19, -19}},
                                                                  {{{-3, -3}, {3, -3}, {3, 3}, {-3, 3}, {-3, -3}}}),
                                           dxf::TAG_ROTOR),
             magnet_at(10, 0), magnet_at(0, 10), magnet_at(-10, 0)});
    w._goto(5);  // straight to Verify: no table rows, unset directions stay unset
    ASSERT_TRUE(w.payload);
    EXPECT_FALSE(w.regions[2]->magnetization_angle);
    // The pole pairs are proposed even though the magnets step was skipped: 3 / 2 rounds down to
    // 1.
    EXPECT_EQ(w._pole_pairs, std::optional<int>(1));

    w._goto(4);
    w.pp_spin->setValue(4);
    // Text is taken as a finite number with a decimal point and blanks round it are ignored.
    // Angles are stored as typed, without wrapping into 0 to 360.
    struct Case {
        const char* typed;
        std::optional<double> stored;  // none: the earlier direction stays
    } cases[] = {{"-90", -90.0}, {"400", 400.0}, {"1e2", 100.0}, {" 30 ", 30.0}, {"30°", std::nullopt},
                 {"45,5", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"inf", std::nullopt},
                 {"nan", std::nullopt}};
    for (const Case& c : cases) {
        // Put back before each case, so a refused text is recognised by the 12 it leaves behind.
        // Row 1 is the second magnet, `regions[3]`.
        w.regions[3]->magnetization_angle = 12.0;
        w.mag_table->item(1, 2)->setText(c.typed);
        // Rebuilding is what carries the table's text over to the regions; `setText` alone is not
        // relied on here.
        w._rebuild_payload();
        EXPECT_EQ(*w.regions[3]->magnetization_angle, c.stored.value_or(12.0)) << c.typed;
    }
    EXPECT_EQ(w._pole_pairs, std::optional<int>(4));
    EXPECT_EQ(w.payload->rotor["pole_pairs"], 4);
    ASSERT_EQ(w.payload->magnets["elements"].size(), 3u);

    // A row whose region is no longer a magnet applies to nothing.
    w.mag_table->item(0, 2)->setText("77");
    w.regions[2]->tag = dxf::TAG_UNASSIGNED;
    w._rebuild_payload();
    EXPECT_NE(*w.regions[2]->magnetization_angle, 77.0);
    EXPECT_EQ(w.payload->magnets["elements"].size(), 2u);

    // No magnet at all: no pole pairs, whatever the box shows.
    for (auto& r : w.regions)
        if (r->tag == dxf::TAG_MAGNET) r->tag = dxf::TAG_UNASSIGNED;
    // A fresh value in the box shows that it is ignored without magnets. The key is then left out
    // of the rotor data altogether, not written as null.
    w.pp_spin->setValue(5);
    w._rebuild_payload();
    EXPECT_EQ(w._pole_pairs, std::nullopt);
    EXPECT_FALSE(w.payload->rotor.contains("pole_pairs"));
    // Compared in serialized form, so the getter must hand out the same content as the payload
    // just built.
    EXPECT_EQ(w.get_payload().to_serializable(), w.payload->to_serializable());
}
