// The two plots as the facade holds them: the force map's mesh, axes and colour bar, the
// spectrum's bubbles, colours, labels and ticks, and the no-data texts.
#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>

#include "app/nvh/nvh_results_window.hpp"
#include "app/plot/colormaps.hpp"
#include "app/shell/temp_home.hpp"
#include "app/shell/theme.hpp"
#include "nvh_fixture.hpp"
#include "support/comma_locale.hpp"

namespace {

using nvh::NVHResultsWindow;
using nvhtest::colour_bars;
using nvhtest::plot_of;
using nvhtest::texts;

// The tests compare the whole vector, so a text left over from an earlier drawing fails them just
// as a missing one does.
std::vector<QString> text_strings(QCustomPlot* p) {
    std::vector<QString> out;
    for (QCPItemText* t : texts(p)) out.push_back(t->text());
    return out;
}

// A record whose spectrum has rows k = 0, 1, 2 at 0, 200 and 400 Hz over `orders` orders.
Json spectrum_only(const std::vector<std::vector<double>>& mag, Json dominant = Json::array()) {
    // Orders are numbered by column from 0 and counted on the first row, so `mag` needs at least
    // one row and rows of equal length.
    Json orders = Json::array(), freqs = Json::array();
    for (std::size_t r = 0; r < mag.front().size(); ++r) orders.push_back(static_cast<int>(r));
    for (std::size_t k = 0; k < mag.size(); ++k) freqs.push_back(200.0 * double(k));
    return Json{{"rpm", 3000.0}, {"frequencies_Hz", freqs}, {"spatial_orders", orders}, {"magnitude_Pa", mag},
                {"dominant", dominant}};
}

// Only order and frequency vary. With harmonic, mechanical order and magnitude the same for each
// component, nothing but the place in the list can decide which ones get a label.
Json component(int r, double f) {
    return Json{{"temporal_harmonic", 1}, {"spatial_order", r}, {"freq_Hz", f}, {"mech_order", 4.0},
                {"magnitude_Pa", 1.0}};
}

}  // namespace

