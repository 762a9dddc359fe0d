// The scene alone: region display, reloads, templates, drawing and node snapping.
#include <gtest/gtest.h>

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "app/cad/magnet_arrow_item.hpp"
#include "app/cad/region_item.hpp"
#include "app/cad/tag_colors.hpp"
#include "canvas_fixture.hpp"

using namespace canvas_test;
using cad::GeometryScene;

namespace {

// A ring begins with one move-to element, so counting those gives the number of rings.
int subpaths(const QPainterPath& p) {
    int n = 0;
    for (int i = 0; i < p.elementCount(); ++i) n += p.elementAt(i).isMoveTo();
    return n;
}

// The ascending order lists items from the bottom of the stack up, which puts the x axis at index
// 0 and the y axis at index 1. The cast gives null for other item types.
std::vector<QGraphicsLineItem*> lines(GeometryScene& s) {
    std::vector<QGraphicsLineItem*> out;
    for (QGraphicsItem* i : s.items(Qt::AscendingOrder))
        if (auto* l = qgraphicsitem_cast<QGraphicsLineItem*>(i)) out.push_back(l);
    return out;
}

std::vector<std::string> template_tags(const GeometryScene& s) {
    std::vector<std::string> out;
    for (const auto& t : s._coil_templates) out.push_back(t.tag);
    return out;
}

}  // namespace

TEST(CanvasDisplay, RegionWithHoleIsOneItemWithTwoRingsAndTheHoleMisses) {
    GeometryScene s;
    // The outer ring and the hole share one path, and a point inside the hole has to miss the item
    // for selection to work there.
    RegionList regions = {region(box(0, 0, 20, 20), dxf::TAG_STATOR, {box(5, 5, 15, 15)})};
    s.load_regions(regions);
    ASSERT_EQ(s.region_items.size(), 1u);
    auto* item = s.region_items[0].first;
    EXPECT_EQ(s.region_items[0].second, regions[0].get());
    EXPECT_EQ(subpaths(item->path()), 2);
    EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(item->zValue(), 0.0);
    EXPECT_NE(s.itemAt(QPointF(10, -10), QTransform()), item);  // in the hole
    EXPECT_EQ(s.itemAt(QPointF(2, -10), QTransform()), item);   // in the iron
    // Five points per ring, as the closing point is kept. Nodes of holes are listed too, so
    // vertices can snap to them.
    EXPECT_EQ(s._dxf_nodes.size(), 10u);                          // both rings, closing points repeated
    EXPECT_EQ(s._dxf_nodes[0], s._dxf_nodes[4]);
}

TEST(CanvasDisplay, DataYIsMinusSceneYAndSharedEdgesCountPerRegion) {
    GeometryScene s;
    // The triangle's list has four points and the box's five, counting the closing ones.
    RegionList regions = {region({{0, 0}, {12, 0}, {12, 10}, {0, 0}}), box_region(12, 0, 20, 10)};
    s.load_regions(regions);
    ASSERT_EQ(s._dxf_nodes.size(), 4u + 5u);
    EXPECT_EQ(s._dxf_nodes[2], QPointF(12, -10));
    // Both regions list the shared corners (12, 0) and (12, 10).
    EXPECT_EQ(std::count(s._dxf_nodes.begin(), s._dxf_nodes.end(), QPointF(12, -10)), 2);
    // The triangle lists (12, 0) once. The box starts there and closes there, which adds two.
    EXPECT_EQ(std::count(s._dxf_nodes.begin(), s._dxf_nodes.end(), QPointF(12, 0)), 3);
}

TEST(CanvasDisplay, FillsFollowTheRoleTable) {
    struct Case {
        const char* tag;
        QColor fill;
    } cases[] = {
        {dxf::TAG_COIL_MAIN, QColor(220, 155, 50, 160)},
        {dxf::TAG_MAGNET, QColor(210, 80, 80, 150)},
        {"Something Else", QColor(210, 210, 210, 70)},
    };
    for (const Case& c : cases) {
        // A fresh scene for each tag, so that no colour can remain from the case before.
        GeometryScene s;
        RegionList regions = {box_region(0, 0, 5, 5, c.tag)};
        s.load_regions(regions);
        // A tag that is not in the table still gets a fill, the pale grey one.
        EXPECT_EQ(s.region_items[0].first->brush().color(), c.fill) << c.tag;
        EXPECT_EQ(s.region_items[0].first->pen(), QPen(QColor(40, 40, 40), 0.3)) << c.tag;
    }
    EXPECT_EQ(cad::_TAG_COLORS().size(), 10u);
}

