// The analytical induction-motor curves over speed, reached through the dispatch only.
#include "app/plot/qcp.hpp"

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_fixture.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/text_form.hpp"

using namespace gtest_graphs;

namespace {

// Draws the analytical speed curves and the rated-point graphs from the golden three-phase record
// and from small single-phase records built in place. Each test selects a family, loads a record
// and draws by key, then reads lines, legend or placeholder. The family matters as much as the
// data, because several graphs exist for one kind of motor and answer the other with a text. Edits
// to a record are followed by a new load() before the next draw.
Json im_record() { return infra::read_json(golden("im/three_phase.json"), infra::JsonEncoding::Utf8); }

class ImAnalytic : public GraphsWindow {
protected:
    ImAnalytic() { set_family("Three phase Induction motor"); }
    void load(const Json& record) { load_im(record); }
    static Json& ts(Json& r) { return r["results"]["torque_slip_curve"]; }
};

}  // namespace

TEST_F(ImAnalytic, OnlyTheDispatchKnowsThem) {
    for (const char* key : {"im_ts_curve", "im_current_speed", "im_pf_speed", "im_eff_speed", "im_fwd_bwd_power"}) {
        EXPECT_NE(graphs::find_graph(key), nullptr) << key;
        // A key can be found by name and yet appear in none of the three family tables.
        // EXPECT_STRNE compares the characters, not the pointers.
        for (const auto* table : {&graphs::_GRAPH_KEY_IM, &graphs::_GRAPH_KEY_IM_1PH, &graphs::_GRAPH_KEY_PMSM})
            for (const auto& row : *table) EXPECT_STRNE(row.key, key);
    }
}

TEST_F(ImAnalytic, TorqueCurrentPowerFactorEfficiency) {
    Json r = im_record();
    // The key points carry torques but no speeds, which tests both the one-decimal labels (12.345
    // gives 12.3) and the place of a mark with unknown speed.
    ts(r)["breakdown"] = {{"torque_Nm", 12.345}};
    ts(r)["starting"] = {{"torque_Nm", 3.14159}};
    ts(r)["full_load"] = {{"slip", 0.04}, {"torque_Nm", 27.8}, {"efficiency", 91.24}};
    load(r);
    draw("im_ts_curve");
    ASSERT_TRUE(canvas_shown());
    const std::vector<double> slip = ts(r)["slip"].get<std::vector<double>>();
    // Finds the sweep point whose slip is nearest to the rated 0.04; the rated mark is expected at
    // that point's speed. The strict comparison keeps the earlier point on a tie.
    std::size_t near = 0;
    for (std::size_t i = 0; i < slip.size(); ++i)
        if (std::abs(slip[i] - 0.04) < std::abs(slip[near] - 0.04)) near = i;
    const double rated = ts(r)["speed_rpm"][near].get<double>();
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Breakdown  12.3 Nm", "Starting  3.1 Nm",
                                              QString::fromStdString("Rated  " + infra::format_fixed(rated, 0) + " RPM"),
                                              "Rated  27.8 Nm"}));
    EXPECT_EQ(ax().all_lines()[1].x[0], 0.0);  // a breakdown without its speed stands at 0
    EXPECT_EQ(ax().title_text(), QString::fromUtf8("IM Torque\u2013Speed Curve"));
    draw("im_eff_speed");
    // The efficiency graph takes its rated value from the full-load map, 91.24 rounded to one
    // decimal.
    EXPECT_EQ(legend().back(), "Rated  91.2%");
    draw("im_pf_speed");
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{0, 1.05}));
    EXPECT_EQ(ax().legend_box(), nullptr);
    draw("im_current_speed");
    EXPECT_EQ(ax().title_text(), "Stator Current vs Speed");
    EXPECT_TRUE(ax().all_lines()[0].x.empty());  // the run writes no I_stator_A
    draw("im_fwd_bwd_power");
    // A three-phase motor has no such power split, so the graph explains itself instead of
    // reporting missing data.
    EXPECT_EQ(placeholder(), "Forward/Backward airgap power is a single-phase concept.\n\nNot applicable for 3-phase motors.");
    // Without slip: the torque graph takes the middle speed, the others draw no rated mark.
    ts(r).erase("slip");
    load(r);
    draw("im_ts_curve");
    // With no slip to match, the rated mark falls on index 100, the middle of the 200 speeds.
    EXPECT_EQ(ax().all_lines().back().x[0], ts(r)["speed_rpm"][100].get<double>());
    draw("im_eff_speed");
    EXPECT_EQ(legend(), std::vector<QString>{"Efficiency"});
    // Empty speeds: each graph's own text.
    ts(r)["speed_rpm"] = Json::array();
    // An empty speed list stops each graph before it draws, although the other lists still hold
    // values.
    load(r);
    const char* texts[][2] = {{"im_ts_curve", "Torque-Speed data is empty."},
                              {"im_current_speed", "Current-Speed data is empty."},
                              {"im_pf_speed", "Power Factor data is empty."},
                              {"im_eff_speed", "Efficiency data is empty."}};
    for (const auto& t : texts) {
        draw(t[0]);
        EXPECT_EQ(placeholder(), t[1]);
    }
}