// Both datasets hold the same record, so switching between them changes no data and only makes the
// window draw again. That is what shows whether a second colour bar piles up beside the first.
TEST(NvhViews, ForceMapCellsSpanTheSamplesAndOneColourBarStays) {
    const Json record = nvhtest::spectrum_record();
    NVHResultsWindow w(Json{{"a", record}, {"b", record}});
    QCustomPlot* p = plot_of(w.force_canvas);
    ASSERT_EQ(w.force_canvas->fig->axes().size(), 1u);
    const plot::Axes& ax = *w.force_canvas->fig->axes().front();
    ASSERT_EQ(ax.meshes().size(), 1u);
    EXPECT_EQ(ax.meshes()[0]->property(plot::kColormapProperty).toString(), "viridis");
    EXPECT_EQ(ax.meshes()[0]->data()->keySize(), 64);
    // The 64 angles are 5.625 degrees apart, so the axis runs from -2.8125 to 357.1875 and not to
    // 360. The record's step is in seconds while the axis is in milliseconds, hence the factor
    // 1000.
    EXPECT_EQ(ax.meshes()[0]->data()->valueSize(), 12);
    // Cells centred on the samples: half a spacing beyond the outermost ones.
    const double dtheta = 360.0 / 64, dt = record["dt_s"].get<double>() * 1000;
    const QCPRange x = ax.rect()->axis(QCPAxis::atBottom)->range();
    const QCPRange y = ax.rect()->axis(QCPAxis::atLeft)->range();
    EXPECT_DOUBLE_EQ(x.lower, -dtheta / 2);
    EXPECT_DOUBLE_EQ(x.upper, 360.0 - dtheta + dtheta / 2);
    EXPECT_NEAR(y.lower, -dt / 2, 1e-12);
    EXPECT_NEAR(y.upper, 11 * dt + dt / 2, 1e-12);
    // The colour scale spans the stress map, which may go negative.
    const QCPRange z = ax.meshes()[0]->dataRange();
    EXPECT_NEAR(z.lower, 75.0, 1e-6);
    EXPECT_NEAR(z.upper, 125.0, 1e-6);

    // From here `ax` must not be used, since the redraw replaces the axes it refers to. `p` stays
    // good because the plot widget is kept.
    w.dataset_combo->setCurrentIndex(1);
    const auto bars = colour_bars(p);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(nvhtest::bar_label(bars[0]), "Radial force density  [kPa]");
    const plot::Axes& redrawn = *w.force_canvas->fig->axes().front();  // the first axes went with the redraw
    EXPECT_EQ(redrawn.rect()->axis(QCPAxis::atBottom)->label(), QString::fromUtf8("Air-gap position \u03B8  [mech. deg]"));
    EXPECT_EQ(redrawn.rect()->axis(QCPAxis::atLeft)->label(), "Time  [ms]");
    EXPECT_EQ(redrawn.title()->text(),
              QString::fromUtf8("Radial Maxwell Stress  P\u1D63(\u03B8, t)  \u2014 one electrical period"));

    // No map, or one whose size disagrees with its axes: the text alone.
    for (const char* broken : {"empty", "short"}) {
        Json r = record;
        if (std::string(broken) == "empty")
            r["time_ms"] = Json::array();
        else
            r["theta_deg"].erase(r["theta_deg"].size() - 1);
        // Called directly, past the combo box. In the first round the canvas still holds a full
        // map, so the checks below also prove that its mesh, bar and title are cleared away. The
        // second round has 63 angles against a map 64 wide.
        w._plot_force_map(r);
        EXPECT_EQ(text_strings(p), std::vector<QString>{"No force-map data"}) << broken;
        EXPECT_TRUE(colour_bars(p).empty());
        EXPECT_TRUE(w.force_canvas->fig->axes().front()->meshes().empty());
        EXPECT_EQ(w.force_canvas->fig->axes().front()->title(), nullptr);
    }
}