TEST(CanvasDisplay, AxisCrossFollowsTheLargerSide) {
    GeometryScene s;
    RegionList regions = {box_region(0, 0, 40, 20)};
    s.load_regions(regions);
    // The item's bounds include its pen and are slightly wider than 40, so the expected reach is
    // taken from the item and not written as 24.
    const double ext = 0.6 * s.region_items[0].first->boundingRect().width();
    auto ls = lines(s);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_DOUBLE_EQ(ls[0]->line().x2(), ext);
    EXPECT_EQ(ls[0]->pen(), QPen(QColor(0, 150, 0), 0.4, Qt::DashLine));
    // The vertical line uses the same reach, although the region is only 20 high.
    EXPECT_DOUBLE_EQ(ls[1]->line().y1(), -ext);
    EXPECT_EQ(ls[1]->pen(), QPen(QColor(150, 150, 150), 0.3, Qt::DashLine));

    // With no regions there are no bounds to measure, so the cross falls back to a reach of 100.
    // Everything from the earlier load has to go.
    s.load_regions({});
    ls = lines(s);
    ASSERT_EQ(ls.size(), 2u);
    EXPECT_EQ(ls[0]->line(), QLineF(-100, 0, 100, 0));
    EXPECT_EQ(ls[1]->line(), QLineF(0, -100, 0, 100));
    EXPECT_TRUE(s.region_items.empty());
    EXPECT_TRUE(s._dxf_nodes.empty());
    EXPECT_EQ(s.items().size(), 2);
}

