// The efficiency and loss maps drawn offscreen from the 5 x 4 fixture, the loss curves over
// speed, the inductance surfaces and the whole navigator through the real page.
#include <QTest>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/shell/file_dialogs.hpp"
#include "pmsm_fixture.hpp"
#include "support/message_box_log.hpp"

using namespace gtest_graphs;

namespace {

class PmsmMaps : public PmsmGraphs {
protected:
    void SetUp() override {
        load("eff_map.json");
        window->resize(1200, 800);
        window->show();
    }
    // The axes' background where nothing is filled.
    QColor background(const QImage& img) const {
        (void)img;
        const QBrush b = ax().rect()->backgroundBrush();
        return b.style() == Qt::NoBrush ? QColor(Qt::white) : b.color();
    }
    QColor at(const QImage& img, double x, double y) const {
        return QColor(img.pixel(ax().to_pixel(x, y).toPoint()));
    }
    std::set<QString> iso_labels() const {
        std::set<QString> out;
        for (const plot::ContourLines* c : ax().contour_sets())
            for (const auto& l : c->drawn_labels()) out.insert(l.text);
        return out;
    }
    // Every vertex of the filled bands of the one filled map drawn.
    std::vector<plot::Pt> band_vertices() const {
        std::vector<plot::Pt> out;
        if (ax().filled_contours().size() != 1) return out;
        const plot::Isobands& g = ax().filled_contours()[0]->geometry();
        std::vector<const std::vector<plot::Polygon>*> all{&g.below, &g.above};
        for (const auto& band : g.bands) all.push_back(&band);
        for (const auto* polys : all)
            for (const plot::Polygon& p : *polys) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    plot::ColorBar* bar() const {
        for (plot::AxesLike* a : page->canvas->fig.stack())
            if (auto* b = dynamic_cast<plot::ColorBar*>(a)) return b;
        return nullptr;
    }
    std::string click_at(double x, double y) {
        QTest::mouseClick(page->canvas->fig.canvas(), Qt::LeftButton, Qt::NoModifier, ax().to_pixel(x, y).toPoint());
        QCoreApplication::processEvents();
        auto* a = page->canvas->_click_annot;
        return a && a->visible() ? a->text().toStdString() : "";
    }
    void apply(double lo, double hi) {
        page->scale_widget->min_spin->setValue(lo);
        page->scale_widget->max_spin->setValue(hi);
        console([&] { page->scale_widget->apply_btn->click(); });
    }
};

}  // namespace

TEST_F(PmsmMaps, EfficiencyMapColoursLabelsBarAndReadout) {
    draw("eff_map_torque");
    ASSERT_TRUE(canvas_shown());
    EXPECT_TRUE(scale_shown());
    EXPECT_TRUE(page->canvas->_zoom_enabled);
    full_size();
    QImage img = shot();
    // Inside the 92 % plateau round (2000 rpm, 7.5 Nm): band 90-95, entry 226.
    EXPECT_TRUE(near_rgb(at(img, 2000, 7.5), 237, 81, 0)) << plot_color(at(img, 2000, 7.5));
    // Across the first speed step the bands run down to the standstill column (0.01 rpm);
    // below the first loaded torque, where no current flows, is the background.
    EXPECT_NE(at(img, 700, 13), background(img));
    EXPECT_EQ(at(img, 2000, 2.5), background(img));
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 4000}));
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{0, 15}));
    // The loaded cells run from 80 to 97 %.
    std::set<QString> want;
    for (int v = 85; v <= 95; v += 5) want.insert(QString::number(v) + "%");
    EXPECT_EQ(iso_labels(), want);
    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->value_axis()->label(), "Efficiency (%)");
    EXPECT_EQ(bar()->value_axis()->tickVector().size(), 11);
    EXPECT_EQ(page->scale_widget->min_spin->text(), "50.00");
    EXPECT_EQ(page->scale_widget->max_spin->text(), "100.00");
    EXPECT_EQ(ax().title_text(), "Efficiency Map  (Torque vs Speed)");
    // The read-out keeps the grid as read.
    EXPECT_EQ(click_at(2000, 5), "Speed: 2000 RPM\nTorque: 5.00 Nm\nEfficiency: 92.0%");
    ASSERT_TRUE(page->canvas->_eff_map_data);
    EXPECT_EQ(page->canvas->_eff_map_data->eff_grid[4][3], 97);

    // Override (50, 90): the 97 % node among neighbours of 90 % and more shows the top band.
    apply(50, 90);
    full_size();
    img = shot();
    EXPECT_TRUE(near_rgb(at(img, 3900, 14.6), 217, 0, 0)) << plot_color(at(img, 3900, 14.6));
    EXPECT_EQ(page->scale_widget->max_spin->text(), "90.00");
    EXPECT_EQ(page->_get_scale("eff_map_torque"), (GraphsPage::ScalePair{50.0, 90.0}));
    // Equal bounds: one band in entry 127, no iso-line, the bar on the pair used.
    apply(80, 80);
    ASSERT_EQ(ax().filled_contours().size(), 1u);
    EXPECT_EQ(ax().filled_contours()[0]->edges(), (std::vector<double>{80, 81}));
    EXPECT_EQ(ax().filled_contours()[0]->band_colors().front(), QColor(37, 191, 78));
    EXPECT_TRUE(ax().contour_sets().empty());
    EXPECT_EQ(page->scale_widget->min_spin->text(), "80.00");
}

