// The single-phase induction-motor sweep graphs on the real page.
#include <QRawFont>
#include <numbers>
#include "app/plot/qcp.hpp"

#include "app/graphs/graphs_fixture.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/shell/file_dialogs.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/infra/json/reader.hpp"
#include "support/message_box_log.hpp"

using namespace gtest_graphs;

namespace {

Json one_phase() { return infra::read_json(golden("im/single_phase.json"), infra::JsonEncoding::Utf8); }
Json parse(const char* t) { return infra::read_json(t, infra::JsonEncoding::Utf8); }

// Chooses the motor family at construction, before a test loads its record.
class Im1ph : public GraphsWindow {
protected:
    Im1ph() { set_family("Single phase Induction motor"); }
    void load(const Json& record) { load_im(record); }
};

}  // namespace

TEST(Im1phAccess, SweepSyncSpeedAndSwitch) {
    // An empty ts_curve counts as absent, so the sweep comes from torque_slip_curve. The next
    // check shows that a sweep nested under results is not searched for.
    EXPECT_EQ(graphs::im::_get_im_1ph_ts(parse(R"({"ts_curve": {}, "torque_slip_curve": {"speed_rpm": [1]}})"))["speed_rpm"].size(), 1u);
    EXPECT_TRUE(graphs::im::_get_im_1ph_ts(parse(R"({"results": {"ts_curve": {"speed_rpm": [1]}}})")).empty());
    struct Case {
        const char* record;
        const char* project;
        double n_sync;
    };
    // The speed is 120·f/poles: 60 Hz with 2 poles gives 3600. Without a pole count 4 is assumed
    // (1500), a count of 1 acts as 2 (3000), and a zero frequency acts as 50 Hz. The last case
    // takes n_poles from the record because the project has none.
    const Case cases[] = {{R"({"precompute": {"f_s": 60}})", R"({"NumPoles": "2"})", 3600},
                          {R"({"precompute": {"f_s": 50}})", "{}", 1500},
                          {R"({"precompute": {"f_s": 50}})", R"({"NumPoles": 1})", 3000},
                          {R"({"precompute": {"f_s": 50}})", R"({"NumPoles": "6"})", 1000},
                          {R"({"precompute": {"f_s": 0}})", "{}", 1500},
                          {R"({"precompute": {"f_s": 50, "n_poles": 2}})", "{}", 3000}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(graphs::im::_1ph_sync_speed(parse(c.record), parse(c.project)).n_sync, c.n_sync) << c.record;
    struct Switch {
        const char* ts;
        std::optional<double> at;
    };
    // The first case gives 1200, the slowest point still flagged as disconnected. No flag set, an
    // empty list or a list of another length than the speeds gives no switch speed, even when the
    // surplus entry is true.
    const Switch switches[] = {
        {R"({"speed_rpm": [1400, 1200, 900, 0], "aux_disconnected": [true, true, false, false]})", 1200.0},
        {R"({"speed_rpm": [1400, 1200, 900, 0], "aux_disconnected": [false, false, false, false]})", std::nullopt},
        {R"({"speed_rpm": [1400, 1200, 900, 0], "aux_disconnected": [false, false, false, false, true]})", std::nullopt},
        {R"({"speed_rpm": [1400, 1200], "aux_disconnected": []})", std::nullopt},
    };
    for (const Switch& s : switches) EXPECT_EQ(graphs::im::switch_speed(parse(s.ts)), s.at) << s.ts;
    // The result holds positions, not speeds: -750 sits at 3, 0 at 1, 900 at 2 and 1470 at 0.
    EXPECT_EQ(graphs::im::idx_sort({1470, 0, 900, -750}), (std::vector<std::size_t>{3, 1, 2, 0}));
}

TEST_F(Im1ph, TorqueOverSpeed) {
    load(one_phase());
    draw("im_1ph_torque_speed");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    const auto& lines = ax().all_lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].x, (std::vector<double>{-750, 0, 900, 1200, 1425, 1470}));  // ascending after the sort
    EXPECT_EQ(lines[0].y.front(), 0.2);
    EXPECT_EQ(lines[0].label, "Net Torque");
    EXPECT_EQ(lines[1].style, "--");
    EXPECT_EQ(lines[2].style, ":");
    // Synchronous speed in rad/s for 50 Hz and two pole pairs, about 157.08. Each component's
    // torque is its field's air-gap power over this: 140 W gives 0.891 Nm and 14.3 W gives 0.091
    // Nm at the fastest point.
    const double omega = 2 * M_PI * 50 / 2;
    EXPECT_NEAR(lines[1].y.back(), 140.0 / omega, 1e-12);
    EXPECT_NEAR(lines[2].y.back(), 14.3 / omega, 1e-12);
    EXPECT_EQ(legend(), (std::vector<QString>{"Net Torque", "Forward component", "Backward component", "Breakdown  4.00 Nm",
                                              "Starting  0.50 Nm", "Rated  988 RPM", "Rated  2.10 Nm",
                                              "n_sync = 1500 RPM", "Switch cutout  1200 RPM"}));
    // The view starts at standstill, so the braking point at -750 RPM is in the data but outside
    // the axis.
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 1500}));
    EXPECT_EQ(ax().title_text(), "Torque vs Speed  (1-Phase IM)");
    // The switch line is dash-dot and takes no part in the read-outs (it is no line of data).
    bool dash_dot = false;
    // The switch line is found by its colour among the vertical lines, which are kept apart from
    // all_lines().
    for (const auto* v : ax().vlines()) dash_dot = dash_dot || v->pen().color().name() == "#9467bd";
    EXPECT_TRUE(dash_dot);
    // A forward list one short is left out, the backward one drawn.
    Json r = one_phase();
    // Leaves five values for six speeds, which can no longer be paired point by point.
    r["ts_curve"]["P_forward_W"].erase(5);
    load(r);
    draw("im_1ph_torque_speed");
    EXPECT_EQ(legend().at(1), "Backward component");
    // 60 Hz with "2" poles: 3600 RPM.
    r["precompute"]["f_s"] = 60;
    load(r);
    draw("im_1ph_torque_speed");
    // 120·60/4 = 1800 RPM, the synchronous speed at which the axis ends.
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 3600 / 2.0}));  // the project's 4 poles hold
}

