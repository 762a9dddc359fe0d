// The analytical efficiency section and the magnetic-circuit diagnostics bar charts, drawn
// from a golden analytical record.
#include "app/plot/qcp.hpp"

#include <clocale>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_fixture.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/plot/contours.hpp"
#include "app/plot/plot_probe.hpp"
#include "app/plot/tri_bands.hpp"
#include "core/infra/json/reader.hpp"

using namespace gtest_graphs;

namespace {

// Draws the efficiency, loss, flux density and mass charts from a golden analytical record, and
// tests the triangulation and banding code behind the efficiency map by itself. The chart tests
// edit the record, load it and draw by key; the map type stored in the record decides which form
// of a chart appears. The geometry tests need no window: they triangulate scattered points, cut
// the mesh into bands and lines, and compare areas and lengths with values worked out by formula.
Json analytical() { return infra::read_json(golden("im/analytical.json"), infra::JsonEncoding::Utf8); }

class ImEffBars : public GraphsWindow {
protected:
    ImEffBars() { set_family("Three phase Induction motor"); }
    void load(const Json& record) { load_im(record); }
    static Json& eff(Json& r) { return r["results"]["efficiency_map"]; }
    // Renders before grabbing, so the image shows the latest draw. The ratio of 1.0 lets
    // to_pixel() coordinates index the image directly.
    QImage image() const {
        page->canvas->fig.render();
        return page->canvas->fig.canvas()->toPixmap(0, 0, 1.0).toImage();
    }
    // Each bar is a plottable of its own, which lets it have its own colour, so its value is the
    // first data point. The order is that of drawing.
    std::vector<double> bar_values() const {
        std::vector<double> v;
        for (QCPBars* b : ax().bars()) v.push_back(b->data()->begin()->value);
        return v;
    }
    std::vector<QString> texts() const {
        std::vector<QString> t;
        for (QCPItemText* item : ax().texts()) t.push_back(item->text());
        return t;
    }
};

const char* kNoEff = "No IM efficiency map results available.\n\nRun a simulation first.";

}  // namespace

TEST_F(ImEffBars, OnlyTheDispatchKnowsThem) {
    for (const char* key : {"im_loss_breakdown", "im_flux_density", "im_material_weights"}) {
        // The keys can be dispatched by name but stand in none of the family tables, and they are
        // not registered as contour graphs.
        EXPECT_NE(graphs::find_graph(key), nullptr) << key;
        EXPECT_EQ(graphs::contour_graphs().count(key), 0u) << key;
        for (const auto* table : {&graphs::_GRAPH_KEY_IM, &graphs::_GRAPH_KEY_IM_1PH, &graphs::_GRAPH_KEY_PMSM})
            for (const auto& row : *table) EXPECT_STRNE(row.key, key);
    }
}