TEST(CanvasDisplay, ATriangleAboveTheAxisRendersAboveIt) {
    GeometryScene s;
    RegionList regions = {region({{-10, 2}, {10, 2}, {0, 20}, {-10, 2}}, dxf::TAG_MAGNET)};
    s.load_regions(regions);
    s.setSceneRect(-25, -25, 50, 50);
    QImage img(100, 100, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the checks below need a known background.
    img.fill(Qt::white);
    QPainter p(&img);
    // A unit becomes two pixels, and scene (-25, -25) is the image's top left. The samples use x =
    // 1 because the y axis is drawn at pixel column 50.
    s.render(&p, QRectF(0, 0, 100, 100), QRectF(-25, -25, 50, 50));
    p.end();
    // Data (1, 8) is at image pixel (52, 34), data (1, -8) at (52, 66).
    EXPECT_NE(img.pixelColor(52, 34), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(52, 66), QColor(Qt::white));
}

TEST(CanvasReload, KeepsTemplatesDropsTheRestAndChangesNoRecord) {
    GeometryScene s;
    RegionList regions = {box_region(0, 0, 10, 10, dxf::TAG_MAGNET), box_region(20, 0, 30, 10)};
    regions[0]->material = "N35";
    s.load_regions(regions);
    s.start_draw(dxf::TAG_COIL_MAIN);
    // Setting the vertices directly avoids node snapping, which could move them off the points
    // expected below.
    s._draw_pts_scene = {{1, -1}, {5, -1}, {5, -5}};
    ASSERT_TRUE(s.finish_draw());
    s.start_draw(dxf::TAG_COIL_AUX);
    s._draw_pts_scene = {{1, -1}, {6, -1}, {6, -6}};
    ASSERT_TRUE(s.finish_draw());
    // Arrows are shown before the copies are made, since they fill in the magnet's missing angle
    // and would otherwise look like a change made by the reload.
    s.show_arrows(true);
    s._select_only(s.region_items[1].first);
    // This third drawing stays open: two presses make the draft and the move makes the rubber
    // line, so the reload meets both.
    s.start_draw(dxf::TAG_COIL);
    send_mouse(s, QEvent::GraphicsSceneMousePress, {2, -2});
    send_mouse(s, QEvent::GraphicsSceneMousePress, {4, -2});
    send_mouse(s, QEvent::GraphicsSceneMouseMove, {4, -4});
    ASSERT_TRUE(s._draw_draft_item && s._draw_rubber_item);
    const std::vector<dxf::Region> before = {*regions[0], *regions[1]};

    // The spies are attached after the setup, so they count only what the reload emits.
    QSignalSpy clicked(&s, &GeometryScene::region_clicked);
    QSignalSpy finished(&s, &GeometryScene::coil_draw_finished);
    s.load_regions(regions);

    ASSERT_EQ(template_tags(s), (std::vector<std::string>{dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX}));
    for (const auto& t : s._coil_templates) {
        // The reload has to keep the template items in the scene, or the stored pointers would
        // refer to nothing drawn.
        EXPECT_EQ(t.item->scene(), &s);
        EXPECT_EQ(t.item->zValue(), 20.0);
        EXPECT_EQ(t.item->brush().color().alpha(), 180);
    }
    // Templates are stored in data coordinates, so the scene vertex (5, -5) of such a drawing
    // becomes (5, 5).
    EXPECT_EQ(s._coil_templates[1].pts_data, (std::vector<QPointF>{{1, 1}, {6, 1}, {6, 6}}));
    EXPECT_TRUE(s._selected_items.empty());
    EXPECT_TRUE(s.arrow_items.empty());
    EXPECT_FALSE(s._draw_mode);
    EXPECT_EQ(s._draw_draft_item, nullptr);
    EXPECT_EQ(s._draw_rubber_item, nullptr);
    // Ending the drawing clears its vertices and items but leaves the role that was last chosen.
    EXPECT_EQ(s._draw_tag, dxf::TAG_COIL);
    EXPECT_EQ(clicked.count() + finished.count(), 0);
    for (const auto& [item, r] : s.region_items) EXPECT_EQ(item->pen().widthF(), 0.3);
    // Arrows gave the magnet its radial direction; the reload itself changed nothing.
    EXPECT_EQ(*regions[0], before[0]);
    EXPECT_EQ(*regions[1], before[1]);
    // Two cross lines, two regions and two templates. Any leftover arrow, draft or rubber line
    // would raise the count.
    EXPECT_EQ(s.items().size(), 2 + 2 + 2);
}

TEST(CanvasTemplates, ClearByTagKeepsTheOthersInOrder) {
    GeometryScene s;
    s.load_regions({});
    // The tags alternate, so removing one kind takes entries from both the front and the middle of
    // the list.
    const char* tags[] = {dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX, dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX};
    for (int i = 0; i < 4; ++i) {
        s.start_draw(tags[i]);
        s._draw_pts_scene = {{0, 0}, {10.0 + i, 0}, {10, -5}};
        ASSERT_TRUE(s.finish_draw());
    }
    // The pointers are kept to show that the survivors are the same items, not redrawn copies.
    QGraphicsPathItem* aux0 = s._coil_templates[1].item;
    QGraphicsPathItem* aux1 = s._coil_templates[3].item;
    s.clear_templates(std::string(dxf::TAG_COIL_MAIN));
    ASSERT_EQ(template_tags(s), (std::vector<std::string>{dxf::TAG_COIL_AUX, dxf::TAG_COIL_AUX}));
    EXPECT_EQ(s._coil_templates[0].item, aux0);
    EXPECT_EQ(s._coil_templates[1].item, aux1);
    EXPECT_EQ(s.items().size(), 2 + 2);

    s.clear_templates(std::string("No Such Tag"));
    // An unknown tag removes nothing, whereas the call without an argument removes everything and
    // can be repeated on an empty list.
    EXPECT_EQ(s._coil_templates.size(), 2u);
    s.clear_templates();
    EXPECT_TRUE(s._coil_templates.empty());
    s.clear_templates();
    EXPECT_EQ(s.items().size(), 2);
    // Templates use the role colour with alpha 180. The table itself must keep its 160, so the
    // change has to be made on a copy.
    EXPECT_EQ(cad::tag_color(dxf::TAG_COIL)->alpha(), 160);
}

TEST(CanvasTemplates, ItemLiesWhereTheDataSaysWithTheRoleFill) {
    GeometryScene s;
    QGraphicsPathItem* item = s._render_coil_template({{0, 0}, {10, 0}, {10, 5}}, dxf::TAG_COIL_AUX);
    const QPainterPath& p = item->path();
    // Three points give four elements: the move to the first, two lines, and the line back that
    // closes the outline.
    ASSERT_EQ(p.elementCount(), 4);
    EXPECT_EQ(QPointF(p.elementAt(2)), QPointF(10, -5));
    EXPECT_EQ(QPointF(p.elementAt(3)), QPointF(0, 0));
    EXPECT_EQ(item->brush().color(), QColor(100, 115, 230, 180));
    EXPECT_EQ(item->pen(), QPen(QColor(0, 160, 0), 1.0));
    // A role without a colour of its own is drawn green, unlike a region with an unknown tag,
    // which becomes grey.
    EXPECT_EQ(s._render_coil_template({{0, 0}, {1, 0}, {1, 1}}, "Odd")->brush().color(), QColor(80, 200, 100, 180));
    // Rendering only creates the item. Recording it as a template is left to the caller.
    EXPECT_TRUE(s._coil_templates.empty());
}

TEST(CanvasDrawing, FinishTurnsSceneVerticesIntoDataPoints) {
    GeometryScene s;
    // An empty load leaves no nodes, so the presses below become vertices exactly where they are
    // sent.
    s.load_regions({});
    s.start_draw(dxf::TAG_COIL_MAIN);
    for (QPointF p : {QPointF(10, -2), QPointF(20, -2), QPointF(20, -8)})
        send_mouse(s, QEvent::GraphicsSceneMousePress, p);
    send_mouse(s, QEvent::GraphicsSceneMouseMove, {15, -15});
    ASSERT_NE(s._draw_draft_item, nullptr);
    // The draft has the role's colour at alpha 100, fainter than the 180 of a finished template.
    EXPECT_EQ(s._draw_draft_item->brush().color(), QColor(220, 155, 50, 100));
    EXPECT_EQ(s._draw_draft_item->pen(), QPen(QColor(0, 200, 0), 0.8, Qt::DashLine));
    EXPECT_EQ(s._draw_draft_item->zValue(), 50.0);

    auto pts = s.finish_draw();
    ASSERT_TRUE(pts);
    // Scene y is negated on the way out: a press at (10, -2) returns as (10, 2).
    EXPECT_EQ(*pts, (std::vector<QPointF>{{10, 2}, {20, 2}, {20, 8}}));
    ASSERT_EQ(s._coil_templates.size(), 1u);
    EXPECT_EQ(s._coil_templates[0].pts_data, *pts);
    EXPECT_EQ(s._coil_templates[0].tag, dxf::TAG_COIL_MAIN);
    EXPECT_EQ(s._coil_templates[0].item->scene(), &s);
    EXPECT_EQ(s._draw_draft_item, nullptr);
    EXPECT_EQ(s._draw_rubber_item, nullptr);
    EXPECT_FALSE(s._draw_mode);
    EXPECT_TRUE(s._draw_pts_scene.empty());
    EXPECT_EQ(s._draw_tag, dxf::TAG_COIL_MAIN);
    // The two cross lines and the new template. The draft and the rubber line are gone.
    EXPECT_EQ(s.items().size(), 2 + 1);
}

TEST(CanvasDrawing, TooFewVerticesCancelAndKeepTheTag) {
    for (int n = 0; n < 3; ++n) {
        GeometryScene s;
        s.load_regions({});
        s.start_draw("Unknown Role");
        // Presses ten units apart count as separate vertices, so n is really the number placed.
        for (int i = 0; i < n; ++i) send_mouse(s, QEvent::GraphicsSceneMousePress, {10.0 * i, -1});
        send_mouse(s, QEvent::GraphicsSceneMouseMove, {5, -5});
        if (n == 2) {
            // The draft needs two vertices while the rubber line needs only one, which is why the
            // checks differ with n.
            EXPECT_EQ(s._draw_draft_item->brush().color(), QColor(80, 200, 100, 100));
        } else {
            EXPECT_EQ(s._draw_draft_item, nullptr);
        }
        EXPECT_EQ(s._draw_rubber_item != nullptr, n > 0);
        // With fewer than three vertices there is no area, so the result is empty, yet the drawing
        // still ends.
        EXPECT_FALSE(s.finish_draw()) << n;
        EXPECT_FALSE(s._draw_mode);
        EXPECT_TRUE(s._coil_templates.empty());
        EXPECT_EQ(s._draw_tag, "Unknown Role");
        EXPECT_EQ(s.items().size(), 2) << n;
    }
}

TEST(CanvasDrawing, DoubleClickClosesOnItsOwnPlace) {
    // The clicks before the double-click; whether the window system also sends its second
    // press as a press, or a click lands on the last vertex again before the double-click:
    // neither makes a vertex of its own.
    struct Case {
        // These clicks come before the press at (40, -40). With one of them there are only two
        // vertices in the end, too few for a template, even with the repeated press.
        int single_clicks;
        bool repeated_press;
        QList<QPointF> drawn;  // none: the drawing is dropped
    } cases[] = {
        {3, false, {{10, 2}, {20, 2}, {20, 8}, {40, 40}}},
        {3, true, {{10, 2}, {20, 2}, {20, 8}, {40, 40}}},
        {2, false, {{10, 2}, {20, 2}, {40, 40}}},
        {2, true, {{10, 2}, {20, 2}, {40, 40}}},
        {1, true, {}},
        {0, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.single_clicks) + (c.repeated_press ? " and a repeated press" : ""));
        GeometryScene s;
        s.load_regions({});
        QSignalSpy finished(&s, &GeometryScene::coil_draw_finished);
        s.start_draw(dxf::TAG_COIL_AUX);
        const QPointF pts[] = {{10, -2}, {20, -2}, {20, -8}};
        for (int i = 0; i < c.single_clicks; ++i) send_mouse(s, QEvent::GraphicsSceneMousePress, pts[i]);
        send_mouse(s, QEvent::GraphicsSceneMousePress, {40, -40});
        // A hair off the first press, as a hand's second press lands.
        if (c.repeated_press) send_mouse(s, QEvent::GraphicsSceneMousePress, {40.4, -40.2});
        // The vertex remains at the first press, (40, -40), and is not moved by the 0.4 and 0.2 of
        // this event.
        send_mouse(s, QEvent::GraphicsSceneMouseDoubleClick, {40.4, -40.2});
        EXPECT_FALSE(s._draw_mode);
        // An ASSERT guards the reads of finished[0] that follow.
        ASSERT_EQ(finished.count(), c.drawn.isEmpty() ? 0 : 1);
        if (!c.drawn.isEmpty()) {
            EXPECT_EQ(finished[0][0].value<QList<QPointF>>(), c.drawn);
            EXPECT_EQ(finished[0][1].toString(), QString(dxf::TAG_COIL_AUX));
        }
    }
    // Two vertices far apart are both kept, however the last came.
    GeometryScene s;
    s.load_regions({});
    s.start_draw(dxf::TAG_COIL);
    // The last two presses are 4 units apart, far enough to be two vertices. The double-click then
    // repeats the last one and adds none.
    for (QPointF p : {QPointF{0, 0}, QPointF{10, 0}, QPointF{10, -10}, QPointF{14, -10}})
        send_mouse(s, QEvent::GraphicsSceneMousePress, p);
    QSignalSpy finished(&s, &GeometryScene::coil_draw_finished);
    send_mouse(s, QEvent::GraphicsSceneMouseDoubleClick, {14, -10});
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].value<QList<QPointF>>().size(), 4);
}