TEST_F(ImAnalytic, SinglePhaseBranches) {
    // A record carrying a single-phase curve under results.
    Json r{{"motor_family", "Single phase Induction motor"},
           {"results",
            {{"torque_slip_curve",
              {{"speed_rpm", {0, 100, 200, 300, 400, 500}},
               {"I_main_A", {6, 5, 4, 3, 2, 1}},
               {"I_aux_A", {0, 0, 0.001, 0, 0, 0}},
               {"switch_engaged", {true, true, false, false, true, false}},
               {"P_forward_W", {10, 8}},
               {"P_backward_W", {2, 3}}}}}}};
    // The family is set before the record is loaded, so that the single-phase branches are the
    // ones drawn.
    set_family("Single phase Induction motor");
    load(r);
    draw("im_current_speed");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    EXPECT_EQ(ax().title_text(), "Main & Aux Winding Current vs Speed");
    // A single auxiliary current of 0.001 A among zeros is enough for the auxiliary curve to be
    // drawn.
    EXPECT_EQ(legend(), (std::vector<QString>{"Main Winding", "Aux Winding", "Switch opens"}));
    // The flags go from true to false twice, at 200 and at 500 rpm. Only the first change is
    // marked, so exactly one vertical line is expected.
    ASSERT_EQ(ax().vlines().size(), 1u);
    EXPECT_EQ(ax().vlines()[0]->point1->key(), 200);
    draw("im_fwd_bwd_power");
    ASSERT_TRUE(canvas_shown());
    // Net power is forward less backward: 10 - 2 = 8 and 8 - 3 = 5. Two powers against six speeds
    // leave two points.
    EXPECT_EQ(ax().all_lines()[2].y, (std::vector<double>{8, 5}));
    EXPECT_EQ(ax().all_lines()[2].label, QString::fromUtf8("Net (Fwd \u2212 Bwd)"));
    // Five speeds for six flags: no switch line; aux all zero: no aux curve.
    r["results"]["torque_slip_curve"]["speed_rpm"] = {0, 100, 200, 300, 400};
    // With every value at zero the auxiliary curve disappears from the legend, unlike the earlier
    // list with its one small value.
    r["results"]["torque_slip_curve"]["I_aux_A"] = {0, 0, 0, 0, 0};
    load(r);
    draw("im_current_speed");
    EXPECT_EQ(legend(), std::vector<QString>{"Main Winding"});
}

