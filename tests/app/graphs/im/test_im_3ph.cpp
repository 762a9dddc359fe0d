// The three-phase induction-motor curves and losses on the real page, from the golden record
// of a fixed T-circuit (tests/data/graphs/im/, made by make_three_phase.py beside it).
#include "app/plot/qcp.hpp"

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_fixture.hpp"
#include "app/shell/file_dialogs.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/text_form.hpp"
#include "support/im_sweeps.hpp"
#include "support/message_box_log.hpp"

using namespace gtest_graphs;

namespace {

// Puts three-phase run records through the graph page and checks the drawn result: colours, pen
// widths, axis limits, legends, loss bands, placeholder texts and exported file names. A test
// takes a golden or built record, often edits it, hands it over with load() and then calls draw()
// with a graph key. The checks after a draw() read the axes, legend or placeholder of that graph,
// so they belong before the next draw(). After an edit to a record the tests call load() again
// before drawing.
Json im_golden(const std::string& name) { return infra::read_json(golden("im/" + name), infra::JsonEncoding::Utf8); }

// The constructor picks the motor family before a test body runs, so tests need only load a
// record. The last test changes the family halfway through.
class ImGraphs : public GraphsWindow {
protected:
    ImGraphs() { set_family("Three phase Induction motor"); }
    void load(const Json& record) { load_im(record); }
    // at() throws for an index past the end, so a graph that drew too few lines fails its test
    // instead of reading beyond the list.
    const plot::Line& line(std::size_t i) const { return ax().all_lines().at(i); }
    // Pen widths are held in pixels at 100 per inch and a point is 1/72 inch: a pen of 3.0556 px
    // comes back as 2.2 pt.
    static double width_pt(const plot::Line& l) { return l.graph->pen().widthF() * 72.0 / 100.0; }
    // Returns a reference into the record, so edits through it change r itself. On a mutable Json,
    // operator[] adds a missing key as null rather than failing.
    static Json& curve(Json& r) { return r["results"]["torque_slip_curve"]; }
    // Reads the raw bytes, in binary mode so that line ends are not translated. Comparing two
    // reads therefore notices even a rewrite that keeps the values but changes the formatting.
    std::string golden_text() const {
        std::ifstream in(folder() / "im_simulation_results.json", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

}  // namespace

TEST_F(ImGraphs, CurvesOverSlipAndSpeed) {
    load(im_golden("three_phase.json"));
    // One row per graph. An empty label means the main line has no legend entry, as with the power
    // factor.
    struct Case {
        const char* key;
        const char* color;
        QString label;
        QString xlabel, ylabel, title;
        std::pair<double, double> xlim;
    };
    // Slip graphs run from 0 to 1, speed graphs from 0 to the synchronous speed: 120 * 50 Hz / 4
    // poles = 1500 rpm.
    const Case cases[] = {
        {"im_fea_torque_slip", "#1f77b4", "Torque", "Slip", "Torque (Nm)", "Torque vs Slip  (FEA)", {0, 1}},
        {"im_fea_torque_speed", "#1f77b4", "Torque", "Speed (RPM)", "Torque (Nm)", "Torque vs Speed  (FEA)", {0, 1500}},
        {"im_fea_current_slip", "#ff7f0e", "I_rms", "Slip", "Current RMS (A)", "Stator Current vs Slip  (FEA)", {0, 1}},
        {"im_fea_pf_slip", "#8c564b", "", "Slip", "Power Factor",
         QStringLiteral("Power Factor vs Slip  (FEA)"), {0, 1}},
        {"im_fea_eff_slip", "#2ca02c", "Efficiency", "Slip", "Efficiency (%)", "Efficiency vs Slip  (FEA)", {0, 1}},
        {"im_fea_mech_power_speed", "#9467bd", "P_mech (kW)", "Speed (RPM)", "Mechanical Power (kW)",
         "Mechanical Power vs Speed", {0, 1500}},
    };
    for (const Case& c : cases) {
        // All rows share the same assertion lines, so the trace is what tells which graph failed.
        SCOPED_TRACE(c.key);
        draw(c.key);
        // Stops here when a placeholder is shown, because line(0) below needs a drawn curve; the
        // placeholder text then says why nothing was drawn.
        ASSERT_TRUE(canvas_shown()) << placeholder();
        const plot::Line& main = line(0);
        EXPECT_EQ(main.graph->pen().color().name(), c.color);
        EXPECT_NEAR(width_pt(main), 2.2, 1e-9);
        EXPECT_EQ(main.graph->scatterStyle().shape(), QCPScatterStyle::ssDisc);
        // A marker of 3 pt is 3 * 100 / 72 = 4.17 px at the same 100 pixels per inch that
        // width_pt() undoes.
        EXPECT_NEAR(main.graph->scatterStyle().size(), 3.0 * 100 / 72, 1e-9);
        EXPECT_EQ(main.pick_pt, 5.0);
        EXPECT_EQ(main.label, c.label);
        EXPECT_EQ(main.x.size(), 200u);
        EXPECT_EQ(ax().xlabel(), c.xlabel);
        EXPECT_EQ(ax().ylabel(), c.ylabel);
        EXPECT_EQ(ax().title_text(), c.title);
        EXPECT_EQ(ax().xlim(), c.xlim);
    }
    // The loop left the mechanical power graph on the axes, so each graph with checks of its own
    // is drawn again.
    draw("im_fea_pf_slip");
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{-0.05, 1.05}));
    EXPECT_EQ(ax().legend_box(), nullptr);
    draw("im_fea_mech_power_speed");
    // The upper limit depends on the data; the fixed rule is that the axis starts at zero.
    EXPECT_EQ(ax().ylim().first, 0.0);
    const Json rec = im_golden("three_phase.json");
    // The record holds watts and the graph shows kilowatts, so the plotted value is the record's
    // divided by 1000.
    EXPECT_NEAR(line(0).y[50], rec["results"]["torque_slip_curve"]["P_mech_W"][50].get<double>() / 1000.0, 1e-12);
    // The run's own record: the breakdown star, no no-load diamond, the current curve alone.
    draw("im_fea_torque_slip");
    // The breakdown star is a line of its own with a single marker. The count is asserted first
    // because line(1) is read next.
    ASSERT_EQ(ax().all_lines().size(), 2u);
    EXPECT_EQ(line(1).graph->lineStyle(), QCPGraph::lsNone);
    EXPECT_EQ(line(1).graph->pen().color().name(), "#d62728");
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Breakdown  106.37 Nm @ s=0.4050"}));
    draw("im_fea_current_slip");
    EXPECT_EQ(ax().all_lines().size(), 1u);
    draw("im_fea_torque_speed");
    // Over speed the breakdown label drops the slip, and the synchronous speed gets a legend entry
    // of its own.
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Breakdown  106.37 Nm", "n_sync = 1500 RPM"}));
}

// Replaces the key points with chosen numbers so that rounding, the peak to RMS conversion and the
// choice between equal maxima show up in the labels.
TEST_F(ImGraphs, KeyPointLabels) {
    Json r = im_golden("three_phase.json");
    // Torque is printed with two decimals and slip with four: 12.3456 becomes 12.35 and 0.12344
    // becomes 0.1234.
    curve(r)["breakdown"] = {{"torque_Nm", 12.3456}, {"slip", 0.12344}, {"speed_rpm", 1300}};
    // The stored currents are peak values and the labels show RMS: 10 / sqrt(2) = 7.07 A here and
    // 30 / sqrt(2) = 21.21 A for the locked rotor. The no-load map gives no slip, and its marker
    // stands at 1e-4.
    r["results"]["no_load"] = {{"torque_Nm", 0.2}, {"I_noload_A", 10}};
    r["results"]["locked_rotor"] = {{"I_LR_A", 30}};
    const std::size_t n = curve(r)["efficiency"].size();
    // A flat 50 % leaves the two equal peaks set below as the only maxima. The first of them, at
    // index 2, must carry the marker.
    for (std::size_t i = 0; i < n; ++i) curve(r)["efficiency"][i] = 50.0;
    curve(r)["efficiency"][2] = 91.23;   // slip of point 2
    curve(r)["efficiency"][5] = 91.23;
    load(r);
    draw("im_fea_torque_slip");
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Breakdown  12.35 Nm @ s=0.1234", "No-Load  s=1e-4"}));
    EXPECT_EQ(line(2).x[0], 1e-4);
    draw("im_fea_current_slip");
    EXPECT_EQ(legend(), (std::vector<QString>{"I_rms", "No-Load  7.07 A", "LR  21.21 A"}));
    // A locked rotor does not turn, so its slip is 1 by definition and the marker sits at the
    // right end of the axis.
    EXPECT_EQ(line(2).x[0], 1.0);
    draw("im_fea_eff_slip");
    const double s2 = curve(r)["slip"][2].get<double>();
    EXPECT_EQ(legend().at(1), QString::fromUtf8("Max \u03b7 = 91.2% @ s=") + QString::fromStdString(infra::format_fixed(s2, 4)));
    // Tells the first peak from the equal one at index 5, which the rounded efficiency in the
    // label could not do.
    EXPECT_EQ(line(1).x[0], s2);
    // A breakdown map without numbers: the star at (0, 0).
    curve(r)["breakdown"] = {{"note", "none"}};
    load(r);
    draw("im_fea_torque_slip");
    EXPECT_EQ(legend().at(1), "Breakdown  0.00 Nm @ s=0.0000");
}

TEST_F(ImGraphs, SynchronousSpeedFromTheProjectAndTheRun) {
    Json r = im_golden("three_phase.json");
    // Raises the supply frequency from 50 to 60 Hz. With four poles, 120 * 60 / 4 = 1800 rpm, and
    // both the axis limit and the legend must follow.
    r["precomputed"]["f_s"] = 60;
    load(r);
    draw("im_fea_torque_speed");
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 1800}));
    EXPECT_EQ(legend().back(), "n_sync = 1800 RPM");
}

