// The two-panel three-phase graphs: rotor parameters over slip frequency and the fit quality.
#include "app/plot/qcp.hpp"

#include "app/graphs/graphs_fixture.hpp"
#include "app/plot/shapes.hpp"
#include "core/infra/json/reader.hpp"
#include "core/infra/text_form.hpp"

using namespace gtest_graphs;

namespace {

// Parses the golden again on each call and returns it by value, so a test can change its record
// and still start the next case from the untouched one.
Json im_record() { return infra::read_json(golden("im/three_phase.json"), infra::JsonEncoding::Utf8); }

// Selects the motor family before a test loads anything. A test then goes through load(), draw()
// with a graph key, and reads of what the page shows. The tests fetch panel() again after each new
// draw instead of keeping references from the previous figure.
class ImPanels : public GraphsWindow {
protected:
    ImPanels() { set_family("Three phase Induction motor"); }
    void load(const Json& record) { load_im(record); }
    // at() throws on an index past the last axes, so a figure with too few panels fails the test
    // instead of reading beyond the list.
    const plot::Axes& panel(std::size_t i) const { return *page->canvas->fig.axes().at(i); }
    // A graph without a connecting line shows its colour only in its markers, so the scatter brush
    // is read there; a connected curve is judged by its pen.
    static QColor color_of(const plot::Line& l) {
        return l.graph->lineStyle() == QCPGraph::lsNone ? l.graph->scatterStyle().brush().color() : l.graph->pen().color();
    }
};

}  // namespace

TEST_F(ImPanels, RotorParametersWithTheirSources) {
    load(im_record());
    draw("im_fea_flux_vs_freq");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    ASSERT_EQ(page->canvas->fig.axes().size(), 2u);
    EXPECT_EQ(page->canvas->axes, nullptr);  // no read-outs on panels
    const plot::Axes& top = panel(0);
    const plot::Axes& low = panel(1);
    // The DC point first at 0 Hz, then the rows in table order.
    const plot::Line& r = top.all_lines()[0];
    // Nine points are the DC point plus eight table rows; those eight split into five green, two
    // orange and one without a marker further down.
    ASSERT_EQ(r.x.size(), 9u);
    EXPECT_EQ(r.x[0], 0.0);
    EXPECT_EQ(r.y[0], 1200.0);
    EXPECT_EQ(r.x[1], 2.5);
    EXPECT_EQ(r.graph->pen().color().name(), "#1f77b4");
    // Sources: five FEA rows green circles, two fallback rows orange squares, "FALLBACK" none.
    int green = 0, orange = 0;
    for (std::size_t i = 1; i < top.all_lines().size(); ++i) {
        const plot::Line& m = top.all_lines()[i];
        EXPECT_EQ(m.graph->lineStyle(), QCPGraph::lsNone);
        green += color_of(m).name() == "#2ca02c";
        orange += color_of(m).name() == "#ff7f0e";
    }
    EXPECT_EQ(green, 5);
    EXPECT_EQ(orange, 2);
    EXPECT_EQ(top.legend_labels(), (std::vector<QString>{QString::fromUtf8("FEA frozen-\u03bc"), "Analytical skin"}));
    EXPECT_EQ(top.title_text(), "Rotor Parameters vs Slip Frequency  (Stage 3)");
    EXPECT_EQ(low.legend_labels(), std::vector<QString>{QString::fromUtf8("L_lr referred (\u03bcH)")});
    EXPECT_EQ(low.all_lines()[0].graph->pen().color().name(), "#d62728");
    EXPECT_EQ(low.xlabel(), QString::fromUtf8("Slip Frequency  s\u00b7f_line  (Hz)"));

    // A source naming both counts as FEA; an unordered table doubles back; no DC values: 0.
    Json rec = im_record();
    // A reference into rec: changes made through it are part of what the next load(rec) passes on.
    // It must not be used once rec["rotor_params"] is replaced as a whole.
    Json& table = rec["rotor_params"]["table"];
    // Both rows are copied into the new array before the assignment discards the old one. The row
    // at 12.5 Hz now comes before the row at 2.5 Hz, so the x values 0, 12.5, 2.5 show that the
    // rows are not sorted.
    table = Json::array({table[3], table[0]});
    // This row is the second of two, so its marker is the last line drawn, which is why back() is
    // checked for green.
    table[1]["source"] = "ANALYTICAL_FEA";
    rec["rotor_params"].erase("R_r_DC_mOhm");
    load(rec);
    draw("im_fea_flux_vs_freq");
    const plot::Line& r2 = panel(0).all_lines()[0];
    EXPECT_EQ(r2.x, (std::vector<double>{0.0, 12.5, 2.5}));
    EXPECT_EQ(r2.y[0], 0.0);
    EXPECT_EQ(color_of(panel(0).all_lines().back()).name(), "#2ca02c");
    // All "FALLBACK": no markers, the proxies still listed.
    for (auto& row : table) row["source"] = "FALLBACK";
    load(rec);
    draw("im_fea_flux_vs_freq");
    EXPECT_EQ(panel(0).all_lines().size(), 1u);
    EXPECT_EQ(panel(0).legend_labels().size(), 2u);
    // A stopped stage has no table.
    rec["rotor_params"] = {{"status", "aborted"}};
    load(rec);
    draw("im_fea_flux_vs_freq");
    EXPECT_FALSE(canvas_shown());
    EXPECT_EQ(placeholder(), "No rotor parameter data.\n\nRun an IM simulation to generate R_r(f) / L_lr(f) table (Stage 3).");
}

