// The graph dispatch with plots of the test's own: the results check, the zoom around map
// graphs, the colour-scale bar and the stored scale of each map.
#include <QLocale>

#include "graphs_fixture.hpp"

using namespace gtest_graphs;

namespace {

class GraphsDispatch : public GraphsWindow {
protected:
    void load_results() {
        put_pmsm(golden("pmsm_frame.json"));
        console([&] { page->update_fields(Json(nullptr)); });
    }
    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

}  // namespace

TEST_F(GraphsDispatch, WithoutResultsOneReloadAndTheMessage) {
    page->_current_graph = "t_line";
    const std::string out = console([&] { page->show_graph("t_map"); });
    EXPECT_EQ(count(out, "[Page6] update_fields:"), 1u) << out;
    EXPECT_EQ(placeholder(), "No simulation results found.\n\nPlease run a simulation first via 'Simulation Setup'.");
    EXPECT_EQ(page->_current_graph, "t_line");
    EXPECT_TRUE(log.drawn.empty());
    EXPECT_FALSE(page->canvas->_zoom_enabled);
    // With a file written meanwhile, the next click loads it and draws.
    load_results();
    page->simulation_results = nullptr;
    console([&] { page->show_graph("t_line"); });
    EXPECT_EQ(log.drawn, std::vector<std::string>{"t_line"});
}

TEST_F(GraphsDispatch, OnlyAContourKeyTurnsTheZoomOnAfterItsPlot) {
    load_results();
    graphs::register_graph("t_map_probe", [&](GraphsPage& p) {
        // Still off while the map draws: the home view is the drawn map's.
        EXPECT_FALSE(p.canvas->_zoom_enabled);
        log.drawn.push_back("probe");
    }, true);
    page->show_graph("t_map_probe");
    EXPECT_TRUE(page->canvas->_zoom_enabled);
    graphs::unregister_graph("t_map_probe");
    page->show_graph("t_map");
    EXPECT_TRUE(page->canvas->_zoom_enabled);
    EXPECT_TRUE(scale_shown());
    EXPECT_EQ(page->canvas->_orig_xlim, (std::pair<double, double>{0, 2000}));
    page->show_graph("t_line");
    EXPECT_FALSE(page->canvas->_zoom_enabled);
    EXPECT_FALSE(scale_shown());
    EXPECT_TRUE(canvas_shown());
    page->show_graph("t_message");
    EXPECT_FALSE(canvas_shown());
    EXPECT_FALSE(scale_shown());
    EXPECT_EQ(placeholder(), "No data for this one.");
    const std::set<std::string> contour = graphs::contour_graphs();
    for (const char* key : {"eff_map_torque", "eff_copper_map", "eff_core_mag_map", "t_map"}) EXPECT_TRUE(contour.count(key)) << key;
    EXPECT_FALSE(contour.count("torque_ripple"));
}

TEST_F(GraphsDispatch, ScalesAreKeptPerMapAndAutoStoresTheEmptyPair) {
    load_results();
    page->show_graph("t_map");
    EXPECT_EQ(page->scale_widget->min_spin->text(), "50.00");
    EXPECT_EQ(page->scale_widget->max_spin->text(), "100.00");
    page->scale_widget->min_spin->setValue(60);
    page->scale_widget->max_spin->setValue(95);
    page->scale_widget->apply_btn->click();
    EXPECT_EQ(page->_get_scale("t_map"), (GraphsPage::ScalePair{60.0, 95.0}));
    EXPECT_EQ(page->_get_scale("t_line"), GraphsPage::ScalePair{});
    EXPECT_EQ(page->scale_widget->min_spin->text(), "60.00");
    page->show_graph("t_line");
    page->show_graph("t_map");
    EXPECT_EQ(log.scales.back(), (GraphsPage::ScalePair{60.0, 95.0}));
    EXPECT_EQ(page->scale_widget->max_spin->text(), "95.00");
    page->scale_widget->auto_btn->click();
    EXPECT_EQ(page->_scale_override.at("t_map"), GraphsPage::ScalePair{});
    EXPECT_EQ(page->scale_widget->min_spin->text(), "50.00");
    EXPECT_EQ(log.drawn.size(), 5u);
    // No current graph: nothing stored, nothing drawn.
    page->_current_graph.reset();
    page->_replot_with_scale(1.0, 2.0);
    EXPECT_EQ(page->_scale_override.size(), 1u);
    EXPECT_EQ(log.drawn.size(), 5u);
}

TEST_F(GraphsDispatch, SetRangeShowsTwoDecimalsInAnyLocale) {
    const QLocale before;
    for (const QLocale& user : {QLocale::c(), QLocale(QLocale::German)}) {
        QLocale::setDefault(user);
        ColormapScaleWidget bar(page);
        bar.set_range(49.996, 100);
        EXPECT_EQ(bar.min_spin->text(), "50.00");
        EXPECT_EQ(bar.max_spin->text(), "100.00");
        bar.set_range(-5e9, 5e9);
        EXPECT_EQ(bar.min_spin->value(), -1e9);
        EXPECT_EQ(bar.max_spin->value(), 1e9);
    }
    QLocale::setDefault(before);
}

// The scale row a map brings fits the window at its start-up width: it never widens it.
TEST_F(GraphsDispatch, TheScaleRowFitsTheStartUpWindow) {
    ColormapScaleWidget bar(page);
    EXPECT_LT(bar.minimumSizeHint().width(), 700);
}

TEST_F(GraphsDispatch, AnUnregisteredKeyBecomesCurrentAndDrawsNothing) {
    load_results();
    page->show_graph("t_line");
    page->show_graph("no_such_graph");
    EXPECT_EQ(page->_current_graph, "no_such_graph");
    EXPECT_EQ(log.drawn, std::vector<std::string>{"t_line"});
    EXPECT_TRUE(canvas_shown());  // what was on show stays
    EXPECT_FALSE(page->canvas->_zoom_enabled);
    // A plot that fails reaches the caller, the new key current and the zoom off.
    page->show_graph("t_map");
    EXPECT_THROW(page->show_graph("t_throw"), std::runtime_error);
    EXPECT_EQ(page->_current_graph, "t_throw");
    EXPECT_FALSE(page->canvas->_zoom_enabled);
}
