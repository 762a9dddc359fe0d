// The rendered winding diagram and the page's diagram panel.
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QLineEdit>
#include <QScrollBar>

#include <cmath>

#include "winding_fixture.hpp"

namespace wdg_test {
namespace {

namespace wl = winding::layout;

QRgb rgb(const char* hex) { return QColor(hex).rgb(); }

// The pixel at a diagram point of a figure rendered at `dpi`.
QRgb pixel_at(const WindingFigure& f, const QImage& img, double dpi, double angle, double radius) {
    // The figure's y axis points up while image rows count downwards, so y is subtracted from the
    // centre and x is added. Angles are in degrees: 90 lands straight above the centre, where the
    // tests expect slot 1.
    const wl::Point pt = wl::_polar(angle, radius);
    const QPointF c = f.centre_px(dpi);
    const double u = f.unit_px(dpi);
    // Rounding to the nearest pixel keeps the sample on the intended spot. The dpi must be the one
    // the image was rendered at, since centre and unit length both scale with it.
    return img.pixel(static_cast<int>(std::lround(c.x() + pt.x * u)), static_cast<int>(std::lround(c.y() - pt.y * u)));
}

// Every value is text, and the pole count is fixed at 4. The slot count is a Json so that callers
// can pass odd spellings such as "24.0" or "0" through the same table.
Json single_layer(std::initializer_list<std::array<const char*, 4>> rows, Json num_slots = "24") {
    Json d = Json::object();
    d["NumSlots"] = num_slots;
    d["NumPoles"] = "4";
    d["num_layers"] = "Single Layer";
    d["WindingTable"] = table(rows);
    return d;
}

// The match is exact, alpha included, so a blended edge pixel does not count. A colour is only
// found where at least one pixel is fully covered by it.
bool any_pixel(const QImage& img, QRgb colour) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) == colour) return true;
    return false;
}

TEST_F(WindingPageTest, RenderedFigureLight) {
    // One coil goes in at slot 1 and out at slot 7, so the ring shows three kinds of slot at once:
    // an in side, an out side and, at slot 13, an empty one.
    const WindingFigure in_side = build_winding_diagram_figure(single_layer({{"1", "7", "Phase A", "10"}}), false);
    EXPECT_DOUBLE_EQ(in_side.dpi(), 100.0);
    const QImage img = in_side.render(100);
    // The size follows from a figure of 8.6 by 9.4 inches at 100 dpi. It is asserted because the
    // pixel reads below need an image of this size.
    ASSERT_EQ(img.size(), QSize(860, 940));
    EXPECT_NEAR(in_side.centre_px(100).x(), 430, 1);
    EXPECT_NEAR(in_side.centre_px(100).y(), 451, 1);
    EXPECT_EQ(pixel_at(in_side, img, 100, 90, 1.05), rgb("#eda4a4"));
    EXPECT_EQ(pixel_at(in_side, img, 100, in_side.layout().slot_angle(7), 1.05), rgb("#d62728"));
    EXPECT_EQ(pixel_at(in_side, img, 100, in_side.layout().slot_angle(13), 1.05), rgb("#f2f0ee"));
    EXPECT_EQ(img.pixel(0, 0), rgb("#ffffff"));

    // The same coil with its ends swapped: slot 1 now holds the out side and must take the strong
    // red that slot 7 had, which shows that the shade follows the direction and not the slot.
    const WindingFigure out_side = build_winding_diagram_figure(single_layer({{"7", "1", "Phase A", "10"}}), false);
    EXPECT_EQ(pixel_at(out_side, out_side.render(100), 100, 90, 1.05), rgb("#d62728"));
}