TEST_F(ImGraphs, Losses) {
    load(im_golden("three_phase.json"));
    // The legend flag records which loss graphs show a box; of the three, that is the rotor graph.
    struct Case {
        const char* key;
        const char* color;
        QString title;
        bool legend;
    };
    const Case cases[] = {{"im_fea_stcu_slip", "#e377c2", "Stator Copper Loss vs Slip", false},
                          {"im_fea_rcu_slip", "#1f77b4", "Rotor Copper Loss vs Slip", true},
                          {"im_fea_core_slip", "#9467bd", "Core Loss vs Slip  (Bertotti separation model)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        draw(c.key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(line(0).graph->pen().color().name(), c.color);
        EXPECT_EQ(ax().title_text(), c.title);
        EXPECT_EQ(ax().legend_box() != nullptr, c.legend);
        EXPECT_EQ(ax().ylim().first, 0.0);
        EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 1}));
        EXPECT_EQ(ax().ylabel(), "Loss (W)");
    }
    draw("im_fea_rcu_slip");
    EXPECT_EQ(legend(), std::vector<QString>{"Rotor Cage Loss"});
    draw("im_fea_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    // This earlier run's record holds no friction and windage per point: no band of it.
    EXPECT_EQ(legend(), (std::vector<QString>{"Rotor Cage", "Stator Copper", "Iron"}));
    // Asserted, since the following lines dereference the second axis.
    ASSERT_NE(ax().twin(), nullptr);
    // The efficiency axis ends at 105, which leaves room above a curve that reaches 100 %.
    EXPECT_EQ(ax().twin()->ylim(), (std::pair<double, double>{0, 105}));
    EXPECT_EQ(ax().twin()->all_lines()[0].graph->pen().color().name(), "#d62728");
    EXPECT_EQ(ax().twin()->legend_labels(), std::vector<QString>{"Efficiency (%)"});
    EXPECT_EQ(ax().title_text(), "Loss Breakdown vs Slip  (FEA)");
    // Inside the bottom band, at a slip where it is thick: (65, 139, 191) over white at 0.85.
    page->canvas->fig.render();
    // A pixel ratio of 1.0 keeps image pixels equal to the coordinates that to_pixel() returns.
    // The render must come first, or the image would not show the graph just drawn.
    const QImage img = page->canvas->fig.canvas()->toPixmap(0, 0, 1.0).toImage();
    const Json rec = im_golden("three_phase.json");
    // Index 199 is the last of the 200 points, next to the sampled slip of 0.98. Half its loss
    // lies well inside the rotor band, away from both edges.
    const double rcu = rec["results"]["torque_slip_curve"]["P_cu_rotor_W"][199].get<double>();
    const QColor c(img.pixel(ax().to_pixel(0.98, rcu * 0.5).toPoint()));
    // The expected red is the rotor colour #1f77b4 mixed with white: 31 * 0.85 + 255 * 0.15 =
    // 64.6, about 65. Green and blue follow in the same way from 119 and 180.
    EXPECT_NEAR(c.red(), 65, 3);
    EXPECT_NEAR(c.green(), 139, 3);
    EXPECT_NEAR(c.blue(), 191, 3);
}

