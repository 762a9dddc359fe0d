// The canvas in a real window: four views on one scene, driven through the viewports.
#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include "app/cad/magnet_arrow_item.hpp"
#include "app/cad/region_item.hpp"
#include "canvas_fixture.hpp"

using namespace canvas_test;
using cad::GeometryScene;
using cad::GeometryView;

namespace {

// Whole pens are compared, so colour, width and style must match: yellow for a selected region,
// grey for the rest.
QPen yellow() { return QPen(QColor(255, 230, 0), 1.2); }
QPen grey() { return QPen(QColor(40, 40, 40), 0.3); }

// Three regions side by side; a template over the right half of the third.
struct Layout {
    // The scene keeps plain pointers to these regions, so the Layout has to live as long as the
    // test clicks or recolours them.
    RegionList regions = {box_region(0, 0, 10, 10, dxf::TAG_STATOR), box_region(20, 0, 30, 10, dxf::TAG_ROTOR),
                          box_region(40, 0, 50, 10, dxf::TAG_COIL)};
    explicit Layout(Harness& h) {
        h.scene.load_regions(regions);
        // The template is entered by hand, without a drawing. _render_coil_template only makes the
        // item, so the record has to be added here for the scene to know of it.
        h.scene._coil_templates.push_back(
            {{{45, 0}, {50, 0}, {50, 10}, {45, 10}}, dxf::TAG_COIL_MAIN,
             h.scene._render_coil_template({{45, 0}, {50, 0}, {50, 10}, {45, 10}}, dxf::TAG_COIL_MAIN)});
        // Fitting comes last, once the regions and the template are there, so that the scene
        // points clicked later fall inside the viewport.
        h.view()->fit();
    }
};

// Ordering by pointer turns the comparison into one of sets, so tests do not depend on the order
// in which the scene returns its selection.
std::vector<dxf::Region*> sorted(std::vector<dxf::Region*> v) {
    std::sort(v.begin(), v.end());
    return v;
}

void wheel(QWidget* viewport, int delta, Qt::KeyboardModifiers mods, bool* accepted = nullptr) {
    // The pixel delta stays empty and only the vertical angle delta is set, as with a plain mouse
    // wheel, where one notch is 120.
    QWheelEvent e(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  mods, Qt::NoScrollPhase, false);
    // A new event starts out accepted. Clearing the flag first means that a true result can only
    // come from a handler.
    e.setAccepted(false);
    QApplication::sendEvent(viewport, &e);
    if (accepted) *accepted = e.isAccepted();
}

}  // namespace