TEST_F(PmsmMaps, LossMapsBandsLabelsAndTheCombinedGrid) {
    draw("eff_copper_map");
    ASSERT_TRUE(canvas_shown());
    full_size();
    QImage img = shot();
    // Iso-lines at every hundred inside the data; the labels where a line is long enough.
    ASSERT_EQ(ax().contour_sets().size(), 1u);
    std::vector<double> levels;
    for (int v = 100; v <= 900; v += 100) levels.push_back(v);
    EXPECT_EQ(ax().contour_sets()[0]->levels(), levels);
    EXPECT_TRUE(iso_labels().count("100 W") && iso_labels().count("500 W"));
    for (const QString& l : iso_labels()) EXPECT_TRUE(l.endsWith("00 W")) << l.toStdString();
    // 550 W plateau round (3000 rpm, 10 Nm): band 500-600, entry 141 of the copper scale.
    EXPECT_TRUE(near_rgb(at(img, 3000, 10), 241, 107, 19)) << plot_color(at(img, 3000, 10));
    EXPECT_EQ(page->scale_widget->min_spin->text(), "12.30");
    EXPECT_EQ(page->scale_widget->max_spin->text(), "987.60");
    EXPECT_EQ(ax().title_text(), "Copper Loss Map  (W)");
    EXPECT_EQ(click_at(3000, 10), "Speed: 3000 RPM\nTorque: 10.00 Nm\nCopper Loss Map: 550.00 W");
    // Override 100 to 500: the corner below 100 W takes the first band's colour.
    apply(100, 500);
    full_size();
    img = shot();
    const QColor first = ax().filled_contours()[0]->band_colors().front();
    EXPECT_TRUE(near_rgb(at(img, 100, 0.4), first.red(), first.green(), first.blue())) << plot_color(at(img, 100, 0.4));

    draw("eff_core_mag_map");
    ASSERT_TRUE(canvas_shown());
    const auto& grid = page->canvas->_eff_map_data->eff_grid;
    EXPECT_TRUE(std::isnan(grid[0][0]));  // null in both
    EXPECT_EQ(grid[0][1], 10);             // the core alone
    EXPECT_EQ(grid[0][2], 2);              // the magnet alone
    EXPECT_EQ(click_at(0.01, 5), "Speed: 0 RPM\nTorque: 5.00 Nm\nCore & Magnet Loss: 10.00 W");
    EXPECT_EQ(ax().title_text(), "Core & Magnet Loss Map  (W)");
    // Without P_mag_W: the core alone, its nulls at 0 W.
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"].erase("P_mag_W");
    load(r);
    draw("eff_core_mag_map");
    EXPECT_EQ(page->canvas->_eff_map_data->eff_grid[0][0], 0);
    EXPECT_EQ(page->canvas->_eff_map_data->eff_grid[1][3], 20);
}