TEST_F(Im1ph, CurrentsOverSpeed) {
    Json r = one_phase();
    // Two forms of missing data: an empty list, for which another key stands in, and an absent
    // key, whose curve simply doesn't appear in the legend.
    r["ts_curve"]["I_line_A"] = Json::array();
    r["ts_curve"].erase("I_aux_A");
    load(r);
    draw("im_1ph_current_speed");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(legend(), (std::vector<QString>{"I_line RMS", "I_main RMS", "Rated  988 RPM", "Rated  I_line=2.60 A",
                                              "Switch cutout  1200 RPM"}));
    EXPECT_EQ(ax().all_lines()[0].y.back(), 2.1);  // current_rms_A in place of the empty I_line_A
    EXPECT_EQ(ax().ylim().first, 0.0);
    EXPECT_EQ(ax().title_text(), "Currents vs Speed  (1-Phase IM)");
    // Placeholders without a sweep; a three-phase record has none at the top level.
    load(infra::read_json(golden("im/three_phase.json"), infra::JsonEncoding::Utf8));
    draw("im_1ph_current_speed");
    EXPECT_EQ(placeholder(), "No current-speed data.\n\nRun a 1-phase IM simulation first.");
    draw("im_1ph_torque_speed");
    EXPECT_EQ(placeholder(), "No torque-speed data.\n\nRun a 1-phase IM simulation first.");
}