// A table laid out for 4 poles in a 6-pole motor says so in red between the title and the
// ring, on screen and on paper; the table of the motor's own poles does not.
TEST_F(WindingPageTest, ATableOfAnotherPoleCountSaysSoAboveTheRing) {
    Json rows = Json::array();
    for (int pair = 0; pair < 2; ++pair)
        for (int k = 0; k < 3; ++k)
            for (int s = 0; s < 3; ++s) {
                // Each pair covers 18 slots and each phase 6, of which three hold in sides: 1-3,
                // 7-9 and 13-15, then 19-21, 25-27 and 31-33. The out side lies 9 slots on,
                // wrapped at 36, so 1 goes to 10 and 31 to 4. Nine slots are one pole pitch of 36
                // slots at 4 poles; at 6 poles it would be 6.
                const int in = 18 * pair + 6 * k + s + 1;
                rows.push_back(Json{{"in slot", std::to_string(in)}, {"Out slot", std::to_string((in + 8) % 36 + 1)},
                                    {"Phase", k == 0 ? "Phase A" : k == 1 ? "Phase B" : "Phase C"}, {"Turns", "40"}});
            }
    Json data{{"NumSlots", "36"}, {"NumPoles", "6"}, {"num_layers", "Single Layer"}, {"WindingTable", rows}};
    // Counts exact matches in the top 6 percent of the image, which is rows 0 to 55 of 940.
    // Coloured slots further down stay out of the count.
    const auto red_above_the_ring = [](const WindingFigure& f, QRgb red) {
        const QImage img = f.render(100);
        int n = 0;
        for (int y = 0; y < static_cast<int>(0.06 * img.height()); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == red;
        return n;
    };
    const WindingFigure light = build_winding_diagram_figure(data, false);
    // The label gives 4 poles although the data says 6, so the count comes from the table's coils
    // and not from NumPoles.
    EXPECT_EQ(light.layout().centre_label, "36Q / 4P");
    // Small text is mostly blended edge pixels, so the test asks for more than 20 exact ones
    // instead of a precise number that would depend on the font.
    EXPECT_GT(red_above_the_ring(light, rgb("#b03a2e")), 20);
    EXPECT_GT(red_above_the_ring(build_winding_diagram_figure(data, true), rgb("#ff8a80")), 20);
    // Only the pole count changes and the rows stay the same, so the red text can only come from
    // the disagreement between the two.
    data["NumPoles"] = "4";
    EXPECT_EQ(red_above_the_ring(build_winding_diagram_figure(data, false), rgb("#b03a2e")), 0);
}

TEST_F(WindingPageTest, RenderedFigureDarkAndFollowingTheTheme) {
    const Json data = single_layer({{"1", "7", "Phase B", "10"}});
    // The forced case runs first, before this test sets the theme, so its dark figure comes from
    // the argument. The second case leaves the argument out and must pick up the theme.
    for (const bool forced : {true, false}) {
        SCOPED_TRACE(forced);
        if (!forced) set_theme("dark");
        const WindingFigure f = forced ? build_winding_diagram_figure(data, true) : build_winding_diagram_figure(data);
        EXPECT_TRUE(f.dark());
        const QImage img = f.render(100);
        EXPECT_EQ(img.pixel(0, 0), rgb("#353535"));
        EXPECT_EQ(pixel_at(f, img, 100, f.layout().slot_angle(13), 1.05), rgb("#3a3a3a"));
        EXPECT_EQ(pixel_at(f, img, 100, 90, 1.05), rgb("#a6d7a6"));
    }
    // The theme is still dark here, so this shows that an explicit false wins over it.
    EXPECT_FALSE(build_winding_diagram_figure(data, false).dark());
}

TEST_F(WindingPageTest, EmptyDataShowsOnlyTheGreyNotice) {
    // Two ways to have nothing to draw: a valid slot count without rows, and a good row whose slot
    // count is written "24.0", which is not accepted as a whole number. Both must still give a
    // figure that renders.
    const Json cases[] = {Json{{"NumSlots", "24"}, {"WindingTable", Json::array()}},
                          single_layer({{"1", "7", "Phase A", "10"}}, "24.0")};
    for (const Json& c : cases) {
        SCOPED_TRACE(c.dump());
        const WindingFigure f = build_winding_diagram_figure(c, false);
        const QImage img = f.render(100);
        // Neither the empty-slot fill nor the phase colour may appear, so no ring is drawn behind
        // the notice.
        EXPECT_FALSE(any_pixel(img, rgb("#f2f0ee")));
        EXPECT_FALSE(any_pixel(img, rgb("#eda4a4")));
        EXPECT_TRUE(any_pixel(img, rgb("#888888")));
    }
}

TEST_F(WindingPageTest, TightPngAt150Dpi) {
    const WindingFigure f = build_winding_diagram_figure(
        single_layer({{"1", "7", "Phase A", "60"}, {"13", "19", "Phase B", "5"}, {"4", "10", "Phase C", "5"}}),
        false);
    const std::string path = (dir_ / "winding.png").string();
    f.save_png(QString::fromStdString(path), 150, true);
    QImage png(QString::fromStdString(path));
    ASSERT_FALSE(png.isNull());
    // The untrimmed figure at 150 dpi would be 8.6 * 150 = 1290 by 9.4 * 150 = 1410 pixels, so
    // both sides must have been cut.
    EXPECT_LT(png.width(), 1290);
    EXPECT_LT(png.height(), 1410);
    const QRgb bg = rgb("#ffffff");
    // All four edges must be plain background; a single drawn pixel there would mean that the trim
    // ran into the content.
    for (int x = 0; x < png.width(); ++x) {
        EXPECT_EQ(png.pixel(x, 0), bg);
        EXPECT_EQ(png.pixel(x, png.height() - 1), bg);
    }
    for (int y = 0; y < png.height(); ++y) {
        EXPECT_EQ(png.pixel(0, y), bg);
        EXPECT_EQ(png.pixel(png.width() - 1, y), bg);
    }
    // Not cut: the drawn content of the whole figure fits inside with its margin.
    const QImage full = f.render(150);
    // The bounds start inside out, so the first drawn pixel sets all four and later ones can only
    // widen the box.
    int left = full.width(), right = 0, top = full.height(), bottom = 0;
    for (int y = 0; y < full.height(); ++y)
        for (int x = 0; x < full.width(); ++x)
            if (full.pixel(x, y) != bg) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // The 30 extra pixels are a margin of 15 on each side, or 0.1 inch at 150 dpi. The +1 is there
    // because left and right are both drawn columns.
    EXPECT_EQ(png.width(), right - left + 1 + 30);
    EXPECT_EQ(png.height(), bottom - top + 1 + 30);
    // The drawn box starts at 15, 15 in the saved file, just inside the margin. Both cuts are
    // converted to one format first, because QImage also compares formats and a loaded PNG may
    // have another one than the rendered image.
    EXPECT_EQ(png.copy(15, 15, right - left + 1, bottom - top + 1).convertToFormat(QImage::Format_ARGB32),
              full.copy(left, top, right - left + 1, bottom - top + 1).convertToFormat(QImage::Format_ARGB32));
    // The parent directory does not exist, so the write fails; the failure has to reach the caller
    // as an exception.
    EXPECT_THROW(f.save_png(QString::fromStdString((dir_ / "no" / "such.png").string())), std::runtime_error);
}

TEST_F(WindingPageTest, CanvasSizingRule) {
    // The 72.5 dpi row fixes the rule for fractions: 7 * 72.5 = 507.5 must become 507, where
    // rounding to nearest would give 508.
    const struct {
        double w, h, dpi;
        QSize size;
    } cases[] = {{7, 6, 100, {700, 600}}, {7, 6, 72.5, {507, 435}}, {8.6, 9.4, 100, {860, 940}},
                 {8.6, 9.4, 150, {1290, 1410}}};
    for (const auto& c : cases) EXPECT_EQ(canvas_pixel_size(c.w, c.h, c.dpi), c.size) << c.dpi;
}

TEST_F(WindingPageTest, PanelNoticesDrawingAndFailures) {
    auto page = make_page();
    WindingPage& p = *page;
    p.show();
    const Json drawn = single_layer({{"1", "7", "Phase A", "10"}});
    // The first two cases, a slot count of 0 and no slot count at all, share one message. The
    // third has a slot count and rows, but an empty or blank out slot in each, and gets its own.
    const struct {
        Json data;
        const char* text;
    } notices[] = {
        {single_layer({{"1", "7", "Phase A", "10"}}, "0"),
         "Winding table is empty or NumSlots is missing \u2014 fill it before previewing."},
        {Json::object({{"WindingTable", drawn.at("WindingTable")}}),
         "Winding table is empty or NumSlots is missing \u2014 fill it before previewing."},
        {single_layer({{"1", "", "Phase A", "10"}, {"2", "  ", "Phase B", "10"}}),
         "Winding table rows are empty \u2014 fill in slot/out-slot values first."},
    };
    for (const auto& c : notices) {
        SCOPED_TRACE(c.text);
        // A new collector for each case, so that the count of one box belongs to this call alone.
        BoxCollector boxes;
        p._update_winding_diagram(c.data);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title, "Winding Diagram");
        EXPECT_EQ(boxes.seen[0].text, QString::fromUtf8(c.text));
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Information);
        // This holds for all three only because they run before the first successful drawing; a
        // later failure keeps the canvas that is there, as the end of the test checks.
        EXPECT_EQ(p._diagram_canvas, nullptr);
    }

    p._update_winding_diagram(drawn);
    ASSERT_NE(p._diagram_canvas, nullptr);
    // Layout and resize events are still queued after the call, so they must be handled before
    // sizes are compared.
    QApplication::processEvents();
    // The canvas takes the panel's room and paints the figure at the resolution that fits.
    EXPECT_EQ(p._diagram_canvas->size(), p._diagram_scroll->viewport()->size());
    EXPECT_EQ(p._diagram_canvas->sizeHint(), QSize(860, 940));
    const WindingCanvas& canvas = *p._diagram_canvas;
    // The tighter direction decides, so the whole figure fits. A canvas of 430 by 940 pixels would
    // give min(50, 100) = 50 dpi.
    EXPECT_DOUBLE_EQ(canvas.shown_dpi(), std::min(canvas.width() / 8.6, canvas.height() / 9.4));
    EXPECT_TRUE(p._diagram_scroll->isVisible());
    EXPECT_FALSE(p._diagram_placeholder->isVisible());
    // The scroll area holds the canvas's parent, not the canvas itself, so code that looks for the
    // canvas through widget() has to go one level down.
    EXPECT_EQ(p._diagram_scroll->widget(), p._diagram_canvas->parentWidget());
    WindingCanvas* first = p._diagram_canvas;

    // A text among the row objects gets past the checks for empty input and breaks the drawing
    // itself, which leads to the error box instead of a notice.
    Json broken = drawn;
    broken["WindingTable"].push_back("not a row");
    BoxCollector boxes;
    const std::string out = printed([&] { p._update_winding_diagram(broken); });
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Winding Diagram Error");
    EXPECT_TRUE(boxes.seen[0].text.startsWith("Could not generate diagram:\n"));
    EXPECT_NE(out.find("[Page3] winding diagram error:\n"), std::string::npos);
    // A failed redraw leaves the previous diagram in place: the pointer is still the first canvas.
    EXPECT_EQ(p._diagram_canvas, first);
}