TEST(CanvasSelection, ClickSequenceOnTheViewport) {
    Harness h;
    Layout l(h);
    QSignalSpy clicked(&h.scene, &GeometryScene::region_clicked);
    std::vector<std::vector<dxf::Region*>> seen_in_handler;
    // The slot runs while the signal is being emitted, so it records whether the selection was
    // already up to date at that moment.
    QObject::connect(&h.scene, &GeometryScene::region_clicked,
                     [&](dxf::Region*) { seen_in_handler.push_back(sorted(h.scene.selected_regions())); });
    dxf::Region* a = l.regions[0].get();
    dxf::Region* b = l.regions[1].get();
    dxf::Region* c = l.regions[2].get();

    // The steps build on each other: each expected selection includes what earlier steps left
    // behind, so their order matters.
    struct Step {
        QPointF at;
        Qt::MouseButton button;
        // A plain press replaces the selection and Ctrl toggles one region in it. The last step
        // shows that a plain right press also replaces: {a, c} becomes {b}.
        Qt::KeyboardModifiers mods;
        dxf::Region* reported;  // null: no signal
        std::vector<dxf::Region*> selected;
    } steps[] = {
        {{5, -5}, Qt::LeftButton, {}, a, {a}},
        {{25, -5}, Qt::LeftButton, Qt::ControlModifier, b, {a, b}},
        {{42, -5}, Qt::LeftButton, Qt::ControlModifier, c, {a, b, c}},
        {{25, -5}, Qt::LeftButton, Qt::ControlModifier, b, {a, c}},  // removed, still reported
        {{47, -5}, Qt::LeftButton, {}, nullptr, {a, c}},             // the template lies over c
        {{15, -15}, Qt::LeftButton, {}, nullptr, {a, c}},            // empty space
        {{35, 0}, Qt::LeftButton, {}, nullptr, {a, c}},              // the x axis
        {{25, -5}, Qt::RightButton, {}, b, {b}},
    };
    for (const Step& s : steps) {
        const int before = clicked.count();
        h.click(s.at, s.button, s.mods);
        EXPECT_EQ(sorted(h.scene.selected_regions()), sorted(s.selected)) << s.at.x() << "," << s.at.y();
        if (s.reported) {
            // This must be an ASSERT, since the next two lines read the last entry of a list that
            // could otherwise be empty.
            ASSERT_EQ(clicked.count(), before + 1);
            EXPECT_EQ(clicked.last()[0].value<dxf::Region*>(), s.reported);
            EXPECT_EQ(seen_in_handler.back(), sorted(s.selected));
        } else {
            EXPECT_EQ(clicked.count(), before);
        }
        // Pens are checked on the unselected regions as well, so a highlight left over from an
        // earlier step would show up.
        for (const auto& [item, r] : h.scene.region_items) {
            const bool on = std::find(s.selected.begin(), s.selected.end(), r) != s.selected.end();
            EXPECT_EQ(item->pen(), on ? yellow() : grey());
        }
    }

    // The tag is changed directly in the region. The item keeps its old fill until refresh_colors
    // reads the tags again, and the selection pen has to survive that.
    b->tag = dxf::TAG_MAGNET;
    h.scene.refresh_colors();
    EXPECT_EQ(h.scene.region_items[1].first->brush().color(), QColor(210, 80, 80, 150));
    EXPECT_EQ(h.scene.region_items[1].first->pen(), yellow());
    // A tag without an entry in the colour table gets the pale grey fallback fill.
    b->tag = "Not A Role";
    h.scene.refresh_colors();
    EXPECT_EQ(h.scene.region_items[1].first->brush().color(), QColor(210, 210, 210, 70));
}

TEST(CanvasSelection, ASelectedRegionShowsNoSelectionBox) {
    Harness h;
    // In the scene the triangle has its right angle at the origin and its long side from (20, 0)
    // to (0, -20), which leaves the far corner of its bounding box uncovered.
    RegionList regions = {region({{0, 0}, {20, 0}, {0, 20}, {0, 0}}, dxf::TAG_STATOR)};
    h.scene.load_regions(regions);
    // A plain white background lets the pixel be compared exactly: any trace of Qt's dashed
    // selection rectangle would change it.
    h.scene.setBackgroundBrush(Qt::white);
    h.view()->fit();
    h.click({3, -3});
    ASSERT_EQ(h.scene.selected_regions().size(), 1u);
    ASSERT_TRUE(h.scene.region_items[0].first->isSelected());  // Qt's flag is set, yet not painted
    const QImage shot = h.view()->viewport()->grab().toImage();
    // Just inside the bounding box corner opposite the hypotenuse: outside the triangle.
    const QPoint p = h.at({19, -19});
    // The grabbed image counts device pixels while p is in logical ones, so p is scaled by the
    // ratio for high-density screens.
    const QColor px = shot.pixelColor(p * shot.devicePixelRatio());
    EXPECT_EQ(px, QColor(Qt::white));
    h.scene.clear_selection();
    EXPECT_TRUE(h.scene.selected_regions().empty());
}

