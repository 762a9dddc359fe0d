/*
 * Drives the field viewer window through FEMM commands and compares what it shows with a drawn
 * outline, with Ampere's law or with the engine's own point values. The fixture installs the
 * viewer factory before each test and puts the previous one back afterwards. A session with a
 * shown window has a FemViewer among Qt's top-level widgets, where viewers() finds it, and ending
 * the session removes it. The solution tests draw and save a model, analyze it, open the .ans file
 * and switch on the density plot, in that order, because each step needs the one before. Clicks
 * are then placed through the viewer's transform, which maps millimetres to canvas pixels and
 * back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "app/femview/fem_viewer.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "support/engine_folder.hpp"

namespace {

// Permeability of free space in H/m, about 1.2566e-6.
constexpr double kMu0 = 4e-7 * M_PI;

// Qt lists hidden top-level widgets too, so a closed window that still exists is counted. The
// pointers are borrowed and dangle once the session that owns the window ends.
std::vector<femview::FemViewer*> viewers() {
    std::vector<femview::FemViewer*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<femview::FemViewer*>(w)) out.push_back(v);
    return out;
}

// 17 significant digits bring a double back unchanged when the command is parsed. The stream's
// default of 6 would turn 21.2132034 into 21.2132 and could move a point off the place the test
// means.
std::string num(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

class FemViewerTest : public ::testing::Test {
protected:
    // The order matters: the old factory is taken out and kept first, then the viewer's own is
    // installed. The other way round, `previous` would hold the viewer's factory and TearDown
    // would leave it in place.
    void SetUp() override { previous = femm::set_viewer_factory({}), femview::install_viewer_factory(); }
    void TearDown() override { femm::set_viewer_factory(previous); }

    // Sends one command and returns the reply. A reply that begins with 'e' fails the test
    // together with the command's text, but the test goes on; an empty reply counts as success.
    std::string run(femm::SolverEndpoint& ep, const std::string& cmd) {
        std::string r = ep.execute(cmd);
        EXPECT_FALSE(!r.empty() && r[0] == 'e') << cmd << " -> " << r;
        return r;
    }
    // A shown session in the test folder with its window restored and a new planar
    // millimetre model holding "Air".
    std::unique_ptr<femm::SolverEndpoint> shown_planar_model() {
        auto ep = femm::make_engine_endpoint(true);
        // Later commands save under bare names such as "wire.fem"; this makes them land in the
        // test folder.
        run(*ep, "setcurrentdirectory(\"" + folder.dir().string() + "\")");
        run(*ep, "main_restore()");
        run(*ep, "newdocument(0)");
        // Frequency 0 makes the problem magnetostatic; lengths are in millimetres, so radii must
        // be scaled by 1e-3 before they enter a formula in SI units.
        run(*ep, "mi_probdef(0,\"millimeters\",\"planar\",1e-08,50,30)");
        run(*ep, "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)");
        return ep;
    }
    // Two arcs of 180 degrees make the circle, with nodes at (r, 0) and (-r, 0). The middles of
    // the arcs are therefore at (0, r) and (0, -r), which is where the tests select them.
    void circle(femm::SolverEndpoint& ep, double r) {
        run(ep, "mi_addarc(" + num(r) + ",0," + num(-r) + ",0,180,1)");
        run(ep, "mi_addarc(" + num(-r) + ",0," + num(r) + ",0,180,1)");
    }
    // `props` is the raw argument list of mi_setblockprop: material, automatic mesh, mesh size,
    // circuit, magnetization direction, group, turns. The selection is cleared before, so that no
    // other label gets the properties, and after, so that none stays selected for the next
    // command.
    void label(femm::SolverEndpoint& ep, double x, double y, const std::string& props) {
        run(ep, "mi_addblocklabel(" + num(x) + "," + num(y) + ")");
        run(ep, "mi_clearselected()");
        run(ep, "mi_selectlabel(" + num(x) + "," + num(y) + ")");
        run(ep, "mi_setblockprop(" + props + ")");
        run(ep, "mi_clearselected()");
    }

    femm::ViewerFactory previous;
    test_support::EngineFolder folder{"viewer"};
};

}  // namespace

TEST_F(FemViewerTest, StatorPreviewStaysOnScreenWithItsOutline) {
    builders::Geo_Stator_IR(24, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 0, 0, "M-19 Steel");
    auto vs = viewers();
    ASSERT_EQ(vs.size(), 1u);
    femview::FemViewer* v = vs[0];
    EXPECT_TRUE(v->isVisible());
    // Lets the pending show and layout events run, so that the picture and the transform belong to
    // the final window size.
    QApplication::processEvents();
    QImage img = v->canvas()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    auto t = v->transform();
    // Drawn pixels all along the outer circle (r = 75 mm).
    int hits = 0;
    for (int k = 0; k < 72; ++k) {
        double a = k * 2 * M_PI / 72;
        // Steps of 5 degrees around the circle: k = 18 is 90 degrees, the point (0, 75).
        int px = int(std::floor(t.px(75 * std::cos(a)))), py = int(std::floor(t.py(75 * std::sin(a))));
        bool drawn = false;
        // The neighbouring pixels count too, since rounding may put the line one pixel away.
        // img.valid keeps the lookup inside the picture.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (img.valid(px + dx, py + dy) && img.pixelColor(px + dx, py + dy) != QColor(Qt::white)) drawn = true;
        // Adds 0 or 1 per direction, so 72 means the outline has no gap at any sampled angle.
        hits += drawn;
    }
    EXPECT_EQ(hits, 72);
    // Between the outline and the bore there is steel: nothing drawn there.
    EXPECT_EQ(img.pixelColor(int(t.px(0)), int(t.py(70))), QColor(Qt::white));

    // Closing the window does not end the session; the next connection replaces both.
    v->close();
    EXPECT_NO_THROW(femm::mi_addnode(200, 200));
    EXPECT_EQ(viewers().size(), 1u);
    femm::openfemm(1);
    EXPECT_TRUE(viewers().empty());
    femm::closefemm();
}

TEST_F(FemViewerTest, HiddenSessionsHaveNoWidgetButStillDrawBitmaps) {
    femm::openfemm(1);
    femm::newdocument(0);
    femm::mi_drawline(0, 0, 10, 5);
    femm::mi_zoomnatural();
    // With no window to take a size from, this sets the size of the bitmap, checked below as 400
    // by 300.
    femm::main_resize(400, 300);
    femm::mi_savebitmap((folder.dir() / "hidden.bmp").string());
    EXPECT_TRUE(viewers().empty());
    QImage img((folder.dir() / "hidden.bmp").string().c_str());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(400, 300));
    femm::closefemm();

    // A shown session opens its window at main_restore; closefemm closes it.
    femm::openfemm();
    ASSERT_EQ(viewers().size(), 1u);
    EXPECT_TRUE(viewers()[0]->isVisible());
    femm::closefemm();
    EXPECT_TRUE(viewers().empty());
}

// The expected field is B = mu0 * I / (2 * pi * r): at 30 mm, 2e-7 * 1000 / 0.03 = 6.67e-3 T.
TEST_F(FemViewerTest, ClickReadsTheFieldOfAWire) {
    // 1000 A in a 5 mm wire; a finely meshed ring 25..35 mm around it.
    auto ep = shown_planar_model();
    run(*ep, "mi_addmaterial(\"Cu\",1,1,0,0,58,0,0,1,3,0,0,0,0)");
    run(*ep, "mi_addcircprop(\"Coil\",1000,1)");
    // All zeros prescribe a vector potential of 0. On the outer circle this makes the boundary a
    // flux line, which the round field of a centred wire has there anyway.
    run(*ep, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    circle(*ep, 100);
    run(*ep, "mi_selectarcsegment(0,100)");
    run(*ep, "mi_selectarcsegment(0,-100)");
    run(*ep, "mi_setarcsegmentprop(1,\"AirBound\",0,0)");
    circle(*ep, 5);
    circle(*ep, 25);
    circle(*ep, 35);
    label(*ep, 0, 0, "\"Cu\",0,1,\"Coil\",0,11,1");
    label(*ep, 15, 0, "\"Air\",0,2,\"\",0,0,0");
    // The clicks fall in this ring. Its mesh size of 0.4 mm, against 5 mm further out, keeps the
    // computed field close enough to the formula for the 1 % tolerance.
    label(*ep, 30, 0, "\"Air\",0,0.4,\"\",0,0,0");
    label(*ep, 60, 0, "\"Air\",0,5,\"\",0,0,0");
    // The model must be saved before it is analyzed: the solver works from the file, and the
    // solution takes its name, wire.ans.
    run(*ep, "mi_saveas(\"wire.fem\")");
    run(*ep, "mi_analyze(1)");
    run(*ep, "open(\"" + (folder.dir() / "wire.ans").string() + "\")");
    run(*ep, "mo_showdensityplot(1,0,2,0,\"mag\")");
    auto vs = viewers();
    ASSERT_EQ(vs.size(), 1u);
    femview::FemViewer* v = vs[0];
    ASSERT_TRUE(v->showing_solution());
    QApplication::processEvents();

    auto t = v->transform();
    // The angles lie in different quadrants, so a swapped or mirrored component of B would show.
    for (double deg : {0.0, 135.0, 250.0}) {
        SCOPED_TRACE(deg);
        QPoint p(int(t.px(30 * std::cos(deg * M_PI / 180))), int(t.py(30 * std::sin(deg * M_PI / 180))));
        QTest::mouseClick(v->canvas(), Qt::LeftButton, {}, p);
        // The click falls on a whole pixel, not exactly on 30 mm, so the expected value is
        // computed at the point the pixel stands for, with r in metres.
        double x = t.mx(p.x()), y = t.my(p.y()), r = std::hypot(x, y) * 1e-3;
        auto m = QRegularExpression(R"(\|B\| = ([-0-9.e+]+) T, Bx = ([-0-9.e+]+) T, By = ([-0-9.e+]+) T, A = ([-0-9.e+]+))")
                     .match(v->readout());
        ASSERT_TRUE(m.hasMatch()) << v->readout().toStdString();
        double b = m.captured(1).toDouble();
        EXPECT_NEAR(b, kMu0 * 1000 / (2 * M_PI * r), 0.01 * kMu0 * 1000 / (2 * M_PI * r));
        // Counter-clockwise field: B is perpendicular to the radius.
        double bx = m.captured(2).toDouble(), by = m.captured(3).toDouble();
        // The cosine of the angle between B and the radius; 0.05 allows about 3 degrees off
        // perpendicular.
        EXPECT_NEAR((bx * x + by * y) / (b * std::hypot(x, y)), 0, 0.05);
        // The z part of radius cross B. At 0 degrees it comes down to By > 0, the direction for a
        // positive current out of the page.
        EXPECT_GT(x * by - y * bx, 0);
    }

    // Zoom in by a wheel step and back with "Zoom natural".
    fem::view::Box before = v->current_box();
    v->zoom_by(2, QPointF(t.px(0), t.py(0)));
    // Twice the zoom shows half the width.
    EXPECT_NEAR(v->current_box().x1 - v->current_box().x0, (before.x1 - before.x0) / 2, 1e-9);
    v->zoom_natural();
    EXPECT_NEAR(v->current_box().x1 - v->current_box().x0, before.x1 - before.x0, 1e-9);

    // The bitmap of the same view decodes with QImage at the view size.
    run(*ep, "mo_savebitmap(\"fd.bmp\")");
    QImage img((folder.dir() / "fd.bmp").string().c_str());
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(800, 600));
    // Ending the session deletes the window, so `v` must not be used after this.
    ep.reset();
    EXPECT_TRUE(viewers().empty());
}

TEST_F(FemViewerTest, ClickOnATurnedRotorReadsTheMaterialPointShownThere) {
    // A magnet drawn on +x inside a band ring, the rotor turned by 90 degrees: it shows on +y,
    // and a click there reads the magnet's field, with components as the picture shows them.
    auto ep = shown_planar_model();
    // A coercivity of 909456 A/m with relative permeability 1.05 gives a remanence of 1.05 * mu0 *
    // 909456 = 1.2 T.
    run(*ep, "mi_addmaterial(\"Magnet\",1.05,1.05,909456,0,0,0,0,1,0,0,0,0,0)");
    run(*ep, "mi_addboundprop(\"AirBound\",0,0,0,0,0,0,0,0,0,0,0)");
    // Boundary format 6 is FEMM's periodic air gap: it joins the circles at 30 and 31 mm, so the
    // rotor can turn without redrawing or remeshing.
    run(*ep, "mi_addboundprop(\"SlidingBand\",0,0,0,0,0,0,0,0,6,0,0)");
    for (double r : {60.0, 30.0, 31.0}) circle(*ep, r);
    // Gives both half circles of radius r the boundary, selecting each at its middle. The clearing
    // keeps one circle's arcs out of the next circle's selection.
    auto boundary = [&](double r, const char* name) {
        run(*ep, "mi_clearselected()");
        run(*ep, "mi_selectarcsegment(0," + num(r) + ")");
        run(*ep, "mi_selectarcsegment(0," + num(-r) + ")");
        run(*ep, std::string("mi_setarcsegmentprop(1,\"") + name + "\",0,0)");
        run(*ep, "mi_clearselected()");
    };
    boundary(60, "AirBound");
    boundary(30, "SlidingBand");
    boundary(31, "SlidingBand");
    for (const char* seg : {"12,-4,24,-4", "24,-4,24,4", "24,4,12,4", "12,4,12,-4"})
        run(*ep, std::string("mi_addsegment(") + seg + ")");
    label(*ep, 18, 0, "\"Magnet\",0,1,\"\",0,21,0");
    label(*ep, -15, 0, "\"Air\",0,1.5,\"\",0,2,0");
    // The space between the band circles must stay unmeshed, because the boundary condition stands
    // for the air there.
    label(*ep, 30.5, 0, "\"<No Mesh>\",0,0,\"\",0,0,0");
    label(*ep, 45, 0, "\"Air\",0,3,\"\",0,1,0");
    // Property 10 is the inner angle of the band, so this turns the rotor by 90 degrees while the
    // drawn geometry stays. It comes before the save so that the analyzed file holds the angle.
    run(*ep, "mi_modifyboundprop(\"SlidingBand\",10,90)");
    run(*ep, "mi_saveas(\"rotor.fem\")");
    run(*ep, "mi_analyze(1)");
    run(*ep, "open(\"" + (folder.dir() / "rotor.ans").string() + "\")");
    run(*ep, "mo_showdensityplot(1,0,2,0,\"mag\")");
    auto vs = viewers();
    ASSERT_EQ(vs.size(), 1u);
    femview::FemViewer* v = vs[0];
    QApplication::processEvents();
    auto t = v->transform();
    // The first two points lie in the magnet as shown: (-3, 14) turned back is (14, 3), inside its
    // 12..24 by -4..4 rectangle. The third is on the fixed side, outside the band.
    for (auto [sx, sy] : {std::pair{0.0, 18.0}, std::pair{-3.0, 14.0}, std::pair{0.0, 40.0}}) {
        SCOPED_TRACE(sy);
        QPoint p(int(t.px(sx)), int(t.py(sy)));
        QTest::mouseClick(v->canvas(), Qt::LeftButton, {}, p);
        double x = t.mx(p.x()), y = t.my(p.y());
        // the drawn point shown there: turned back by 90 degrees on the rotor side only
        bool rotor = std::hypot(x, y) < 30.5;
        // Turning back by 90 degrees maps (x, y) to (y, -x): the click at (0, 18) asks for the
        // drawn point (18, 0).
        double dx = rotor ? y : x, dy = rotor ? -x : y;
        // The reply has one leading character before its numbers; the first three are A, Bx and
        // By.
        std::istringstream in(run(*ep, "mo_getpointvalues(" + num(dx) + "," + num(dy) + ")").substr(1));
        double a, bx, by;
        in >> a >> bx >> by;
        // The field is turned forward with the rotor: a field (b, 0) along the drawn +x must be
        // read as (0, b).
        double ex = rotor ? -by : bx, ey = rotor ? bx : by;
        auto m = QRegularExpression(R"(\|B\| = ([-0-9.e+]+) T, Bx = ([-0-9.e+]+) T, By = ([-0-9.e+]+) T, A = ([-0-9.e+]+))")
                     .match(v->readout());
        ASSERT_TRUE(m.hasMatch()) << v->readout().toStdString();
        double b = std::hypot(bx, by);
        EXPECT_NEAR(m.captured(1).toDouble(), b, 1e-5 * b);
        // The tolerance is scaled by |B| and not by the component, which may be close to zero in
        // one direction.
        EXPECT_NEAR(m.captured(2).toDouble(), ex, 1e-5 * b);
        EXPECT_NEAR(m.captured(3).toDouble(), ey, 1e-5 * b);
        // The added 1e-12 keeps the tolerance above zero where A itself is nearly 0, as it is on
        // the magnet's axis.
        EXPECT_NEAR(m.captured(4).toDouble(), a, 1e-5 * std::fabs(a) + 1e-12);
        if (rotor) {
            EXPECT_GT(b, 0.3);  // in the magnet
        }
    }
}