TEST_F(ImEffBars, LossBreakdownByMapType) {
    struct Case {
        // Null is a marker here: the loop then erases the key, to test a record without a map
        // type, instead of storing a null.
        Json map_type;
        std::vector<QString> legend;
        const char* title;
    };
    // A missing type is read as the three-phase curve, while an unknown one is drawn in the V/f
    // form, with a single total in place of separate losses.
    const std::vector<Case> cases{
        {Json(nullptr), {"Stator Copper", "Rotor Copper", "Core Loss"}, "Loss Breakdown vs Speed \u2014 DOL 3-Phase"},
        {"1D_curve", {"Stator Copper", "Rotor Copper", "Core Loss"}, "Loss Breakdown vs Speed \u2014 DOL 3-Phase"},
        {"1D_curve_1ph", {"Main Copper", "Core Loss"}, "Loss Breakdown vs Speed \u2014 1-Phase Motor"},
        {"V/f_2D", {"Total Loss (P_in \u2212 P_out)"}, "Total Loss vs Speed \u2014 V/f Drive"},
        {"something else", {"Total Loss (P_in \u2212 P_out)"}, "Total Loss vs Speed \u2014 V/f Drive"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh record, so an edit cannot carry over to the next.
        Json r = analytical();
        if (c.map_type.is_null())
            eff(r).erase("map_type");
        else
            eff(r)["map_type"] = c.map_type;
        load(r);
        draw("im_loss_breakdown");
        ASSERT_TRUE(canvas_shown()) << placeholder();
        EXPECT_EQ(legend(), c.legend) << c.map_type.dump();
        EXPECT_EQ(ax().title_text(), QString::fromUtf8(c.title));
        EXPECT_EQ(ax().ylabel(), "Loss (W)");
        ASSERT_NE(ax().twin(), nullptr);
        EXPECT_EQ(ax().twin()->ylim(), (std::pair<double, double>{0, 105}));
        EXPECT_EQ(ax().twin()->legend_labels(), std::vector<QString>{"Efficiency (%)"});
        // The efficiency on the second axis comes unchanged from the record, whatever the map
        // type.
        EXPECT_EQ(ax().twin()->all_lines()[0].y, (std::vector<double>{80.0, 86.5, 91.0, 89.0}));
    }
    // The total loss is input minus output, point by point.
    EXPECT_EQ(ax().all_lines()[0].y, (std::vector<double>{1000.0, 700.0, 500.0, 605.0}));
}

TEST_F(ImEffBars, LossBreakdownLayersAndPlaceholders) {
    Json r = analytical();
    // One value above zero is enough to add the bar eddy layer.
    eff(r)["P_eddy_bar_W"] = {0.0, 1.0, 0.0, 0.0};
    eff(r)["efficiency"] = Json::array();
    load(r);
    draw("im_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(legend(), (std::vector<QString>{"Stator Copper", "Rotor Copper", "Core Loss", "Rotor Bar Eddy"}));
    EXPECT_EQ(ax().twin(), nullptr);  // no efficiency, no second axis
    // The same record goes on with its efficiency list still empty, now read as single phase.
    eff(r)["map_type"] = "1D_curve_1ph";
    eff(r)["P_cu_aux_W"] = {5.0, Json(nullptr), "abc"};  // shorter, with gaps: the stack keeps three points
    // A missing core loss removes its layer and its legend entry; it is not drawn as a layer of
    // zeros.
    eff(r).erase("P_core_W");
    load(r);
    draw("im_loss_breakdown");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(legend(), (std::vector<QString>{"Main Copper", "Aux Copper"}));

    struct Case {
        Json efficiency_map;
        const char* placeholder;
    };
    Json no_stator = analytical()["results"]["efficiency_map"];
    no_stator["P_cu_stator_W"] = Json::array();
    // The broken maps build on one another. no_main also lacks the stator loss, which the
    // single-phase form must not ask for.
    Json no_main = no_stator;
    no_main["map_type"] = "1D_curve_1ph";
    no_main["P_cu_main_W"] = nullptr;
    // This map lacks both the speeds and the stator loss, and the expected text is about empty
    // data, so the speeds have to be checked first.
    Json no_speed = no_stator;
    no_speed["speed_rpm"] = Json::array();
    const std::vector<Case> cases{
        {Json(nullptr), kNoEff},
        {Json::object(), kNoEff},
        {Json("not a map"), kNoEff},
        {no_speed, "Loss breakdown data is empty."},
        {no_stator, "Loss breakdown arrays not found in DOL results."},
        {no_main, "Loss breakdown arrays not found in 1-phase results."},
    };
    for (const Case& c : cases) {
        Json rec = analytical();
        // Replaces the whole map, also by null or a text, which must give the same message as an
        // empty map.
        eff(rec) = c.efficiency_map;
        load(rec);
        draw("im_loss_breakdown");
        EXPECT_FALSE(canvas_shown()) << c.placeholder;
        EXPECT_EQ(placeholder(), c.placeholder);
    }
}

TEST_F(ImEffBars, FluxDensityBars) {
    load(analytical());
    draw("im_flux_density");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    // The values sit on and just past the two limits, 1.5 and 1.8, so the colours below show to
    // which side a limit belongs.
    EXPECT_EQ(bar_values(), (std::vector<double>{0.9, 1.5, 1.51, 1.8, 1.81}));
    std::vector<QString> colors;
    for (QCPBars* b : ax().bars()) colors.push_back(b->brush().color().name());
    EXPECT_EQ(colors, (std::vector<QString>{"#2ca02c", "#2ca02c", "#ff7f0e", "#ff7f0e", "#d62728"}));
    EXPECT_EQ(ax().bars()[0]->pen().color(), QColor(Qt::white));
    // The bars have no legend entries; the two limit lines do.
    EXPECT_EQ(legend(), (std::vector<QString>{"1.5 T (caution)", "1.8 T (saturation)"}));
    EXPECT_EQ(texts(), (std::vector<QString>{"0.900", "1.500", "1.510", "1.800", "1.810"}));
    // The number stands 0.02 T above its bar: 1.51 + 0.02 = 1.53. Its x is the bar's index.
    EXPECT_DOUBLE_EQ(ax().texts()[2]->position->coords().y(), 1.53);
    EXPECT_DOUBLE_EQ(ax().texts()[2]->position->coords().x(), 2.0);
    EXPECT_EQ(ax().title_text(), "Peak Flux Density by Region");
    EXPECT_EQ(ax().ylabel(), "Flux Density (T)");
    EXPECT_EQ(ax().xlabel(), "");
    // Grid lines cross the value axis alone, since lines at the bar positions would carry no
    // information.
    EXPECT_TRUE(ax().y_axis()->grid()->visible());
    EXPECT_FALSE(ax().x_axis()->grid()->visible());
    // The labels can be read only through the text ticker. The cast gives a null pointer for any
    // other ticker type.
    const auto ticks = ax().x_axis()->ticker().dynamicCast<QCPAxisTickerText>()->ticks();
    EXPECT_EQ(ticks.value(0), "Airgap Peak");
    EXPECT_EQ(ticks.value(4), "Rotor Yoke");
    // Bar 0 at half its height, filled green.
    const QColor c(image().pixel(ax().to_pixel(0.0, 0.45).toPoint()));
    // The plain green #2ca02c is (44, 160, 44), so the bar is filled without transparency.
    EXPECT_NEAR(c.red(), 44, 2);
    EXPECT_NEAR(c.green(), 160, 2);
    EXPECT_NEAR(c.blue(), 44, 2);
}

TEST_F(ImEffBars, ColourClasses) {
    const std::vector<std::pair<double, const char*>> cases{
        {0.0, "#2ca02c"}, {1.5, "#2ca02c"}, {1.51, "#ff7f0e"}, {1.8, "#ff7f0e"}, {1.81, "#d62728"}};
    // Both limits belong to the lower class: 1.5 is still green and 1.8 still orange. EXPECT_STREQ
    // compares the text, as the function returns a C string.
    for (const auto& [b, color] : cases) EXPECT_STREQ(graphs::im::_bar_color(b), color) << b;
}

TEST_F(ImEffBars, MassBars) {
    Json r = analytical();
    r["mec_diagnostics"]["stator_teeth_mass_kg"] = nullptr;  // missing counts as 0: 20 kg less 3.25
    // Makes the sum a round number: 9.25 + 0 + 4 + 2.5 + 3 + 1.25 = 20 kg. The title and the label
    // offset, 0.005 * 20 = 0.1 kg, can then be checked by hand.
    r["mec_diagnostics"]["stator_yoke_mass_kg"] = 9.25;
    load(r);
    draw("im_material_weights");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    EXPECT_EQ(bar_values(), (std::vector<double>{9.25, 0.0, 4.0, 2.5, 3.0, 1.25}));
    std::vector<QString> colors;
    for (QCPBars* b : ax().bars()) colors.push_back(b->brush().color().name());
    EXPECT_EQ(colors, (std::vector<QString>{"#1f77b4", "#aec7e8", "#ff7f0e", "#ffbb78", "#2ca02c", "#98df8a"}));
    EXPECT_EQ(ax().bars()[0]->keyAxis(), ax().y_axis());  // horizontal
    EXPECT_EQ(ax().title_text(), "Motor Component Masses  (Total: 20.000 kg)");
    EXPECT_EQ(texts().front(), "9.250 kg");
    EXPECT_EQ(texts()[1], "0.000 kg");
    // 0.005 of the 20 kg total past each bar's end, on its row.
    EXPECT_DOUBLE_EQ(ax().texts()[2]->position->coords().x(), 4.1);
    // The bars are horizontal, so the row index is the y coordinate and the mass is the x
    // coordinate.
    EXPECT_DOUBLE_EQ(ax().texts()[2]->position->coords().y(), 2.0);
    EXPECT_EQ(ax().legend_box(), nullptr);
    // The value axis is now x, so the grid is turned round compared with the flux density chart.
    EXPECT_TRUE(ax().x_axis()->grid()->visible());
    EXPECT_FALSE(ax().y_axis()->grid()->visible());
}

// Both charts read the same diagnostics map but judge it separately, so a record can serve one and
// leave the other without data.
TEST_F(ImEffBars, DiagnosticsPlaceholders) {
    const char* no_flux = "No MEC diagnostics available.\n\nRun a simulation with MEC-IM enabled to view flux density data.";
    const char* no_mass =
        "No MEC diagnostics available.\n\nRun a simulation with MEC-IM enabled to view material weight data.";
    Json masses_only = analytical()["mec_diagnostics"];
    for (const char* k : {"B_airgap_peak_T", "B_stator_tooth_T", "B_stator_yoke_T", "B_rotor_tooth_T", "B_rotor_yoke_T"})
        masses_only.erase(k);
    Json flux_only = analytical()["mec_diagnostics"];
    // Keeps the keys that begin with "B_"; rfind() with position 0 can match at the start alone.
    // erase() returns the next iterator, because the erased one must not be advanced.
    for (auto it = flux_only.begin(); it != flux_only.end();)
        it = it.key().rfind("B_", 0) == 0 ? std::next(it) : flux_only.erase(it);
    // Starts from the map without masses, so both charts have nothing to show once the flux values
    // are spoiled.
    Json zeros_and_junk = flux_only;
    // Zero, false, text, null and a list stand for the ways a value can be unusable; none of them
    // may count as a flux density.
    zeros_and_junk["B_airgap_peak_T"] = 0;
    zeros_and_junk["B_stator_tooth_T"] = false;
    zeros_and_junk["B_stator_yoke_T"] = "abc";
    zeros_and_junk["B_rotor_tooth_T"] = nullptr;
    zeros_and_junk["B_rotor_yoke_T"] = Json::array({1.0});
    struct Case {
        Json diag;
        const char* flux;  // nullptr: the chart draws
        const char* mass;
    };
    const std::vector<Case> cases{
        {Json(nullptr), no_flux, no_mass},
        {Json::object(), no_flux, no_mass},
        {Json(3.0), no_flux, no_mass},
        {masses_only, "All flux density values are zero or missing.", nullptr},
        {flux_only, nullptr, "All material weight values are zero or missing."},
        {zeros_and_junk, "All flux density values are zero or missing.", "All material weight values are zero or missing."},
    };
    for (const Case& c : cases) {
        Json r = analytical();
        r["mec_diagnostics"] = c.diag;
        load(r);
        // Each record is tried on both charts, paired with the text expected from each.
        for (const auto& [key, text] : {std::pair{"im_flux_density", c.flux}, std::pair{"im_material_weights", c.mass}}) {
            draw(key);
            if (text) {
                EXPECT_FALSE(canvas_shown()) << key;
                EXPECT_EQ(placeholder(), text) << key << " " << c.diag.dump();
            } else {
                EXPECT_TRUE(canvas_shown()) << key << " " << placeholder();
            }
        }
    }
}

namespace {

// The linear field 10x + 10y at scattered points of the unit square, its corners included.
plot::TriMesh linear_field() {
    // The four corners come first, so the mesh covers the whole unit square and its band areas can
    // be compared with exact ones.
    std::vector<double> x{0, 1, 0, 1}, y{0, 0, 1, 1};
    // Fractional parts of fixed steps scatter 39 points over the square in the same way on every
    // run, without a random generator.
    for (int i = 1; i < 40; ++i) x.push_back(std::fmod(i * 0.618034, 1.0)), y.push_back(std::fmod(i * 0.414214, 1.0));
    std::vector<double> z;
    for (std::size_t i = 0; i < x.size(); ++i) z.push_back(10 * x[i] + 10 * y[i]);
    // A point whose value is NaN must be dropped by triangulate(): 44 points go in and 43 remain.
    x.push_back(0.5), y.push_back(0.5), z.push_back(NAN);  // left out
    return plot::triangulate(x, y, z);
}

// The area of the unit square where s0 <= x + y < s1.
double exact_area(double s0, double s1) {
    // Up to s = 1 the region is a corner triangle of area s * s / 2; beyond that it is the square
    // less the opposite triangle. For s = 1.2 this gives 1 - 0.8 * 0.8 / 2 = 0.68. Clamping lets a
    // limit lie outside 0 to 2.
    const auto below = [](double s) {
        s = std::clamp(s, 0.0, 2.0);
        return s <= 1 ? s * s / 2 : 1 - (2 - s) * (2 - s) / 2;
    };
    return below(s1) - below(s0);
}

}  // namespace

TEST(TriBands, LinearFieldBandsAndLines) {
    const plot::TriMesh mesh = linear_field();
    EXPECT_EQ(mesh.points.size(), 43u);
    // The field is 10 * (x + y), so an edge of 2.5 is the line x + y = 0.25. Values run from 0 to
    // 20, which leaves area both below the first edge and above the last.
    const std::vector<double> edges{2.5, 5.0, 7.5, 12.0};
    const plot::Isobands b = plot::tri_bands(mesh, edges, true, true);
    // Absolute areas are summed, so the winding of the pieces does not matter here.
    const auto area = [](const std::vector<plot::Polygon>& ps) {
        double a = 0;
        for (const auto& p : ps) a += std::abs(plot::signed_area(p));
        return a;
    };
    EXPECT_NEAR(area(b.below), exact_area(0, 0.25), 1e-12);
    // Four edges give three bands. A linear field is reproduced exactly by flat triangles, so the
    // tolerance need cover no more than rounding.
    for (std::size_t k = 0; k + 1 < edges.size(); ++k)
        EXPECT_NEAR(area(b.bands[k]), exact_area(edges[k] / 10, edges[k + 1] / 10), 1e-12) << k;
    EXPECT_NEAR(area(b.above), exact_area(1.2, 2.0), 1e-12);  // values past the last level
    const auto lines = plot::tri_isolines(mesh, 7.5);
    // The chain is indexed below, hence the assertion. Loose segments, one for each triangle
    // crossed, would give many lines.
    ASSERT_EQ(lines.size(), 1u);  // joined into one segment chain
    double length = 0;
    for (std::size_t i = 0; i + 1 < lines[0].size(); ++i) {
        EXPECT_NEAR(lines[0][i].x + lines[0][i].y, 0.75, 1e-12);
        length += std::hypot(lines[0][i + 1].x - lines[0][i].x, lines[0][i + 1].y - lines[0][i].y);
    }
    // The line x + y = 0.75 runs from (0.75, 0) to (0, 0.75), a length of 0.75 * sqrt(2) = 1.06.
    // Gaps or doubled segments would change the sum.
    EXPECT_NEAR(length, 0.75 * std::sqrt(2.0), 1e-12);
    // Points on one line span no triangle, and the result is an empty mesh, not an error.
    EXPECT_TRUE(plot::triangulate({0, 1, 2}, {0, 1, 2}, {1, 2, 3}).triangles.empty());  // collinear
}

TEST(TriBands, OutlinesAreTheBandsBoundaries) {
    // Keeps the sign, so a clockwise hole is subtracted from the ring around it.
    const auto signed_sum = [](const std::vector<plot::Polygon>& ps) {
        double a = 0;
        for (const auto& p : ps) a += plot::signed_area(p);
        return a;
    };
    // A closed polygon has as many edges as vertices, so counting vertices counts edges.
    const auto edge_count = [](const std::vector<plot::Polygon>& ps) {
        std::size_t n = 0;
        for (const auto& p : ps) n += p.size();
        return n;
    };
    // Strips of the linear field: one counter-clockwise ring each, of the band's exact area.
    const plot::TriMesh mesh = linear_field();
    const std::vector<double> edges{2.5, 5.0, 7.5, 12.0};
    const plot::Isobands b = plot::tri_bands(mesh, edges, true, true);
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        const auto rings = plot::outline(b.bands[k]);
        ASSERT_EQ(rings.size(), 1u) << k;
        // Compared without an absolute value: a clockwise ring would have a negative area and
        // fail.
        EXPECT_NEAR(plot::signed_area(rings[0]), exact_area(edges[k] / 10, edges[k + 1] / 10), 1e-12) << k;
        // Edges shared by two pieces cancel in the outline, so it must have less than half the
        // edges of the separate pieces.
        EXPECT_LT(edge_count(rings), edge_count(b.bands[k]) / 2) << k;
    }
    // A ring around a bowl's bottom: the outer ring and a clockwise hole, their signed areas
    // summing to the pieces'.
    const plot_probe::Scatter s = plot_probe::bowl();
    const plot::TriMesh bowl = plot::triangulate(s.x, s.y, s.z);
    // Two levels make a single band. The middle of the bowl lies below it, which leaves a hole.
    const auto pieces = plot::tri_bands(bowl, {0.02, 0.08}, false, false).bands[0];
    const auto rings = plot::outline(pieces);
    ASSERT_EQ(rings.size(), 2u);
    // The rings may come in either order, so the larger area is taken as the outer ring and the
    // smaller as the hole.
    EXPECT_GT(std::max(plot::signed_area(rings[0]), plot::signed_area(rings[1])), 0.0);
    EXPECT_LT(std::min(plot::signed_area(rings[0]), plot::signed_area(rings[1])), 0.0);
    double piece_area = 0;
    for (const auto& p : pieces) piece_area += std::abs(plot::signed_area(p));
    EXPECT_NEAR(signed_sum(rings), piece_area, 1e-12);
}

TEST(TriBands, TriangulatesOnAxesScaledToTheirSpans) {
    // A sheared 5 x 5 sweep, 100 units apart in x and 1 in y, each column leaning 30 x units per
    // row (speed falling with load): on the raw axes a column's top point lies nearest the
    // previous column's bottom one.
    std::vector<double> x, y, z;
    // Point (i, j) gets index 5 * i + j, so index / 5 is its column and index % 5 its row, which
    // the checks below rely on.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) x.push_back(100.0 * i - 30.0 * j), y.push_back(j), z.push_back(i + j);
    const plot::TriMesh mesh = plot::triangulate(x, y, z);
    // Four by four cells of two triangles each make 32.
    ASSERT_EQ(mesh.triangles.size(), 32u);
    for (const auto& t : mesh.triangles)
        for (int a : t)
            for (int b : t) {
                EXPECT_LE(std::abs(a / 5 - b / 5), 1);  // neighbouring columns
                EXPECT_LE(std::abs(a % 5 - b % 5), 1);  // and rows
            }
}

TEST_F(ImEffBars, EfficiencyMapForms) {
    Json r = analytical();
    // A reference into the record, so the later assignments to m change r, and load(r) passes them
    // on.
    Json& m = eff(r);
    m["map_type"] = "V/f_2D";
    std::vector<double> speed, torque, e;
    // A grid of 12 speeds by 8 torques. The efficiency runs from 60 to 60 + 2.5 * 11 + 7 = 94.5,
    // the two ends expected of the band edges.
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 8; ++j) speed.push_back(200.0 * i), torque.push_back(5.0 * j), e.push_back(60 + 2.5 * i + j);
    m["speed_rpm"] = speed, m["torque_Nm"] = torque, m["efficiency"] = e;
    load(r);
    draw("im_eff_map");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    EXPECT_TRUE(scale_shown());
    EXPECT_TRUE(graphs::contour_graphs().count("im_eff_map"));
    ASSERT_EQ(ax().filled_contours().size(), 1u);
    const auto& edges = ax().filled_contours()[0]->edges();
    ASSERT_EQ(edges.size(), 20u);
    EXPECT_EQ(edges.front(), 60.0);
    EXPECT_EQ(edges.back(), 94.5);
    ASSERT_EQ(ax().contour_sets().size(), 1u);
    const auto& iso = ax().contour_sets()[0]->levels();
    // Every fourth edge from the first becomes a line, so the lines fall exactly on the borders
    // between colours.
    EXPECT_EQ(iso, (std::vector<double>{edges[0], edges[4], edges[8], edges[12], edges[16]}));
    EXPECT_EQ(ax().filled_contours()[0]->below_color()->name(), QColor(165, 0, 38).name());
    EXPECT_EQ(ax().filled_contours()[0]->above_color()->name(), QColor(0, 104, 55).name());
    // The peak is not the maximum of the swept list, which is 94.5. The same 93.5 appears for the
    // curve forms below, although their list ends at 91.0 at most, so it is a value held in the
    // record.
    EXPECT_EQ(legend(), std::vector<QString>{"Peak  93.5%"});
    EXPECT_EQ(ax().title_text(), QString::fromUtf8("Efficiency Map \u2014 V/f Drive (%)"));
    EXPECT_FALSE(page->canvas->_eff_map_data.has_value());
    // Equal bounds: one band, no iso-lines.
    m["efficiency"] = std::vector<double>(e.size(), 90.0);
    // With all efficiencies at 90 there is no range to divide, and the map must still draw.
    load(r);
    draw("im_eff_map");
    ASSERT_TRUE(canvas_shown());
    EXPECT_EQ(ax().filled_contours()[0]->band_colors().size(), 1u);
    EXPECT_TRUE(ax().contour_sets().empty());
    // Two points, or points on one line: the decided placeholder.
    for (const Json& pts : {Json{{"speed_rpm", {0, 1}}, {"torque_Nm", {0, 1}}, {"efficiency", {1, 2}}},
                            Json{{"speed_rpm", {0, 1, 2}}, {"torque_Nm", {0, 1, 2}}, {"efficiency", {1, 2, 3}}}}) {
        // The loop variable is const, so a copy takes the map type. Assigning it to m then
        // replaces every other field of the map as well.
        Json bad = pts;
        bad["map_type"] = "V/f_2D";
        m = bad;
        load(r);
        draw("im_eff_map");
        EXPECT_FALSE(canvas_shown());
        EXPECT_EQ(placeholder(), "Efficiency map data cannot be contoured.");
    }
    // The curve forms.
    for (const auto& [type, title] : {std::pair{"1D_curve_1ph", "Efficiency vs Speed (1-Phase)"},
                                      std::pair{"anything", "Efficiency vs Speed (DOL)"}}) {
        // An unknown type gives the DOL curve here, whereas the loss breakdown draws an unknown
        // type in its V/f form.
        Json c = analytical();
        eff(c)["map_type"] = type;
        load(c);
        draw("im_eff_map");
        ASSERT_TRUE(canvas_shown());
        EXPECT_EQ(ax().title_text(), title);
        EXPECT_EQ(legend(), (std::vector<QString>{"Efficiency", "Peak  93.5%"}));
    }
}