TEST(CanvasSelection, APressOnTheAxisCrossReachesTheRegionItCrosses) {
    Harness h;
    // A slot on +x, its middle on the x axis, and a shaft round the origin.
    RegionList regions = {box_region(20, -2, 30, 2), box_region(-5, -5, 5, 5, dxf::TAG_SHAFT)};
    h.scene.load_regions(regions);
    h.view()->fit();
    QSignalSpy clicked(&h.scene, &GeometryScene::region_clicked);
    // Scene (0, 3) is below the origin inside the shaft, on the vertical line of the cross, and
    // (0, 0) is where both lines meet. The press has to pass through them to the region.
    const struct {
        QPointF at;
        dxf::Region* selected;
    } presses[] = {{{25, 0}, regions[0].get()}, {{0, 3}, regions[1].get()}, {{0, 0}, regions[1].get()}};
    for (const auto& p : presses) {
        h.click(p.at);
        EXPECT_EQ(h.scene.selected_regions(), std::vector<dxf::Region*>{p.selected}) << p.at.x() << "," << p.at.y();
    }
    EXPECT_EQ(clicked.count(), 3);
    // Off every region the cross still selects nothing.
    h.scene.clear_selection();
    // The regions span 35 units in x, so the cross reaches about 0.6 * 35 = 21 from the origin. At
    // x = 12 it lies in the gap between shaft and slot.
    h.click({12, 0});
    EXPECT_TRUE(h.scene.selected_regions().empty());
    EXPECT_EQ(clicked.count(), 3);
}

TEST(CanvasDrawingOnView, ClicksAndADoubleClickDrawASnappedTemplate) {
    Harness h;
    RegionList regions = {box_region(20, -1, 30, 1, dxf::TAG_STATOR_AIR), box_region(0, 20, 5, 25)};
    h.scene.load_regions(regions);
    h.view()->fit();
    QSignalSpy clicked(&h.scene, &GeometryScene::region_clicked);
    QSignalSpy finished(&h.scene, &GeometryScene::coil_draw_finished);
    h.scene.start_draw(dxf::TAG_COIL_MAIN);
    QTest::mouseMove(h.view()->viewport(), h.at({10, -10}));
    // The rubber line starts at the last vertex, so before the first one there is nothing to draw.
    EXPECT_EQ(h.scene._draw_rubber_item, nullptr);
    // The drawing takes the press: it becomes a vertex and the region under it is neither selected
    // nor reported.
    h.click({20.7, -1.7});  // on the region, 1 mm from its corner (20, 1)
    h.click({26, -6});
    QTest::mouseMove(h.view()->viewport(), h.at({28, -8}));
    ASSERT_NE(h.scene._draw_rubber_item, nullptr);
    // One above the draft's 50, so the rubber line stays visible over the draft's fill.
    EXPECT_EQ(h.scene._draw_rubber_item->zValue(), 51.0);
    h.click({20, -8});
    // A double-click as the window system delivers it: a press and release, then the second
    // press as a double-click. Its place is the last vertex.
    h.click({2, -22});
    QTest::mouseDClick(h.view()->viewport(), Qt::LeftButton, {}, h.at({2, -22}));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(h.scene.selected_regions().empty());
    ASSERT_EQ(finished.count(), 1);
    const auto pts = finished[0][0].value<QList<QPointF>>();
    // Three clicks and the double-click make four vertices. The press before the double-click and
    // the double-click itself count as one.
    ASSERT_EQ(pts.size(), 4);
    // The snapped vertex is exact because it is copied from a node. The others went through whole
    // viewport pixels and therefore need a tolerance.
    EXPECT_EQ(pts[0], QPointF(20, 1));
    EXPECT_NEAR(pts[1].x(), 26, 0.3);
    EXPECT_NEAR(pts[1].y(), 6, 0.3);
    // The node at data (0, 20) is about 2.8 away from (2, 22) and must not pull this vertex to
    // itself, since the zoom makes the snap distance smaller than that.
    EXPECT_NEAR(pts[3].x(), 2, 0.3);
    EXPECT_NEAR(pts[3].y(), 22, 0.3);
    EXPECT_FALSE(h.scene._draw_mode);
    EXPECT_EQ(h.scene._coil_templates.size(), 1u);
}