TEST_F(ImPanels, FitQuality) {
    load(im_record());
    draw("im_fea_fit_quality");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    ASSERT_EQ(page->canvas->fig.axes().size(), 2u);
    const plot::Axes& top = panel(0);
    const plot::Axes& low = panel(1);
    // The expected legend is built from the golden's own numbers, so new golden data needs no edit
    // here. What stays fixed is the wording, two decimals for torque and four for slip.
    const Json ts = im_record()["results"]["torque_slip_curve"];
    // Compared as a whole vector, so the order counts too: curve, breakdown, starting, full load.
    std::vector<QString> want{"T-s curve (EC model)",
                              QString::fromStdString("Breakdown  " + infra::format_fixed(ts["breakdown"]["torque_Nm"].get<double>(), 2) +
                                                     " Nm @ s=" + infra::format_fixed(ts["breakdown"]["slip"].get<double>(), 4)),
                              QString::fromStdString("Starting  " + infra::format_fixed(ts["starting"]["torque_Nm"].get<double>(), 2) + " Nm"),
                              QString::fromStdString("Full-load  " + infra::format_fixed(ts["full_load"]["torque_Nm"].get<double>(), 2) +
                                                     " Nm @ s=" + infra::format_fixed(ts["full_load"]["slip"].get<double>(), 4))};
    EXPECT_EQ(top.legend_labels(), want);
    EXPECT_EQ(top.all_lines()[2].x[0], 1.0);  // the starting square at slip 1.0
    for (const plot::Line& l : top.all_lines()) EXPECT_EQ(l.pick_pt, 0.0);
    EXPECT_EQ(top.title_text(), "T-s Curve with Key Operating Points  (Equivalent-Circuit Solver)");
    EXPECT_EQ(top.xlim(), (std::pair<double, double>{0, 1}));
    // The efficiency axis runs to 105, so a point at 100 % stays below the top edge.
    EXPECT_EQ(low.ylim(), (std::pair<double, double>{0, 105}));
    EXPECT_EQ(low.legend_labels().size(), 2u);
    // Only the start of the label is compared, which leaves the slip digits after "s=" open.
    EXPECT_TRUE(low.legend_labels()[1].startsWith("FL  86.1% @ s="));
    {
        // A motor whose torque falls away past a breakdown at s = 0.1 leaves the upper right
        // free of data, where the legend would go first: drawn at the figure's 9 x 6 in, the
        // legend keeps clear of the parameter box there.
        Json steep = im_record();
        // Refers into steep, so the assignments below change the record that is loaded afterwards.
        Json& curve = steep["results"]["torque_slip_curve"];
        Json torque = Json::array();
        // Torque is 2·Tb / (s/sb + sb/s) with Tb = 100 Nm and sb = 0.1. At s = 0.1 both ratios are
        // 1, giving the peak of 200 / 2 = 100 Nm; at s = 1 it is 200 / 10.1, about 19.8 Nm. A slip
        // of 0 makes the second ratio infinite and the torque 0.
        for (const Json& s : curve["slip"]) torque.push_back(2 * 100.0 / (s.get<double>() / 0.1 + 0.1 / s.get<double>()));
        curve["torque_Nm"] = torque;
        curve["breakdown"] = {{"torque_Nm", 100.0}, {"slip", 0.1}};
        // The last torque serves as the starting torque, which relies on the slip list ending at
        // the starting point.
        curve["starting"] = {{"torque_Nm", torque.back()}};
        load(steep);
        draw("im_fea_fit_quality");
        QCustomPlot* plot = page->canvas->fig.canvas();
        // Size and viewport have to be set before render(), because the pixel positions read below
        // come from that layout. 900 x 600 is the 9 x 6 in figure at 100 pixels per inch.
        plot->resize(900, 600);
        plot->setViewport(QRect(0, 0, 900, 600));
        page->canvas->fig.render();
        // The cast gives null for items of other types. This loop keeps the last text item while
        // box_text below returns the first, so the two agree only as long as the parameter box is
        // the figure's single text item.
        QCPItemText* box = nullptr;
        for (int i = 0; i < plot->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(plot->item(i))) box = t;
        ASSERT_NE(box, nullptr);
        const plot::Axes& steep_top = panel(0);
        ASSERT_NE(steep_top.legend_box(), nullptr);
        // Both rectangles are in pixels of the render just done, so they can be compared directly.
        const QRectF box_rect = QRectF(box->topLeft->pixelPosition(), box->bottomRight->pixelPosition()).normalized();
        const QRect legend = steep_top.legend_box()->outerRect();
        EXPECT_FALSE(QRectF(legend).intersects(box_rect)) << "legend at " << legend.x() << "," << legend.y();
    }
    // The box from 0.01234 Ohm, 0.0089 Ohm and 0.05 H, at the top right.
    Json rec = im_record();
    // Replaces the whole section, leaving just these three values for the box.
    rec["results"]["equivalent_circuit"] = {{"Rs_ohm", 0.01234}, {"Rr_prime_ohm", 0.0089}, {"Lm_H", 0.05}};
    rec["results"]["torque_slip_curve"].erase("efficiency");
    load(rec);
    draw("im_fea_fit_quality");
    // Searches the current figure at each call, so it reports the box of the latest draw. Without
    // a text item it returns an empty string, and the comparison fails instead of dereferencing
    // null.
    const auto box_text = [&]() -> QString {
        for (int i = 0; i < page->canvas->fig.canvas()->itemCount(); ++i)
            if (auto* t = qobject_cast<QCPItemText*>(page->canvas->fig.canvas()->item(i))) return t->text();
        return {};
    };
    // Ohm and henry are multiplied by 1000 and printed with two decimals: 0.01234 becomes 12.34,
    // 0.0089 becomes 8.90 and 0.05 becomes 50.00.
    EXPECT_EQ(box_text(), QString::fromUtf8("Rs=12.34 m\u03a9  Rr'=8.90 m\u03a9  Lm=50.00 mH"));
    for (double v : panel(1).all_lines()[0].y) EXPECT_EQ(v, 0.0);  // no efficiency: flat at 0
    // A missing inductance is printed as zero; the entry does not vanish from the box.
    rec["results"]["equivalent_circuit"].erase("Lm_H");
    load(rec);
    draw("im_fea_fit_quality");
    EXPECT_TRUE(box_text().endsWith("Lm=0.00 mH"));
    // Without slips: the placeholder.
    rec["results"]["torque_slip_curve"].erase("slip");
    load(rec);
    draw("im_fea_fit_quality");
    EXPECT_EQ(placeholder(), "No T-s curve data.\n\nRun an IM simulation first.");
}

