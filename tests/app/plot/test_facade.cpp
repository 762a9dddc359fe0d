// The plot layer drawn offscreen: line looks, legends, PNG size and margins, tick labels under
// a decimal-comma locale, banded maps with iso-line labels and colour bars, the 3-D surface.
#include <gtest/gtest.h>

#include <QLocale>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/plot/axes3d.hpp"
#include "app/plot/colorbar.hpp"
#include "app/plot/contours.hpp"
#include "app/plot/figure.hpp"
#include "app/plot/tri_bands.hpp"
#include "app/shell/theme.hpp"
#include "app/plot/plot_probe.hpp"
#include "app/plot/qcp.hpp"

namespace {

using plot_probe::at;
using plot_probe::near;
using plot_probe::rgb;
using plot_probe::shot;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> range(double a, double b, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(a + (b - a) * i / (n - 1));
    return v;
}

// Along the pixel row of a horizontal line, how many pixels have the line's colour and how
// many the background's, between two x values.
struct RowCount {
    int line = 0, background = 0;
};
RowCount count_row(const QImage& img, const plot::Axes& ax, double y, double x0, double x1, const QColor& color,
                   const QColor& bg) {
    RowCount best;
    const QPointF a = ax.to_pixel(x0, y), b = ax.to_pixel(x1, y);
    // The row of the line's centre is one of the three nearest the exact pixel.
    for (int dy = -1; dy <= 1; ++dy) {
        RowCount c;
        for (int px = int(a.x()); px <= int(b.x()); ++px) {
            const QColor p(img.pixel(px, int(a.y()) + dy));
            if (near(p, color, 40)) ++c.line;
            if (near(p, bg, 2)) ++c.background;
        }
        if (c.line > best.line) best = c;
    }
    return best;
}

}  // namespace

TEST(Facade, LineStylesAndNanGapsAsDrawn) {
    plot::Figure fig(6, 4);
    plot::Axes& ax = fig.add_axes();
    const std::vector<double> x = range(0, 10, 11);
    const auto flat = [&](double v) { return std::vector<double>(x.size(), v); };
    std::vector<double> gapped = flat(4.0);
    gapped[5] = kNaN;
    ax.plot(x, flat(1.0), {QColor(255, 0, 0), 1.8, "solid"});
    plot::LineStyle dashed{QColor(0, 0, 255), 1.8, "dashed"};
    dashed.style = "--";
    ax.plot(x, flat(2.0), dashed);
    plot::LineStyle dotted{QColor(0, 128, 0), 1.8, "dotted"};
    dotted.style = ":";
    ax.plot(x, flat(3.0), dotted);
    ax.plot(x, gapped, {QColor(255, 0, 255), 1.8, "gapped"});
    ax.set_ylim(0, 5);
    const QImage img = shot(fig);
    const QColor bg = at(img, ax.to_pixel(5, 4.5));

    struct Case {
        const char* name;
        double y;
        QColor color;
        bool gaps;
    };
    const Case cases[] = {{"solid", 1.0, QColor(255, 0, 0), false},
                          {"dashed", 2.0, QColor(0, 0, 255), true},
                          {"dotted", 3.0, QColor(0, 128, 0), true}};
    for (const Case& c : cases) {
        const RowCount n = count_row(img, ax, c.y, 0.5, 9.5, c.color, bg);
        EXPECT_GT(n.line, 50) << c.name;
        if (c.gaps)
            EXPECT_GT(n.background, 20) << c.name << " has no gaps along its length";
        else
            EXPECT_EQ(n.background, 0) << c.name << " is broken";
    }
    // The solid line's centre row has the exact colour.
    bool exact = false;
    for (int dy = -1; dy <= 1; ++dy) {
        const QPointF p = ax.to_pixel(5.0, 1.0) + QPointF(0, dy);
        exact = exact || near(at(img, p), QColor(255, 0, 0));
    }
    EXPECT_TRUE(exact);
    // No line spans the NaN value: both its neighbouring segments are left out.
    EXPECT_EQ(count_row(img, ax, 4.0, 4.2, 5.8, QColor(255, 0, 255), bg).line, 0);
    EXPECT_GT(count_row(img, ax, 4.0, 1.0, 3.5, QColor(255, 0, 255), bg).line, 30);
}

