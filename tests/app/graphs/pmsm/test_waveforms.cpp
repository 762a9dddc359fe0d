// The permanent-magnet waveform, inductance, per-step loss and speed-curve graphs read back
// from the facade's axes; their messages and the malformed-data guard.
#include "app/plot/qcp.hpp"

#include <set>

#include "app/graphs/pmsm/recipe.hpp"

#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "pmsm_fixture.hpp"

using namespace gtest_graphs;

namespace {

// The x axis is either the rotor's angle or the place around the air gap. Both labels go through
// fromUtf8 because the degree sign lies outside ASCII.
const QString kPos = QString::fromUtf8("Rotor Position (\u00b0)");
const QString kGap = QString::fromUtf8("Air-Gap Position (\u00b0)");

// Converts the pen's width from pixels to points at 100 pixels to the inch, so a pen 2.5 wide
// reads as 1.8.
double width_pt(const plot::Line& l) { return l.graph->pen().widthF() * 72.0 / 100.0; }
// QColor::name() gives lower-case "#rrggbb" and drops the alpha, so a half-transparent curve
// compares equal to an opaque one and its alpha needs a check of its own.
QString hex(const plot::Line& l) { return l.graph->pen().color().name(); }

}  // namespace

// One load serves a table of graphs, each drawn in turn on the same axes and read back. The checks
// after the loop need particular values or altered data.
TEST_F(PmsmGraphs, WaveformsOfAnUnskewedRun) {
    load("unskewed.json");
    struct Case {
        const char* key;
        std::vector<const char*> colors;
        double width;
        // Horizontal reference lines are counted apart from the curves: torque_ripple expects one
        // colour, so one curve, and one such line.
        std::size_t hlines;
        QString xlabel, ylabel, title;
        // Compared as a whole list, so the order counts too: the mean line's entry stands before
        // the torque curve's.
        std::vector<QString> legend;
    };
    const std::vector<const char*> phases{"#1f77b4", "#ff7f0e", "#2ca02c"};
    const std::vector<QString> abc{"Phase A", "Phase B", "Phase C"};
    const Case cases[] = {
        {"induced_voltage", phases, 1.8, 0, kPos, "Back-EMF (V)", "Induced Voltage (Back-EMF)", abc},
        {"cogging_torque", {"#d62728"}, 1.8, 1, kPos, "Torque (Nm)", "Cogging Torque", {"Cogging Torque"}},
        {"br_no_load", {"#9467bd"}, 1.4, 1, kGap, "Bn (T)",
         QString::fromUtf8("Normal Air-Gap Flux Density \u2013 No Load (Bn_NL)"), {"Bn No Load"}},
        {"no_load_flux_linkage", phases, 1.8, 0, kPos, "Flux Linkage (Wb)", "No-Load Flux Linkage", abc},
        {"torque_ripple", {"#e377c2"}, 1.8, 1, kPos, "Torque (Nm)", "Torque Ripple (On Load)", {"Mean: 1.50 Nm", "Torque"}},
        {"phase_current_on_load", phases, 1.8, 1, kPos, "Phase Current (A)",
         QString::fromUtf8("Phase Current \u2013 On Load"), abc},
        {"br_on_load", {"#17becf"}, 1.4, 1, kGap, "Bn (T)",
         QString::fromUtf8("Normal Air-Gap Flux Density \u2013 On Load (Bn_L)"), {"Bn On Load"}},
        {"flux_linkage_on_load", phases, 1.8, 0, kPos, "Flux Linkage (Wb)", QString::fromUtf8("Flux Linkage \u2013 On Load"),
         abc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        draw(c.key);
        ASSERT_TRUE(canvas_shown());
        EXPECT_FALSE(scale_shown());
        // Has to be an ASSERT, since the loop below indexes the curves by the expected count and
        // would read past the end if one were missing.
        ASSERT_EQ(ax().all_lines().size(), c.colors.size());
        for (std::size_t i = 0; i < c.colors.size(); ++i) {
            EXPECT_EQ(hex(line(i)), c.colors[i]);
            EXPECT_NEAR(width_pt(line(i)), c.width, 1e-9);
            EXPECT_EQ(line(i).style, "-");
            EXPECT_EQ(line(i).pick_pt, 5.0);
        }
        EXPECT_EQ(ax().hlines().size(), c.hlines);
        EXPECT_EQ(ax().xlabel(), c.xlabel);
        EXPECT_EQ(ax().ylabel(), c.ylabel);
        EXPECT_EQ(ax().title_text(), c.title);
        EXPECT_EQ(legend(), c.legend);
    }
    // The mean line is the dashed reference, the mean over the period's distinct steps (the
    // last, 20°, repeats the first) as the results page shows it; the zero lines are dashed
    // black and unlabelled.
    draw("torque_ripple");
    // A horizontal line keeps its height in the value coordinate of its end points. Averaging all
    // three stored steps would count the repeated one twice and miss 1.5, the figure the legend
    // rounds to "Mean: 1.50 Nm".
    EXPECT_NEAR(ax().hlines()[0]->point1->value(), (1.0 + 2.0) / 2, 1e-12);
    draw("cogging_torque");
    EXPECT_EQ(ax().hlines()[0]->pen().color(), QColor(Qt::black));
    // Qt reports CustomDashLine once a pen has been given its own dash pattern, so this tells such
    // a pen from one with the built-in Qt::DashLine style.
    EXPECT_EQ(ax().hlines()[0]->pen().style(), Qt::CustomDashLine);
    // The flux-density samples lie evenly over one turn of the gap, however many rotor steps
    // there are.
    Json record = pmsm_golden("unskewed.json");
    record["back_emf"]["Bn_NL"] = Json::array();
    // 1000 samples over 360° lie 0.36° apart: index 250 falls on 90° and the last, index 999, on
    // 359.64°. The turn's end at 360° is left out because it is the same place as 0°.
    for (int i = 0; i < 1000; ++i) record["back_emf"]["Bn_NL"].push_back(0.001 * i);
    load(record);
    draw("br_no_load");
    EXPECT_EQ(line(0).x.front(), 0.0);
    EXPECT_DOUBLE_EQ(line(0).x[250], 90.0);
    EXPECT_DOUBLE_EQ(line(0).x.back(), 359.64);
    // Drawn offscreen, a pixel on the "Phase A" curve has its colour.
    draw("induced_voltage");
    full_size();
    const QImage img = shot();
    bool found = false;
    // The curve's pixel may land a little above or below the computed point through rounding and
    // smoothing, so five pixels in a column are tried, stopping at the first within 2 of #1f77b4
    // in each channel.
    for (int d = -2; d <= 2 && !found; ++d) {
        const QPointF p = ax().to_pixel(15, 7.5) + QPointF(0, d);
        found = near_rgb(QColor(img.pixel(p.toPoint())), 0x1f, 0x77, 0xb4, 2);
    }
    EXPECT_TRUE(found);
}

TEST_F(PmsmGraphs, SkewSlicesAreDottedUnderOneEntry) {
    load("skewed.json");
    draw("no_load_flux_linkage");
    // Three phase curves for the whole machine come first, then three slices of three phases each:
    // 3 + 9 = 12. The loop therefore starts at index 3.
    ASSERT_EQ(ax().all_lines().size(), 12u);
    for (std::size_t i = 3; i < 12; ++i) {
        EXPECT_EQ(line(i).style, ":");
        EXPECT_NEAR(width_pt(line(i)), 0.9, 1e-9);
        // The alpha is read directly, as the hex name does not carry it.
        EXPECT_NEAR(line(i).graph->pen().color().alphaF(), 0.5, 0.01);
    }
    // Index 4 is the second curve of the first slice, so it has Phase B's orange. This pins the
    // order, which runs through the phases within one slice before going on to the next, and shows
    // that slices keep their phase's colour.
    EXPECT_EQ(hex(line(4)), "#ff7f0e");
    EXPECT_EQ(legend(), (std::vector<QString>{"Phase A", "Phase B", "Phase C", "skew slices"}));
    // The short "Phase B" of slice 2 is left out, every other line drawn.
    draw("induced_voltage");
    // Nine slice curves less the short one leaves eight; the bad series costs only itself, not the
    // slice or the graph.
    EXPECT_EQ(ax().all_lines().size(), 3u + 8u);
    EXPECT_EQ(legend().back(), "skew slices");
    // Torque overlays are grey.
    draw("cogging_torque");
    ASSERT_EQ(ax().all_lines().size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(hex(line(i)), "#999999");
    EXPECT_EQ(legend(), (std::vector<QString>{"Cogging Torque", "skew slices"}));
    draw("torque_ripple");
    EXPECT_EQ(legend(), (std::vector<QString>{"Mean: 1.50 Nm", "Torque", "skew slices"}));
    // A phase without a fixed colour takes one of its own, not the first phase's.
    draw("flux_linkage_on_load");
    ASSERT_EQ(ax().all_lines().size(), 2u);
    EXPECT_EQ(hex(line(0)), "#1f77b4");
    // An invalid QColor also gives a name, "#000000", which would pass both inequality checks
    // below, so validity is tested first.
    EXPECT_TRUE(line(1).graph->pen().color().isValid());
    EXPECT_NE(hex(line(1)), "#1f77b4");
    EXPECT_NE(hex(line(1)), "#ff7f0e");
}

// A four-phase switched-reluctance winding: every phase a colour of its own (phases A and D
// were drawn alike), and so are phases named otherwise.
TEST_F(PmsmGraphs, EveryPhaseAColourOfItsOwn) {
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"Phase A", "Phase B", "Phase C", "Phase D"},
          std::vector<std::string>{"Phase A", "Phase B", "Phase C", "Phase D", "Phase E", "Phase F", "Phase G", "U"}}) {
        // A set keeps equal names once, so two phases sharing a colour make it smaller than the
        // list. phase_color is given the whole list along with the phase it is asked about.
        std::set<QString> seen;
        for (const std::string& n : names) seen.insert(graphs::pmsm::phase_color(n, names).name());
        EXPECT_EQ(seen.size(), names.size()) << names.size() << " phases";
    }
}