TEST(NvhViews, SpectrumBubblesLeaveOutTheStaticRow) {
    // The 1e9 sits in the 0 Hz row. If it counted towards the maximum, the other bubbles would all
    // shrink to about the smallest size and fall to the bottom colour.
    NVHResultsWindow w(Json{{"a", spectrum_only({{1e9, 5.0}, {10.0, 5.0}, {0.0, 2.0}})}});
    const plot::Axes& ax = *w.spec_canvas->fig->axes().front();
    ASSERT_EQ(ax.scatters().size(), 1u);
    const plot::Bubbles* b = ax.scatters()[0];
    EXPECT_EQ(b->property(plot::kColormapProperty).toString(), "plasma");
    ASSERT_EQ(b->points().size(), 4u);
    const double px_per_pt = 100.0 / 72.0;
    std::vector<double> areas, xs;
    for (const auto& pt : b->points()) {
        const double d_pt = pt.diameter_px / px_per_pt;
        // Area in square points is 4 + 600 * amplitude / largest: with a largest of 10, the
        // amplitudes 10, 5, 0 and 2 give 604, 304, 4 and 124. Rounding to nine decimals takes off
        // the floating-point residue, so the vectors can be compared exactly.
        areas.push_back(std::round(M_PI * d_pt * d_pt / 4 * 1e9) / 1e9);
        xs.push_back(pt.x);
        EXPECT_NEAR(pt.fill.alphaF(), 0.85, 1e-3);
    }
    EXPECT_EQ(xs, (std::vector<double>{200, 200, 400, 400}));
    EXPECT_EQ(areas, (std::vector<double>{604, 304, 4, 124}));
    // Colours over the kept amplitudes only: 10 at the top, 0 at the bottom.
    const plot::Colormap plasma("plasma");
    // rgb() ignores alpha, so the 0.85 opacity checked above doesn't disturb the comparison with
    // the opaque table colour.
    EXPECT_EQ(b->points()[0].fill.rgb(), plasma.at(1.0).rgb());
    EXPECT_EQ(b->points()[2].fill.rgb(), plasma.at(0.0).rgb());
    EXPECT_EQ(b->edge().color().rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(b->edge().widthF(), 0.3 * px_per_pt, 1e-12);
    const auto bars = colour_bars(plot_of(w.spec_canvas));
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(nvhtest::bar_label(bars[0]), "Force amplitude  [Pa]");
    EXPECT_EQ(bars[0]->property(plot::kColormapProperty).toString(), "plasma");
    EXPECT_EQ(ax.rect()->axis(QCPAxis::atBottom)->label(), "Frequency  [Hz]   (at 3000 RPM)");
    EXPECT_EQ(ax.rect()->axis(QCPAxis::atLeft)->label(), "Spatial order  r  (mode shape)");

    // All zero: every marker the smallest, all at the low end of the scale.
    w._plot_spectrum(spectrum_only({{0, 0}, {0, 0}, {0, 0}}));
    for (const auto& pt : w.spec_canvas->fig->axes().front()->scatters()[0]->points()) {
        EXPECT_NEAR(M_PI * std::pow(pt.diameter_px / px_per_pt, 2) / 4, 4.0, 1e-9);
        EXPECT_EQ(pt.fill.rgb(), plasma.at(0.0).rgb());
    }
    // A record without a speed is still drawn, with 0 in the axis label. An empty record instead
    // replaces the bubbles and their bar with the text.
    Json no_rpm = spectrum_only({{0, 0}, {1, 0}, {0, 0}});
    no_rpm.erase("rpm");
    w._plot_spectrum(no_rpm);
    EXPECT_EQ(w.spec_canvas->fig->axes().front()->rect()->axis(QCPAxis::atBottom)->label(),
              "Frequency  [Hz]   (at 0 RPM)");
    w._plot_spectrum(Json::object());
    EXPECT_EQ(text_strings(plot_of(w.spec_canvas)), std::vector<QString>{"No spectrum data"});
    EXPECT_TRUE(colour_bars(plot_of(w.spec_canvas)).empty());
}

TEST(NvhViews, TheFiveStrongestAreLabelledTheSameUnderAnyLocale) {
    Json dominant = Json::array();
    // Seven components go in, and the first five in list order are labelled: the 599.6 Hz one
    // leads although its frequency isn't the lowest, and orders 5 and 6 are dropped.
    dominant.push_back(component(4, 599.6));
    for (int i = 1; i < 7; ++i) dominant.push_back(component(i, 200.0 * i));
    const Json record = spectrum_only({{0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, {5, 4, 3, 2, 1}}, dominant);
    // Each call builds a new window, so the labels are formatted under whatever locale is set at
    // that moment. The checks inside are EXPECT because gtest's ASSERT needs a function returning
    // void.
    const auto labels = [&] {
        NVHResultsWindow w(Json{{"a", record}});
        std::vector<QString> out;
        for (QCPItemText* t : texts(plot_of(w.spec_canvas))) {
            EXPECT_TRUE(t->font().bold());
            EXPECT_EQ(t->font().pixelSize(), 11);  // 8 pt at 100 dpi
            EXPECT_EQ(t->color(), QColor("#b00020"));
            EXPECT_EQ(t->positionAlignment(), Qt::AlignLeft | Qt::AlignBottom);
            out.push_back(t->text());
        }
        return out;
    };
    const std::vector<QString> expected = {" r=4, 600 Hz", " r=1, 200 Hz", " r=2, 400 Hz", " r=3, 600 Hz", " r=4, 800 Hz"};
    EXPECT_EQ(labels(), expected);
    {
        test_support::CommaLocale comma;
        // A default-constructed QLocale takes the current default, which is put back by hand
        // below. The EXPECT between them doesn't return on failure, so the restore is reached.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German));
        EXPECT_EQ(labels(), expected);
        QLocale::setDefault(before);
    }
    NVHResultsWindow w(Json{{"a", record}});
    const QCPItemText* first = texts(plot_of(w.spec_canvas)).front();
    // The label is anchored at the unrounded frequency, 599.6, even though its text says 600.
    EXPECT_DOUBLE_EQ(first->position->coords().x(), 599.6);
    EXPECT_DOUBLE_EQ(first->position->coords().y(), 4.0);
    Json two = record;
    // Fewer than five components simply give fewer labels, and a record without the key gives
    // none.
    two["dominant"] = Json{component(1, 200), component(2, 400)};
    w._plot_spectrum(two);
    EXPECT_EQ(texts(plot_of(w.spec_canvas)).size(), 2u);
    two.erase("dominant");
    w._plot_spectrum(two);
    EXPECT_TRUE(texts(plot_of(w.spec_canvas)).empty());
}

TEST(NvhViews, OrderTicksEverySecondAboveSixteen) {
    NVHResultsWindow w(Json::object());
    struct Case {
        int orders;
        std::vector<double> ticks;
    };
    const auto every = [](int last, int step) {
        std::vector<double> v;
        for (int r = 0; r <= last; r += step) v.push_back(r);
        return v;
    };
    // The cases 17 and 16 sit on either side of the switch: 17 orders are ticked 0, 2, ... 16,
    // while 16 orders are ticked 0, 1, ... 15.
    for (const Case& c : {Case{33, every(32, 2)}, Case{17, every(16, 2)}, Case{16, every(15, 1)}}) {
        w._plot_spectrum(spectrum_only(std::vector<std::vector<double>>(3, std::vector<double>(std::size_t(c.orders), 1.0))));
        QCPAxis* y = w.spec_canvas->fig->axes().front()->rect()->axis(QCPAxis::atLeft);
        // The cast gives null if the axis has another kind of ticker, so the ASSERT has to come
        // before the ticks are read. They lie in a map sorted by position, which lets `at` be
        // compared in order.
        auto ticker = y->ticker().dynamicCast<QCPAxisTickerText>();
        ASSERT_TRUE(ticker);
        std::vector<double> at;
        for (auto it = ticker->ticks().constBegin(); it != ticker->ticks().constEnd(); ++it) {
            at.push_back(it.key());
            EXPECT_EQ(it.value(), QString::number(int(it.key())));
        }
        EXPECT_EQ(at, c.ticks) << c.orders;
    }
}

TEST(NvhViews, ColourBarsShowTheirColoursInTheDarkTheme) {
    TempHome home;
    // The theme is set before the window is built, so both canvases are drawn dark from the start.
    theme::set_theme("dark");
    NVHResultsWindow w(Json{{"a", nvhtest::spectrum_record()}});
    for (nvh::_Canvas* c : {w.force_canvas, w.spec_canvas}) {
        QCustomPlot* p = plot_of(c);
        // The image is taken at the widget's own size, so the bar's rectangle, laid out by the
        // immediate replot, can be used directly as pixel coordinates in it.
        p->resize(800, 500);
        p->replot(QCustomPlot::rpImmediateRefresh);
        const QImage shot = p->toPixmap(800, 500).toImage();
        const auto bars = colour_bars(p);
        ASSERT_EQ(bars.size(), 1u);
        const QRect r = bars[0]->rect();
        const plot::Colormap cmap(bars[0]->property(plot::kColormapProperty).toString().toStdString());
        // Near the top the table's last colour, near the bottom its first.
        for (const auto& [y, t] : {std::pair{r.top() + 1, 1.0}, std::pair{r.bottom() - 1, 0.0}}) {
            const QColor seen = shot.pixelColor(r.center().x(), y), want = cmap.at(t);
            EXPECT_NEAR(seen.red(), want.red(), 12) << y;
            EXPECT_NEAR(seen.green(), want.green(), 12) << y;
            EXPECT_NEAR(seen.blue(), want.blue(), 12) << y;
        }
        // The axes themselves take the dark background.
        EXPECT_EQ(bars[0]->backgroundBrush().color(), QColor(QString::fromUtf8(theme::DARK_AX.data(), 7)));
    }
}