TEST(CanvasDrawing, RightButtonAndRestartRules) {
    GeometryScene s;
    RegionList regions = {box_region(0, 0, 10, 10)};
    s.load_regions(regions);
    s.start_draw(dxf::TAG_COIL);
    send_mouse(s, QEvent::GraphicsSceneMousePress, {30, -30});
    send_mouse(s, QEvent::GraphicsSceneMousePress, {40, -30});
    // Only the left button closes a drawing, so the two vertices and draw mode are kept.
    send_mouse(s, QEvent::GraphicsSceneMouseDoubleClick, {40, -30}, Qt::RightButton);
    EXPECT_TRUE(s._draw_mode);
    EXPECT_EQ(s._draw_pts_scene.size(), 2u);
    // Moves keep exactly one rubber line, above the draft.
    for (int i = 0; i < 5; ++i) send_mouse(s, QEvent::GraphicsSceneMouseMove, {35.0 + i, -35});
    // The line is counted by its z value of 51, which the draft at 50 does not share.
    int rubber = 0;
    for (QGraphicsItem* i : s.items())
        if (i->zValue() == 51.0) ++rubber;
    EXPECT_EQ(rubber, 1);
    // It runs from the last vertex to the place of the last move, 35 + 4 = 39.
    EXPECT_EQ(s._draw_rubber_item->line(), QLineF(40, -30, 39, -35));
    EXPECT_EQ(s._draw_rubber_item->pen(), QPen(QColor(0, 200, 0), 0.6, Qt::DashLine));
    // A new start drops the vertices silently.
    QSignalSpy finished(&s, &GeometryScene::coil_draw_finished);
    // Starting again while drawing acts as a cancel: the old items are removed and no finish is
    // reported.
    s.start_draw(dxf::TAG_COIL_MAIN);
    EXPECT_TRUE(s._draw_pts_scene.empty());
    EXPECT_EQ(s._draw_draft_item, nullptr);
    EXPECT_EQ(s._draw_rubber_item, nullptr);
    EXPECT_EQ(finished.count(), 0);
    s.cancel_draw();
    // The second call finds no drawing and must do nothing. The role remains.
    s.cancel_draw();
    EXPECT_FALSE(s._draw_mode);
    EXPECT_EQ(s._draw_tag, dxf::TAG_COIL_MAIN);
}