// The engine writes its 0 Nm cells as 0 W with no operating point: the loss maps leave them
// out, so no band or iso-line is drawn down to them (the strip below the first loaded
// torque stays empty, no level is squeezed into it).
TEST_F(PmsmMaps, LossMapsLeaveOutCellsWithoutAnOperatingPoint) {
    Json r = pmsm_golden("eff_map.json");
    Json& m = r["efficiency_map"];
    Json op = Json::array();
    for (std::size_t i = 0; i < m["speed_rpm_axis"].size(); ++i) {
        for (const char* key : {"P_cu_W", "P_core_W", "P_mag_W"}) m[key][i][0] = 0.0;
        Json row = Json::array({nullptr});
        for (std::size_t j = 1; j < m["torque_Nm_axis"].size(); ++j)
            row.push_back(m["efficiency_pct"][i][j].is_null() ? Json(nullptr) : Json(-2.5));
        op.push_back(row);
    }
    m["op_I_d_A"] = op;
    load(r);
    for (const char* key : {"eff_copper_map", "eff_core_mag_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        double lowest = INFINITY;
        ASSERT_EQ(ax().filled_contours().size(), 1u);
        for (const plot::Pt& v : band_vertices()) lowest = std::min(lowest, v.y);
        for (const plot::ContourLines* c : ax().contour_sets())
            for (const auto& level : c->lines())
                for (const plot::Polyline& l : level)
                    for (const plot::Pt& v : l) lowest = std::min(lowest, v.y);
        EXPECT_GE(lowest, 5.0 - 1e-9);
        ASSERT_TRUE(page->canvas->_eff_map_data);
        for (const auto& row : page->canvas->_eff_map_data->eff_grid) EXPECT_TRUE(std::isnan(row[0]));
    }
}

TEST_F(PmsmMaps, BadMapsShowTheirMessages) {
    struct Case {
        const char* name;
        std::function<void(Json&)> spoil;
        const char* key;
        std::string text;
    };
    const Case cases[] = {
        {"short row", [](Json& m) { m["efficiency_pct"][2].erase(3); }, "eff_map_torque",
         "Malformed data in the results file.\n\nefficiency_pct row 2 has 3 cells for 4 torques"},
        {"loss grid unlike the map", [](Json& m) { m["P_cu_W"].erase(4); }, "eff_copper_map",
         "Malformed data in the results file.\n\nP_cu_W has 4 rows for 5 speeds"},
        {"text cell", [](Json& m) { m["P_core_W"][1][1] = "abc"; }, "eff_core_mag_map",
         "Malformed data in the results file.\n\nP_core_W[1][1] is not a number: 'abc'"},
        {"lut 2 x 2", [](Json& m) { m["flux_lut"]["Ld_map"] = {{1, 2}, {3, 4}}; }, "ld_map",
         "Malformed data in the results file.\n\nLd_map row 0 has 2 cells for 3 Iq_axis values"},
        {"no copper", [](Json& m) { m.erase("P_cu_W"); }, "eff_copper_map", "No copper-loss data found in results."},
        {"all null copper", [](Json& m) { m["P_cu_W"] = Json::array({{nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr, nullptr}}); },
         "eff_copper_map", "All copper-loss values are NaN."},
        {"no core", [](Json& m) { m.erase("P_core_W"); }, "eff_core_speed",
         "No 'P_core_W' data found in results.\n\nMake sure the corresponding loss option is enabled before running."},
        {"no torque axis", [](Json& m) { m["torque_Nm_axis"] = Json::array(); }, "eff_map_torque",
         "No Efficiency Map results loaded.\n\nEnable 'Efficiency Map and Loss Calculation' in Simulation Setup and run "
         "the simulation first."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = pmsm_golden("eff_map.json");
        c.spoil(r["efficiency_map"]);
        load(r);
        std::string out;
        EXPECT_NO_THROW(out = draw(c.key));
        EXPECT_EQ(placeholder(), c.text);
        EXPECT_FALSE(canvas_shown());
        EXPECT_FALSE(scale_shown());
    }
}

TEST_F(PmsmMaps, LossCurvesOverSpeed) {
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"]["efficiency_pct"][1][3] = 0;  // exactly 0: not a top column
    load(r);
    draw("eff_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    const plot::Axes* right = ax().twin();
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(right->ylim(), (std::pair<double, double>{0, 105}));
    ASSERT_EQ(right->all_lines().size(), 1u);
    EXPECT_EQ(right->all_lines()[0].style, "--");
    EXPECT_EQ(right->all_lines()[0].graph->pen().color().name(), "#d62728");
    // The stack's tops: at each speed the larger of P_loss_W and the three named losses at
    // the top column whose efficiency is above 0.
    const Json& m = r["efficiency_map"];
    ASSERT_EQ(ax().all_lines().empty(), true);
    const auto& tops = ax().legend_entries();
    EXPECT_EQ(tops.size(), 4u);
    const std::vector<double> want_top{1100, 330, 590, 600, 584};
    const std::vector<std::size_t> col{3, 2, 3, 3, 3};
    for (std::size_t i = 0; i < 5; ++i) {
        const double named = m["P_cu_W"][i][col[i]].get<double>() + m["P_core_W"][i][col[i]].get<double>() +
                             m["P_mag_W"][i][col[i]].get<double>();
        EXPECT_NEAR(std::max(named, m["P_loss_W"][i][col[i]].get<double>()), want_top[i], 1e-9) << i;
    }
    EXPECT_EQ(right->all_lines()[0].y, (std::vector<double>{75, 92, 88, 95, 97}));
    // The copper curve takes the grid's own top column.
    draw("eff_copper_speed");
    EXPECT_EQ(line(0).x, (std::vector<double>{0.01, 1000, 2000, 3000, 4000}));
    EXPECT_EQ(line(0).y, (std::vector<double>{987.6, 700, 550, 550, 550}));
    EXPECT_EQ(ax().title_text(), "Copper Loss vs Speed  (at max current)");

    // Past the envelope (3000 and 4000 rpm) the map holds its 0 Nm column only, at 0 W: the
    // curves end at 2000 rpm instead of dropping to 0 W.
    for (const char* key : {"efficiency_pct", "P_cu_W", "P_core_W", "P_mag_W", "P_loss_W"})
        for (std::size_t i : {3u, 4u}) r["efficiency_map"][key][i] = Json::array({0.0, nullptr, nullptr, nullptr});
    load(r);
    for (const char* key : {"eff_copper_speed", "eff_core_speed", "eff_mag_speed"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        ASSERT_EQ(ax().all_lines().size(), 1u);
        EXPECT_EQ(line(0).x, (std::vector<double>{0.01, 1000, 2000}));
        for (double v : line(0).y) EXPECT_GT(v, 0.0);
    }
}

// The engine's standstill column holds efficiency 0, the torque made there giving no output,
// and its 0 Nm row too, with no current behind it: the efficiency bands run down to the
// first across the first speed step and leave the second out, and they reach the last
// loaded cell of a map whose envelope falls step by step (4000 rpm makes 5 Nm only). The
// copper-loss map draws its standstill column too, the copper loss of the current that
// makes the torque there.
TEST_F(PmsmMaps, BandsHoldTheLoadedCellsUpToTheLastOne) {
    Json r = pmsm_golden("eff_map.json");
    Json& m = r["efficiency_map"];
    m["speed_rpm_axis"] = {0.0, 1000, 2000, 3000, 4000};
    m["efficiency_pct"] = Json::parse(
        "[[0, 0, 0, 0], [0, 90, 91, 92], [0, 91, 92, 93], [0, 90, 91, null], [0, 88, null, null]]");
    m["P_cu_W"] = Json::parse(
        "[[0, 200, 600, 900], [0, 200, 600, 900], [0, 200, 600, 900], [0, 200, 600, null], [0, 200, null, null]]");
    m["op_I_d_A"] = Json::parse(
        "[[null, 0, -1, -2], [null, 0, -1, -2], [null, 0, -1, -2], [null, 0, -1, null], [null, 0, null, null]]");
    load(r);
    for (const char* key : {"eff_map_torque", "eff_copper_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 4000}));
        full_size();
        const QImage img = shot();
        const QColor none = background(img);
        EXPECT_NE(at(img, 1500, 10), none);
        // Beside the last loaded cell (4000 rpm, 5 Nm), between it and its neighbours.
        EXPECT_NE(at(img, 3900, 5.2), none) << plot_color(at(img, 3900, 5.2));
        // Below the first loaded torque: no band.
        EXPECT_EQ(at(img, 2500, 2), none) << plot_color(at(img, 2500, 2));
        double right = 0;
        ASSERT_EQ(ax().filled_contours().size(), 1u);
        for (const plot::Pt& v : band_vertices()) right = std::max(right, v.x);
        EXPECT_DOUBLE_EQ(right, 4000.0);
        // Across the first speed step both have bands.
        EXPECT_NE(at(img, 300, 10), none) << plot_color(at(img, 300, 10));
    }
}

// A coarse map whose first loaded speed makes the full torque while the next makes only the
// lowest (15 Nm at 1000 rpm, 5 Nm at 2000 rpm): its bands reach 15 Nm over the first speed
// step, as high as its data, not only the 10 Nm a triangle with the next speed reaches.
TEST_F(PmsmMaps, TheBandsReachTheHighestTorqueOfTheData) {
    Json r = pmsm_golden("eff_map.json");
    Json& m = r["efficiency_map"];
    m["speed_rpm_axis"] = {0.0, 1000, 2000, 3000};
    m["efficiency_pct"] = Json::parse("[[0, 0, 0, 0], [0, 88, 90, 91], [0, 91, null, null], [0, 86, null, null]]");
    m["op_I_d_A"] = Json::parse("[[null, 0, -1, -2], [null, 0, -1, -2], [null, 0, null, null], [null, -3, null, null]]");
    m["P_cu_W"] = Json::parse("[[0, 200, 600, 900], [0, 200, 600, 900], [0, 200, null, null], [0, 200, null, null]]");
    for (const char* key : {"P_core_W", "P_mag_W", "P_loss_W"}) m.erase(key);
    load(r);
    draw("eff_map_torque");
    ASSERT_TRUE(canvas_shown());
    full_size();
    const QImage img = shot();
    double top = 0;
    for (const plot::Pt& v : band_vertices()) top = std::max(top, v.y);
    EXPECT_DOUBLE_EQ(top, 15.0);
    EXPECT_NE(at(img, 700, 14), background(img)) << plot_color(at(img, 700, 14));
    // Above the 5 Nm of the next speed, past the first step: nothing.
    EXPECT_EQ(at(img, 1800, 14), background(img));
    // The iso-lines keep to the loaded cells: none runs down into the standstill column.
    for (const plot::ContourLines* c : ax().contour_sets())
        for (const auto& level : c->lines())
            for (const plot::Polyline& line : level)
                for (const plot::Pt& p : line) EXPECT_GE(p.x, 1000.0 - 1e-9);
}

// A motor whose lowest loaded torque carries on two speed steps past the next one (5 Nm to
// 5000 rpm, 10 Nm to 3000 rpm): the maps show those cells, in their band's colour, up to the
// last; above them and past it nothing.
TEST_F(PmsmMaps, TheLowestTorqueReachesTheTopSpeedAlone) {
    Json r = pmsm_golden("eff_map.json");
    Json& m = r["efficiency_map"];
    m["speed_rpm_axis"] = {0.0, 1000, 2000, 3000, 4000, 5000, 6000};
    m["efficiency_pct"] = Json::parse("[[0, 0, 0, 0], [0, 90, 91, 92], [0, 91, 92, 93], [0, 90, 91, null], "
                                      "[0, 86, null, null], [0, 76, null, null], [0, null, null, null]]");
    m["P_cu_W"] = Json::parse("[[0, 200, 600, 900], [0, 200, 600, 900], [0, 200, 600, 900], [0, 200, 600, null], "
                              "[0, 200, null, null], [0, 200, null, null], [0, null, null, null]]");
    m["op_I_d_A"] = Json::parse("[[null, 0, -1, -2], [null, 0, -1, -2], [null, 0, -1, -2], [null, 0, -1, null], "
                                "[null, 0, null, null], [null, -3, null, null], [null, null, null, null]]");
    for (const char* key : {"P_core_W", "P_mag_W", "P_loss_W"}) m.erase(key);
    load(r);
    for (const char* key : {"eff_map_torque", "eff_copper_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 5000}));
        full_size();
        const QImage img = shot();
        const QColor none = background(img);
        for (double rpm : {4500.0, 4900.0}) EXPECT_NE(at(img, rpm, 5), none) << rpm << " rpm, 5 Nm";
        EXPECT_EQ(at(img, 4500, 7), none);
        EXPECT_EQ(at(img, 4500, 2.5), none);
    }
    // The efficiency there is drawn in the band of 76-86 %, not another one's colour.
    draw("eff_map_torque");
    full_size();
    const QImage img = shot();
    const plot::FilledContour& bands = *ax().filled_contours().at(0);
    const auto& e = bands.edges();
    const auto k = std::size_t(std::upper_bound(e.begin(), e.end(), 81.0) - e.begin() - 1);
    const QColor want = bands.band_colors().at(k);
    const QColor got = at(img, 4500, 5);
    EXPECT_TRUE(near_rgb(got, want.red(), want.green(), want.blue())) << plot_color(got) << " for " << plot_color(want);
}

// The map's speed axis runs on past its last operating point (3000 and 4000 rpm hold the 0 Nm
// column alone): the maps and the curves over speed end where the points do.
TEST_F(PmsmMaps, SpeedAxesEndWithTheLastOperatingPoint) {
    Json r = pmsm_golden("eff_map.json");
    for (const char* key : {"efficiency_pct", "P_cu_W", "P_core_W", "P_mag_W", "P_loss_W"})
        for (std::size_t i : {3u, 4u}) r["efficiency_map"][key][i] = Json::array({0.0, nullptr, nullptr, nullptr});
    load(r);
    for (const char* key : {"eff_map_torque", "eff_copper_map", "eff_core_mag_map", "eff_loss_breakdown",
                            "eff_copper_speed", "eff_core_speed", "eff_mag_speed"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 2000}));
    }
}

// A fine map's bands are imaged by a worker: the paint that needs the image hands it on and
// shows a placeholder, the window answers a click meanwhile, and the image shows once it
// arrives; a new view is imaged again, the old image standing in where its data lies.
TEST_F(PmsmMaps, AFineMapIsImagedAwayFromTheInterfaceThread) {
    std::vector<std::function<void()>> jobs;
    plot::FilledContour::set_runner([&](std::function<void()> job) { jobs.push_back(std::move(job)); });
    struct Restore {
        ~Restore() { plot::FilledContour::set_runner({}); }
    } restore;
    // 200 x 200 cells, even below 2000 rpm and rippled above: bands of many rings.
    const int n = 200;
    Json speeds = Json::array(), torques = Json::array(), eff = Json::array();
    for (int i = 0; i < n; ++i) speeds.push_back(4000.0 * i / (n - 1)), torques.push_back(15.0 * i / (n - 1));
    for (int i = 0; i < n; ++i) {
        Json row = Json::array();
        for (int j = 0; j < n; ++j)
            row.push_back(i == 0 || j == 0 ? 0.0 : i < n / 2 ? 62.0 : 77.5 + 20 * std::sin(0.5 * i) * std::cos(0.5 * j));
        eff.push_back(row);
    }
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"] = {{"speed_rpm_axis", speeds}, {"torque_Nm_axis", torques}, {"efficiency_pct", eff}};
    load(r);
    draw("eff_map_torque");
    ASSERT_TRUE(canvas_shown());
    ASSERT_EQ(ax().filled_contours().size(), 1u);
    const plot::FilledContour& bands = *ax().filled_contours()[0];
    ASSERT_GT(band_vertices().size(), plot::FilledContour::kInlineVertices);
    QCustomPlot& plot = *page->canvas->fig.canvas();
    const auto on_screen = [&](double x, double y) { return QColor(plot.grab().toImage().pixel(ax().to_pixel(x, y).toPoint())); };
    const auto exported = [&](double x, double y) {
        return QColor(plot.toPixmap(0, 0, 1.0).toImage().pixel(ax().to_pixel(x, y).toPoint()));
    };

    // The window lays the canvas out (each new size a view of its own to image).
    plot.grab();
    QTest::qWait(20);
    page->canvas->fig.render();
    const std::size_t queued = jobs.size();
    ASSERT_GE(queued, 1u);
    EXPECT_FALSE(bands.image_shown());
    const QColor band = exported(1500, 8);  // an export paints the bands itself
    EXPECT_NE(on_screen(1500, 8), band);
    EXPECT_EQ(click_at(800, 12).rfind("Speed: ", 0), 0u);
    EXPECT_EQ(jobs.size(), queued);  // the read-out's repaint, same view: no new job

    jobs.back()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bands.image_shown(); }));
    EXPECT_TRUE(near_rgb(on_screen(1500, 8), band.red(), band.green(), band.blue())) << plot_color(on_screen(1500, 8));

    // Zoomed in: a new view to image, and the last image drawn where its data lies meanwhile.
    ax().set_xlim(1000, 3000);
    page->canvas->fig.render();
    ASSERT_EQ(jobs.size(), queued + 1);
    EXPECT_FALSE(bands.image_shown());
    EXPECT_TRUE(near_rgb(on_screen(1500, 8), band.red(), band.green(), band.blue(), 3)) << plot_color(on_screen(1500, 8));
    jobs.back()();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bands.image_shown(); }));
    EXPECT_TRUE(near_rgb(on_screen(1500, 8), band.red(), band.green(), band.blue())) << plot_color(on_screen(1500, 8));
}