TEST_F(ImPanels, TModelDiagram) {
    load(im_record());
    draw("im_fea_ec_diagram");
    ASSERT_TRUE(canvas_shown()) << placeholder();
    ASSERT_EQ(page->canvas->fig.axes().size(), 1u);
    // With a single axes the canvas pointer is set, whereas the two-panel graphs leave it null and
    // have to go through fig.axes().
    const plot::Axes& ax = *page->canvas->axes;
    // The diagram is laid out in a plane of 10 by 6 units with hidden axes; the sample point
    // (1.05, 3.75) further down is in these units.
    EXPECT_EQ(ax.xlim(), (std::pair<double, double>{0, 10}));
    EXPECT_EQ(ax.ylim(), (std::pair<double, double>{0, 6}));
    EXPECT_FALSE(ax.x_axis()->visible());
    EXPECT_FALSE(ax.y_axis()->visible());
    EXPECT_EQ(ax.all_lines().size(), 11u);
    for (const plot::Line& w : ax.all_lines()) EXPECT_EQ(w.graph->pen().color().name(), "#333333");
    std::vector<plot::RoundBox*> boxes;
    std::vector<QString> texts;
    QCustomPlot* plot = page->canvas->fig.canvas();
    // Texts are collected in item order, so the list below also fixes the order of creation: five
    // box labels first, then the three free texts.
    for (int i = 0; i < plot->itemCount(); ++i) {
        if (auto* b = qobject_cast<plot::RoundBox*>(plot->item(i))) boxes.push_back(b);
        if (auto* t = qobject_cast<QCPItemText*>(plot->item(i))) texts.push_back(t->text());
    }
    ASSERT_EQ(boxes.size(), 5u);
    // Each box names the quantity whose value it prints: the rotor box shows Rr' itself.
    const std::vector<QString> want{QString::fromUtf8("Rs\n1.5000 \u03a9"), QString::fromUtf8("Lls\n4.200 mH"),
                                    QString::fromUtf8("Lm\n100.00 mH"), QString::fromUtf8("Llr'\n4.200 mH"),
                                    QString::fromUtf8("Rr'/s\nRr' = 1.2000 \u03a9"), QString::fromUtf8("V\u2081"), "A",
                                    QString::fromUtf8("Fit quality  R\u00b2 = 1.0000")};
    EXPECT_EQ(texts, want);
    EXPECT_EQ(ax.title_text(), "T-Model Equivalent Circuit  (Identified Parameters)");
    // Drawn at the figure's 9 x 6 in: inside the Rs box clear of its text, its face colour.
    plot->resize(900, 600);
    plot->setViewport(QRect(0, 0, 900, 600));
    page->canvas->fig.render();
    const QImage img = plot->toPixmap(0, 0, 1.0).toImage();
    // The image is taken at scale 1.0, so the pixel position from to_pixel() can index it
    // directly. The point lies off the label's glyphs, which would otherwise give the text colour.
    const QColor inside(img.pixel(ax.to_pixel(1.05, 3.75).toPoint()));
    EXPECT_NEAR(inside.red(), 255, 2);
    EXPECT_NEAR(inside.green(), 224, 2);
    EXPECT_NEAR(inside.blue(), 178, 2);
    // An empty error draws; a text or an empty section gives the message.
    Json rec = im_record();
    rec["results"]["equivalent_circuit"]["error"] = "";
    load(rec);
    draw("im_fea_ec_diagram");
    EXPECT_TRUE(canvas_shown());
    // The first section still has a resistance, so it is the error text that stops the drawing;
    // the second has no error but no values either.
    for (const Json& bad : {Json{{"error", "x"}, {"Rs_ohm", 1}}, Json::object()}) {
        rec["results"]["equivalent_circuit"] = bad;
        load(rec);
        draw("im_fea_ec_diagram");
        EXPECT_FALSE(canvas_shown());
        EXPECT_EQ(placeholder(), "No equivalent circuit data.\n\nEnable 'Equivalent Circuit ID' in Simulation Setup and "
                                 "run the simulation.");
    }
}