TEST(CanvasSnapping, NearestNodeStrictlyWithinTheThresholdFirstWins) {
    GeometryScene s;
    // Without nodes the point comes back unchanged.
    EXPECT_EQ(s._snap_to_node(1.5, 2.5), QPointF(1.5, 2.5));
    // The default threshold is 3 and must be undercut, so (3, 0) is out. The other two are equally
    // near at 2.9, and the earlier one is taken.
    s._dxf_nodes = {{3, 0}, {0, 2.9}, {-2.9, 0}};
    EXPECT_EQ(s._snap_to_node(0, 0), QPointF(0, 2.9));
    // Nothing can be nearer than zero, so this threshold turns snapping off.
    EXPECT_EQ(s._snap_to_node(0, 0, 0.0), QPointF(0, 0));
    s._dxf_nodes = {{3, 0}};
    EXPECT_EQ(s._snap_to_node(0, 0), QPointF(0, 0));
    s._dxf_nodes = {{1, 0}, {0, 1}};
    EXPECT_EQ(s._snap_to_node(0, 0), QPointF(1, 0));
}

TEST(CanvasSnapping, PlacedVerticesSnapToDrawingNodesWithoutAView) {
    // No view is attached, so there is no zoom to derive a pixel distance from, and snapping has
    // to work without one.
    GeometryScene s;
    RegionList regions = {box_region(20, -1, 30, 1, dxf::TAG_STATOR_AIR)};
    s.load_regions(regions);
    s.start_draw(dxf::TAG_COIL);
    send_mouse(s, QEvent::GraphicsSceneMousePress, {20.7, -1.7});  // 1 mm from the corner (20, 1)
    send_mouse(s, QEvent::GraphicsSceneMousePress, {25, -10});
    EXPECT_EQ(s._draw_pts_scene[0], QPointF(20, -1));
    // The nearest node is more than 9 units away, so this vertex stays where it was pressed.
    EXPECT_EQ(s._draw_pts_scene[1], QPointF(25, -10));
}