TEST(CanvasDrawingOnView, RightPressBeforeAnyVertexSelects) {
    Harness h;
    RegionList regions = {box_region(0, 0, 10, 10)};
    h.scene.load_regions(regions);
    h.view()->fit();
    QSignalSpy clicked(&h.scene, &GeometryScene::region_clicked);
    h.scene.start_draw(dxf::TAG_COIL);
    // With no vertex placed yet, a right press acts as it does outside drawing: it selects the
    // region and adds no vertex.
    h.click({5, -5}, Qt::RightButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(h.scene._draw_pts_scene.empty());
    // Draw mode is still on after that, so the left press on the same spot places a vertex and
    // reports no region.
    h.click({5, -5});
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(h.scene._draw_pts_scene.size(), 1u);
}

TEST(CanvasDrawingOnView, ZoomedInTheSnapShrinksToEightPixels) {
    Harness h;
    RegionList regions = {box_region(20, -1, 30, 1, dxf::TAG_STATOR_AIR)};
    h.scene.load_regions(regions);
    // 8 pixels span 1.5 mm.
    h.view()->setTransform(QTransform::fromScale(8 / 1.5, 8 / 1.5));
    // Centring on the corner keeps both presses, which are offset from it by a few pixels, inside
    // the viewport.
    h.view()->centerOn(20, -1);
    h.scene.start_draw(dxf::TAG_COIL);
    const QPoint corner = h.at({20, -1});
    // Eleven pixels are 11 * 1.5 / 8 = 2.06 mm, more than the 1.5 mm that eight pixels span here,
    // so the vertex stays where it was pressed.
    QTest::mouseClick(h.view()->viewport(), Qt::LeftButton, {}, corner + QPoint(0, -11));  // about 2 mm away
    // Three pixels each way are about 4.2 pixels or 0.8 mm, inside the limit, so this vertex moves
    // onto the corner.
    QTest::mouseClick(h.view()->viewport(), Qt::LeftButton, {}, corner + QPoint(-3, -3));   // under 1 mm away
    ASSERT_EQ(h.scene._draw_pts_scene.size(), 2u);
    EXPECT_NE(h.scene._draw_pts_scene[0], QPointF(20, -1));
    EXPECT_NEAR(h.scene._draw_pts_scene[0].y(), -1 - 11 * 1.5 / 8, 0.2);
    EXPECT_EQ(h.scene._draw_pts_scene[1], QPointF(20, -1));
}

TEST(CanvasView, WheelRules) {
    Harness h;
    // At scale 2 this square is far larger than the viewport, which gives both scroll bars room to
    // move in either direction.
    RegionList regions = {box_region(-500, -500, 500, 500)};
    h.scene.load_regions(regions);
    GeometryView* v = h.view();
    v->setTransform(QTransform::fromScale(2, 2));
    v->centerOn(0, 0);
    // The filter counts wheel events that reach the scene and returns false so that they still go
    // on. The view is expected to handle the wheel itself and pass none down.
    struct WheelCount : QObject {
        int n = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            n += e->type() == QEvent::GraphicsSceneWheel;
            return false;
        }
    } scene_wheels;
    h.scene.installEventFilter(&scene_wheels);
    const double s0 = v->transform().m11();

    struct Case {
        int delta;
        Qt::KeyboardModifiers mods;
        // Ctrl zooms by 1.15 per event whatever the size of the delta, and it wins over Shift.
        // Only a positive delta zooms in, so zero zooms out.
        double scale;  // factor on the scale
        // The bar moves by minus delta / 8, rounded down: 120 gives -15. For -4 the quotient -0.5
        // becomes -1 and the bar moves by 1, while 4 gives 0 and no move.
        int dh, dv;    // scroll-bar moves
    } cases[] = {
        {120, Qt::ControlModifier, 1.15, 0, 0},
        {-120, Qt::ControlModifier, 1 / 1.15, 0, 0},
        {0, Qt::ControlModifier, 1 / 1.15, 0, 0},
        {120, Qt::ControlModifier | Qt::ShiftModifier, 1.15, 0, 0},
        {120, Qt::ShiftModifier, 1, -15, 0},
        {-120, Qt::ShiftModifier, 1, 15, 0},
        {120, {}, 1, 0, -15},
        {-4, {}, 1, 0, 1},
        {4, {}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        const double s = v->transform().m11();
        const int hv = v->horizontalScrollBar()->value(), vv = v->verticalScrollBar()->value();
        bool accepted = false;
        wheel(v->viewport(), c.delta, c.mods, &accepted);
        // The wheel is accepted even when nothing moves, as with a delta of 4.
        EXPECT_TRUE(accepted) << c.delta;
        EXPECT_NEAR(v->transform().m11() / s, c.scale, 1e-12) << c.delta;
        EXPECT_DOUBLE_EQ(v->transform().m11(), v->transform().m22());
        // Zooming also shifts the scroll bars, so their values are compared only for the cases
        // that scroll.
        if (c.scale == 1) {
            EXPECT_EQ(v->horizontalScrollBar()->value() - hv, c.dh) << c.delta;
            EXPECT_EQ(v->verticalScrollBar()->value() - vv, c.dv) << c.delta;
        }
    }
    // The four zoom cases multiply twice and divide twice by 1.15, which brings the scale back to
    // its start.
    EXPECT_NEAR(v->transform().m11(), s0 * 1.15 / 1.15, 1e-12);
    EXPECT_EQ(scene_wheels.n, 0);
    EXPECT_EQ(v->minimumSize(), QSize(420, 420));
    EXPECT_EQ(v->dragMode(), QGraphicsView::NoDrag);
    EXPECT_TRUE(v->renderHints() & QPainter::Antialiasing);
}

TEST(CanvasView, FitFramesTheItemsWithAMargin) {
    Harness h;
    GeometryView* v = h.view();
    const QTransform before = QTransform::fromScale(3, 3);
    // A scale other than 1 makes it visible if fitting an empty scene were to reset or replace the
    // transform.
    v->setTransform(before);
    v->fit();  // an empty scene
    EXPECT_EQ(v->transform(), before);

    // Without a pen the item's bounds are exactly 100 x 50. An outline would widen them and upset
    // the sums below.
    auto* rect = h.scene.addRect(0, 0, 100, 50, Qt::NoPen);
    ASSERT_EQ(h.scene.itemsBoundingRect(), QRectF(0, 0, 100, 50));
    v->fit();
    const QRectF shown = v->mapToScene(v->viewport()->rect()).boundingRect();
    const double k = v->transform().m11();
    EXPECT_DOUBLE_EQ(k, v->transform().m22());
    const QSize vp = v->viewport()->size();
    // The framed 120 x 70 fits whole, touching one pair of sides.
    EXPECT_NEAR(std::min(vp.width() / 120.0, vp.height() / 70.0), k, 0.02 * k);
    EXPECT_NEAR(shown.center().x(), 50, 1.0);
    EXPECT_NEAR(shown.center().y(), 25, 1.0);
    // One unit of slack covers the rounding of the viewport to whole pixels.
    EXPECT_GE(shown.width() + 1, 120);
    EXPECT_GE(shown.height() + 1, 70);
    (void)rect;

    v->resize(100, 100);
    // The minimum size holds against a smaller resize.
    EXPECT_GE(v->width(), 420);
}

TEST(CanvasArrows, DraggingTurnsTheActiveArrowAndReportsOncePerView) {
    Harness h;
    // The rotor lies under both magnets, so a press that an arrow failed to take would select the
    // rotor and be noticed.
    RegionList regions = {box_region(-30, -30, 30, 30, dxf::TAG_ROTOR),
                          region({{10, -1}, {12, -1}, {12, 1}, {10, 1}, {10, -1}}, dxf::TAG_MAGNET),
                          region({{-12, -1}, {-10, -1}, {-10, 1}, {-12, 1}, {-12, -1}}, dxf::TAG_MAGNET)};
    h.scene.load_regions(regions);
    h.scene.show_arrows(true);
    // The second call checks that arrows already shown are not added again.
    h.scene.show_arrows(true);
    ASSERT_EQ(h.scene.arrow_items.size(), 2u);
    for (auto* a : h.scene.arrow_items) EXPECT_FALSE(a->selected);
    h.view()->fit();
    auto* a0 = h.scene.arrow_items[0];
    auto* a1 = h.scene.arrow_items[1];
    QWidget* vp = h.view()->viewport();
    QSignalSpy clicked(&h.scene, &GeometryScene::region_clicked);

    // A right press neither activates nor drags.
    QTest::mousePress(vp, Qt::RightButton, {}, h.at({11 + 6, 0}));
    QTest::mouseMove(vp, h.at({11, -20}));
    QTest::mouseRelease(vp, Qt::RightButton, {}, h.at({11, -20}));
    EXPECT_FALSE(a0->selected);
    EXPECT_EQ(a0->_angle, 0.0);

    QTest::mousePress(vp, Qt::LeftButton, {}, h.at({11 + 6, 0}));
    EXPECT_TRUE(a0->selected);
    // The arrow keeps the press to itself: the rotor underneath is not reported.
    EXPECT_EQ(clicked.count(), 0);
    // Emptied here so that the count below covers nothing but the one move that follows.
    h.heard.clear();
    QTest::mouseMove(vp, h.at({11, -20}));  // straight up: snapped to 90
    EXPECT_EQ(a0->_angle, 90.0);
    EXPECT_EQ(*regions[1]->magnetization_angle, 90.0);
    // A single turn is reported through each of the harness's four views, so four equal entries
    // are expected.
    ASSERT_EQ(h.heard.size(), 4u);
    for (const auto& e : h.heard) EXPECT_EQ(e, std::make_tuple(regions[1].get(), 90.0));
    QTest::mouseMove(vp, h.at({11 + 20, -20}));  // 45 degrees: no candidate near
    // 45 is far from the candidates 0, 90, 180 and 270, so the raw angle is kept, with some room
    // for pixel rounding.
    EXPECT_NEAR(a0->_angle, 45.0, 2.0);
    EXPECT_EQ(*regions[1]->magnetization_angle, a0->_angle);
    // Clearing the selection in the middle of a drag makes the arrow inactive. Moves are then
    // ignored even though the button is still down.
    h.scene.clear_selection();
    const double held = a0->_angle;
    QTest::mouseMove(vp, h.at({11, 20}));
    EXPECT_EQ(a0->_angle, held);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, h.at({11, 20}));
    EXPECT_FALSE(a0->_dragging);

    // Pressing the other arrow switches the red one.
    a0->set_selected(true);
    // This magnet's centroid is (-11, 0), so its arrow points to 180 degrees and its shaft runs
    // left.
    QTest::mousePress(vp, Qt::LeftButton, {}, h.at({-11 - 6, 0}));
    EXPECT_TRUE(a1->selected);
    EXPECT_FALSE(a0->selected);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, h.at({-11 - 6, 0}));
    // Arrows have a selected state of their own, separate from the region selection.
    EXPECT_TRUE(h.scene.selected_regions().empty());
}

