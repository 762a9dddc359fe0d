/*
 * Builds the B-H curve view from JSON records and inspects the child widgets it creates. A record
 * with points yields a plot, or a plain table when plotting is switched off, and a record without
 * points yields a note in either mode. Helpers dig the title, the text marks and their anchor
 * points out of the plot. The plotting switch is shared by the whole program, so a test that turns
 * it off has to turn it on again.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTableWidget>
#include "app/plot/qcp.hpp"

#include "app/materials/bh_curve_canvas.hpp"
#include "app/materials/material_text.hpp"

namespace {

// Turns plotting off for one scope. The destructor sets it to true rather than to the earlier
// value, so nesting two of these would switch it on too soon.
struct FlagOff {
    FlagOff() { set_plotting_available_for_tests(false); }
    ~FlagOff() { set_plotting_available_for_tests(true); }
};

// Returns the first text element in the plot's layout, or an empty string if there is none. Empty
// layout cells give a null element, which qobject_cast passes through as null.
QString title_of(QCustomPlot* plot) {
    for (int i = 0; i < plot->plotLayout()->elementCount(); ++i)
        if (auto* t = qobject_cast<QCPTextElement*>(plot->plotLayout()->elementAt(i))) return t->text();
    return {};
}

// Keeps the order in which the items were added, so the tests can rely on the Br mark coming
// before the Hcb one.
std::vector<QCPItemText*> texts_of(QCustomPlot* plot) {
    std::vector<QCPItemText*> out;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(plot->item(i))) out.push_back(t);
    return out;
}

// The plot point a mark's text hangs from (the end of its arrow).
QPointF anchor_of(QCPItemText* text) {
    auto* pos = dynamic_cast<QCPItemPosition*>(text->position->parentAnchor());
    // NaN equals nothing, so a text without a parent position fails the comparison instead of
    // crashing the test.
    return pos ? pos->coords() : QPointF(qQNaN(), qQNaN());
}

// Points are stored as [B, H]. Hc and Hcj are positive here, although they are drawn on the
// negative H side.
const Json kMagnet = Json::parse(R"({"type": "magnet", "name": "N42SH", "Br": 1.29, "Hc": 994529.0,
  "Hcj": 1200000.0, "bh_data": [[1.29, -994529.0], [0.0, 0.0], [0.6, -500000.0]]})");

}  // namespace

// Stored pairs are swapped for plotting, with H as key and B as value. The two points at H = 500
// must keep their stored order, 1.2 before 1.3, while the point at 3000 moves from first to last.
TEST(BHCurveCanvas, SteelCurveIsSortedByHWithStableTiesAndFirstQuadrantLimits) {
    const Json steel = Json::parse(R"({"type": "steel", "name": "M19",
      "bh_data": [[1.5, 3000], [1.2, 500.0], [1.3, 500.0], [0.0, 0.0]]})");
    BHCurveCanvas view(steel);
    auto* plot = view.findChild<QCustomPlot*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_GE(plot->minimumHeight(), 280);
    ASSERT_EQ(plot->graphCount(), 1);
    QCPGraph* g = plot->graph(0);
    std::vector<std::pair<double, double>> pts;
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) pts.push_back({it->key, it->value});
    EXPECT_EQ(pts, (std::vector<std::pair<double, double>>{{0, 0}, {500, 1.2}, {500, 1.3}, {3000, 1.5}}));
    EXPECT_EQ(g->pen().color(), QColor("#1f77b4"));
    EXPECT_EQ(g->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    // A steel curve starts at the origin on both axes, so no empty negative range is shown.
    EXPECT_EQ(plot->xAxis->range().lower, 0.0);
    EXPECT_EQ(plot->yAxis->range().lower, 0.0);
    EXPECT_EQ(title_of(plot), "B-H Curve — M19");
    EXPECT_EQ(plot->xAxis->label(), "H  (A/m)");
    EXPECT_EQ(plot->yAxis->label(), "B  (T)");
    EXPECT_FALSE(plot->legend->visible());
    EXPECT_TRUE(texts_of(plot).empty());
}

TEST(BHCurveCanvas, MagnetMarksRemanenceCoercivitiesAndLegend) {
    BHCurveCanvas view(kMagnet);
    auto* plot = view.findChild<QCustomPlot*>();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(title_of(plot), "Demagnetisation Curve — N42SH");
    EXPECT_EQ(plot->graph(0)->pen().color(), QColor("#d62728"));
    const auto texts = texts_of(plot);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->text(), "Br = 1.290 T");
    // The marks are placed from the Br and Hc fields, not read off the curve: Br sits on the B
    // axis at H = 0, and Hcb on the H axis with its sign turned negative.
    EXPECT_EQ(anchor_of(texts[0]), QPointF(0, 1.29));
    EXPECT_EQ(texts[1]->text(), "Hcb = 994529 A/m");
    EXPECT_EQ(anchor_of(texts[1]), QPointF(-994529, 0));
    ASSERT_EQ(plot->graphCount(), 2);
    // Hcj is drawn as a second graph of two points rather than as an item, which gives it its own
    // legend entry beside the curve.
    QCPGraph* hcj = plot->graph(1);
    EXPECT_EQ(hcj->name(), "Hcj = 1200000 A/m");
    EXPECT_EQ(hcj->pen().color(), QColor("#ff7f0e"));
    EXPECT_EQ(hcj->pen().style(), Qt::DotLine);
    ASSERT_EQ(hcj->data()->size(), 2);
    EXPECT_EQ(hcj->data()->constBegin()->key, -1200000.0);
    EXPECT_TRUE(plot->legend->visible());
    EXPECT_EQ(plot->legend->itemCount(), 2);
    // Counts the straight lines among the plot's items; each successful cast adds one.
    int zero_lines = 0;
    for (int i = 0; i < plot->itemCount(); ++i) zero_lines += qobject_cast<QCPItemStraightLine*>(plot->item(i)) != nullptr;
    EXPECT_EQ(zero_lines, 2);
}

// Changes one field of the magnet at a time. Without Hcj the legend goes but both texts stay; a
// zero Br loses only its own mark; a Br stored as text removes every mark and the legend, though
// Hc and Hcj are still readable.
TEST(BHCurveCanvas, MissingOrUnreadableMarkValues) {
    struct Case {
        const char* what;
        Json change;
        int texts;
        bool legend;
    } cases[] = {
        {"no Hcj", Json::parse(R"({"Hcj": null})"), 2, false},
        {"Br zero", Json::parse(R"({"Br": 0})"), 1, true},
        {"Br as text", Json::parse(R"({"Br": "1.29"})"), 0, false},
    };
    for (const Case& c : cases) {
        Json mat = kMagnet;
        for (auto& [k, v] : c.change.items()) mat[k] = v;
        BHCurveCanvas view(mat);
        auto* plot = view.findChild<QCustomPlot*>();
        ASSERT_NE(plot, nullptr) << c.what;
        EXPECT_EQ(int(texts_of(plot).size()), c.texts) << c.what;
        EXPECT_EQ(plot->legend->visible(), c.legend) << c.what;
        // Bad mark values must not cost the curve any of its points.
        EXPECT_EQ(plot->graph(0)->data()->size(), 3) << c.what;
    }
}

// A missing, empty or null bh_data must look the same with plotting on and off: the note appears
// and no plot is created.
TEST(BHCurveCanvas, NoPointsShowsTheNoteWhateverTheFlag) {
    for (bool flag : {true, false}) {
        set_plotting_available_for_tests(flag);
        for (const char* rec : {R"({"type": "steel"})", R"({"bh_data": []})", R"({"bh_data": null})"}) {
            BHCurveCanvas view(Json::parse(rec));
            auto* note = view.findChild<QLabel*>();
            ASSERT_NE(note, nullptr);
            EXPECT_EQ(note->text(), "No B-H curve data available for this material.");
            EXPECT_EQ(note->styleSheet(), "color: #888; font-style: italic;");
            EXPECT_EQ(view.findChild<QCustomPlot*>(), nullptr);
        }
    }
    set_plotting_available_for_tests(true);
}

TEST(BHCurveCanvas, WithoutPlottingListsPointsInStoredOrder) {
    // Must come before the view, which chooses between plot and table as it is built.
    FlagOff off;
    const Json mat = Json::parse(R"({"type": "magnet", "bh_data": [[1.2, 994529], [0.00012, 1200000.0], [0.5, -1]]})");
    BHCurveCanvas view(mat);
    EXPECT_EQ(view.findChild<QCustomPlot*>(), nullptr);
    auto* table = view.findChild<QTableWidget*>();
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "B (T)");
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "H (A/m)");
    // Six significant digits are shown, so 994529 appears in full while 1200000 turns into
    // 1.2e+06. The rows keep their stored order, unlike the sorted plot.
    EXPECT_EQ(table->item(0, 1)->text(), "994529");
    EXPECT_EQ(table->item(1, 1)->text(), "1.2e+06");
    EXPECT_EQ(table->item(1, 0)->text(), "0.00012");
    EXPECT_EQ(table->item(2, 1)->text(), "-1");
    EXPECT_EQ(table->editTriggers(), QAbstractItemView::NoEditTriggers);
}