TEST(Facade, LegendListsLabelledLinesInOrderAndBestStaysClearOfTheData) {
    plot::Figure fig(6, 4);
    plot::Axes& ax = fig.add_axes();
    // Data that fill the upper-left quarter, the place the legend would take first.
    std::vector<double> x, y;
    for (int i = 0; i <= 25; ++i) {
        const double level = 5.0 + 0.2 * i;
        x.push_back(i % 2 ? 5.0 : 0.0);
        y.push_back(level);
        x.push_back(i % 2 ? 0.0 : 5.0);
        y.push_back(level);
    }
    ax.plot(x, y, {QColor(), 1.5, "Phase A"});
    ax.plot({0, 10}, {0, 0}, {QColor(), 1.0, ""});
    plot::LineStyle v{QColor("#d62728"), 1.3, "Max: 3000 rpm"};
    v.style = ":";
    ax.axvline(8.0, v);
    ax.plot({0, 10}, {1, 1}, {QColor(), 1.0, "Phase B"});
    ax.set_xlim(0, 10);
    ax.set_ylim(0, 10);
    ax.legend(9);
    shot(fig);
    EXPECT_EQ(ax.legend_labels(), (std::vector<QString>{"Phase A", "Max: 3000 rpm", "Phase B"}));
    // The unlabelled line took a colour of the automatic sequence but no entry.
    ASSERT_EQ(ax.lines().size(), 3u);
    EXPECT_EQ(ax.lines()[0]->pen().color(), QColor("#1f77b4"));
    EXPECT_EQ(ax.lines()[1]->pen().color(), QColor("#ff7f0e"));
    const QRect box = ax.legend_box()->outerRect();
    const QRectF filled(ax.to_pixel(0, 10), ax.to_pixel(5, 5));
    EXPECT_FALSE(QRectF(box).intersects(filled.normalized()))
        << "legend at " << box.x() << "," << box.y() << " over the data";
    // Nor over the vertical line.
    EXPECT_FALSE(box.left() < ax.to_pixel(8, 0).x() && box.right() > ax.to_pixel(8, 0).x() && box.top() < ax.to_pixel(0, 1).y() &&
                 box.bottom() > ax.to_pixel(0, 1).y());
}

// A text box in the panel (a parameter box) is kept clear as well: with the data low and the
// box at the upper right, where the legend would go first, the legend goes elsewhere.
TEST(Facade, BestLegendKeepsOffATextBoxInThePanel) {
    for (const char* corner : {"upper right", "upper left"}) {
        SCOPED_TRACE(corner);
        plot::Figure fig(6, 4);
        plot::Axes& ax = fig.add_axes();
        ax.plot({0, 10}, {1, 1}, {QColor(), 1.5, "Phase A"});
        ax.set_xlim(0, 10);
        ax.set_ylim(0, 10);
        const bool right = std::string(corner) == "upper right";
        QCPItemText* note = ax.text_axes(right ? 0.98 : 0.02, 0.98, "Rs=12.34  Rr'=8.90  Lm=50.00", Qt::black, 9);
        note->setPositionAlignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
        ax.legend(9);
        shot(fig);
        const QRectF note_rect = QRectF(note->topLeft->pixelPosition(), note->bottomRight->pixelPosition()).normalized();
        const QRect box = ax.legend_box()->outerRect();
        EXPECT_FALSE(QRectF(box).intersects(note_rect)) << "legend at " << box.x() << "," << box.y();
        EXPECT_LT(box.bottom(), ax.to_pixel(0, 1).y()) << "and still clear of the data";
    }
}

// The library's margin groups keep every member on every side, whichever sides were grouped
// first: under a random hash seed one process in about fifty lost some (the library's and
// the program's hash tables of margin sides disagree but at seed zero).
TEST(Facade, MarginGroupsKeepTheirMembersOnEverySide) {
    EXPECT_EQ(QHashSeed::globalSeed(), 0u);
    const QCP::MarginSides pairs[] = {QCP::msLeft | QCP::msRight, QCP::msTop | QCP::msBottom, QCP::msLeft,
                                      QCP::msBottom};
    for (const QCP::MarginSides first : pairs)
        for (const QCP::MarginSides second : pairs) {
            if (first & second) continue;
            QCustomPlot plot;
            auto* rect = new QCPAxisRect(&plot);
            auto* a = new QCPMarginGroup(&plot);
            auto* b = new QCPMarginGroup(&plot);
            rect->setMarginGroup(first, a);
            rect->setMarginGroup(second, b);
            for (const QCP::MarginSide side : {QCP::msLeft, QCP::msRight, QCP::msTop, QCP::msBottom}) {
                QCPMarginGroup* want = (first & side) ? a : (second & side) ? b : nullptr;
                EXPECT_EQ(rect->marginGroup(side), want) << int(first) << " then " << int(second) << ", side " << side;
                if (want) {
                    EXPECT_TRUE(want->elements(side).contains(rect)) << int(first) << " " << int(second);
                }
            }
        }
}