TEST_F(Im1ph, PowerFactorEfficiencyPowerAndLosses) {
    load(one_phase());
    draw("im_1ph_pf_speed");
    ASSERT_TRUE(canvas_shown());
    // The curve itself has no legend entry; the full-load marker is the only one. That is why the
    // legend vanishes further down when the marker does.
    EXPECT_EQ(legend(), std::vector<QString>{"Full-load  PF=0.812"});
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{-0.05, 1.05}));
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 1500}));
    draw("im_1ph_eff_speed");
    EXPECT_EQ(legend(), (std::vector<QString>{"Efficiency", QString::fromUtf8("Max \u03b7 = 61.2% @ 1425 RPM"),
                                              QString::fromUtf8("Full-load  \u03b7=61.2%"), "Switch cutout  1200 RPM"}));
    draw("im_1ph_mech_power");
    EXPECT_EQ(legend(), (std::vector<QString>{"P_out (kW)", "P_in (kW)", "Switch cutout  1200 RPM"}));
    // The record is in watts and the graph in kilowatts, so 105 W reads 0.105.
    EXPECT_NEAR(ax().all_lines()[0].y.back(), 0.105, 1e-12);  // 1470 RPM, last after the sort
    EXPECT_EQ(ax().ylim().first, 0.0);
    draw("im_1ph_loss_breakdown");
    // An earlier run's record: its rotor copper from the two fields' air-gap powers.
    EXPECT_EQ(legend(), (std::vector<QString>{"Cu main", "Cu aux", "Cu rotor", "Iron", "Switch cutout  1200 RPM"}));
    // The band checks below index up to the third top, so a wrong number of bands must stop the
    // test here.
    ASSERT_EQ(ax().area_tops().size(), 4u);
    // At 1470 RPM (slip 0.02, last after the sort): 0.02 of 140 W and 1.98 of 14.3 W.
    EXPECT_NEAR(ax().area_tops()[2].back() - ax().area_tops()[1].back(), 0.02 * 140.0 + 1.98 * 14.3, 1e-12);
    ASSERT_NE(ax().twin(), nullptr);
    EXPECT_EQ(ax().twin()->ylim(), (std::pair<double, double>{0, 105}));
    EXPECT_EQ(ax().title_text(), "Loss Breakdown vs Speed  (1-Phase IM)");

    // Equal maxima mark the lowest speed; full load without efficiency shows 0.0; a null
    // power factor gives no marker and no legend; P_mech_W stands in; an input one short is
    // left out; zero aux and missing iron drop their bands, colours bound to names.
    Json r = one_phase();
    // A reference into r, so these edits and the later erase reach the record each time r is
    // loaded again.
    Json& ts = r["ts_curve"];
    // Entries 1 and 2 tie at 61.2. The label must name 1200 RPM, the slower of the two, where the
    // unedited record named 1425.
    ts["efficiency"] = {50, 61.2, 61.2, 40, 0, 0};
    ts["full_load"].erase("efficiency");
    ts["full_load"]["power_factor"] = nullptr;
    ts["P_out_W"] = Json::array();
    // The input power can be found under two names, so both lists are cut short; otherwise the
    // intact one could still supply the P_in curve.
    ts["P_in_W"].erase(5);
    ts["P_input_W"].erase(5);
    // Zeros at every speed drop a band just as a missing list does. The iron list is erased to
    // cover that second way.
    for (auto& v : ts["P_cu_aux_W"]) v = 0;
    ts.erase("P_core_W");
    load(r);
    draw("im_1ph_eff_speed");
    EXPECT_EQ(legend().at(1), QString::fromUtf8("Max \u03b7 = 61.2% @ 1200 RPM"));
    EXPECT_EQ(legend().at(2), QString::fromUtf8("Full-load  \u03b7=0.0%"));
    draw("im_1ph_pf_speed");
    EXPECT_EQ(ax().legend_box(), nullptr);
    draw("im_1ph_mech_power");
    EXPECT_EQ(legend(), (std::vector<QString>{"P_out (kW)", "Switch cutout  1200 RPM"}));
    EXPECT_NEAR(ax().all_lines()[0].y.back(), 0.125, 1e-12);
    draw("im_1ph_loss_breakdown");
    EXPECT_EQ(legend(), (std::vector<QString>{"Cu main", "Cu rotor", "Switch cutout  1200 RPM"}));
    // Without any output power: the placeholder.
    ts.erase("P_mech_W");
    load(r);
    draw("im_1ph_mech_power");
    EXPECT_EQ(placeholder(), "No mechanical power data.\n\nRun a 1-phase IM simulation first.");
}

