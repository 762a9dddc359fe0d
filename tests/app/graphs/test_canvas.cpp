// The canvas under a real mouse: rectangle zoom and its home view, hover and click read-outs
// on curves and on a map.
#include <QTest>

#include <cmath>
#include <limits>

#include "app/graphs/mpl_canvas.hpp"
#include "app/plot/annotation.hpp"
#include "graphs_fixture.hpp"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each test gets a fresh canvas on screen and drives it with synthetic mouse events. Positions are
// given in data units and turned into pixels through the axes, so the tests do not depend on the
// margins around the plot.
class Canvas : public ::testing::Test {
protected:
    Canvas() {
        canvas.resize(900, 600);
        canvas.show();
        canvas.raise();
        canvas.activateWindow();
        // A non-fatal check, since the fatal kind returns from its function and cannot be used in
        // a constructor. Waiting until the window is exposed gives the axes a real size before
        // positions are computed.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
    }
    QWidget* surface() { return canvas.fig.canvas(); }
    // Rounds to a whole pixel and uses the current limits, so the same data point lands elsewhere
    // after a zoom.
    QPoint px(double x, double y) const { return canvas.axes->to_pixel(x, y).toPoint(); }
    void draw() {
        canvas.redraw();
        QCoreApplication::processEvents();
    }
    // A map over speed 0 to 3000 and torque 0 to 20, the zoom on.
    void map() {
        canvas.clear();
        plot::BandColors bands;
        // Three edges bound two colour bands, and the grid's values from 10 to 90 all fall inside
        // them.
        bands.edges = {0, 50, 100};
        bands.colors = {QColor(0, 0, 200), QColor(200, 0, 0)};
        canvas.axes->contourf({0, 1500, 3000}, {0, 10, 20}, {{10, 20, 30}, {40, 50, 60}, {70, 80, 90}}, bands);
        // The limits are set outright so that the tests can compare the home view exactly.
        canvas.axes->set_xlim(0, 3000);
        canvas.axes->set_ylim(0, 20);
        draw();
        canvas.enable_zoom();
    }
    // Passes through the midpoint before the end, so the canvas sees movement with the button
    // held, as in a real drag, and not just a press and a release.
    void drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(surface(), button, Qt::NoModifier, from);
        QTest::mouseMove(surface(), (from + to) / 2);
        QTest::mouseMove(surface(), to);
        QTest::mouseRelease(surface(), button, Qt::NoModifier, to);
        QCoreApplication::processEvents();
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(surface(), button, Qt::NoModifier, at);
        QCoreApplication::processEvents();
    }
    // A box that was never created and one that is hidden both read as an empty string, so tests
    // need not tell them apart.
    std::string click_text() const {
        return canvas._click_annot && canvas._click_annot->visible() ? canvas._click_annot->text().toStdString() : "";
    }
    std::string hover_text() const {
        return canvas._annot && canvas._annot->visible() ? canvas._annot->text().toStdString() : "";
    }
    using Limits = std::pair<std::pair<double, double>, std::pair<double, double>>;
    Limits limits() const { return {canvas.axes->xlim(), canvas.axes->ylim()}; }

    graphs::MplCanvas canvas;
};

}  // namespace

