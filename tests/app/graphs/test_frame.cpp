// The Graphs page in the real main window: its first look, the navigator of each family and
// the panels' theme.
#include <QSplitter>
#include <QTest>

#include "app/graphs/graph_tables.hpp"
#include "app/shell/theme.hpp"
#include "graphs_fixture.hpp"

using namespace gtest_graphs;

namespace {

// Checks the Graphs page by its visible state and by the plots that the fixture's log records. A
// family is set and sometimes a results file written, update_fields then rebuilds the navigator
// and loads the record, and a tree click, show_graph or theme switch causes the drawing. Texts and
// style sheets are compared with literals, so a wording or colour changed in the page must be
// changed here too. Some tests replace state shared by the whole process (a registered plot, the
// application theme, the theme service) and put it back before the next test.
class GraphsFrame : public GraphsWindow {};

}  // namespace

TEST_F(GraphsFrame, StartsOnThePlaceholderWithSixButtons) {
    EXPECT_EQ(placeholder(),
              "Select a graph from the navigator on the left.\n\nGraphs will appear here once simulation data is loaded.");
    EXPECT_FALSE(canvas_shown());
    EXPECT_FALSE(scale_shown());
    // isHidden reports an explicit hide, so it can tell a hidden widget from one whose window has
    // not been shown yet; isVisible would be false for both.
    EXPECT_TRUE(page->solver_info_label->isHidden());
    EXPECT_TRUE(page->nvh_btn->isHidden());
    struct Button {
        QPushButton* b;
        const char* text;
        const char* style;
        const char* tip;
    };
    // Seven rows for the six buttons on show: the NVH button is built and styled like the others
    // but starts hidden. An empty tip means the button must have no tooltip.
    const Button buttons[] = {
        {page->refresh_btn, "Refresh", "background-color: #2196F3; color: white; font-weight: bold; padding: 4px 12px;", ""},
        {page->export_graphs_btn, "Export All Graphs",
         "background-color: #4CAF50; color: white; font-weight: bold; padding: 4px 12px;", ""},
        {page->export_data_btn, "Export Data",
         "background-color: #00796B; color: white; font-weight: bold; padding: 4px 12px;",
         "Export all simulation data to an Excel (.xlsx) file"},
        {page->report_btn, "Generate Report",
         "background-color: #C62828; color: white; font-weight: bold; padding: 4px 12px;",
         "Generate a full PDF simulation report with graphs and results"},
        {page->fd_no_load_btn, "Flux Density \u2013 No Load",
         "background-color: #9C27B0; color: white; font-weight: bold; padding: 4px 10px;", ""},
        {page->fd_on_load_btn, "Flux Density \u2013 On Load",
         "background-color: #FF5722; color: white; font-weight: bold; padding: 4px 10px;", ""},
        {page->nvh_btn, "NVH / Acoustics", "background-color: #3F51B5; color: white; font-weight: bold; padding: 4px 10px;",
         "Open the NVH / acoustic analysis window (force spectrum + audio synthesis)"},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.b->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(b.b->styleSheet(), QString::fromUtf8(b.style)) << b.text;
        EXPECT_EQ(b.b->toolTip(), QString::fromUtf8(b.tip)) << b.text;
        EXPECT_GE(b.b->minimumHeight(), 30);
        // isVisibleTo asks whether the button would be seen if the page were, which gives a useful
        // answer before window->show() below. The NVH button is left out because it waits for
        // results with a spectrum.
        if (b.b != page->nvh_btn) { EXPECT_TRUE(b.b->isVisibleTo(page) && b.b->isEnabled()) << b.text; }
    }
    window->show();
    console([&] { window->show_page6(); });
    // The splitter holds the navigator between 210 and 280 px wherever it is dragged.
    for (int wanted : {50, 230, 600}) {
        // A request of 50 asks for {50, 1050} and must come back as at least 210; 600 asks for
        // {600, 500} and must come back as at most 280. For 230 only the range is checked, not the
        // exact width.
        page->splitter->setSizes({wanted, 1100 - wanted});
        const int w = page->splitter->sizes().at(0);
        EXPECT_GE(w, 210) << wanted;
        EXPECT_LE(w, 280) << wanted;
    }
}

