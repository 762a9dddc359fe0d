/*
 * Calls the theme functions in-process and checks palettes, style sheet, saved mode, plot colours
 * and text contrast. The state involved is shared: the palette and style of the one application
 * object, the settings file under TempHome, and std::cout for messages. Tests that depend on the
 * saved mode therefore create a TempHome first, those that restyle the application hold a
 * LightAfterwards, and those that check messages hold a CaptureStdout. Plot tests style a
 * QCustomPlot and read its colours back, and the switch test drives a MainWindow with recording
 * pages.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyle>
#include <iostream>
#include "app/plot/qcp.hpp"
#include <sstream>
#include <stdexcept>

#include "app/shell/main_window.hpp"
#include "app/shell/theme.hpp"
#include "core/infra/json/reader.hpp"
#include "fake_pages.hpp"
#include "temp_home.hpp"

namespace {

// Swaps the buffer beneath std::cout, so it catches what is written through that stream but not
// output of printf.
class CaptureStdout {
public:
    CaptureStdout() : saved_(std::cout.rdbuf(text_.rdbuf())) {}
    // The old buffer must be back before text_ is destroyed, or std::cout would go on writing to a
    // dead one.
    ~CaptureStdout() { std::cout.rdbuf(saved_); }
    std::string str() const { return text_.str(); }

private:
    // Declared before saved_, because the initialiser of saved_ already hands out this stream's
    // buffer.
    std::ostringstream text_;
    std::streambuf* saved_;
};

// Leaves the shared application in the light theme whatever a test did.
struct LightAfterwards {
    // Being a destructor, it also runs when an ASSERT leaves the test early.
    ~LightAfterwards() { theme::apply_theme(qApp, std::string("light")); }
};

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }

}  // namespace

TEST(Theme, PalettesSetEveryRowOfBothModes) {
    struct Row {
        QPalette::ColorRole role;
        // True for a colour that holds in the Disabled group alone; such a role has a second row
        // for the other groups.
        bool disabled_only;
        QColor light, dark;
    };
    const Row rows[] = {
        {QPalette::Window, false, rgb(240, 240, 240), rgb(53, 53, 53)},
        {QPalette::WindowText, false, rgb(0, 0, 0), rgb(220, 220, 220)},
        {QPalette::Base, false, rgb(255, 255, 255), rgb(35, 35, 35)},
        {QPalette::AlternateBase, false, rgb(245, 245, 245), rgb(53, 53, 53)},
        {QPalette::ToolTipBase, false, rgb(255, 255, 255), rgb(53, 53, 53)},
        {QPalette::ToolTipText, false, rgb(0, 0, 0), rgb(220, 220, 220)},
        {QPalette::Text, false, rgb(0, 0, 0), rgb(220, 220, 220)},
        {QPalette::Button, false, rgb(240, 240, 240), rgb(53, 53, 53)},
        {QPalette::ButtonText, false, rgb(0, 0, 0), rgb(220, 220, 220)},
        {QPalette::BrightText, false, rgb(255, 0, 0), rgb(255, 0, 0)},
        {QPalette::Link, false, rgb(0, 120, 215), rgb(42, 130, 218)},
        {QPalette::Highlight, false, rgb(0, 120, 215), rgb(42, 130, 218)},
        {QPalette::HighlightedText, false, rgb(255, 255, 255), rgb(0, 0, 0)},
        {QPalette::PlaceholderText, false, rgb(120, 120, 120), rgb(150, 150, 150)},
        {QPalette::Text, true, rgb(160, 160, 160), rgb(127, 127, 127)},
        {QPalette::ButtonText, true, rgb(160, 160, 160), rgb(127, 127, 127)},
        {QPalette::WindowText, true, rgb(160, 160, 160), rgb(127, 127, 127)},
    };
    const QPalette light = theme::_light_palette(), dark = theme::_dark_palette();
    // The roles with a disabled colour of their own; their general row must not be checked against
    // the Disabled group.
    auto disabled_override = [](QPalette::ColorRole role) {
        return role == QPalette::Text || role == QPalette::ButtonText || role == QPalette::WindowText;
    };
    for (const Row& row : rows) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            // Window is checked in all three groups. Text has two rows: the general one is checked
            // in Active and Inactive, the disabled_only one in Disabled, where light expects 160
            // and not 0.
            const bool applies = row.disabled_only ? group == QPalette::Disabled
                                                   : !(group == QPalette::Disabled && disabled_override(row.role));
            if (!applies) continue;
            EXPECT_EQ(light.color(group, row.role), row.light) << row.role << " group " << group;
            EXPECT_EQ(dark.color(group, row.role), row.dark) << row.role << " group " << group;
        }
    }
    // color() gives a value for a role nobody set as well, so only isBrushSet() can tell a role
    // the palette sets from one it leaves out.
    EXPECT_TRUE(light.isBrushSet(QPalette::Active, QPalette::PlaceholderText));
    EXPECT_FALSE(dark.isBrushSet(QPalette::Active, QPalette::Mid));  // roles not listed stay unset
}

TEST(Theme, ApplyInstallsFusionPaletteAndStyleSheetAndLightRemovesTheDarkRules) {
    TempHome home;
    LightAfterwards restore;
    CaptureStdout out;
    auto style_name = [] { return QApplication::style()->objectName().toLower(); };
    // Starts from another style, so that finding Fusion afterwards can only be the work of
    // apply_theme().
    QApplication::setStyle(QStringLiteral("Windows"));
    ASSERT_EQ(style_name(), QStringLiteral("windows"));
    theme::apply_theme(qApp, std::string("dark"));
    // The hex colours match the dark palette: #dcdcdc is 220, 220, 220, #353535 is 53, 53, 53 and
    // #2a82da is 42, 130, 218.
    EXPECT_EQ(qApp->styleSheet().toStdString(),
              "\nQToolTip { color: #dcdcdc; background-color: #353535; border: 1px solid #2a82da; }\n"
              "QMenu::separator { background: #4a4a4a; height: 1px; }\n");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), rgb(53, 53, 53));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::Text), rgb(127, 127, 127));
    qApp->setStyleSheet(QString());  // a style sheet wraps the style; look beneath it
    EXPECT_EQ(style_name(), QStringLiteral("fusion"));

    QApplication::setStyle(QStringLiteral("Windows"));
    theme::apply_theme(qApp, std::string(" Light"));
    EXPECT_EQ(style_name(), QStringLiteral("fusion"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), rgb(240, 240, 240));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), rgb(0, 120, 215));
    // Goes through dark first, so that an empty style sheet means the dark rules were taken away
    // and not merely that none had been set.
    theme::apply_theme(qApp, std::string("dark"));
    theme::apply_theme(qApp, std::string("light"));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());  // no dark tool tip remains
    EXPECT_EQ(QApplication::palette().color(QPalette::ToolTipBase), rgb(255, 255, 255));

    // Absent mode: the saved one.
    home.write_settings(R"({"theme": "dark"})");
    theme::apply_theme(qApp);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), rgb(53, 53, 53));
    EXPECT_EQ(out.str(), "");

    // Without an application the call only reports, and it names the mode in its normalised form:
    // "DARK" becomes 'dark'.
    theme::apply_theme(nullptr, std::string("DARK"));
    EXPECT_EQ(out.str(), "[theme] could not apply 'dark': there is no application object\n");
}

TEST(Theme, SavedModeIsNormalisedOnReadAndWrite) {
    TempHome home;
    struct Stored {
        const char* json;  // the whole settings file; nullptr: no file
        bool dark;
    };
    // Only the word dark, in any case and with blanks around it, counts as dark. Another word, a
    // value that is no string, a missing key, broken JSON and a missing file all mean light.
    const Stored stored[] = {
        {R"({"theme": " Dark "})", true}, {R"({"theme": "DARK"})", true}, {R"({"theme": "dark"})", true},
        {R"({"theme": "night"})", false}, {R"({"theme": ""})", false},    {R"({"theme": null})", false},
        {R"({"theme": true})", false},    {R"({"theme": 1})", false},     {R"({"cores": 2})", false},
        {"not json", false},              {nullptr, false},
    };
    for (const Stored& s : stored) {
        // Each row starts without a file, so the nullptr row really has none; removing a file that
        // is not there is no error.
        std::filesystem::remove(home.settings());
        if (s.json) home.write_settings(s.json);
        EXPECT_EQ(theme::is_dark(), s.dark) << (s.json ? s.json : "no file");
        EXPECT_EQ(theme::get_theme(), s.dark ? "dark" : "light") << (s.json ? s.json : "no file");
        // The order is figure background, axes background, text, as in the arguments of
        // expect_styled().
        EXPECT_EQ(theme::mpl_colors(), s.dark ? std::make_tuple(std::string("#353535"), std::string("#2b2b2b"),
                                                                std::string("#dcdcdc"))
                                              : std::make_tuple(std::string("white"), std::string("white"),
                                                                std::string("black")));
    }

    struct Written {
        const char* given;
        const char* kept;
    };
    home.write_settings(R"({"cores": 3})");
    for (const Written& w : {Written{"Dark", "dark"}, Written{"blue", "light"}, Written{"", "light"},
                             Written{" DARK\t", "dark"}}) {
        // The return value is the mode that was kept: " DARK\t" gives "dark", and the unknown
        // "blue" gives "light".
        EXPECT_EQ(theme::set_theme(w.given), w.kept);
        // Reads the file itself, since get_theme() normalises on reading and would hide a raw
        // value such as "Dark" on disk.
        const Json saved = infra::read_json(home.read_settings(), infra::JsonEncoding::Utf8);
        EXPECT_EQ(saved.at("theme"), w.kept) << w.given;
        EXPECT_EQ(saved.at("cores"), 3);  // the rest of the file stays
    }

    // The saved mode is set to the opposite of the argument, so the result shows that an explicit
    // argument wins.
    home.write_settings(R"({"theme": "light"})");
    EXPECT_EQ(theme::mpl_colors(true), std::make_tuple(std::string("#353535"), std::string("#2b2b2b"),
                                                       std::string("#dcdcdc")));
    home.write_settings(R"({"theme": "dark"})");
    EXPECT_EQ(theme::mpl_colors(false),
              std::make_tuple(std::string("white"), std::string("white"), std::string("black")));
}

namespace {

// A third axis drawn by the rect itself; its tick colouring can be made to fail.
class Axes3D : public QCPAxisRect, public theme::ZAxisStyling {
public:
    explicit Axes3D(QCustomPlot* plot) : QCPAxisRect(plot) {}
    void set_z_label_color(const QColor& c) override { z_label = c; }
    void set_z_tick_color(const QColor& c) override {
        // Throws before the colour is stored, so z_ticks keeps the value of the last call that
        // worked.
        if (ticks_fail) throw std::runtime_error("no z ticks");
        z_ticks = c;
    }
    QColor z_label, z_ticks;
    bool ticks_fail = false;
};

// Two axes and a colour scale side by side, a row of axes titles above them and a figure title on
// top. Parts that styling must leave alone get colours of their own (red, green, blue), so that a
// change to them would show.
struct TwoAxesPlot {
    TwoAxesPlot() {
        plot.resize(600, 400);
        first = plot.axisRect();
        second = new QCPAxisRect(&plot);
        plot.plotLayout()->addElement(0, 1, second);
        scale = new QCPColorScale(&plot);
        plot.plotLayout()->addElement(0, 2, scale);
        scale->setGradient(QCPColorGradient(QCPColorGradient::gpJet));

        // Inserting at 0 moves the existing rows down. After the second insertion below, the
        // figure title is in row 0, the axes titles in row 1 and the axes in row 2.
        plot.plotLayout()->insertRow(0);
        first_title = new QCPTextElement(&plot, QStringLiteral("Torque"));
        second_title = new QCPTextElement(&plot, QString());
        second_title->setTextColor(Qt::green);
        plot.plotLayout()->addElement(0, 0, first_title);
        plot.plotLayout()->addElement(0, 1, second_title);
        // Ties each title to its axes. The figure title is not marked, and that is what sets it
        // apart from them.
        theme::mark_axes_title(first_title, first);
        theme::mark_axes_title(second_title, second);
        plot.plotLayout()->insertRow(0);
        figure_title = new QCPTextElement(&plot, QStringLiteral("Whole figure"));
        figure_title->setTextColor(Qt::blue);
        plot.plotLayout()->addElement(0, 0, figure_title);

        // QCustomPlot enters a new graph in its legend by itself, hence the single legend item
        // expected below.
        curve = plot.addGraph(first->axis(QCPAxis::atBottom), first->axis(QCPAxis::atLeft));
        curve->setPen(QPen(Qt::red));
        curve->setName(QStringLiteral("torque"));
        curve->setData({0, 1, 2}, {1, 3, 2});
        plot.legend->setVisible(true);
    }
    // Takes the figure colour from a rendered picture, at a corner which no axes cover.
    QColor pixel_at_corner() { return plot.toPixmap(600, 400).toImage().pixelColor(1, 1); }

    // Every part the styling touches, in the given colours.
    void expect_styled(const QColor& fig, const QColor& ax, const QColor& fg) {
        EXPECT_EQ(pixel_at_corner(), fig);
        // The scale draws its axis in an inner rect that is not an element of the plot's own
        // layout, so it is reached through the axis.
        QCPAxisRect* scale_rect = scale->axis()->axisRect();
        for (QCPAxisRect* rect : {first, static_cast<QCPAxisRect*>(second), scale_rect}) {
            EXPECT_EQ(rect->backgroundBrush().color(), ax);
            ASSERT_EQ(rect->axes().size(), 4);
            for (QCPAxis* axis : rect->axes()) {
                EXPECT_EQ(axis->basePen().color(), fg);
                EXPECT_EQ(axis->tickPen().color(), fg);
                EXPECT_EQ(axis->subTickPen().color(), fg);
                EXPECT_EQ(axis->tickLabelColor(), fg);
                EXPECT_EQ(axis->labelColor(), fg);
            }
        }
        EXPECT_EQ(first_title->textColor(), fg);
        EXPECT_EQ(plot.legend->brush().color(), ax);
        EXPECT_EQ(plot.legend->borderPen().color(), fg);
        EXPECT_EQ(plot.legend->textColor(), fg);
        ASSERT_EQ(plot.legend->itemCount(), 1);
        EXPECT_EQ(plot.legend->item(0)->textColor(), fg);
        // Left alone: data, gradient, the empty title, the figure's own title.
        EXPECT_EQ(curve->pen().color(), QColor(Qt::red));
        EXPECT_EQ(scale->gradient(), QCPColorGradient(QCPColorGradient::gpJet));
        EXPECT_EQ(second_title->textColor(), QColor(Qt::green));
        EXPECT_EQ(figure_title->textColor(), QColor(Qt::blue));
    }

    // Owns the elements, the scale and the graph the pointers below refer to; the test must not
    // delete them.
    QCustomPlot plot;
    QCPAxisRect* first = nullptr;
    QCPAxisRect* second = nullptr;
    QCPColorScale* scale = nullptr;
    QCPTextElement *first_title = nullptr, *second_title = nullptr, *figure_title = nullptr;
    QCPGraph* curve = nullptr;
};

}  // namespace

TEST(Theme, StyleFigureRecoloursAxesTitlesAndLegendsButNotData) {
    TempHome home;
    home.write_settings(R"({"theme": "dark"})");
    CaptureStdout out;
    TwoAxesPlot p;

    theme::style_mpl_figure(&p.plot);  // follows the saved mode
    p.expect_styled(rgb(0x35, 0x35, 0x35), rgb(0x2b, 0x2b, 0x2b), rgb(0xdc, 0xdc, 0xdc));
    // Styles the same plot again against the saved dark mode: the argument wins, and nothing of
    // the first colouring may remain.
    theme::style_mpl_figure(&p.plot, false);
    p.expect_styled(QColor(Qt::white), QColor(Qt::white), QColor(Qt::black));

    // No axes at all: only the background.
    QCustomPlot bare;
    // clear() deletes the default axes as well, so any pixel of the picture, here the middle one,
    // shows the background.
    bare.plotLayout()->clear();
    theme::style_mpl_figure(&bare, true);
    EXPECT_EQ(bare.toPixmap(50, 50).toImage().pixelColor(25, 25), rgb(0x35, 0x35, 0x35));

    // A null figure is accepted with and without a mode, and no message is printed for it.
    theme::style_mpl_figure(nullptr);
    theme::style_mpl_figure(nullptr, true);
    EXPECT_EQ(out.str(), "");
}

TEST(Theme, ZAxisFailureStillRecoloursTitleAndLegend) {
    QCustomPlot plot;
    auto* axes = new Axes3D(&plot);
    // Deletes the default axes, leaving Axes3D as the only ones. They go into row 1 because row 0
    // is for the title.
    plot.plotLayout()->clear();
    plot.plotLayout()->addElement(1, 0, axes);
    auto* title = new QCPTextElement(&plot, QStringLiteral("Map"));
    plot.plotLayout()->addElement(0, 0, title);
    theme::mark_axes_title(title, axes);
    // Belongs to these axes' inset layout and not to the plot, so styling has to find it there.
    auto* legend = new QCPLegend;
    axes->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignRight);

    // A first pass without failure gives the ticks the dark colour, which makes it visible below
    // that the failing pass did not change them.
    theme::style_mpl_figure(&plot, true);
    EXPECT_EQ(axes->z_label, rgb(0xdc, 0xdc, 0xdc));
    EXPECT_EQ(axes->z_ticks, rgb(0xdc, 0xdc, 0xdc));

    // In the light pass only the tick step throws: the ticks stay at 0xdc while label, title and
    // legend turn to the light colours.
    axes->ticks_fail = true;
    theme::style_mpl_figure(&plot, false);
    EXPECT_EQ(axes->z_label, QColor(Qt::black));
    EXPECT_EQ(axes->z_ticks, rgb(0xdc, 0xdc, 0xdc));  // the failed step
    EXPECT_EQ(title->textColor(), QColor(Qt::black));
    EXPECT_EQ(legend->borderPen().color(), QColor(Qt::black));
    EXPECT_EQ(legend->brush().color(), QColor(Qt::white));
}

TEST(Theme, SwitchSavesAppliesAndRefreshesPagesInOrderDespiteAFailure) {
    TempHome home;
    LightAfterwards restore;
    // Declared before the window, which is given its address, so it outlives the window.
    RecordingFactory factory;
    factory.rec.failing_refresh = 5;
    MainWindow w(&factory);
    // Capturing begins after the window is built, so only messages of the switch itself are
    // compared.
    CaptureStdout out;
    w._set_theme("dark");
    EXPECT_EQ(out.str(), "[theme] refresh_theme failed on ResultsPage: boom\n");
    // Page 5 is recorded although its refresh fails, and page 6 still gets its turn.
    EXPECT_EQ(factory.rec.refreshes, (std::vector<int>{3, 5, 6}));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), rgb(53, 53, 53));
    EXPECT_EQ(theme::get_theme(), "dark");

    // The same mode again runs every step again.
    factory.rec.failing_refresh = 0;
    w._set_theme(" Dark");
    EXPECT_EQ(factory.rec.refreshes, (std::vector<int>{3, 5, 6, 3, 5, 6}));
    w._set_theme("light");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), rgb(240, 240, 240));
    EXPECT_TRUE(qApp->styleSheet().isEmpty());
    EXPECT_EQ(theme::get_theme(), "light");
}

TEST(Theme, TextColoursOfTheLightLookAreLightenedToReadOnDark) {
    TempHome home;
    theme::set_theme("light");
    EXPECT_EQ(theme::text_colour("#555"), "#555");
    EXPECT_EQ(theme::text_colour("green"), "green");
    theme::set_theme("dark");
    const QColor window(53, 53, 53);
    // On this background #555 itself reaches a contrast of only about 1.6, so it has to be
    // lightened to pass.
    for (const char* light : {"#555", "#666", "#333", "green", "red", "#357", "orange"}) {
        const QColor shown(QString::fromStdString(theme::text_colour(light)));
        ASSERT_TRUE(shown.isValid()) << light;
        // 4.5 is the contrast WCAG asks for normal text at level AA.
        EXPECT_GE(theme::contrast_ratio(shown, window), 4.5) << light << " -> " << shown.name().toStdString();
        const QColor given(QString::fromLatin1(light));
        // Greys have no hue to compare. For the others, lightening must keep the hue; the 2
        // degrees allow for rounding to 8-bit channels.
        if (given.hslSaturation() > 0) { EXPECT_NEAR(shown.hslHue(), given.hslHue(), 2) << light; }
    }
    // A text that is no colour comes back unchanged, even in dark mode.
    EXPECT_EQ(theme::text_colour("not a colour"), "not a colour");
    // The WCAG figures: black on white 21, a colour on itself 1.
    EXPECT_NEAR(theme::contrast_ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(theme::contrast_ratio(window, window), 1.0, 1e-12);
}