// On the real worker: the image arrives by itself, and a map drawn over while its image is
// being made (the next graph chosen at once) leaves the new one to show.
TEST_F(PmsmMaps, AFineMapsImageArrivesFromTheWorker) {
    const int n = 120;
    Json speeds = Json::array(), torques = Json::array(), eff = Json::array();
    for (int i = 0; i < n; ++i) speeds.push_back(4000.0 * i / (n - 1)), torques.push_back(15.0 * i / (n - 1));
    for (int i = 0; i < n; ++i) {
        Json row = Json::array();
        for (int j = 0; j < n; ++j) row.push_back(60 + 0.3 * i - 0.1 * j);
        eff.push_back(row);
    }
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"] = {{"speed_rpm_axis", speeds}, {"torque_Nm_axis", torques}, {"efficiency_pct", eff}};
    load(r);
    draw("eff_map_torque");
    draw("eff_map_torque");
    ASSERT_TRUE(canvas_shown());
    ASSERT_EQ(ax().filled_contours().size(), 1u);
    const plot::FilledContour& bands = *ax().filled_contours()[0];
    EXPECT_TRUE(QTest::qWaitFor([&] {
        page->canvas->fig.canvas()->grab();
        return bands.image_shown();
    }));
}

// A loss the run switched off is said to be missing, not drawn as 0 W.
TEST_F(PmsmMaps, LossesNotComputedSaySo) {
    struct Case {
        bool core, magnet;
        std::vector<std::pair<const char*, std::string>> placeholders;  // graph, its text
        std::vector<QString> breakdown;                               // the stack's legend
    };
    const std::string core_off = "Core loss was not computed for this efficiency map.\n\nEnable 'Core Loss  (Steel "
                                 "Eddy Current + Hysteresis)' in Simulation Setup and run the simulation again.";
    const std::string magnet_off = "Magnet eddy-current loss was not computed for this efficiency map.\n\nEnable "
                                   "'Magnet Eddy Current Loss' in Simulation Setup and run the simulation again.";
    const Case cases[] = {
        {true, false, {{"eff_mag_speed", magnet_off}},
         {"Copper Loss", "Core Loss", "Magnet Eddy Loss (not computed)", "Friction & Windage"}},
        {false, true, {{"eff_core_speed", core_off}},
         {"Copper Loss", "Core Loss (not computed)", "Magnet Eddy Loss", "Friction & Windage"}},
        {false, false,
         {{"eff_core_speed", core_off},
          {"eff_mag_speed", magnet_off},
          {"eff_core_mag_map", "Core and magnet losses were not computed for this efficiency map.\n\nEnable Core Loss "
                               "and/or Magnet Eddy Current Loss in Simulation Setup and run the simulation again."}},
         {"Copper Loss", "Core Loss (not computed)", "Magnet Eddy Loss (not computed)", "Friction & Windage"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("core ") + (c.core ? "on" : "off") + ", magnet " + (c.magnet ? "on" : "off"));
        Json r = pmsm_golden("eff_map.json");
        r["efficiency_map"]["simulation_parameters"] = {{"core_loss_enabled", c.core}, {"magnet_loss_enabled", c.magnet}};
        load(r);
        for (const auto& [key, text] : c.placeholders) {
            draw(key);
            EXPECT_FALSE(canvas_shown()) << key;
            EXPECT_EQ(placeholder(), text) << key;
        }
        draw("eff_copper_speed");
        EXPECT_TRUE(canvas_shown());
        draw("eff_loss_breakdown");
        ASSERT_TRUE(canvas_shown());
        std::vector<QString> labels;
        for (const auto& e : ax().legend_entries()) labels.push_back(e.label);
        EXPECT_EQ(labels, c.breakdown);
        if (c.core || c.magnet) {
            draw("eff_core_mag_map");
            EXPECT_TRUE(canvas_shown());
        }
    }
}

// A map whose rotor side was not resolved at its rotor sweep steps stores the magnet loss
// as null and notes what the other grids leave out: no graph draws that loss as 0 W, and each
// says so in the record's words. A map without notes draws as before.
// A sweep-step count that folds the slotting is said under every map, after any loss note.
TEST_F(PmsmMaps, MapsOfASweepThatFoldsTheSlottingSaySo) {
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"]["not_resolved"] = {
        {"rotor_sweep_steps", "torque ripple not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"}};
    load(r);
    const QString steps = QStringLiteral("Torque ripple not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it");
    for (const char* key : {"eff_map_torque", "eff_copper_map", "eff_core_mag_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text(), steps);
    }
    r["efficiency_map"]["not_resolved"]["efficiency_pct"] = "rotor iron and magnet loss left out: not resolved";
    load(r);
    draw("eff_map_torque");
    EXPECT_EQ(ax().caption_text(), QStringLiteral("Rotor iron and magnet loss left out: not resolved\n") + steps);
}

// A magnet loss the rotor sweeps' fit cannot be trusted for keeps its figures, the note
// under the graphs that draw them: still a layer of the stack, still a curve.
TEST_F(PmsmMaps, AMagnetLossItsFitDoesNotTrustIsDrawnAndSaid) {
    Json r = pmsm_golden("eff_map.json");
    const std::string note = "magnet loss between the rotor sweeps off by about 127 %: fitted without the sweep at I_d 0.0 "
                             "A, I_q 0.0 A, the quadratic misses it by 527 % (at most 0.08 % of a cell's total loss)";
    r["efficiency_map"]["not_resolved"] = {{"P_mag_W", note}};
    load(r);
    const QString said = QString::fromStdString("M" + note.substr(1));
    draw("eff_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    std::vector<QString> labels;
    for (const auto& e : ax().legend_entries()) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Copper Loss", "Core Loss", "Magnet Eddy Loss", "Friction & Windage"}));
    EXPECT_EQ(ax().caption_text(), said);
    draw("eff_mag_speed");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(line(0).y, (std::vector<double>{1, 1, 1, 2, 2}));
    EXPECT_EQ(ax().caption_text(), said);
}

// The efficiency and core-plus-magnet maps say what their losses come from, after any note
// (a stator loss its places do not resolve); the copper map holds neither.
TEST_F(PmsmMaps, LossMapsSayWhatTheirLossesComeFrom) {
    Json r = pmsm_golden("eff_map.json");
    const std::string note = "stator iron loss not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it";
    r["efficiency_map"]["not_resolved"] = {{"P_core_W", note}, {"P_loss_W", note}, {"efficiency_pct", note}};
    r["efficiency_map"]["loss_coverage"] = "stator iron loss over 12 places of the electrical period";
    load(r);
    const QString said = QStringLiteral("Stator iron loss not resolved at 2 rotor sweep steps; 3 rotor sweep steps "
                                        "resolve it\nStator iron loss over 12 places of the electrical period");
    for (const auto& [key, caption] : {std::pair{"eff_map_torque", said}, std::pair{"eff_core_mag_map", said},
                                       std::pair{"eff_copper_map", QString()}}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text(), caption);
    }
    r["efficiency_map"].erase("not_resolved");
    load(r);
    draw("eff_map_torque");
    EXPECT_EQ(ax().caption_text(), QStringLiteral("Stator iron loss over 12 places of the electrical period"));
}

// A map built without some of its table points names them under every map drawing.
TEST_F(PmsmMaps, MapsBuiltWithoutTablePointsNameThem) {
    Json r = pmsm_golden("eff_map.json");
    const std::string named = "1 of 109 table points could not be solved, tried twice, and is left out: Id=-50.0, "
                              "Iq=30.0 (error: cannot write the solution). The map is empty where it needed it.";
    r["efficiency_map"]["lost_points"] = Json{{"count", 1}, {"of", 109}, {"note", named}};
    load(r);
    for (const char* key : {"eff_map_torque", "eff_copper_map", "eff_core_mag_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text(), QString::fromStdString(named));
    }
    r["efficiency_map"]["not_resolved"] = {
        {"rotor_sweep_steps", "torque ripple not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"}};
    load(r);
    draw("eff_map_torque");
    EXPECT_EQ(ax().caption_text(),
              QStringLiteral("Torque ripple not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it\n") +
                  QString::fromStdString(named));
}

TEST_F(PmsmMaps, MapsOfARotorSideNotResolvedSaySo) {
    const std::string note = "not resolved at 3 rotor sweep steps; 5 rotor sweep steps resolve it";
    const std::string left_out = "rotor iron and magnet loss left out: " + note;
    const QString mag_caption = QString::fromStdString("Rotor iron and magnet loss " + note);
    const QString sum_caption = QString::fromStdString("Rotor iron and magnet loss left out: " + note);
    const auto unresolved = [&](bool core_on) {
        Json r = pmsm_golden("eff_map.json");
        Json& m = r["efficiency_map"];
        m["simulation_parameters"] = {{"core_loss_enabled", core_on}, {"magnet_loss_enabled", true}};
        m["op_I_d_A"] = Json::array();
        for (std::size_t i = 0; i < m["speed_rpm_axis"].size(); ++i) {
            Json op = Json::array({nullptr});
            m["P_mag_W"][i] = Json::array({0.0});
            for (std::size_t j = 1; j < m["torque_Nm_axis"].size(); ++j) {
                const bool point = !m["efficiency_pct"][i][j].is_null();
                op.push_back(point ? Json(-2.5) : Json(nullptr));
                m["P_mag_W"][i].push_back(nullptr);
                if (!core_on) m["P_core_W"][i][j] = point ? Json(0.0) : Json(nullptr);
            }
            m["op_I_d_A"].push_back(op);
        }
        m["not_resolved"] = {{"P_mag_W", note}, {"P_core_W", left_out}, {"P_loss_W", left_out}, {"efficiency_pct", left_out}};
        return r;
    };

    load(unresolved(true));
    // Each graph with the note of what it draws; the copper loss holds none.
    const std::pair<const char*, QString> captions[] = {
        {"eff_map_torque", sum_caption},  {"eff_core_mag_map", sum_caption}, {"eff_loss_breakdown", sum_caption},
        {"eff_core_speed", sum_caption},  {"eff_copper_speed", ""},         {"eff_copper_map", ""}};
    for (const auto& [key, caption] : captions) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text(), caption);
    }
    // The core-plus-magnet map holds the core loss alone, each cell with an operating point.
    draw("eff_core_mag_map");
    const Json& m = (*page->_get_eff_map());
    const auto& grid = page->canvas->_eff_map_data->eff_grid;
    for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (m["op_I_d_A"][i][j].is_null()) EXPECT_TRUE(std::isnan(grid[i][j])) << i << ", " << j;
            else EXPECT_EQ(grid[i][j], m["P_core_W"][i][j].get<double>()) << i << ", " << j;
        }
    // The stack has no magnet layer; the magnet curve has no value to draw.
    draw("eff_loss_breakdown");
    std::vector<QString> labels;
    for (const auto& e : ax().legend_entries()) labels.push_back(e.label);
    EXPECT_EQ(labels, (std::vector<QString>{"Copper Loss", "Core Loss", "Friction & Windage"}));
    draw("eff_mag_speed");
    EXPECT_FALSE(canvas_shown());
    EXPECT_EQ(QString::fromStdString(placeholder()), mag_caption);

    // With the core loss switched off nothing of the sum is known: no map of 0 W cells.
    load(unresolved(false));
    draw("eff_core_mag_map");
    EXPECT_FALSE(canvas_shown());
    EXPECT_EQ(QString::fromStdString(placeholder()), sum_caption);

    load("eff_map.json");
    for (const char* key : {"eff_map_torque", "eff_core_mag_map", "eff_loss_breakdown", "eff_core_speed",
                            "eff_mag_speed", "eff_copper_speed", "eff_copper_map"}) {
        SCOPED_TRACE(key);
        draw(key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text(), "");
    }
    draw("eff_mag_speed");
    EXPECT_EQ(line(0).y, (std::vector<double>{1, 1, 1, 2, 2}));
}