TEST_F(Canvas, DragZoomsAndRightOrDoubleClickGoesHome) {
    map();
    const Limits home = limits();
    EXPECT_EQ(home, (Limits{{0, 3000}, {0, 20}}));
    drag(px(500, 5), px(2000, 15));
    const Limits first = limits();
    // The tolerance covers pixel rounding: 3000 units across at most 900 pixels is more than 3
    // units per pixel.
    EXPECT_NEAR(first.first.first, 500, 10);
    EXPECT_NEAR(first.first.second, 2000, 10);
    EXPECT_NEAR(first.second.first, 5, 0.1);
    EXPECT_NEAR(first.second.second, 15, 0.1);
    // The opposite diagonal over the same rectangle gives the same sorted limits.
    canvas.reset_zoom();
    QCoreApplication::processEvents();
    drag(px(2000, 5), px(500, 15));
    // Exact equality is possible because both drags start from the home view and use the same
    // pixel columns and rows, only paired differently.
    EXPECT_EQ(limits(), first);
    // Two drags compound.
    drag(px(1000, 8), px(1500, 12));
    // The view now spans 1500 units instead of 3000, so a pixel is worth half as much and the
    // tolerance is halved too.
    EXPECT_NEAR(limits().first.first, 1000, 5);
    EXPECT_NEAR(limits().first.second, 1500, 5);
    // A right click, a double click, also outside the axes, go home.
    for (int way = 0; way < 3; ++way) {
        drag(px(1100, 9), px(1400, 11));
        // Confirms that the drag did zoom; otherwise the check for the home view would pass
        // without anything having been reset.
        ASSERT_NE(limits(), home);
        if (way == 0) click(px(1200, 10), Qt::RightButton);
        if (way == 1) QTest::mouseDClick(surface(), Qt::LeftButton, Qt::NoModifier, px(1200, 10));
        // This point is in the widget's corner, outside the axes, where a right click must still
        // work.
        if (way == 2) click(QPoint(3, 3), Qt::RightButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(limits(), home) << way;
    }
}

TEST_F(Canvas, SmallOrNonLeftDragsDoNotZoom) {
    map();
    const Limits home = limits();
    const QPoint a = px(1000, 10);
    // Both sides of the rectangle have to be large enough: 4 pixels one way is refused although
    // the other side is 40. A drag of 5 by 5 is the smallest that zooms here.
    drag(a, a + QPoint(4, 40));
    EXPECT_EQ(limits(), home);
    drag(a, a + QPoint(40, 4));
    EXPECT_EQ(limits(), home);
    drag(a, a + QPoint(5, 5));
    EXPECT_NE(limits(), home);
    // Goes back to the home view, so that the drags with the other buttons are compared with the
    // right limits.
    canvas.reset_zoom();
    for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
        drag(a, a + QPoint(200, -150), b);
        EXPECT_EQ(limits(), home);
    }
    // With the zoom off nothing zooms either.
    canvas.disable_zoom();
    drag(a, a + QPoint(200, -150));
    EXPECT_EQ(limits(), home);
}

TEST_F(Canvas, HoverNamesTheSolidCurveUnderThePointer) {
    canvas.clear();
    canvas.axes->plot({0, 12.5, 25}, {0, 0.0031, 0.005}, {QColor("#1f77b4"), 1.8, "Phase A"});
    plot::LineStyle dashed{QColor("#ff7f0e"), 1.8, "Phase B"};
    // Dashed and dotted curves give no hover text, even with the pointer exactly on one of their
    // points. The dashed one is labelled like a phase, so its label does not decide this.
    dashed.style = "--";
    canvas.axes->plot({0, 12.5, 25}, {0.004, 0.006, 0.008}, dashed);
    plot::LineStyle dotted{QColor("#2ca02c"), 0.9, "skew slices"};
    dotted.style = ":";
    canvas.axes->plot({0, 12.5, 25}, {-0.004, -0.002, 0}, dotted);
    canvas.axes->set_xlim(-1, 26);
    canvas.axes->set_ylim(-0.005, 0.009);
    draw();
    // The pointer enters first, then comes to rest near the point.
    QTest::mouseMove(surface(), px(2, 0.008));
    QCoreApplication::processEvents();
    // The pointer rests 3 pixels right of and 2 below the point, yet the text gives the point's
    // own values, not the pointer's.
    QTest::mouseMove(surface(), px(12.5, 0.0031) + QPoint(3, 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_text(), "Phase A\nx: 12.5\ny: 0.0031");
    QTest::mouseMove(surface(), px(12.5, 0.006));
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_text(), "");
    QTest::mouseMove(surface(), px(12.5, -0.002));
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_text(), "");
    // Far from every point: nothing.
    QTest::mouseMove(surface(), px(12.5, 0.0031) + QPoint(0, 40));
    QCoreApplication::processEvents();
    EXPECT_EQ(hover_text(), "");
}