// The loss graph of a real sweep (a 4-pole circuit with stator and rotor iron and 60 W of
// friction and windage at 1440 rpm): its bands are every loss of the balance, adding up to the
// input less the output at every slip, standstill included.
TEST_F(ImGraphs, LossBandsAddUpToInputLessOutput) {
    // The balance is checked against the record's own input and output powers, so a loss that is
    // left out or stacked twice shows as a difference.
    const Json record = test_support::im_3ph_sweep_record();
    load(record);
    draw("im_fea_loss_breakdown");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    EXPECT_EQ(legend(), (std::vector<QString>{"Rotor Cage", "Stator Copper", "Iron", "Friction & Windage"}));
    const Json& ts = record["results"]["torque_slip_curve"];
    // area_tops() holds running sums, one list per band from the bottom up, so the last list is
    // the total loss.
    ASSERT_EQ(ax().area_tops().size(), 4u);
    const std::vector<double>& total = ax().area_tops().back();
    ASSERT_EQ(total.size(), ts["slip"].size());
    for (std::size_t i = 0; i < total.size(); ++i) {
        const double in = ts["P_in_W"][i].get<double>(), out = ts["P_out_W"][i].get<double>();
        // The tolerance grows with the input power but never falls below 1e-9 W: at 5000 W it is
        // 5e-6 W, and near zero input it stays at the floor.
        EXPECT_NEAR(total[i], in - out, 1e-9 * std::max(1.0, in)) << "at slip " << ts["slip"][i].get<double>();
    }
    // The friction and windage band, on top: in proportion to speed from 60 W at 1440 rpm,
    // none at standstill.
    const std::vector<double>& below = ax().area_tops()[2];
    // Subtracting the top of the third band leaves the fourth alone. At 720 rpm it must be 60 *
    // 720 / 1440 = 30 W.
    for (std::size_t i = 0; i < total.size(); ++i)
        EXPECT_NEAR(total[i] - below[i], 60.0 * ts["speed_rpm"][i].get<double>() / 1440.0, 1e-9) << i;
    // The sweep ends at standstill, and the comparison is exact: the band must add nothing at all
    // there, not merely something small.
    EXPECT_EQ(total.back() - below.back(), 0.0);
}