TEST_F(GraphsFrame, NavigatorFollowsTheFamily) {
    // The counts are what must be left after the tree has dropped the graphs a family is not
    // offered, so PMSM and SynRM share a navigator yet differ by six leaves.
    struct Case {
        const char* family;
        std::size_t groups, leaves;
        const std::vector<graphs::NavGroup>* nav;
    };
    // A motor without magnets is offered no back-EMF, cogging, no-load field or loss and no
    // magnet loss; the switched-reluctance motor none of the d-q inductances, gap field,
    // losses, torque-speed curve and map its static sweep does not make.
    const Case cases[] = {{"PMSM", 4, 23, &graphs::kPmsmNavigator},
                          {"SynRM", 4, 17, &graphs::kPmsmNavigator},
                          {"PMaSynRM", 4, 23, &graphs::kPmsmNavigator},
                          {"SRM", 1, 3, &graphs::kPmsmNavigator},
                          {"Three phase Induction motor", 4, 15, &graphs::kImNavigator},
                          {"Single phase Induction motor", 3, 7, &graphs::kIm1phNavigator}};
    for (const Case& c : cases) {
        set_family(c.family);
        // The tree follows the family only when update_fields runs, so the family has to be set
        // first.
        console([&] { page->update_fields(Json(nullptr)); });
        const TreeShape s = shape_of(page->tree);
        EXPECT_EQ(s.groups.size(), c.groups) << c.family;
        ASSERT_EQ(s.leaf_labels.size(), c.leaves) << c.family;
        EXPECT_FALSE(s.groups_selectable);
        EXPECT_TRUE(s.all_expanded);
        // The text on show is the label behind two spaces; the table lookup below uses the bare
        // label.
        for (std::size_t i = 0; i < s.leaf_labels.size(); ++i) EXPECT_EQ(s.leaf_texts[i], "  " + s.leaf_labels[i]);
        // Every leaf has a key of the family's table, in the table's order, and what is left out
        // is not exported either.
        const auto& table = graphs::table_for(c.family);
        // The cursor is kept from one label to the next, which is what checks the order. Labels
        // found at 0, 3 and 2 would stop it at 0, then at 3, then run it to table.size() and fail
        // there. Resetting it per label would only prove that each label exists.
        std::size_t at = 0;
        for (const std::string& label : s.leaf_labels) {
            while (at < table.size() && table[at].label != label) ++at;
            EXPECT_LT(at, table.size()) << label << " of " << c.family;
        }
        for (const graphs::ExportItem& item : graphs::exports_for(c.family))
            EXPECT_TRUE(graphs::offered_for(c.family, item.key)) << item.key << " of " << c.family;
        // SRM keeps one group only, so its first heading need not be the navigator's first.
        if (std::string(c.family) != "SRM") {
            EXPECT_EQ(s.groups.front(), c.nav->front().label);
        }
    }
    // The lambda runs at once: family and tree are brought up to date before shape_of reads the
    // tree.
    const std::vector<std::string> srm = shape_of([&] {
        set_family("SRM");
        console([&] { page->update_fields(Json(nullptr)); });
        return page->tree;
    }()).leaf_labels;
    EXPECT_EQ(srm, (std::vector<std::string>{"Torque Ripple", "Phase Current On Load", "Flux Linkage On Load"}));
    for (const char* key : {"eff_mag_speed", "ld_map", "lq_map", "induced_voltage"})
        EXPECT_FALSE(graphs::offered_for("SRM", key)) << key;
    EXPECT_FALSE(graphs::offered_for("SynRM", "eff_mag_speed"));
    EXPECT_TRUE(graphs::offered_for("SynRM", "ld_map"));
    EXPECT_TRUE(graphs::offered_for("PMaSynRM", "eff_mag_speed"));
    // No main window and no results file: the empty family takes the permanent-magnet tree.
    GraphsPage alone;
    // A page built without the main window has no family to ask for; the 23 leaves and four
    // headings below are those of the PMSM row above.
    alone.update_fields(Json(nullptr));
    EXPECT_EQ(shape_of(alone.tree).leaf_labels.size(), 23u);
    EXPECT_EQ(shape_of(alone.tree).groups,
              (std::vector<std::string>{"Back EMF & Cogging Torque", "Torque Ripple Simulation", "Torque Speed Curve",
                                        "Efficiency Map & Losses"}));
    // The same label means another graph in another family.
    EXPECT_EQ(graphs::key_of(graphs::table_for("PMSM"), "Loss Breakdown vs Speed"), "eff_loss_breakdown");
    // A label therefore has to be looked up in the table of the active family; the PMSM table
    // would turn this one into a valid key for the wrong plot.
    EXPECT_EQ(graphs::key_of(graphs::table_for("Single phase Induction motor"), "Loss Breakdown vs Speed"),
              "im_1ph_loss_breakdown");
}