// The loss graph of a real sweep (a 4-pole capacitor-run circuit with stator and rotor
// iron and 30 W of friction and windage): its bands are every loss of the balance, adding up
// to the input less the output at every speed, standstill and the braking points included.
TEST_F(Im1ph, LossBandsAddUpToInputLessOutput) {
    using std::numbers::pi;
    // The values agree with each other at 50 Hz: omega is 2π·50 = 100π, and the rotor leakage
    // curve below returns 9/(100π) H, which is 9 Ω at that omega.
    const Json pre{{"f_s", 50.0},     {"omega", 100 * pi}, {"V_phase", 230.0}, {"a_eff", 1.03},
                   {"R1_main", 12.0}, {"X1_main", 9.0},    {"R1_aux", 18.0},   {"X1_aux", 10.0},
                   {"drive_type", "PSC"}, {"drive_params", {{"C_run_F", 8e-06}}}, {"sw_speed", 75.0}};
    im::RotorCurves1ph curves;
    // Rotor resistance grows with the frequency passed in, by 0.4 % per hertz: 14 Ω at 0 Hz and
    // 16.8 Ω at 50 Hz. The rotor loss thus changes along the sweep by more than the slip alone
    // would cause.
    curves.R_r_main_curve = [](double f) { return 14.0 * (1.0 + 0.004 * f); };
    curves.L_lr_main_curve = [](double) { return 9.0 / (100 * pi); };
    Json ts;
    // Run inside console so that anything the sweep prints stays out of the test output.
    console([&] {
        ts = im::_drf_slip_sweep_1ph(Json{{"NumPoles", "4"}, {"Pfw", "30"}, {"Rated_Speed_RPM", "1400"}}, pre, 250.0,
                                     3000.0, curves, 12.0, Json{{"mass_kg", 1.5}, {"B_rms_T", 0.9}});
    });
    Json record = one_phase();
    record["ts_curve"] = ts;
    // Removes the golden record's other sweep, leaving the computed one as the only source for the
    // graph.
    record.erase("torque_slip_curve");
    load(record);
    draw("im_1ph_loss_breakdown");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    // Friction and windage appears as a fifth band, and there is no switch cutout entry for this
    // capacitor-run circuit.
    EXPECT_EQ(legend(), (std::vector<QString>{"Cu main", "Cu aux", "Cu rotor", "Iron", "Friction & windage"}));
    const auto speed = ts["speed_rpm"].get<std::vector<double>>();
    const auto order = graphs::im::idx_sort(speed);
    // The uppermost area top is the sum of all the bands at each speed.
    const std::vector<double>& total = ax().area_tops().back();
    ASSERT_EQ(total.size(), speed.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        // The graph is sorted by speed while the sweep keeps its own order, so position k on the
        // graph belongs to sweep entry order[k].
        const std::size_t i = order[k];
        EXPECT_NEAR(total[k], ts["P_in_W"][i].get<double>() - ts["P_out_W"][i].get<double>(), 1e-9)
            << "at " << speed[i] << " rpm";
    }
}