// A caption sits under the title and over the plotting area, centred over it as the title
// is, whichever of the two is set first, and beside a colour bar too.
TEST(Facade, ACaptionLiesBetweenTheTitleAndThePlottingArea) {
    for (const bool caption_first : {false, true}) {
        SCOPED_TRACE(caption_first ? "caption first" : "title first");
        plot::Figure fig(9, 6);
        plot::Axes& ax = fig.add_axes();
        ax.plot(range(0, 1, 5), range(0, 1000, 5), {QColor(), 1.5, "a"});
        ax.set_ylabel("A label that widens the left margin", 10);
        fig.colorbar(ax, 0.0, 1.0, plot::viridis(), "bar", 9);
        QCPTextElement* caption = nullptr;
        if (caption_first) caption = ax.set_caption("Left out: the rotor side", 9, QColor("#a04000"));
        ax.set_title("Title", 12, true);
        if (!caption_first) caption = ax.set_caption("Left out: the rotor side", 9, QColor("#a04000"));
        fig.render();
        EXPECT_EQ(ax.caption_text(), "Left out: the rotor side");
        EXPECT_EQ(caption->textColor(), QColor("#a04000"));
        const QRect title = ax.title()->outerRect(), below = caption->outerRect(), area = ax.area();
        EXPECT_LE(title.bottom(), below.top());
        EXPECT_LE(below.bottom(), area.top());
        EXPECT_GT(below.height(), 5);
        EXPECT_LE(std::abs(caption->rect().center().x() - area.center().x()), 1);
        EXPECT_LE(std::abs(ax.title()->rect().center().x() - area.center().x()), 1);
    }
}

TEST(Facade, PngAtADpiKeepsTheFigureScaledAndTrimsToATenthOfAnInch) {
    QTemporaryDir dir;
    plot::Figure fig(9, 6);
    EXPECT_EQ(fig.canvas()->size(), QSize(900, 600));
    plot::Axes& ax = fig.add_axes();
    ax.plot(range(0, 1, 5), range(0, 1, 5), {QColor(), 1.5, "a"});
    ax.set_title("Title", 12);
    fig.tight_layout();
    fig.render();
    const QString path = dir.filePath("f.png");
    fig.save_png(path, 150);
    const QImage img = QImage(path).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(img.isNull());
    EXPECT_LE(img.width(), 1350);
    EXPECT_LE(img.height(), 900);
    EXPECT_GT(img.width(), 1000);
    const QRgb bg = img.pixel(0, 0);
    const auto blank_row = [&](int y) {
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg) return false;
        return true;
    };
    const auto blank_col = [&](int x) {
        for (int y = 0; y < img.height(); ++y)
            if (img.pixel(x, y) != bg) return false;
        return true;
    };
    int top = 0, bottom = 0, left = 0, right = 0;
    while (top < img.height() && blank_row(top)) ++top;
    while (bottom < img.height() && blank_row(img.height() - 1 - bottom)) ++bottom;
    while (left < img.width() && blank_col(left)) ++left;
    while (right < img.width() && blank_col(img.width() - 1 - right)) ++right;
    for (int m : {top, bottom, left, right}) EXPECT_LE(m, 15);
    // A folder in place of the file is a clear error.
    EXPECT_THROW(fig.save_png(dir.path(), 150), std::runtime_error);
}