TEST(CanvasArrows, LengthFollowsTheDrawingAndNoViewMeansNoReport) {
    // Reducing 24 in proportion to the drawing gives at most 6.4 for 100 x 80, so the 8 found
    // there is a lower limit. An empty scene gets it too.
    struct Case {
        double w, hgt, length;
    } cases[] = {{100, 80, 8.0}, {400, 300, 24.0}};
    auto magnet = box_region(0, 0, 1, 1, dxf::TAG_MAGNET);
    for (const Case& c : cases) {
        // A scene whose items span exactly w x h, with the magnet entered by hand.
        GeometryScene s;
        s.addRect(0, 0, c.w, c.hgt, Qt::NoPen);
        // The entry has no item. show_arrows needs only the region and its tag.
        s.region_items.emplace_back(nullptr, magnet.get());
        s.show_arrows(true);
        ASSERT_EQ(s.arrow_items.size(), 1u);
        EXPECT_DOUBLE_EQ(s.arrow_items[0]->length, c.length);
        // The entry with the null item is taken out before the scene is destroyed.
        s.region_items.clear();
    }
    GeometryScene empty;
    empty.region_items.emplace_back(nullptr, magnet.get());
    empty.show_arrows(true);
    ASSERT_EQ(empty.arrow_items.size(), 1u);
    EXPECT_DOUBLE_EQ(empty.arrow_items[0]->length, 8.0);
    // Only an active arrow turns, so the flag is set by hand in place of a press.
    empty.arrow_items[0]->selected = true;
    // The point is straight above the base (0.5, -0.5). Without a view there is nobody to report
    // to, but the region must still receive the new angle.
    empty.arrow_items[0]->_update_angle(QPointF(0.5, -10));
    EXPECT_EQ(*magnet->magnetization_angle, empty.arrow_items[0]->_angle);
    empty.region_items.clear();
    empty.show_arrows(false);
    EXPECT_TRUE(empty.arrow_items.empty());
}