// Two loss lists can be stored under either of two field names. The test removes the first name in
// one case and empties it in the other, then goes on to zero lists and absent lists, which are
// treated differently.
TEST_F(ImGraphs, LossFieldNamesAndEmptyLists) {
    Json r = im_golden("three_phase.json");
    Json& ts = curve(r);
    // The second names alone, or after an empty first name, draw the same.
    const Json stcu = ts["P_cu_stator_W"];
    // ts refers into r, so this edits the record. The stator list was copied beforehand, because
    // the erase would leave a reference to it dangling.
    ts.erase("P_cu_stator_W");
    ts["P_cu_rotor_W"] = Json::array();
    load(r);
    draw("im_fea_stcu_slip");
    // Comparing with the saved list shows that the second name supplied the values.
    EXPECT_EQ(line(0).y.front(), stcu.front().get<double>());
    draw("im_fea_rcu_slip");
    EXPECT_TRUE(canvas_shown());
    // All-zero core loss: the core graph's own message, the band left out of the breakdown.
    for (auto& v : ts["P_core_W"]) v = 0;
    // An all-zero rotor list stays as "Rotor Cage".
    for (auto& v : ts["P_rotor_cu_W"]) v = 0;
    load(r);
    draw("im_fea_core_slip");
    // Zero core loss has its own message, distinct from the one for a missing list further down:
    // the data exist but hold no loss.
    EXPECT_EQ(placeholder(), "Core loss is zero at every slip point.\n\nNo iron loss could be computed for this run.");
    draw("im_fea_loss_breakdown");
    EXPECT_EQ(legend(), (std::vector<QString>{"Rotor Cage", "Stator Copper"}));
    // The slip alone: three placeholders, a flat band and a flat efficiency.
    const Json slip = ts["slip"];
    // This replaces the map that ts refers to, which is why the slip list was copied out first.
    r["results"]["torque_slip_curve"] = Json{{"slip", slip}};
    load(r);
    const char* texts[][2] = {{"im_fea_stcu_slip", "No stator copper loss data.\n\nRun an IM simulation first."},
                              {"im_fea_rcu_slip", "No rotor copper loss data.\n\nRun an IM simulation first."},
                              {"im_fea_core_slip", "No core loss data.\n\nRun an IM simulation first."}};
    for (const auto& t : texts) {
        draw(t[0]);
        EXPECT_EQ(placeholder(), t[1]);
        EXPECT_FALSE(canvas_shown());
    }
    draw("im_fea_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    // With no loss list at all the rotor band is still drawn, so the breakdown shows a canvas
    // where the single loss graphs show placeholders.
    EXPECT_EQ(legend(), std::vector<QString>{"Rotor Cage"});
    // Without powers or an efficiency list to draw from, the curve lies at 0 instead of being left
    // out.
    for (double v : ax().twin()->all_lines()[0].y) EXPECT_EQ(v, 0.0);
}

TEST_F(ImGraphs, PlaceholdersAndBadInput) {
    // Without curves (a stopped run), every curve graph has its message.
    load(Json{{"motor_family", "Three phase Induction motor"}, {"results", {{"status", "aborted"}}}});
    // Each graph names its own missing data, so the texts are compared in full.
    const char* texts[][2] = {
        {"im_fea_torque_slip", "No torque-slip data.\n\nRun a FEMM (FEA) IM simulation first."},
        {"im_fea_torque_speed", "No torque-speed data.\n\nRun a FEMM (FEA) IM simulation first."},
        {"im_fea_current_slip", "No current-slip data.\n\nRun a FEMM (FEA) IM simulation first."},
        {"im_fea_pf_slip", "No power-factor data.\n\nRun a FEMM (FEA) IM simulation first."},
        {"im_fea_eff_slip", "No efficiency data.\n\nRun a FEMM (FEA) IM simulation first."},
        {"im_fea_mech_power_speed", "No mechanical power data.\n\nRun an IM simulation first."},
        {"im_fea_loss_breakdown", "No loss data.\n\nRun an IM simulation first."},
    };
    for (const auto& t : texts) {
        draw(t[0]);
        EXPECT_EQ(placeholder(), t[1]);
        EXPECT_FALSE(canvas_shown());
    }
    // Shorter lists, nulls, texts and a breakdown that is no map draw without a throw.
    Json r = im_golden("three_phase.json");
    // Leaves 199 torques against 200 slips. The curve must be cut to the shorter list, as the size
    // check below confirms.
    curve(r)["torque_Nm"].erase(199);
    // Null and text entries become NaN, which leaves a gap in the line and keeps the later points
    // at their own slips.
    curve(r)["torque_Nm"][3] = nullptr;
    curve(r)["torque_Nm"][4] = "abc";
    curve(r)["breakdown"] = "none";
    // Without the mechanical power list the graph falls back to the output power, still divided by
    // 1000.
    curve(r).erase("P_mech_W");
    load(r);
    // Read after load(), so the comparison at the end covers what drawing does to the file and not
    // the loading.
    const std::string before = golden_text();
    for (const char* key : {"im_fea_torque_slip", "im_fea_torque_speed", "im_fea_mech_power_speed"}) {
        SCOPED_TRACE(key);
        EXPECT_NO_THROW(draw(key));
        ASSERT_TRUE(canvas_shown());
    }
    draw("im_fea_torque_slip");
    EXPECT_EQ(line(0).x.size(), 199u);
    EXPECT_TRUE(std::isnan(line(0).y[3]) && std::isnan(line(0).y[4]));
    EXPECT_EQ(ax().all_lines().size(), 1u);  // no star from a breakdown that is no map
    draw("im_fea_mech_power_speed");
    EXPECT_NEAR(line(0).y[10], curve(r)["P_out_W"][10].get<double>() / 1000.0, 1e-12);
    EXPECT_EQ(golden_text(), before);  // the results file is unchanged
}

// These two entries draw no curve; they explain where the field solution is found. The same test
// checks that the export passes over them.
TEST_F(ImGraphs, FluxDensityEntriesExplainAndTheExportSkipsThem) {
    load(im_golden("three_phase.json"));
    draw("im_fea_fd_noload");
    EXPECT_FALSE(canvas_shown());
    EXPECT_EQ(placeholder(), QString::fromUtf8("No-Load Flux Density Map\n\nFEA solution file: temp_IM_rated.ans\n"
                                               "(rated-point magnetostatic solve at low slip)\n\nUse 'Flux Density "
                                               "\u2013 No Load' button in the title bar\nto open the FEMM viewer "
                                               "directly.")
                                 .toStdString());
    draw("im_fea_fd_lr");
    EXPECT_EQ(placeholder(), QString::fromUtf8("Locked-Rotor Flux Density Map\n\nA separate locked-rotor snapshot is "
                                               "not available for this\nmotor type.\n\nUse 'Flux Density \u2013 No "
                                               "Load' to view the rated-point solution.")
                                 .toStdString());
    // The export writes the stems of the graphs built so far, never 14 and 15.
    const fs::path out = folder() / "im";
    // A fresh subfolder keeps the results file out of the listing, so everything counted below was
    // written by the export.
    fs::create_directories(out);
    test_support::MessageBoxLog boxes;
    // The answer has to be queued before the export runs, since the export asks for its folder.
    answer_next_dialog(QString::fromStdString(out.string()));
    console([&] { page->export_all_graphs(); });
    // A set of stems counts a graph once even if it is written in more than one file format.
    std::set<std::string> stems;
    for (const auto& e : fs::directory_iterator(out)) stems.insert(e.path().stem().string());
    for (const char* s : {"01_Torque_vs_Slip", "06_Mechanical_Power_vs_Speed", "10_Stator_Copper_Loss_vs_Slip",
                          "13_Loss_Breakdown_vs_Slip"})
        EXPECT_TRUE(stems.count(s)) << s;
    EXPECT_TRUE(stems.count("07_Equivalent_Circuit_Diagram"));
    // Entries 01 to 13 and nothing more: the two flux density entries are the ones left out.
    EXPECT_EQ(stems.size(), 13u);
    EXPECT_FALSE(stems.count("14_No_Load_Flux_Density_Map"));
    EXPECT_FALSE(stems.count("15_Locked_Rotor_Flux_Density_Map"));
    // The single-phase family names its own solution.
    set_family("Single phase Induction motor");
    // Sets the page's results directly in the single-phase shape, the record under im_results with
    // a flag beside it, and then shows the graph without load().
    page->simulation_results = Json{{"im_results", im_golden("three_phase.json")}, {"im_is_1ph", true}};
    page->show_graph("im_fea_fd_noload");
    EXPECT_NE(placeholder().find("temp_IM1ph_rated.ans"), std::string::npos);
}