TEST(Facade, EqualAspectAreaKeepsItsLimitsThroughResizesAndExports) {
    // Spans of 2.3 and 2.0 units: a square data unit, whatever the figure's shape.
    const double dx = 2.3, dy = 2.0;
    for (const auto& [w, h] : {std::pair{8.0, 4.0}, std::pair{4.0, 8.0}}) {
        const auto dressed = [](plot::Axes& ax) {
            ax.plot({-3, 3}, {-2, 5}, {QColor(), 1.5, "data past the limits"});
            ax.set_xlabel("Real", 10);
            ax.set_ylabel("Imaginary", 10);
            ax.set_title("Phasors", 12);
        };
        plot::Figure free_fig(w, h);
        plot::Axes& free_ax = free_fig.add_axes();
        dressed(free_ax);
        free_ax.set_xlim(-1.15, 1.15);
        free_ax.set_ylim(-1.15, 0.85);
        free_fig.render();
        const QRect free = free_fig.axes()[0]->area();
        plot::Figure fig(w, h);
        plot::Axes& ax = fig.add_axes();
        dressed(ax);
        ax.set_equal_aspect({-1.15, 1.15}, {-1.15, 0.85});
        EXPECT_TRUE(ax.equal_aspect());
        const auto square = [&](const std::string& when) {
            const QRect a = ax.area();
            SCOPED_TRACE(when + " " + std::to_string(a.width()) + " x " + std::to_string(a.height()));
            EXPECT_EQ(ax.xlim(), (std::pair<double, double>{-1.15, 1.15}));
            EXPECT_EQ(ax.ylim(), (std::pair<double, double>{-1.15, 0.85}));
            EXPECT_LE(std::abs(a.width() / dx - a.height() / dy), 1.0);  // pixels per unit
        };
        fig.render();
        square("drawn");
        // Narrowed or shortened about the free area's centre, the other side kept.
        const QRect a = ax.area();
        EXPECT_LE(std::abs(a.center().x() - free.center().x()), 1);
        EXPECT_LE(std::abs(a.center().y() - free.center().y()), 1);
        EXPECT_EQ(w > h ? a.height() : a.width(), w > h ? free.height() : free.width());
        EXPECT_LT(w > h ? a.width() : a.height(), w > h ? free.width() : free.height());
        // QCustomPlot's own layout after a resize.
        fig.canvas()->resize(int(h * 100), int(w * 100));
        fig.canvas()->setViewport(fig.canvas()->rect());
        fig.canvas()->replot(QCustomPlot::rpImmediateRefresh);
        square("resized");
        // An image export lays out again too.
        fig.canvas()->toPixmap(0, 0, 1.5);
        square("exported");
    }
}

namespace {

// The width in pixels of a pure-blue stroke on white crossing the column x between rows
// y0 and y1: each pixel's share of blue, summed, so antialiased edges count in part.
double blue_width(const QImage& img, int x, int y0, int y1) {
    double w = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        w += (255.0 - QColor(img.pixel(x, y)).red()) / 255.0;
    return w;
}

}  // namespace

TEST(Facade, ArrowShaftsAndTheirLegendStrokesFollowTheAreaWidth) {
    const double frac = 0.012;
    for (const auto& [w, h] : {std::pair{9.0, 6.0}, std::pair{4.0, 8.0}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + " in");
        plot::Figure fig(w, h);
        plot::Axes& ax = fig.add_axes();
        ax.set_xlim(0, 1);
        ax.set_ylim(0, 1);
        QCPItemLine* arrow = ax.arrow(0.1, 0.5, 0.9, 0.5, QColor(0, 0, 255), frac, "shaft");
        ax.legend(9, "upper left");
        const auto check = [&](const QImage& img, double scale, const std::string& when) {
            SCOPED_TRACE(when);
            const double want = frac * ax.area().width();
            EXPECT_NEAR(arrow->pen().widthF(), want, 1e-9);
            const QPointF p = ax.to_pixel(0.4, 0.5) * scale;
            EXPECT_NEAR(blue_width(img, int(p.x()), int(p.y() - 40 * scale), int(p.y() + 40 * scale)), want * scale, 1.0);
            // The tip on the end point: blue just short of it, none just past it.
            const QPointF tip = ax.to_pixel(0.9, 0.5) * scale;
            EXPECT_GT(blue_width(img, int(tip.x() - 2 * scale), int(tip.y() - 40 * scale), int(tip.y() + 40 * scale)), 0.5);
            EXPECT_LT(blue_width(img, int(tip.x() + 2 * scale), int(tip.y() - 40 * scale), int(tip.y() + 40 * scale)), 0.1);
            const QRect r = ax.legend_box()->item(0)->rect();
            const int x = int((r.left() + r.height() / 2) * scale);
            EXPECT_NEAR(blue_width(img, x, int(r.top() * scale), int(r.bottom() * scale)), want * scale, 1.0);
        };
        check(shot(fig), 1.0, "drawn");
        // QCustomPlot's own layout after a resize to the transposed size, then an export at 1.5x.
        fig.canvas()->resize(int(h * 100), int(w * 100));
        fig.canvas()->setViewport(fig.canvas()->rect());
        fig.canvas()->replot(QCustomPlot::rpImmediateRefresh);
        check(fig.canvas()->toPixmap(0, 0, 1.0).toImage().convertToFormat(QImage::Format_RGB32), 1.0, "resized");
        check(fig.canvas()->toPixmap(0, 0, 1.5).toImage().convertToFormat(QImage::Format_RGB32), 1.5, "exported");
    }
}