namespace {

// Keeps the plot's own item order and skips items that aren't text. The diagram test relies on
// that order when it takes the last text as the value line.
std::vector<QString> item_texts(QCustomPlot* plot) {
    std::vector<QString> out;
    for (int i = 0; i < plot->itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(plot->item(i))) out.push_back(t->text());
    return out;
}

// Needs the whole text to match, line breaks included; part of a label is not enough.
bool has(const std::vector<QString>& v, const QString& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

}  // namespace

TEST_F(Im1ph, DrfDiagram) {
    struct Case {
        const char* type;
        Json params;
        const char* label;
        const char* title_part;
    };
    // Farads are shown in microfarads with one decimal, so 1.5e-05 reads 15.0 μF. Without
    // parameters the drive box falls back to the type's name, and an empty type gives Z_drive in
    // the box and Unknown in the title.
    const Case cases[] = {
        {"PSC", {{"C_run_F", 1.5e-05}}, "C_run\n15.0 \u03bcF", "[PSC]"},
        {"Capacitor Start", {{"C_start_F", 3e-05}}, "C_start\n30.0 \u03bcF\n(\u2192open)", "[Capacitor Start]"},
        {"Split Phase", {{"R_split", 5.0}}, "R_split\n5.0 \u03a9", "[Split Phase]"},
        {"Capacitor Start Capacitor Run", Json::object(), "Capacitor Start Capacitor Run", "[Capacitor Start Capacitor Run]"},
        {"", Json::object(), "Z_drive", "[Unknown]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Json r = one_phase();
        // The drive settings are replaced in a fresh copy for each case, so parameters of one type
        // can't carry over to the next.
        r["precompute"]["drive_type"] = c.type;
        r["precompute"]["drive_params"] = c.params;
        load(r);
        draw("im_1ph_ec_diagram");
        ASSERT_TRUE(canvas_shown()) << placeholder();
        EXPECT_TRUE(has(item_texts(page->canvas->fig.canvas()), QString::fromUtf8(c.label)));
        EXPECT_TRUE(ax().title_text().endsWith(QString::fromUtf8(c.title_part)));
    }
    // Lm_FEMM 0.5 with omega 314.159: 157 in the box, 157.1 in the value line; no full load: s 0.0500.
    Json r = one_phase();
    r["precompute"]["omega"] = 314.159;
    r["ts_curve"].erase("full_load");
    load(r);
    draw("im_1ph_ec_diagram");
    auto texts = item_texts(page->canvas->fig.canvas());
    EXPECT_TRUE(has(texts, QString::fromUtf8("Zf (fwd)\nXm=157 \u03a9")));
    EXPECT_TRUE(has(texts, QString::fromUtf8("R\u2082\u2032=1.234 \u03a9   X\u2082\u2032=2.35 \u03a9   Xm=157.1 \u03a9   s_FL=0.0500")));
    EXPECT_TRUE(has(texts, "Aux winding"));
    // With full_load removed there is no operating point at which the aux winding could be shown
    // as switched out, so every wire is solid.
    for (const plot::Line& w : ax().all_lines()) EXPECT_EQ(w.style, "-");
    EXPECT_EQ(ax().all_lines().size(), 13u);
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{0, 12}));
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{0, 8}));
    // Without Lm_FEMM: the analytical reactance.
    r["precompute"].erase("Lm_FEMM");
    load(r);
    draw("im_1ph_ec_diagram");
    texts = item_texts(page->canvas->fig.canvas());
    EXPECT_TRUE(has(texts, QString::fromUtf8("Zf (fwd)\nXm=120 \u03a9")));
    // The value line is the last text drawn. It keeps one decimal where the box rounds to a whole
    // number, so 120.4 and 120 are the same reactance.
    EXPECT_TRUE(texts.back().contains("Xm=120.4"));
    // The full-load point with the aux winding switched out: six dash-dot purple wires.
    load(one_phase());
    draw("im_1ph_ec_diagram");
    int dash_dot = 0;
    for (const plot::Line& w : ax().all_lines())
        if (w.style == "-.") {
            ++dash_dot;
            EXPECT_EQ(w.graph->pen().color().name(), "#9467bd");
            // The pen width is in pixels and the expected width in points. At 100 pixels per inch,
            // 1.2 pt is 1.667 px, and the factor 72/100 converts it back.
            EXPECT_NEAR(w.graph->pen().widthF() * 72 / 100, 1.2, 1e-9);
        }
    EXPECT_EQ(dash_dot, 6);
    EXPECT_TRUE(has(item_texts(page->canvas->fig.canvas()), "Aux winding [DISCONNECTED]"));
    // Every character of the labels has a glyph in the labels' font.
    const QRawFont raw = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    for (const QString& t : item_texts(page->canvas->fig.canvas()))
        for (QChar ch : t)
            if (ch != '\n') {
                EXPECT_TRUE(raw.supportsCharacter(ch)) << t.toStdString() << " U+" << std::hex << int(ch.unicode());
            }
    // A three-phase record keeps its values under precomputed: the placeholder.
    load(infra::read_json(golden("im/three_phase.json"), infra::JsonEncoding::Utf8));
    draw("im_1ph_ec_diagram");
    EXPECT_EQ(placeholder(), "No 1-phase EC data.\n\nRun a 1-phase IM simulation first.");
}

TEST_F(Im1ph, ExportWritesTheSevenStems) {
    load(one_phase());
    const fs::path out = folder() / "one";
    fs::create_directories(out);
    test_support::MessageBoxLog boxes;
    // The answer is set up first, because the export asks for its folder while it runs.
    answer_next_dialog(QString::fromStdString(out.string()));
    console([&] { page->export_all_graphs(); });
    // A set, since directory order is unspecified and several files with the same stem count once.
    std::set<std::string> stems;
    for (const auto& e : fs::directory_iterator(out)) stems.insert(e.path().stem().string());
    EXPECT_EQ(stems, (std::set<std::string>{"01_Torque_vs_Speed", "02_Currents_vs_Speed", "03_Power_Factor_vs_Speed",
                                            "04_Efficiency_vs_Speed", "05_Mechanical_Power_vs_Speed",
                                            "06_Loss_Breakdown_vs_Speed", "07_DRF_Equivalent_Circuit"}));
}