TEST_F(WindingPageTest, ThemeSwitchRestylesAndRedrawsOnlyWhenShown) {
    auto page = make_page();
    WindingPage& p = *page;
    printed([&] { p.update_fields(Json{{"Mot_Family", "PMSM"}, {"NumSlots", "24"}, {"num_layers", "Single Layer"}}); });
    // Twelve coils fill the 24 slots once each: row 0 gets 1 and 2, row 11 gets 23 and 24.
    for (int r = 0; r < 12; ++r) {
        set_text(p, r, 1, QString::number(2 * r + 1));
        set_text(p, r, 2, QString::number(2 * r + 2));
    }
    p.show();
    p._update_winding_diagram(p.get_values());
    WindingCanvas* light = p._diagram_canvas;
    ASSERT_NE(light, nullptr);
    EXPECT_FALSE(light->figure().dark());

    // While the page is hidden a theme change only restyles the panel. The canvas stays the same
    // object, still drawn in light colours.
    p.hide();
    set_theme("dark");
    p.refresh_theme();
    EXPECT_TRUE(p._diagram_placeholder->styleSheet().contains("#2b2b2b"));
    EXPECT_EQ(p._diagram_scroll->styleSheet(), "QScrollArea { background-color: #2b2b2b; border: none; }");
    EXPECT_EQ(p._diagram_canvas, light);

    p.show();
    p.refresh_theme();
    // The redraw puts a new canvas in place of the old one, so a pointer kept across
    // refresh_theme() must not be used; from here on the old one serves only as an address to
    // compare.
    ASSERT_NE(p._diagram_canvas, light);
    EXPECT_TRUE(p._diagram_canvas->figure().dark());
    const QImage shot = p._diagram_canvas->grab().toImage();
    EXPECT_EQ(shot.pixel(0, 0), rgb("#353535"));

    set_theme("light");
    p.refresh_theme();
    EXPECT_TRUE(p._diagram_placeholder->styleSheet().contains("#f7f7f7"));
    EXPECT_EQ(p._diagram_scroll->styleSheet(), "");
    EXPECT_FALSE(p._diagram_canvas->figure().dark());
}

}  // namespace
}  // namespace wdg_test