namespace {

// The first and last pixel rows inside `r` holding a dark (text) pixel; {0, -1} when none.
std::pair<int, int> ink_rows(const QImage& img, const QRect& r) {
    std::pair<int, int> rows{0, -1};
    bool any = false;
    for (int y = std::max(0, r.top()); y <= std::min(img.height() - 1, r.bottom()); ++y)
        for (int x = std::max(0, r.left()); x <= std::min(img.width() - 1, r.right()); ++x) {
            const QColor c(img.pixel(x, y));
            if (std::max({c.red(), c.green(), c.blue()}) >= 110) continue;
            if (!any) rows.first = y;
            rows.second = y, any = true;
            break;
        }
    return rows;
}

}  // namespace

TEST(Facade, LegendLabelsKeepTheirUnderscoresAndDescenders) {
    // The graphs' style: a 9 x 6 in figure at 100 dpi, 9 pt legend, exported at 150 dpi. An
    // arrow entry, a line and a filled patch, none drawn dark, so dark pixels are the labels'.
    plot::Figure fig(9, 6);
    plot::Axes& ax = fig.add_axes();
    ax.set_xlim(0, 1);
    ax.set_ylim(0, 1);
    ax.arrow(0.1, 0.2, 0.9, 0.2, QColor(90, 160, 255), 0.012, "I_stator  1.00 A");
    ax.plot({0.1, 0.9}, {0.4, 0.4}, {QColor(255, 150, 40), 1.5, "gyp"});
    ax.fill_between({0.1, 0.9}, {0.5, 0.5}, {0.6, 0.6}, QColor(120, 220, 120), 0.5, "I_main jig");
    ax.legend(9, "upper left");
    fig.render();
    const QCPLegend* legend = ax.legend_box();
    ASSERT_EQ(legend->itemCount(), 3);
    const std::vector<QString> labels = ax.legend_labels();
    for (const double scale : {1.0, 1.5}) {
        const QImage img = fig.canvas()->toPixmap(0, 0, scale).toImage().convertToFormat(QImage::Format_RGB32);
        for (int i = 0; i < legend->itemCount(); ++i) {
            SCOPED_TRACE(labels[i].toStdString() + " at " + std::to_string(scale));
            // The label drawn alone, unclipped, with the same font and scale.
            QImage alone(int(400 * scale), int(80 * scale), QImage::Format_RGB32);
            alone.fill(Qt::white);
            const double baseline = 50;
            {
                QPainter p(&alone);
                p.scale(scale, scale);
                p.setFont(legend->item(i)->font());
                p.setPen(Qt::black);
                p.drawText(QPointF(5, baseline), labels[i]);
            }
            const auto [top0, bottom0] = ink_rows(alone, alone.rect());
            // Each label reaches more than a pixel below its baseline: "_", g, j, p, y.
            ASSERT_GT(bottom0, int(baseline * scale) + 1);
            // In the legend: the entry's rows and half the spacing to its neighbours.
            const QRect r = legend->item(i)->outerRect();
            const int half = legend->rowSpacing() / 2;
            const QRect rows(QPoint(int(r.left() * scale), int((r.top() - half) * scale)),
                             QPoint(int(r.right() * scale), int((r.bottom() + half) * scale)));
            const auto [top, bottom] = ink_rows(img, rows);
            ASSERT_LE(top, bottom) << "no label in the entry";
            // As deep below the label's top as when drawn alone: the rows of the underscore and
            // the descenders hold dark pixels.
            EXPECT_EQ(bottom - top, bottom0 - top0);
        }
    }
}

TEST(Facade, TickLabelsAreCLocaleUnderAGermanUser) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const QLocale qbefore;
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    QLocale::setDefault(QLocale(QLocale::German));
    {
        plot::Figure fig(6, 4);
        plot::Axes& ax = fig.add_axes();
        ax.plot({0, 1}, {0, 1}, {QColor(), 1.0, ""});
        ax.set_xlim(0, 1);
        ax.set_ylim(0, 1);
        shot(fig);
        EXPECT_TRUE(ax.x_axis()->tickVectorLabels().contains("0.5"));
        EXPECT_TRUE(ax.y_axis()->tickVectorLabels().contains("0.5"));
        EXPECT_FALSE(ax.x_axis()->tickVectorLabels().contains("0,5"));
    }
    QLocale::setDefault(qbefore);
    std::setlocale(LC_ALL, before.c_str());
}

