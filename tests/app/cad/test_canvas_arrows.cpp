// Magnet arrows: construction, snap directions, outline, hit area and setters.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <cmath>
#include <optional>

#include "app/cad/magnet_arrow_item.hpp"
#include "canvas_fixture.hpp"

using namespace canvas_test;
using cad::MagnetArrowItem;

namespace {

// A small square around the centroid (cx, cy), optionally with a stored angle.
std::shared_ptr<dxf::Region> magnet_at(double cx, double cy, std::optional<double> angle = std::nullopt) {
    // The box reaches one unit from (cx, cy) on each side. The default angle is nullopt, which
    // leaves the direction for the arrow to work out.
    auto r = box_region(cx - 1, cy - 1, cx + 1, cy + 1, dxf::TAG_MAGNET);
    r->magnetization_angle = angle;
    return r;
}

// The ring is closed by repeating its first point. Its centroid is (11, 0), so the radial
// direction is 0 degrees and the edge normals fall on the same four right angles.
std::shared_ptr<dxf::Region> square_magnet() {
    return region({{10, -1}, {12, -1}, {12, 1}, {10, 1}, {10, -1}}, dxf::TAG_MAGNET);
}

}  // namespace

TEST(ArrowConstruction, UnsetAngleGetsTheRadialDirection) {
    // The expected angle is that of the centroid seen from the origin, with data y pointing up and
    // the result brought into 0 to 360. For (-3, -3) that is -135 + 360 = 225.
    struct Case {
        double cx, cy, angle;
    } cases[] = {{11, 0, 0.0}, {-3, -3, 225.0}, {0, -5, 270.0}};
    for (const Case& c : cases) {
        auto r = magnet_at(c.cx, c.cy);
        // The arrow gets a plain pointer and writes through it, so the region has to outlive the
        // arrow.
        MagnetArrowItem a(r.get());
        EXPECT_DOUBLE_EQ(a._angle, c.angle) << c.cx << "," << c.cy;
        // The derived angle is also written back, so building an arrow changes a region that had
        // no angle.
        ASSERT_TRUE(r->magnetization_angle);
        EXPECT_DOUBLE_EQ(*r->magnetization_angle, c.angle);
        EXPECT_EQ(a.zValue(), 200.0);
        EXPECT_EQ(a.type(), QGraphicsItem::UserType + 1);
        EXPECT_FALSE(a.selected || a._dragging);
    }
}

TEST(ArrowConstruction, StoredAngleStaysInTheRegionAndIsReducedInTheArrow) {
    // Whole turns are removed into the range from 0 up to but not including 360, so both 360 and
    // 720 become 0.
    struct Case {
        double stored, angle;
    } cases[] = {{-90, 270}, {720, 0}, {360, 0}, {45, 45}};
    for (const Case& c : cases) {
        auto r = magnet_at(11, 0, c.stored);
        MagnetArrowItem a(r.get());
        EXPECT_DOUBLE_EQ(a._angle, c.angle) << c.stored;
        // EXPECT_DOUBLE_EQ takes -0.0 for 0.0, so the sign needs a check of its own.
        EXPECT_FALSE(std::signbit(a._angle));
        EXPECT_EQ(*r->magnetization_angle, c.stored);
    }
}