TEST_F(PmsmMaps, InductanceSurfaces) {
    draw("ld_map");
    ASSERT_TRUE(canvas_shown());
    EXPECT_FALSE(scale_shown());
    EXPECT_FALSE(page->canvas->_zoom_enabled);
    EXPECT_FALSE(page->canvas->_eff_map_data);
    auto* ax3 = dynamic_cast<plot::Axes3D*>(page->canvas->main_axes());
    ASSERT_NE(ax3, nullptr);
    EXPECT_EQ(ax3->title(), "Ld map  (Apparent)");
    EXPECT_EQ(ax3->labels()[2], "Ld (mH)");
    // Stored row i, column j at Id i and Iq j, in mH: quad 0 spans Id -10..0, Iq 0..5.
    ASSERT_EQ(ax3->quads().size(), 2u);
    EXPECT_NEAR(ax3->quads()[0].mean, (0.12 + 0.13 + 0.15 + 0.16) / 4, 1e-12);
    EXPECT_EQ((*page->_get_eff_map())["flux_lut"]["Ld_map"][0][0], 0.00012);
    // A right or double click leaves the view as it is.
    shot();
    const QPointF corner = ax3->project(0, 10, 0.17);
    const QPoint centre = ax3->area().center();
    QTest::mouseClick(page->canvas->fig.canvas(), Qt::RightButton, Qt::NoModifier, centre);
    QTest::mouseDClick(page->canvas->fig.canvas(), Qt::LeftButton, Qt::NoModifier, centre);
    QCoreApplication::processEvents();
    shot();
    EXPECT_EQ(ax3->project(0, 10, 0.17), corner);
    // A colour bar that cannot be built leaves the surface shown.
    const auto previous = graphs::pmsm::set_surface_colorbar(
        [](plot::Figure&, plot::Axes3D&, double, double, const QString&) { throw std::runtime_error("no bar"); });
    draw("lq_map");
    EXPECT_TRUE(canvas_shown());
    EXPECT_NE(dynamic_cast<plot::Axes3D*>(page->canvas->main_axes()), nullptr);
    graphs::pmsm::set_surface_colorbar(previous);
    // Without a type, and the three messages.
    Json r = pmsm_golden("eff_map.json");
    r["efficiency_map"]["flux_lut"].erase("inductance_type");
    load(r);
    draw("ld_map");
    EXPECT_EQ(dynamic_cast<plot::Axes3D*>(page->canvas->main_axes())->title(), "Ld map  ()");
    r["efficiency_map"]["flux_lut"]["Lq_map"] = {{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}};
    load(r);
    draw("lq_map");
    EXPECT_EQ(placeholder(), "Lq could not be evaluated on the grid (check the inductance type / current range).");
    r["efficiency_map"]["flux_lut"]["Iq_axis"] = Json::array();
    load(r);
    draw("ld_map");
    EXPECT_EQ(placeholder(), "Ld map data is empty.");
    r["efficiency_map"].erase("flux_lut");
    load(r);
    draw("ld_map");
    EXPECT_EQ(placeholder(), "No flux / inductance LUT.\n\nEnable 'Efficiency Map and Loss Calculation' in Simulation "
                             "Setup and re-run the simulation.");
}