namespace {

// z = 10 x + 10 y on a 9 x 9 grid over [0, 2] x [0, 2], one NaN node near a corner.
struct BandedMap {
    std::vector<double> x = range(0, 2, 9), y = range(0, 2, 9);
    plot::Grid z;
    plot::BandColors bands;
    BandedMap() {
        for (double yv : y) {
            z.emplace_back();
            for (double xv : x) z.back().push_back(10 * xv + 10 * yv);
        }
        z[7][1] = kNaN;  // node (0.25, 1.75)
        bands.edges = {0, 10, 20, 30, 35};
        bands.colors = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(200, 200, 0)};
        bands.above = QColor(90, 0, 90);
    }
};

}  // namespace

TEST(Facade, BandedMapColoursItsNodesAndLeavesNanCellsEmpty) {
    BandedMap m;
    plot::Figure fig(6, 5);
    plot::Axes& ax = fig.add_axes();
    ax.contourf(m.x, m.y, m.z, m.bands);
    const QImage img = shot(fig);
    // Nodes whose neighbours all lie in their band: (0.5, 0.25) is 7.5, (1.0, 1.0) is 20
    // but its band edge runs through it, so (0.75, 0.75) is 15, (1.25, 1.5) is 27.5, (2, 2)
    // is 40, past the last edge in the upper open band.
    struct Node {
        double x, y;
        QColor color;
    };
    const Node nodes[] = {{0.5, 0.25, QColor(200, 0, 0)},
                          {0.75, 0.75, QColor(0, 200, 0)},
                          {1.25, 1.5, QColor(0, 0, 200)},
                          {1.875, 1.875, QColor(90, 0, 90)}};
    for (const Node& n : nodes) EXPECT_TRUE(near(at(img, ax.to_pixel(n.x, n.y)), n.color)) << n.x << "," << n.y << " " << rgb(at(img, ax.to_pixel(n.x, n.y)));
    // The four cells round the NaN node show the axes' background at their centres.
    const QColor bg = ax.rect()->backgroundBrush().style() == Qt::NoBrush ? QColor(Qt::white) : ax.rect()->backgroundBrush().color();
    for (double cx : {0.125, 0.375})
        for (double cy : {1.625, 1.875}) EXPECT_TRUE(near(at(img, ax.to_pixel(cx, cy)), bg)) << cx << "," << cy;
    // A neighbouring cell is filled.
    EXPECT_FALSE(near(at(img, ax.to_pixel(0.625, 1.625)), bg));
}

TEST(Facade, ScatteredBandsFillTheirRingAndLeaveItsHoleOpen) {
    // The band 0.02-0.08 of the bowl is a ring round its bottom.
    const plot_probe::Scatter s = plot_probe::bowl();
    plot::Figure fig(5, 5);
    plot::Axes& ax = fig.add_axes();
    ax.tricontourf(plot::triangulate(s.x, s.y, s.z), {{0.02, 0.08}, {QColor(200, 0, 0)}, std::nullopt, std::nullopt});
    const QImage img = shot(fig);
    const QColor bg = ax.rect()->backgroundBrush().style() == Qt::NoBrush ? QColor(Qt::white) : ax.rect()->backgroundBrush().color();
    EXPECT_TRUE(near(at(img, ax.to_pixel(0.5, 0.5)), bg)) << rgb(at(img, ax.to_pixel(0.5, 0.5)));  // the hole
    for (const auto& [px, py] : {std::pair{0.7, 0.5}, std::pair{0.5, 0.3}, std::pair{0.36, 0.64}})
        EXPECT_TRUE(near(at(img, ax.to_pixel(px, py)), QColor(200, 0, 0), 4)) << px << "," << py;
    EXPECT_TRUE(near(at(img, ax.to_pixel(0.05, 0.05)), bg));  // outside the ring
}