TEST_F(GraphsFrame, GroupHeadingsDrawNothingAndLeavesDrawQueued) {
    set_family("PMSM");
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    const auto real = graphs::register_graph("torque_speed", [this](GraphsPage&) { log.drawn.push_back("torque_speed"); });
    QTreeWidgetItem* group = page->tree->topLevelItem(2);
    ASSERT_EQ(group->text(0), "Torque Speed Curve");
    console([&] {
        page->_on_tree_item_clicked(group, 0);
        // Events are processed before the check, so a draw queued by the heading would have run
        // and been logged by now.
        QCoreApplication::processEvents();
    });
    EXPECT_TRUE(log.drawn.empty());
    EXPECT_FALSE(page->_current_graph);
    // The leaf of the same text draws, once the click has been handled.
    console([&] {
        page->_on_tree_item_clicked(group->child(0), 0);
        // The log must still be empty straight after the click. A plot drawn directly inside the
        // click handler would fail here; a queued one appears only after processEvents.
        EXPECT_TRUE(log.drawn.empty());
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(log.drawn, std::vector<std::string>{"torque_speed"});
    EXPECT_EQ(page->_current_graph, "torque_speed");
    if (real) graphs::register_graph("torque_speed", real->plot, real->contour);
}

namespace {

// Compared character by character with the page's sheet, line breaks included.
const char* kLightTree =
    "QTreeWidget { border: 1px solid #cccccc; border-radius: 4px; background-color: #fafafa; font-size: 9pt; }\n"
    "QTreeWidget::item { padding: 5px 4px; color: #222222; }\n"
    "QTreeWidget::item:hover { background-color: #e3f2fd; color: #0d47a1; }\n"
    "QTreeWidget::item:selected { background-color: #bbdefb; color: #0d47a1; font-weight: bold; }";
const char* kDarkTree =
    "QTreeWidget { border: 1px solid #55595f; border-radius: 4px; background-color: #232323; font-size: 9pt; }\n"
    "QTreeWidget::item { padding: 5px 4px; color: #dcdcdc; }\n"
    "QTreeWidget::item:hover { background-color: #2d3a4a; color: #90caf9; }\n"
    "QTreeWidget::item:selected { background-color: #2a82da; color: #ffffff; font-weight: bold; }";
const char* kLightFrame = "QFrame { background-color: white; border: 2px solid #cccccc; border-radius: 5px; }";
const char* kDarkFrame = "QFrame { background-color: #2b2b2b; border: 2px solid #55595f; border-radius: 5px; }";

// Adds a way to read the drawn background and returns the application to the light theme after
// each test.
class GraphsTheme : public GraphsWindow {
protected:
    // The figure's face as last drawn.
    QColor corner_color() const {
        // One pixel in from the corner lies in the margin outside the axes, so it shows the
        // figure's background and no plot content.
        return QColor(page->canvas->fig.canvas()->toPixmap(0, 0, 1.0).toImage().pixel(1, 1));
    }
    // GoogleTest destroys the fixture even when an assertion ended the test early, so the dark
    // theme cannot leak into later tests that compare with the light sheets.
    ~GraphsTheme() override {
        theme::set_theme("light");
        theme::apply_theme(qApp, "light");
    }
};

}  // namespace

TEST_F(GraphsTheme, PanelsAndTheCurrentMapFollowTheSwitch) {
    EXPECT_EQ(page->tree->styleSheet().toStdString(), kLightTree);
    EXPECT_EQ(page->graph_frame->styleSheet().toStdString(), kLightFrame);
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    page->show_graph("t_map");
    page->scale_widget->min_spin->setValue(60);
    page->scale_widget->max_spin->setValue(95);
    page->scale_widget->apply_btn->click();
    // Applying the scale has already redrawn the map and logged a scale; clearing makes the count
    // below cover the theme switch alone.
    log.scales.clear();
    window->_set_theme("dark");
    EXPECT_EQ(page->tree->styleSheet().toStdString(), kDarkTree);
    EXPECT_EQ(page->graph_frame->styleSheet().toStdString(), kDarkFrame);
    // Exactly one redraw per switch, and with the stored 60 to 95 instead of the automatic range.
    ASSERT_EQ(log.scales.size(), 1u);
    EXPECT_EQ(log.scales[0], (GraphsPage::ScalePair{60.0, 95.0}));
    EXPECT_EQ(corner_color(), QColor(QString::fromStdString(std::get<0>(theme::mpl_colors(true)))));
    // Switching back gives the same sheets again; nothing accumulates.
    window->_set_theme("light");
    window->_set_theme("dark");
    EXPECT_EQ(page->tree->styleSheet().toStdString(), kDarkTree);
}

TEST_F(GraphsTheme, AFailingRedrawLeavesTheRecolouredFigureAndNoMessage) {
    put_pmsm(golden("pmsm_frame.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    page->show_graph("t_line");
    // Set directly because show_graph would let the plot's exception out here. The first draw of
    // the failing plot must be the one the theme switch starts.
    page->_current_graph = "t_throw";
    test_support::MessageBoxLog boxes;
    window->_set_theme("dark");
    // Gives a message box that was queued instead of opened at once the chance to appear in the
    // log.
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.seen.empty());
    // Shows that the redraw was really tried, so the absence of a message is not just the absence
    // of a draw.
    EXPECT_EQ(log.drawn.back(), "t_throw");
    EXPECT_EQ(corner_color(), QColor(QString::fromStdString(std::get<0>(theme::mpl_colors(true)))));
    EXPECT_EQ(page->tree->styleSheet().toStdString(), kDarkTree);
}

TEST_F(GraphsTheme, WithoutTheThemeServiceThePanelsAreLight) {
    theme::set_theme("dark");
    theme::apply_theme(qApp, "dark");
    // The service is one object shared by all pages. The checks up to its return are EXPECTs,
    // which do not leave the function, so the restoring line is reached after a failed one.
    const auto saved = graphs_theme();
    graphs_theme().reset();
    {
        // The application is dark at this point, so light sheets show that the page does not read
        // the palette by itself. The block ends this page's life before the service returns.
        GraphsPage alone;
        EXPECT_EQ(alone.tree->styleSheet().toStdString(), kLightTree);
        EXPECT_EQ(alone.graph_frame->styleSheet().toStdString(), kLightFrame);
        alone.refresh_theme();
        EXPECT_EQ(alone.tree->styleSheet().toStdString(), kLightTree);
    }
    graphs_theme() = saved;
    // A page built after the service is back is dark from its constructor, without refresh_theme.
    GraphsPage themed;
    EXPECT_EQ(themed.tree->styleSheet().toStdString(), kDarkTree);
}