TEST_F(PmsmGraphs, EveryLeafDrawsAndTheExportWritesItsStems) {
    Json r = pmsm_golden("unskewed.json");
    r["efficiency_map"] = pmsm_golden("eff_map.json")["efficiency_map"];
    load(r);
    for (const auto& row : graphs::_GRAPH_KEY_PMSM) {
        SCOPED_TRACE(row.key);
        const std::string out = draw(row.key);
        EXPECT_TRUE(canvas_shown()) << placeholder();
        EXPECT_EQ(out.find("[Page6]"), std::string::npos) << out;
    }
    const auto export_to = [&](const fs::path& out) {
        fs::create_directories(out);
        test_support::MessageBoxLog boxes;
        answer_next_dialog(QString::fromStdString(out.string()));
        console([&] { page->export_all_graphs(); });
        std::set<std::string> stems;
        for (const auto& e : fs::directory_iterator(out)) stems.insert(e.path().stem().string());
        return stems;
    };
    std::set<std::string> all;
    for (const auto& item : graphs::kPmsmExports) all.insert(item.stem);
    EXPECT_EQ(export_to(folder() / "all"), all);
    // Without the map section, stems 12 to 18 are missing and the rest keep their numbers.
    r.erase("efficiency_map");
    load(r);
    std::set<std::string> first11;
    for (std::size_t i = 0; i < 11; ++i) first11.insert(graphs::kPmsmExports[i].stem);
    EXPECT_EQ(export_to(folder() / "no_map"), first11);
}

TEST_F(PmsmGraphs, AFileTheDriverWroteDrawsItsStudies) {
    put_pmsm(rtest::data_file("pmsm_real_run.json"));
    console([&] { page->update_fields(Json(nullptr)); });
    ASSERT_NE(page->_get_bemf(), nullptr);
    for (const char* key : {"induced_voltage", "cogging_torque", "br_no_load", "no_load_flux_linkage", "no_load_losses",
                            "torque_ripple", "phase_current_on_load", "br_on_load", "flux_linkage_on_load",
                            "on_load_losses", "torque_speed", "power_speed"}) {
        const std::string out = draw(key);
        EXPECT_TRUE(canvas_shown()) << key << ": " << placeholder();
        EXPECT_EQ(out.find("[Page6]"), std::string::npos) << key << ": " << out;
    }
    draw("induced_voltage");
    EXPECT_EQ(legend(), (std::vector<QString>{"Phase A", "Phase B", "Phase C"}));
    // The run computed no map: the map's own message.
    draw("eff_map_torque");
    EXPECT_TRUE(placeholder().starts_with("No Efficiency Map results loaded."));
}