TEST(Facade, ColourBarTicksAtUnevenEdgesAndPointedEnds) {
    BandedMap m;
    plot::BandColors bands;
    bands.edges = {85.5, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 97.25};
    for (std::size_t k = 0; k + 1 < bands.edges.size(); ++k) bands.colors.push_back(QColor(20 * int(k), 100, 100));
    bands.below = QColor(0, 0, 90);
    bands.above = QColor(250, 0, 0);
    plot::Figure fig(7, 5);
    plot::Axes& ax = fig.add_axes();
    ax.plot({0, 1}, {0, 1}, {QColor(), 1.0, ""});
    plot::ColorBar& bar = fig.colorbar(ax, bands, "Efficiency (%)", 9, 0.02);
    const QImage img = shot(fig);
    const QVector<double> ticks = bar.value_axis()->tickVector();
    ASSERT_EQ(std::size_t(ticks.size()), bands.edges.size());
    for (int i = 0; i < ticks.size(); ++i) EXPECT_DOUBLE_EQ(ticks[i], bands.edges[std::size_t(i)]);
    EXPECT_EQ(bar.value_axis()->label(), "Efficiency (%)");
    // Both ends point: the colours of the open bands lie past the bar's ends on its axis.
    const QRectF r = bar.bar_rect();
    ASSERT_GT(bar.end_length(), 3.0);
    const double mid = r.center().x();
    EXPECT_TRUE(near(at(img, QPointF(mid, r.top() - bar.end_length() / 3)), QColor(250, 0, 0), 3));
    EXPECT_TRUE(near(at(img, QPointF(mid, r.bottom() + bar.end_length() / 3)), QColor(0, 0, 90), 3));
    // A point of an end: beside the tip the figure shows through.
    EXPECT_FALSE(near(at(img, QPointF(r.left() + 1, r.top() - bar.end_length() * 0.8)), QColor(250, 0, 0), 30));
    // The bar is axes of its own, on top where the pointer would find it.
    EXPECT_EQ(fig.axes_at(r.center()), static_cast<plot::AxesLike*>(&bar));
}

TEST(Facade, IsoLineLabelsCarryTheirTextInAGapOfTheLine) {
    // z = y: horizontal iso-lines, labels upright.
    const std::vector<double> x = range(0, 10, 11), y = range(0, 10, 11);
    plot::Grid z;
    for (double yv : y) z.push_back(std::vector<double>(x.size(), yv));
    plot::Figure fig(6, 5);
    plot::Axes& ax = fig.add_axes();
    plot::ContourStyle style;
    style.color = QColor(0, 0, 0);
    style.width_pt = 1.5;
    plot::ContourLines* lines =
        ax.contour(x, y, z, {2.5, 7.5}, style, [](double v) { return QString::number(v) + "%"; }, 8.0);
    ax.set_xlim(0, 10);
    ax.set_ylim(0, 10);
    const QImage img = shot(fig);
    ASSERT_EQ(lines->drawn_labels().size(), 2u);
    for (const auto& label : lines->drawn_labels()) {
        EXPECT_EQ(label.text, QString::number(label.level) + "%");
        EXPECT_NEAR(label.angle_deg, 0.0, 1e-9);
        EXPECT_NEAR(label.centre.y(), ax.to_pixel(0, label.level).y(), 1.0);
        const double half = label.gap_px / 2;
        const auto dark_near = [&](double dx) {
            for (int dy = -1; dy <= 1; ++dy)
                if (at(img, label.centre + QPointF(dx, dy)).lightness() < 100) return true;
            return false;
        };
        // Just inside the gap's ends, beyond the text: no line. Past the gap: the line.
        EXPECT_FALSE(dark_near(half - 1.5)) << label.text.toStdString();
        EXPECT_FALSE(dark_near(-(half - 1.5))) << label.text.toStdString();
        EXPECT_TRUE(dark_near(half + 4)) << label.text.toStdString();
        EXPECT_TRUE(dark_near(-(half + 4))) << label.text.toStdString();
        // The text itself is drawn in the gap.
        bool ink = false;
        for (double dx = -half + 3; dx < half - 3; dx += 1) ink = ink || dark_near(dx);
        EXPECT_TRUE(ink);
    }
}