TEST_F(Canvas, ClicksReadTheNearestPointInTheAxesTerms) {
    struct Case {
        const char* xlabel;
        const char* ylabel;
        QString label;
        double x, y;
        const char* text;
    };
    // The first row takes names and units from the axis labels, so "Speed (RPM)" becomes "Speed:
    // 1000 RPM". The second has no curve label and no unit on its y axis, and gets the plain X and
    // Y form.
    const Case cases[] = {
        {"Speed (RPM)", "Torque (Nm)", "Torque", 1000, 14.24, "Torque\nSpeed: 1000 RPM\nTorque: 14.24 Nm"},
        {"Rotor Position (deg)", "Value", "", 45, 12.5, "X: 45  Y: 12.5"},
    };
    for (const Case& c : cases) {
        canvas.clear();
        canvas.axes->plot({0, c.x, 2 * c.x}, {0, c.y, 0.5 * c.y}, {QColor("#1f77b4"), 1.8, c.label});
        canvas.axes->set_xlabel(c.xlabel, 10);
        canvas.axes->set_ylabel(c.ylabel, 10);
        canvas.axes->set_xlim(0, 2 * c.x);
        canvas.axes->set_ylim(0, 1.2 * c.y);
        draw();
        // The click misses the peak by 2 percent each way, at 1020 and about 13.96 in the first
        // case, and must still read 1000 and 14.24.
        click(px(c.x * 1.02, c.y * 0.98));
        EXPECT_EQ(click_text(), c.text);
        // Beyond 5 % of the view's diagonal the box hides.
        click(px(c.x * 0.5, c.y * 1.1));
        // That click lies a quarter of the view's width from the peak, its nearest point, which is
        // far beyond the limit.
        EXPECT_EQ(click_text(), "") << c.xlabel;
    }
}

TEST_F(Canvas, MapClicksReadTheNearestNode) {
    canvas.clear();
    canvas.axes->set_xlim(0, 4000);
    canvas.axes->set_ylim(0, 30);
    canvas.axes->plot({0, 4000}, {0, 30}, {QColor(), 0.5, ""});
    draw();
    graphs::MapReadout m;
    m.speed = {1000, 2000, 3000};
    m.torque = {5, 12.35, 20};
    // Rows follow speed and columns torque. A click at (2950, 12.0) snaps to speed index 2 and
    // torque index 1, which is 94.3; (2000, 20) hits row 1, column 2, the NaN.
    m.eff_grid = {{80, 85, 86}, {88, 90, kNaN}, {89, 94.3, 91}};
    m.label = "Efficiency Map";
    canvas._eff_map_data = m;
    click(px(2950, 12.0));
    EXPECT_EQ(click_text(), "Speed: 3000 RPM\nTorque: 12.35 Nm\nEfficiency: 94.3%");
    // A NaN cell changes nothing.
    click(px(2000, 20));
    EXPECT_EQ(click_text(), "Speed: 3000 RPM\nTorque: 12.35 Nm\nEfficiency: 94.3%");
    // Past the speed axis the click snaps to its end.
    click(px(3900, 5));
    EXPECT_EQ(click_text(), "Speed: 3000 RPM\nTorque: 5.00 Nm\nEfficiency: 89.0%");
    // A loss map names its value and unit.
    canvas._eff_map_data->label = "Core & Magnet Loss";
    // With a unit set the value is written with two decimals and that unit, in place of one
    // decimal and a percent sign.
    canvas._eff_map_data->units = "W";
    click(px(1000, 5));
    EXPECT_EQ(click_text(), "Speed: 1000 RPM\nTorque: 5.00 Nm\nCore & Magnet Loss: 80.00 W");
}

TEST_F(Canvas, AfterARealDragTheReleaseShowsNoReadout) {
    map();
    graphs::MapReadout m;
    m.speed = {0, 1500, 3000};
    m.torque = {0, 10, 20};
    m.eff_grid = {{10, 40, 70}, {20, 50, 80}, {30, 60, 90}};
    m.label = "Efficiency Map";
    canvas._eff_map_data = m;
    // A click without a drag reads the node.
    click(px(1500, 10));
    EXPECT_EQ(click_text(), "Speed: 1500 RPM\nTorque: 10.00 Nm\nEfficiency: 50.0%");
    // Hides the box by hand, so that an empty text later cannot be confused with one left over
    // from this click.
    canvas._click_annot->setVisible(false);
    // A drag spanning more than one data unit was a zoom: the next press shows nothing.
    drag(px(500, 5), px(2500, 15));
    canvas._click_annot->setVisible(false);
    // The next press is judged by the press and release stored from the drag, so both must be
    // there for the check to mean anything.
    ASSERT_TRUE(canvas.recorded_press() && canvas.recorded_release());
    // Presses without releasing, because the stored pair still describes the drag at this moment.
    // The release at the end only leaves no button held down.
    QTest::mousePress(surface(), Qt::LeftButton, Qt::NoModifier, px(1500, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(click_text(), "");
    QTest::mouseRelease(surface(), Qt::LeftButton, Qt::NoModifier, px(1500, 10));
}