TEST_F(ImAnalytic, RatedPointWaveformsPhasorsAndPulsatingTorque) {
    // The run's own map: no currents, flat lines at 0 A; the stator arrow 0.9 along the voltage.
    load(im_record());
    // Three lines of 400 samples cover one supply period: 1000 / 50 Hz = 20 ms.
    draw("im_current_time");
    ASSERT_TRUE(canvas_shown());
    ASSERT_EQ(ax().all_lines().size(), 3u);
    EXPECT_EQ(ax().all_lines()[0].x.size(), 400u);
    EXPECT_NEAR(ax().all_lines()[0].x.back(), 20.0, 1e-12);
    for (const auto& l : ax().all_lines())
        for (double v : l.y) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(legend(), (std::vector<QString>{"Phase A  0.00 A rms", "Phase B", "Phase C"}));
    draw("im_phasor");
    ASSERT_TRUE(canvas_shown());
    // The phasor graph counts a missing stator current as 1 A, while the waveforms above count it
    // as 0 A.
    EXPECT_EQ(legend(), (std::vector<QString>{"V (ref)", "I_stator  1.00 A"}));
    // Equal limits on both axes, together with the square area checked below, keep angles and
    // arrow lengths true.
    EXPECT_EQ(ax().xlim(), (std::pair<double, double>{-1.15, 1.15}));
    EXPECT_EQ(ax().ylim(), (std::pair<double, double>{-1.15, 1.15}));
    {
        // A square plotting area, also once the canvas is 800 x 400; the shafts 0.012 of its
        // width, the tips on the voltage's 1.0 and the stator current's 0.9.
        QCustomPlot* canvas = page->canvas->fig.canvas();
        // The canvas holds items of several kinds. qobject_cast returns null for those that are
        // not lines, so just the arrows are collected.
        std::vector<QCPItemLine*> arrows;
        for (int i = 0; i < canvas->itemCount(); ++i)
            if (auto* a = qobject_cast<QCPItemLine*>(canvas->item(i))) arrows.push_back(a);
        ASSERT_EQ(arrows.size(), 2u);
        EXPECT_EQ(arrows[0]->end->coords(), QPointF(1.0, 0.0));
        EXPECT_NEAR(arrows[1]->end->coords().x(), 0.9, 1e-12);
        EXPECT_NEAR(arrows[1]->end->coords().y(), 0.0, 1e-12);
        // Reads the plotting area anew at each call, so the second call checks that the pens were
        // rescaled after the resize.
        const auto shafts = [&] {
            for (QCPItemLine* a : arrows) EXPECT_NEAR(a->pen().widthF(), 0.012 * ax().area().width(), 1e-9);
        };
        // One pixel of difference is allowed, because the area is laid out in whole pixels.
        EXPECT_LE(std::abs(ax().area().width() - ax().area().height()), 1);
        shafts();
        canvas->resize(800, 400);
        // The new viewport and an immediate replot bring the layout up to date before the area is
        // measured again.
        canvas->setViewport(canvas->rect());
        canvas->replot(QCustomPlot::rpImmediateRefresh);
        EXPECT_LE(std::abs(ax().area().width() - ax().area().height()), 1)
            << ax().area().width() << " x " << ax().area().height();
        EXPECT_EQ(ax().xlim(), (std::pair<double, double>{-1.15, 1.15}));
        shafts();
    }
    draw("im_pulsating_torque");
    EXPECT_EQ(placeholder(), "Pulsating torque is a single-phase phenomenon.\n\n3-phase balanced motors produce constant airgap torque.");
    // A single-phase rated map.
    Json r{{"results",
            {{"rated_torque",
              {{"frequency_Hz", 60}, {"I_main_A", 2.0}, {"I_aux_A", 3.0}, {"I_main_phase_deg", 0},
               {"I_aux_phase_deg", 80}, {"torque_Nm", 2.0}, {"T_pulsating_Nm", 0.5}}}}}};
    // Switches the family so that the record's main and auxiliary currents are drawn in place of
    // three phases.
    set_family("Single phase Induction motor");
    load(r);
    // Drawing also prints a phase check. The shift is 80 - 0 = 80 degrees, inside the printed
    // range of 70 to 90.
    const std::string out = console([&] { page->show_graph("im_current_time"); });
    EXPECT_NE(out.find("[Page6] 1-ph phasor check: I_main_phase=0.0\u00b0  I_aux_phase=80.0\u00b0  \u0394=80.0\u00b0 (PSC expect "
                       "+70\u00b0..+90\u00b0)"),
              std::string::npos)
        << out;
    // The time axis follows the record's own frequency: one period at 60 Hz is 16.67 ms.
    EXPECT_NEAR(ax().all_lines()[0].x.back(), 1000.0 / 60, 1e-9);
    EXPECT_EQ(legend(), (std::vector<QString>{"Main  2.00 A rms", "Aux  3.00 A rms"}));
    draw("im_pulsating_torque");
    ASSERT_TRUE(canvas_shown());
    const auto& torque = ax().all_lines()[0];
    // The torque swings by 0.5 around the average of 2.0. It begins and ends at its lowest value,
    // 2.0 - 0.5 = 1.5, so the graph covers whole pulsations.
    EXPECT_NEAR(torque.y.front(), 1.5, 1e-12);
    EXPECT_NEAR(torque.y.back(), 1.5, 1e-12);
    double top = 0;
    for (double v : torque.y) top = std::max(top, v);
    // The peak is 2.0 + 0.5 = 2.5. The wider tolerance is for samples that may fall just beside
    // the crest.
    EXPECT_NEAR(top, 2.5, 1e-3);
    EXPECT_EQ(legend(), (std::vector<QString>{"Avg  2.00 Nm", "Pulsating component"}));
    // No rated map at all: the first placeholder in all three.
    load(Json{{"results", {{"status", "aborted"}}}});
    // The family is still single phase here, so the torque graph reaches the check for a rated map
    // and not its three-phase text.
    for (const char* key : {"im_current_time", "im_phasor", "im_pulsating_torque"}) {
        draw(key);
        EXPECT_EQ(placeholder(), "No IM rated-torque results available.\n\nRun a simulation first.") << key;
    }
}