TEST(Facade, SurfaceTakesViridisByQuadMeanAndTheThemeColoursItsZAxis) {
    plot::Figure fig(7, 5);
    plot::Axes3D& ax = fig.add_axes3d();
    // 2 x 3 nodes: two quads, the second higher.
    const std::vector<double> x{0, 1, 2}, y{0, 1};
    const plot::Grid z{{0, 1, 3}, {1, 2, 5}};
    ax.plot_surface(x, y, z, plot::viridis(), QColor(0, 0, 0), 0.0);
    ax.set_labels("Id (A)", "Iq (A)", "Ld (mH)", 9);
    ax.set_title("Ld map  (Apparent)", 12);
    const QImage img = shot(fig);
    const auto labels = ax.labels();
    EXPECT_EQ(labels[0], "Id (A)");
    EXPECT_EQ(labels[1], "Iq (A)");
    EXPECT_EQ(labels[2], "Ld (mH)");
    EXPECT_EQ(ax.title(), "Ld map  (Apparent)");
    ASSERT_EQ(ax.quads().size(), 2u);
    const plot::Axes3D::Quad& top = ax.quads()[1];
    EXPECT_DOUBLE_EQ(top.mean, 2.75);
    const QPointF centre = ax.project(1.5, 0.5, 2.75);
    EXPECT_TRUE(near(at(img, centre), QColor(253, 231, 37))) << rgb(at(img, centre));
    // The labels are drawn: the area left of and under the surface holds text pixels.
    int ink = 0;
    for (int yy = 0; yy < img.height(); ++yy)
        for (int xx = 0; xx < img.width(); ++xx) ink += QColor(img.pixel(xx, yy)).lightness() < 60;
    EXPECT_GT(ink, 100);
    theme::style_mpl_figure(fig.canvas(), true);
    EXPECT_NE(ax.z_label_color(), QColor(Qt::black));
    EXPECT_GT(ax.z_label_color().lightness(), 128);
}

TEST(Facade, FilledMarkersWithoutALine) {
    plot::Figure fig(6, 4);
    plot::Axes& ax = fig.add_axes();
    struct Case {
        const char* marker;
        double x;
        QColor color;
    };
    const Case cases[] = {{"*", 1, QColor("#d62728")}, {"s", 2, QColor("#2ca02c")}, {"D", 3, QColor("#1f77b4")},
                          {"o", 4, QColor("#9467bd")}};
    for (const Case& c : cases) {
        plot::LineStyle s{c.color, 1.0, QString("m") + c.marker};
        s.style = "none";
        s.marker = c.marker;
        s.marker_pt = 14;
        ax.plot({c.x}, {1.0}, s);
    }
    ax.set_xlim(0, 5);
    ax.set_ylim(0, 2);
    ax.legend(9);
    const QImage img = shot(fig);
    for (const Case& c : cases) {
        EXPECT_TRUE(near(at(img, ax.to_pixel(c.x, 1.0)), c.color)) << c.marker << " " << rgb(at(img, ax.to_pixel(c.x, 1.0)));
        // No line: halfway to the next marker is the background.
        EXPECT_FALSE(near(at(img, ax.to_pixel(c.x + 0.5, 1.0)), c.color, 40)) << c.marker;
    }
    // The star is a star: its points reach out, the notches between them do not.
    const QPointF centre = ax.to_pixel(1, 1.0);
    const double r = 14 * 100.0 / 72 / 2;
    EXPECT_TRUE(near(at(img, centre + QPointF(0, -0.8 * r)), QColor("#d62728"), 40));
    EXPECT_FALSE(near(at(img, centre + QPointF(0, 0.8 * r)), QColor("#d62728"), 40));
    EXPECT_EQ(ax.legend_labels().size(), 4u);
}

TEST(Facade, PanelsAndProxyLegends) {
    plot::Figure fig(6, 6);
    fig.add_axes();
    const std::vector<plot::Axes*> panels = fig.subplots(2);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(fig.axes().size(), 2u);  // the single axes went
    panels[0]->plot({0, 1}, {0, 1}, {QColor("#1f77b4"), 2.0, "drawn"});
    panels[0]->set_ylabel("a long label on the upper panel", 9);
    panels[1]->plot({0, 1}, {5, 6}, {QColor("#d62728"), 2.0, "lower"});
    using Entry = plot::Axes::LegendEntry;
    panels[0]->legend_from({Entry{"proxy one", QColor("#2ca02c"), 1.5, "-", 5, false, "o"},
                            Entry{"proxy two", QColor("#ff7f0e"), 1.5, "-", 4, false, "s"}},
                           8);
    panels[1]->legend(8);
    shot(fig);
    EXPECT_EQ(panels[0]->legend_labels(), (std::vector<QString>{"proxy one", "proxy two"}));
    EXPECT_EQ(panels[1]->legend_labels(), std::vector<QString>{"lower"});
    // Stacked top first, plotting areas aligned whatever their labels.
    const QRect a = panels[0]->area(), b = panels[1]->area();
    EXPECT_LT(a.bottom(), b.top());
    EXPECT_EQ(a.left(), b.left());
    EXPECT_EQ(a.right(), b.right());
}