TEST(ArrowSnap, CandidatesFromTheRadialPairAndEdgeNormals) {
    auto sq = square_magnet();
    // The first edge runs along +x and gives 270, then its opposite 90. The next edge gives 0 and
    // 180, which the radial pair already holds.
    MagnetArrowItem a(sq.get());
    // Radial pair first, then each edge's pair in ring order, repeats dropped.
    EXPECT_EQ(a._snap_angles, (std::vector<double>{0.0, 180.0, 270.0, 90.0}));

    // Edges under 0.5 add nothing; exactly 0.5 counts (a thin sliver at 45 degrees from the radial).
    auto tiny = region({{10, 0}, {10.4, 0}, {10.4, 0.1}, {10, 0.1}, {10, 0}}, dxf::TAG_MAGNET);
    MagnetArrowItem t(tiny.get());
    EXPECT_EQ(t._snap_angles.size(), 2u);
    auto half = region({{10, 0}, {10.5, 0}, {10.5, 0.1}, {10, 0.1}, {10, 0}}, dxf::TAG_MAGNET);
    MagnetArrowItem h(half.get());
    // Candidates are rounded to a tenth: the centroid (10.25, 0.05) lies at about 0.28 degrees,
    // which becomes 0.3.
    EXPECT_EQ(h._snap_angles, (std::vector<double>{0.3, 180.3, 270.0, 90.0}));

    // A normal at 359.96 degrees keeps 360.0.
    const double a_rad = 359.96 * M_PI / 180.0;
    const double ex = std::sin(a_rad) * -20.0, ey = std::cos(a_rad) * 20.0;  // edge turned 90 degrees clockwise
    auto tilted = region({{0, -30}, {ex, -30 + ey}, {ex - 1, -30 + ey}, {0, -30}}, dxf::TAG_MAGNET);
    MagnetArrowItem n(tilted.get());
    EXPECT_NE(std::find(n._snap_angles.begin(), n._snap_angles.end(), 360.0), n._snap_angles.end());
    // The angle is brought under 360 before the rounding and not again after it, so 359.96 ends as
    // 360.0 and no 0.0 appears.
    EXPECT_EQ(std::find(n._snap_angles.begin(), n._snap_angles.end(), 0.0), n._snap_angles.end());
}