TEST_F(PmsmGraphs, MessagesAndMalformedData) {
    struct Missing {
        const char* key;
        const char* text;
    };
    // Nothing usable: each study's own message, the canvas hidden.
    load(Json{{"efficiency_map", {{"efficiency_pct", {{90}}}, {"speed_rpm_axis", {1}}, {"torque_Nm_axis", {1}}}}});
    const Missing missing[] = {{"induced_voltage", "No Back-EMF results loaded."},
                               {"no_load_losses", "No Back-EMF results loaded."},
                               {"torque_ripple", "No Torque-Ripple results loaded."},
                               {"inductance_on_load", "No Torque-Ripple results loaded."},
                               {"torque_speed", "No Torque-Speed results loaded."},
                               {"power_speed", "No Torque-Speed results loaded."}};
    for (const Missing& m : missing) {
        draw(m.key);
        EXPECT_EQ(placeholder(), m.text) << m.key;
        EXPECT_FALSE(canvas_shown()) << m.key;
    }
    // An on-load section without phase currents: that message, the torque still draws.
    Json record = pmsm_golden("unskewed.json");
    record["torque_ripple"].erase("phase_currents_A");
    load(record);
    draw("phase_current_on_load");
    EXPECT_EQ(placeholder(), "No phase-current data in the results.");
    draw("torque_ripple");
    EXPECT_TRUE(canvas_shown());

    struct Bad {
        const char* name;
        // Damages a fresh copy of the good record in one place, so that each case has a single
        // cause.
        std::function<void(Json&)> spoil;
        const char* key;
        const char* named;  // the key the detail names
    };
    // Each detail has to name the series at fault and either both lengths or the index of the bad
    // cell. Erasing item 3 of four, for example, gives "3 values for 4".
    const Bad bad[] = {
        {"short series", [](Json& r) { r["back_emf"]["back_emf_V"]["Phase B"].erase(3); }, "induced_voltage",
         "back_emf_V['Phase B'] has 3 values for 4 angles_degrees"},
        {"short torque", [](Json& r) { r["torque_ripple"]["torque_Nm"] = {1, 2}; }, "torque_ripple",
         "torque_Nm has 2 values for 3 angles_degrees"},
        {"a text cell", [](Json& r) { r["back_emf"]["torque_Nm"][1] = "abc"; }, "cogging_torque", "torque_Nm[1]"},
        {"short speeds", [](Json& r) { r["torque_speed_curve"]["power_W"] = {0, 1}; }, "power_speed",
         "power_W has 2 values for 4 speed_rpm"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        Json r = pmsm_golden("unskewed.json");
        b.spoil(r);
        load(r);
        // A copy taken before drawing, against which the results are compared afterwards to show
        // that a failed draw has not altered them.
        const Json loaded = page->simulation_results;
        // Puts a known figure on the axes first. The failing draw must leave its line count and
        // the last entry of the drawn log as they are, which means the data has to be checked
        // before the axes are cleared.
        draw("t_line");
        const std::size_t before = ax().all_lines().size();
        std::string out;
        EXPECT_NO_THROW(out = draw(b.key));
        EXPECT_TRUE(placeholder().starts_with("Malformed data in the results file.\n\n")) << placeholder();
        EXPECT_NE(placeholder().find(b.named), std::string::npos) << placeholder();
        // rfind with position 0 can match only at the start, so this tests a prefix. With the
        // newline count below, the failure must give exactly one line of output, tagged with the
        // graph's key.
        EXPECT_EQ(out.rfind("[Page6] " + std::string(b.key), 0), 0u) << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
        EXPECT_EQ(page->simulation_results, loaded);
        EXPECT_EQ(ax().all_lines().size(), before);  // the previous figure untouched
        EXPECT_EQ(log.drawn.back(), "t_line");
    }
}

TEST_F(PmsmGraphs, InductanceCases) {
    load("unskewed.json");
    draw("inductance_no_load");
    // The averages agree with the two points checked below: (2.1 + 2.2) / 2 = 2.15 and (3.5 + 3.6)
    // / 2 = 3.55 mH.
    EXPECT_EQ(legend(), (std::vector<QString>{"Ld  (avg 2.150 mH)", "Lq  (avg 3.550 mH)"}));
    EXPECT_EQ(ax().title_text(), "No-Load d/q Inductance (Incremental (perturbation))");
    EXPECT_EQ(hex(line(0)), "#d62728");
    // Two angles, not the four of the surrounding section: the inductance entry's own angles come
    // first when it has them.
    EXPECT_EQ(line(0).x, (std::vector<double>{0, 7.5}));
    // The stored 0.0021 H is plotted as 2.1 mH. The scaling must work on a copy, as the check on
    // the stored value further down shows.
    EXPECT_NEAR(line(0).y[0], 2.1, 1e-12);
    EXPECT_NEAR(line(0).y[1], 2.2, 1e-12);
    EXPECT_NEAR(line(1).y[0], 3.5, 1e-12);
    EXPECT_NEAR(line(1).y[1], 3.6, 1e-12);
    EXPECT_EQ(ax().ylabel(), "Inductance (mH)");
    // The stored values stay in henry.
    EXPECT_EQ((*page->_get_bemf())["inductance"]["Ld_H"][0], 0.0021);
    // On load, Ld undefined: the q curve alone is visible, the undefined label first.
    draw("inductance_on_load");
    EXPECT_EQ(legend(), (std::vector<QString>{QString::fromUtf8("Ld  Undefined (Id \u2248 0)"), "Lq  (avg 1.130 mH)"}));
    EXPECT_EQ(ax().title_text(), QString::fromUtf8("Apparent d/q Inductance \u2013 On Load"));
    EXPECT_TRUE(std::isnan(line(0).y[1]));

    struct Case {
        const char* name;
        bool on_load;
        Json entry;
        std::string message;  // empty: drawn
        std::vector<QString> legend;
    };
    // Without load, lists of nulls still draw an empty graph with plain labels; on load, where
    // both inductances are undefined, a message takes the graph's place.
    const Json nulls{{"Ld_H", {nullptr, nullptr, nullptr, nullptr}}, {"Lq_H", {nullptr, nullptr, nullptr, nullptr}},
                     {"Ld_avg_H", nullptr}, {"Lq_avg_H", nullptr}};
    // An entry without averages gets the bare labels "Ld" and "Lq". An error text is shown on the
    // line below the general message, and an empty entry gets the hint on which option to enable
    // instead.
    const Case cases[] = {
        {"section angles", false, {{"Ld_H", {0.001, 0.001, 0.001, 0.001}}, {"Lq_H", {0.002, 0.002, 0.002, 0.002}}}, "", {"Ld", "Lq"}},
        {"all null", false, nulls, "", {"Ld", "Lq"}},
        {"error only", false, {{"error", "perturbation current must be > 0 A"}},
         "No no-load inductance data.\nperturbation current must be > 0 A", {}},
        {"empty", false, Json::object(),
         "No no-load inductance data.\nEnable 'Calculate Incremental Inductance (perturbation)' under Back EMF on the "
         "Simulation page and re-run.",
         {}},
        {"both undefined", true, {{"type", "Apparent"}, {"Ld_H", {nullptr, nullptr, nullptr}}, {"Lq_H", Json::array()}},
         "Apparent inductance is undefined here.\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = pmsm_golden("unskewed.json");
        // Replaces the whole entry, its angles included, so the drawn cases must fall back on the
        // section's 0, 10, 20 and 30 degrees, as the check on x expects.
        r[c.on_load ? "torque_ripple" : "back_emf"]["inductance"] = c.entry;
        load(r);
        draw(c.on_load ? "inductance_on_load" : "inductance_no_load");
        if (c.message.empty()) {
            ASSERT_TRUE(canvas_shown());
            EXPECT_EQ(legend(), c.legend);
            EXPECT_EQ(line(0).x, (std::vector<double>{0, 10, 20, 30}));
        } else {
            EXPECT_FALSE(canvas_shown());
            // Only the start is compared, so a case may give just the opening of a longer message.
            EXPECT_EQ(placeholder().substr(0, c.message.size()), c.message);
        }
    }
    // A null in mid-list leaves no red pixel over that step's span.
    Json r = pmsm_golden("unskewed.json");
    // The null stands at 20°, so both segments touching it, from 10° to 30°, must vanish. Lq is
    // set at 4 mH to keep it well away from the 2 mH level that is probed.
    r["back_emf"]["inductance"] = {{"Ld_H", {0.002, 0.002, nullptr, 0.002}}, {"Lq_H", {0.004, 0.004, 0.004, 0.004}}};
    load(r);
    draw("inductance_no_load");
    full_size();
    const QImage img = shot();
    // Walks along the 2 mH level in quarter degrees and counts reddish pixels up to 3 above or
    // below it. The curve's #d62728, or 214, 39, 40, meets the limits. Neighbouring samples may
    // hit the same pixel, so the count is a measure of presence and not of length.
    const auto red_between = [&](double x0, double x1) {
        int n = 0;
        for (double x = x0; x <= x1; x += 0.25)
            for (int d = -3; d <= 3; ++d) {
                const QColor c(img.pixel((ax().to_pixel(x, 2.0) + QPointF(0, d)).toPoint()));
                n += c.red() > 180 && c.green() < 120 && c.blue() < 120;
            }
        return n;
    };
    // Shows that the probe does find the curve where it is drawn; without this, the zero below
    // could come from looking in the wrong place.
    EXPECT_GT(red_between(2, 8), 5);
    // Stays 1° inside the gap so that the ends of the curve at 10° and 30° do not count.
    EXPECT_EQ(red_between(11, 29), 0);
}

TEST_F(PmsmGraphs, PerStepLossCases) {
    // A list of n equal values, used for losses and as a list of the right length whose entries
    // are then overwritten.
    const auto series = [](int n, double v) { return Json(std::vector<double>(std::size_t(n), v)); };
    struct Case {
        const char* name;
        bool on_load;
        // Edits the chosen section of the golden record in place; what it does not touch keeps its
        // golden value.
        std::function<void(Json&)> set;
        std::vector<QString> legend;  // empty: the two-paragraph message
        std::size_t n;
        double first_x, last_x;
    };
    // With 29 angles for 30 losses the x axis falls back to step numbers, 0 to 29. In that case
    // the all-zero rotor loss gets no curve, and the magnet loss comes from per_step_magnet_loss_W
    // because per_step_loss_W is empty. A core loss that carries an error is left out even though
    // it has a series.
    const Case cases[] = {
        {"padded magnet", false,
         [&](Json& s) {
             s["angles_degrees"] = series(30, 1);
             for (int i = 0; i < 30; ++i) s["angles_degrees"][std::size_t(i)] = i * 2.0;
             s["core_loss_NL"] = {{"per_step_stator_loss_W", series(30, 4)}, {"per_step_rotor_loss_W", series(30, 1)}};
             s["magnet_loss_NL"] = {{"per_step_loss_W", series(28, 0.5)}};
         },
         {"Stator Core Loss", "Rotor Core Loss", "Magnet Eddy Loss", "Total Loss"}, 30, 0, 58},
        {"fewer angles", false,
         [&](Json& s) {
             s["angles_degrees"] = series(29, 1);
             s["core_loss_NL"] = {{"per_step_stator_loss_W", series(30, 4)}, {"per_step_rotor_loss_W", series(30, 0)}};
             s["magnet_loss_NL"] = {{"per_step_loss_W", Json::array()}, {"per_step_magnet_loss_W", series(30, 0.2)}};
         },
         {"Stator Core Loss", "Magnet Eddy Loss", "Total Loss"}, 30, 0, 29},
        {"failed core loss", false,
         [&](Json& s) {
             s["core_loss_NL"] = {{"error", "no steel data"}, {"per_step_stator_loss_W", series(4, 4)}};
             s["magnet_loss_NL"] = {{"error", ""}, {"per_step_loss_W", series(4, 0.3)}};
         },
         {"Magnet Eddy Loss", "Total Loss"}, 4, 0, 30},
        {"both empty", false,
         [&](Json& s) {
             s["core_loss_NL"] = Json::object();
             s["magnet_loss_NL"] = Json::object();
         },
         {}, 0, 0, 0},
        {"copper alone", true, [&](Json&) {}, {"Copper Loss", "Total Loss"}, 3, 0, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = pmsm_golden("unskewed.json");
        c.set(r[c.on_load ? "torque_ripple" : "back_emf"]);
        load(r);
        draw(c.on_load ? "on_load_losses" : "no_load_losses");
        if (c.legend.empty()) {
            EXPECT_EQ(placeholder(), "No loss data found in Back-EMF results.\n\nEnable Core Loss and/or Magnet Loss before "
                                     "running the simulation.");
            continue;
        }
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(legend(), c.legend);
        // The total is drawn last, which the sum below relies on when it takes every line but the
        // last as a part.
        const plot::Line& total = ax().all_lines().back();
        EXPECT_EQ(total.label, "Total Loss");
        EXPECT_EQ(total.style, "--");
        EXPECT_EQ(hex(total), "#d62728");
        EXPECT_NEAR(width_pt(total), 2.2, 1e-9);
        // Guards the loop below, which indexes the total up to the expected count.
        ASSERT_EQ(total.x.size(), c.n);
        EXPECT_EQ(total.x.front(), c.first_x);
        EXPECT_EQ(total.x.back(), c.last_x);
        // The total is the sum of the drawn parts, a short part padded with zeros.
        for (std::size_t i = 0; i < c.n; ++i) {
            double sum = 0;
            for (std::size_t k = 0; k + 1 < ax().all_lines().size(); ++k) sum += line(k).y[i];
            EXPECT_NEAR(total.y[i], sum, 1e-12) << i;
        }
        if (std::string(c.name) == "padded magnet") {
            // Step 29 lies past the magnet's 28 values, so the total there is 4 + 1 + 0 = 5 W.
            EXPECT_EQ(total.y[29], 5.0);
        }
    }
}

TEST_F(PmsmGraphs, SpeedCurves) {
    load("unskewed.json");
    draw("torque_speed");
    // The speed markers are vertical lines held apart from the curves, so the torque curve is the
    // only one counted here.
    ASSERT_EQ(ax().all_lines().size(), 1u);
    EXPECT_EQ(hex(line(0)), "#1f77b4");
    EXPECT_EQ(line(0).x.size(), 4u);
    EXPECT_EQ(line(0).graph->scatterStyle().shape(), QCPScatterStyle::ssDisc);
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Base: 2000 rpm", "Max: 3000 rpm"}));
    ASSERT_EQ(ax().vlines().size(), 2u);
    EXPECT_EQ(ax().vlines()[0]->pen().color().name(), "#ff7f0e");
    EXPECT_EQ(ax().vlines()[1]->pen().color().name(), "#d62728");
    // A vertical line has its position in the key coordinate, here the speed in rpm.
    EXPECT_EQ(ax().vlines()[0]->point1->key(), 2000);
    EXPECT_EQ(ax().title_text(), QString::fromUtf8("Torque\u2013Speed Curve"));
    draw("power_speed");
    // Plotted in kilowatts, so the stored 900 W appears as 0.9.
    EXPECT_EQ(line(0).y, (std::vector<double>{0, 0.9, 1.8, 1.2}));
    EXPECT_EQ(ax().ylabel(), "Power (kW)");
    EXPECT_EQ((*page->_get_ts())["power_W"][1], 900);  // the loaded results keep watts
    Json r = pmsm_golden("unskewed.json");
    r["torque_speed_curve"]["base_speed_rpm"] = 987.6;
    load(r);
    draw("torque_speed");
    // The label rounds to whole rpm, 987.6 to 988.
    EXPECT_EQ(legend()[1], "Base: 988 rpm");
    r["torque_speed_curve"].erase("base_speed_rpm");
    load(r);
    draw("torque_speed");
    // Without a base speed both its marker and its legend entry go, while the maximum speed keeps
    // its own.
    EXPECT_EQ(legend(), (std::vector<QString>{"Torque", "Max: 3000 rpm"}));
    EXPECT_EQ(ax().vlines().size(), 1u);
}

// Rotor iron and magnet loss the study could not resolve are stored as null with a note: the
// plot draws neither as a curve of zeros nor adds it to the total as 0 W, and says why in the
// note's words. A record without notes draws as before.
TEST_F(PmsmGraphs, PerStepLossesWithTheRotorSideNotResolved) {
    // A 24-slot 4-pole motor at 12 back-EMF steps sees one slot position at every step.
    const std::string note = pmsm::not_resolved_note(pmsm::rotor_sampling(12, 2, 24, 24, 13, false), 0);
    ASSERT_EQ(note.rfind("not resolved at 12 steps; ", 0), 0u) << note;
    const Json stator = {4, 4.5, 5, 4.2};
    // The record as the study writes it.
    const auto core_record = [&](const std::string& rotor_note) {
        return pmsm::calculate_combined_core_loss(
            Json{{"total_core_loss_W", 4.425}, {"mass_kg", 2.0}, {"per_step_loss_W", stator}},
            Json{{"total_core_loss_W", nullptr}, {"not_resolved", {{"total_core_loss_W", rotor_note}}}}, {0, 5, 10, 15});
    };
    // As a skewed run's stack stores it: a mean list beside the note is no figure of it.
    const auto magnet_record = [&](const std::string& magnet_note) {
        return Json{{"total_magnet_loss_W", nullptr},
                    {"per_step_loss_W", Json::array()},
                    {"per_step_magnet_loss_W", {0.3, 0.4, 0.35, 0.3}},
                    {"not_resolved", {{"total_magnet_loss_W", magnet_note}}}};
    };
    struct Case {
        const char* name;
        bool on_load;
        Json core, magnet;
        std::vector<QString> legend;  // empty: the caption stands in the graph area
        QString caption;
    };
    // A marker meaning that the golden entry is kept. An empty object could not serve, since it is
    // a real input in the magnet-alone case.
    const Json untouched = "as stored";
    // Losses with the same note share one caption line, "Rotor iron and magnet loss"; differing
    // notes get a line each. The total's label says the rotor side is missing whenever a curve
    // remains to be summed, and with none left the caption becomes the message.
    const Case cases[] = {
        {"no load, both not resolved", false, core_record(note), magnet_record(note),
         {"Stator Core Loss", "Total Loss (rotor side left out)"},
         QString::fromStdString("Rotor iron and magnet loss " + note)},
        {"on load, notes that differ", true, core_record(note), magnet_record("not resolved at 12 steps; no step count resolves it"),
         {"Copper Loss", "Stator Core Loss", "Total Loss (rotor side left out)"},
         QString::fromStdString("Rotor iron loss " + note + "\nMagnet loss not resolved at 12 steps; no step count resolves it")},
        {"magnet alone, not resolved", false, Json::object(), magnet_record(note), {},
         QString::fromStdString("Magnet loss " + note)},
        {"an older record", false, untouched, untouched,
         {"Stator Core Loss", "Rotor Core Loss", "Magnet Eddy Loss", "Total Loss"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json r = pmsm_golden("unskewed.json");
        Json& s = r[c.on_load ? "torque_ripple" : "back_emf"];
        // Four angles to match the four-value loss lists; the on-load section otherwise has three,
        // which is also why the copper loss is replaced below.
        s["angles_degrees"] = {0, 5, 10, 15};
        if (c.core != untouched) s[c.on_load ? "core_loss_L" : "core_loss_NL"] = c.core;
        if (c.magnet != untouched) s[c.on_load ? "magnet_loss_L" : "magnet_loss_NL"] = c.magnet;
        if (c.on_load) s["copper_loss"] = {{"per_step_total_copper_loss_W", {20, 21, 20, 22}}};
        load(r);
        draw(c.on_load ? "on_load_losses" : "no_load_losses");
        if (c.legend.empty()) {
            EXPECT_FALSE(canvas_shown());
            EXPECT_EQ(placeholder(), c.caption.toStdString());
            continue;
        }
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(legend(), c.legend);
        EXPECT_EQ(ax().caption_text(), c.caption);
        EXPECT_EQ(ax().title_text(), c.on_load ? "On-Load Losses per Step" : "No-Load Losses per Step");
        // The total holds the drawn parts only; no part lies along 0 W.
        const plot::Line& total = ax().all_lines().back();
        ASSERT_EQ(total.y.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            double sum = 0;
            for (std::size_t k = 0; k + 1 < ax().all_lines().size(); ++k) {
                // None of the input losses is zero, so a zero here would mean that an unresolved
                // loss had been drawn as 0 W.
                EXPECT_NE(line(k).y[i], 0.0) << line(k).label.toStdString();
                sum += line(k).y[i];
            }
            EXPECT_NEAR(total.y[i], sum, 1e-12) << i;
        }
        if (c.caption.isEmpty()) EXPECT_NEAR(total.y[0], 4 + 1 + 0.3, 1e-12);  // stator, rotor and magnet
        else EXPECT_EQ(total.y[2], (c.on_load ? 20.0 : 0.0) + 5.0);
    }
}

// A run whose steps did not resolve some figures: each curve that shows them says so in
// its caption, subjects of one note together; the curves themselves are drawn as stored.
TEST_F(PmsmGraphs, CurvesOfFiguresTheStepsDidNotResolveSaySo) {
    // Four different step counts make the notes distinct, so a caption that took another figure's
    // note would show.
    const std::string mean = "not resolved at 10 steps; 11 steps resolve it";
    const std::string ripple = "not resolved at 10 steps; 26 steps resolve it";
    const std::string shape = "not resolved at 10 steps; 75 steps resolve it";
    const std::string cogging = "not resolved at 10 steps; 144 steps resolve it";
    Json r = pmsm_golden("unskewed.json");
    Json& tr = r["torque_ripple"];
    tr["torque_statistics"]["average_dq_Nm"] = 13.3997;
    tr["torque_statistics"]["not_resolved"] = {{"average_Nm", mean}, {"ripple_percent", ripple}};
    Json& bemf = r["back_emf"];
    // All three phases carry the same note for both figures, yet the caption must say it once and
    // not once for each phase or figure.
    for (const char* phase : {"Phase A", "Phase B", "Phase C"})
        bemf["back_emf_analysis"][phase] = {{"RMS_V", 1.0}, {"not_resolved", {{"RMS_V", shape}, {"THD_percent", shape}}}};
    bemf["not_resolved"] = {{"torque_Nm", cogging}};
    load(r);
    // The d-q value belongs to the mean torque's line alone. The flux-linkage graph reads the same
    // back-EMF section but shows none of the noted figures, so its caption stays empty.
    const struct {
        const char* graph;
        std::string caption;
    } cases[] = {
        {"torque_ripple", "Mean torque " + mean + "; 13.3997 N\u00b7m from the d-q flux linkages\nTorque ripple " + ripple},
        {"induced_voltage", "Back-EMF RMS and back-EMF THD, maximum and peak-to-peak " + shape},
        {"cogging_torque", "Cogging torque " + cogging},
        {"no_load_flux_linkage", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.graph);
        draw(c.graph);
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().caption_text().toStdString(), c.caption);
    }
    // The stator's per-step curve its steps did not resolve is drawn and said.
    Json& core = bemf["core_loss_NL"];
    core = {{"per_step_stator_loss_W", {4, 4.5, 5, 4.2}}, {"per_step_rotor_loss_W", {1, 1, 1, 1}},
            {"not_resolved", {{"per_step_stator_loss_W", shape}}}};
    bemf["angles_degrees"] = {0, 5, 10, 15};
    load(r);
    draw("no_load_losses");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(ax().caption_text().toStdString(), "Stator core loss " + shape);
    EXPECT_EQ(legend(), (std::vector<QString>{"Stator Core Loss", "Rotor Core Loss", "Magnet Eddy Loss", "Total Loss"}));
}