#include <QStackedWidget>
#include <QTest>

#include "app/shell/main_window.hpp"
#include "support/painted_contrast.hpp"

namespace wdg_test {
namespace {

// The diagram in the window at its own size: all of it in the panel, no scrolling, and
// every slot number drawn inside the panel with text that stands out from its bubble.
TEST_F(WindingPageTest, AtTheWindowsSizeTheWholeDiagramAndEverySlotNumberShow) {
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        set_theme(mode);
        MainWindow w;
        w.show();
        // The window must really be on screen before anything is measured, as layouts and scroll
        // bars only settle once it is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(w.size(), QSize(1000, 700));
        printed([&] { w.show_page3(); });
        auto* p = dynamic_cast<WindingPage*>(w.winding_page);
        ASSERT_NE(p, nullptr);
        Json rows = Json::array();
        // Each coil spans 8 slots, wrapped at 36: coil 1 runs from 1 to 9, coil 15 from 29 to 1.
        // All sides fall on odd slots, so the even ones stay empty and the loop below also checks
        // numbers on slots without a coil.
        for (int i = 1; i <= 18; ++i)
            rows.push_back(Json{{"Coil No.", std::to_string(i)}, {"in slot", std::to_string(2 * i - 1)},
                                {"Out slot", std::to_string((2 * i + 6) % 36 + 1)},
                                {"Phase", i % 3 == 1 ? "Phase A" : i % 3 == 2 ? "Phase B" : "Phase C"},
                                {"Turns", "10"}});
        const Json data{{"Mot_Family", "PMSM"}, {"NumSlots", "36"}, {"NumPoles", "6"}, {"num_layers", "Custom"},
                        {"WindingTable", rows}};
        printed([&] { p->update_fields(data); });
        p->_update_winding_diagram(p->get_values());
        QApplication::processEvents();
        WindingCanvas* canvas = p->_diagram_canvas;
        ASSERT_NE(canvas, nullptr);
        EXPECT_FALSE(p->_diagram_scroll->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(p->_diagram_scroll->verticalScrollBar()->isVisible());
        EXPECT_EQ(canvas->size(), p->_diagram_scroll->viewport()->size());
        EXPECT_GT(canvas->width(), 300);

        const QImage shot = p->_diagram_scroll->grab().toImage();
        const WindingFigure& f = canvas->figure();
        const double dpi = canvas->shown_dpi();
        // The picture is taken of the scroll area, so positions need two shifts: the canvas within
        // that area, and the figure within the canvas.
        const QPointF origin = canvas->mapTo(p->_diagram_scroll, QPoint(0, 0)) + canvas->figure_origin();
        for (int s = 1; s <= 36; ++s) {
            SCOPED_TRACE(s);
            const wl::Point pt = wl::_polar(f.layout().slot_angle(s), wl::_NUM_R);
            const QPoint at = (origin + f.centre_px(dpi) + QPointF(pt.x, -pt.y) * f.unit_px(dpi)).toPoint();
            const QRect around(at - QPoint(6, 6), QSize(13, 13));
            // QImage::copy() fills the parts outside the image with blank pixels, which would
            // spoil the contrast measurement, so the square has to lie inside first. This is also
            // the check that the number is within the panel.
            ASSERT_TRUE(shot.rect().contains(around));
            const QImage number = shot.copy(around);
            // The bubble's fill at its rim, the digits in its middle.
            const int fill = shot.pixelColor(at + QPoint(0, 7)).lightness();
            // The square reaches 6 pixels from the centre and the fill is read at 7, just below
            // it. Measuring lightness against that fill lets one threshold serve both themes and
            // all bubble colours.
            EXPECT_GT(test_support::largest_lightness_step(number, fill), 90);
        }
    }
}

TEST_F(WindingPageTest, TheResistanceFieldCarriesItsWholeText) {
    auto page = make_page();
    WindingPage& p = *page;
    p.resize(1000, 600);
    p.show();
    const QString three = "Phase A: 0.8564, Phase B: 0.8564, Phase C: 0.8564";
    // Written by the page, as a project's saved resistance is.
    printed([&] { p.update_fields(Json{{"phase_resistance", three.toStdString()}}); });
    QApplication::processEvents();
    const bool fits = p.resistance_input->fontMetrics().horizontalAdvance(three) <
                      p.resistance_input->contentsRect().width();
    EXPECT_TRUE(fits || p.resistance_input->toolTip() == three);
    // The tooltip is required even when the text fits, so the full value can be read at any width.
    EXPECT_EQ(p.resistance_input->toolTip(), three);
    // QLineEdit leaves the cursor at the end after setText() and scrolls there, which would hide
    // Phase A in a narrow field; position 0 keeps the start in view.
    EXPECT_EQ(p.resistance_input->cursorPosition(), 0);
}

}  // namespace
}  // namespace wdg_test