TEST(ArrowSnap, NearestCandidateStrictlyWithinSixDegrees) {
    auto sq = square_magnet();
    MagnetArrowItem a(sq.get());
    // Distance is measured round the circle, so 354.5 is 5.5 away from 0 and snaps. At exactly 6,
    // as with 354 or 84, the raw angle stays.
    struct Case {
        double raw, snapped;
    } cases[] = {{5.9, 0}, {6.0, 6.0}, {354.5, 0}, {354.0, 354.0}, {87.5, 90}, {84, 84}, {45, 45}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(a._snap(c.raw), c.snapped) << c.raw;

    // 11 is one degree from both candidates, and the one listed first wins.
    a._snap_angles = {10, 12};
    EXPECT_EQ(a._snap(11), 10);
    a._snap_angles = {12, 10};
    EXPECT_EQ(a._snap(11), 12);
    a._snap_angles = {45};
    // 400 counts as 40 here, five degrees from 45.
    EXPECT_EQ(a._snap(400), 45);
    a._snap_angles = {};
    // With no candidate the raw value comes back as it is, not even reduced by a turn.
    EXPECT_EQ(a._snap(400), 400);
}

TEST(ArrowOutline, BaseTipAndAFixedBoundingSquare) {
    auto r = magnet_at(10, 5, 90.0);
    MagnetArrowItem a(r.get(), 12.0);
    // Scene y is minus data y, so the centroid (10, 5) is drawn at (10, -5), and an arrow at 90
    // degrees has its tip at a smaller y.
    EXPECT_EQ(a._base(), QPointF(10, -5));
    EXPECT_NEAR(a._tip().x(), 10, 1e-12);
    EXPECT_NEAR(a._tip().y(), -17, 1e-12);
    for (double deg : {0.0, 37.0, 90.0, 200.0}) {
        a.set_angle(deg);
        // The square reaches length + 6 = 18 from the base on each side. Since it ignores the
        // angle, turning the arrow does not change its bounds.
        EXPECT_EQ(a.boundingRect(), QRectF(-8, -23, 36, 36)) << deg;
    }
}

TEST(ArrowOutline, HitAreaIsTheBandAndTheBaseCircle) {
    auto r = magnet_at(0, 0, 0.0);
    MagnetArrowItem a(r.get(), 12.0);
    const QPainterPath hit = a.shape();
    // (1, 3) is outside the band's half width of 2.5, so only the circle can hold it. (1, 0) lies
    // in both, and an odd-even fill would make that overlap a hole.
    for (QPointF p : {QPointF(5, 0), QPointF(-1, 0), QPointF(1, 3), QPointF(1, 0), QPointF(11.9, 2.4)})
        EXPECT_TRUE(hit.contains(p)) << p.x() << "," << p.y();
    for (QPointF p : {QPointF(5, 2.6), QPointF(12.5, 0), QPointF(-3.6, 0)})
        EXPECT_FALSE(hit.contains(p)) << p.x() << "," << p.y();
    EXPECT_EQ(QPointF(hit.elementAt(0)), QPointF(0, 2.5));
    EXPECT_EQ(QPointF(hit.elementAt(2)), QPointF(12, -2.5));

    a.set_selected(true);
    EXPECT_EQ(a.shape(), hit);
    EXPECT_EQ(a.boundingRect(), QRectF(-18, -18, 36, 36));

    // An arrow without length has no band left, but the circle still gives it something to press.
    MagnetArrowItem zero(r.get(), 0.0);
    const QPainterPath dot = zero.shape();
    EXPECT_TRUE(dot.contains(QPointF(2.9, 0)));
    EXPECT_FALSE(dot.contains(QPointF(3.2, 0)));
    EXPECT_EQ(zero.boundingRect(), QRectF(-6, -6, 12, 12));
}

TEST(ArrowPaint, HeadStrokesAndSelectedLook) {
    auto r = magnet_at(0, 0, 0.0);
    MagnetArrowItem a(r.get(), 12.0);
    // The painter puts the origin at pixel (100, 100) with five pixels to a unit, so item point
    // (x, y) lands at (100 + 5x, 100 + 5y).
    auto render = [&a]() {
        QImage img(200, 200, QImage::Format_ARGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.translate(100, 100);
        p.scale(5, 5);
        QStyleOptionGraphicsItem opt;
        a.paint(&p, &opt);
        return img;
    };
    QImage plain = render();
    // The upper head stroke ends near (9.2368, -1.1683): pixel (146, 94).
    EXPECT_LT(plain.pixelColor(146, 94).lightness(), 128);
    EXPECT_LT(plain.pixelColor(146, 106).lightness(), 128);
    // This pixel is item point (6, 2), inside the hit band but off the shaft, so the band itself
    // must not be painted.
    EXPECT_EQ(plain.pixelColor(130, 110), QColor(Qt::white));
    const QColor dark = plain.pixelColor(100, 100);
    a.set_selected(true);
    QImage red = render();
    EXPECT_GT(red.pixelColor(100, 100).red(), 150);
    EXPECT_LT(red.pixelColor(100, 100).green(), 80);
    EXPECT_LT(dark.red(), 60);
    // The selected disc (r 1.2) reaches pixels the plain one (r 0.8) does not.
    EXPECT_EQ(plain.pixelColor(100, 93), QColor(Qt::white));
    EXPECT_NE(red.pixelColor(100, 93), QColor(Qt::white));
}

TEST(ArrowSetters, SetAngleReducesWithoutSnapOrReport) {
    Harness h;
    RegionList regions = {square_magnet()};
    h.scene.load_regions(regions);
    h.scene.show_arrows(true);
    MagnetArrowItem* a = h.scene.arrow_items.at(0);
    // 5 and 2 lie within snapping reach of the candidate 0 and still stay, because the setter
    // skips the snap.
    for (auto [deg, stored] : {std::pair{725.0, 5.0}, {-90.0, 270.0}, {360.0, 0.0}, {2.0, 2.0}}) {
        a->set_angle(deg);
        EXPECT_EQ(a->_angle, stored);
        EXPECT_EQ(*regions[0]->magnetization_angle, stored);
    }
    EXPECT_TRUE(h.heard.empty());
}