TEST(CanvasBadInput, ReloadsMidDrawingAndMidDragLeaveNothingDangling) {
    Harness h;
    RegionList regions = {box_region(-30, -30, 30, 30, dxf::TAG_ROTOR),
                          region({{10, -1}, {12, -1}, {12, 1}, {10, 1}, {10, -1}}, dxf::TAG_MAGNET),
                          region({{0, 0}, {1e-3, 0}, {1e-3, 2e-3}, {0, 0}}, dxf::TAG_STATOR)};
    h.scene.load_regions(regions);
    h.view()->fit();
    QWidget* vp = h.view()->viewport();
    // An unknown role must not stop a drawing from starting.
    h.scene.start_draw("No Such Role");
    h.click({-20, 20});
    h.click({-10, 20});
    QTest::mouseMove(vp, h.at({-15, 10}));
    // Loading deletes the scene's items while a draft and a rubber line exist, so the drawing has
    // to be ended and its pointers dropped.
    h.scene.load_regions(regions);
    EXPECT_FALSE(h.scene._draw_mode);

    h.scene.show_arrows(true);
    QTest::mousePress(vp, Qt::LeftButton, {}, h.at({17, 0}));
    // This turn leaves 90 degrees in the region. Reloading keeps it, so an arrow built later
    // starts out pointing up.
    QTest::mouseMove(vp, h.at({11, -20}));
    h.scene.load_regions(regions);  // mid-drag: the grabbed arrow is gone
    // The press belonged to an arrow that no longer exists. This move and the release must not
    // reach it.
    QTest::mouseMove(vp, h.at({11, 20}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, h.at({11, 20}));
    // An ordinary click shows that the mouse is not still held by the lost arrow.
    h.click({-20, -20});
    EXPECT_EQ(h.scene.selected_regions(), std::vector<dxf::Region*>{regions[0].get()});
    h.scene.show_arrows(true);
    QTest::mousePress(vp, Qt::LeftButton, {}, h.at({17, 0}));
    QTest::mouseMove(vp, h.at({11, -20}));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, h.at({11, -20}));
    EXPECT_EQ(*regions[1]->magnetization_angle, 90.0);
    // A release outside every view.
    QTest::mousePress(vp, Qt::LeftButton, {}, h.at({11, -6}));
    // The button is still down, so the view goes on receiving the mouse outside its area, and the
    // release there has to end the drag.
    QTest::mouseMove(vp, QPoint(-50, -50));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(-50, -50));
    EXPECT_FALSE(h.scene.arrow_items[0]->_dragging);
    h.scene.load_regions(regions);
    EXPECT_EQ(h.scene.region_items.size(), 3u);
    // Pointers to items of the previous load must not stay in the selection.
    EXPECT_TRUE(h.scene._selected_items.empty());
}

TEST(CanvasBadInput, SliverAndTouchingHoleRegionsDrawAndSelect) {
    Harness h;
    // A hole whose corner touches the exterior ring.
    RegionList regions = {box_region(5, 5, 5 + 1e-3, 5 + 2e-3, dxf::TAG_STATOR),
                          region(box(10, 0, 30, 20), dxf::TAG_ROTOR, {{{10, 10}, {20, 5}, {20, 15}, {10, 10}}})};
    h.scene.load_regions(regions);
    // At this scale the sliver of 0.001 x 0.002 covers 20 x 40 pixels, enough to be hit by a
    // click.
    h.view()->setTransform(QTransform::fromScale(2e4, 2e4));
    h.view()->centerOn(5 + 5e-4, -5 - 1e-3);
    h.click({5 + 5e-4, -5 - 1e-3});
    EXPECT_EQ(h.scene.selected_regions(), std::vector<dxf::Region*>{regions[0].get()});
    h.view()->fit();
    h.click({25, -10});
    EXPECT_EQ(h.scene.selected_regions(), std::vector<dxf::Region*>{regions[1].get()});
    // At x = 18 the hole spans data y from 6 to 14, so the click falls through it and the earlier
    // selection stays.
    h.click({18, -10});  // in the hole
    EXPECT_EQ(h.scene.selected_regions(), std::vector<dxf::Region*>{regions[1].get()});
}
