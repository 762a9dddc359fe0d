/*
 * Builds the second half of the motor report as a list of story elements: key-value tables, a data
 * table, headings and pictures, in the order they are printed. Nothing is drawn here; the elements
 * are laid out later, and until then only the pictures' paths are held. The values come from the
 * ImSources that derive_sources filled, and a key that is not there turns into null instead of
 * stopping the report. build_im_story is the entry: it starts an empty story and hands it to each
 * section builder in turn, so the order of those calls is the order of the pages.
 */
#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/report_kit.hpp"
#include "app/reports/story_helpers.hpp"
#include "core/im/loss_balance.hpp"

namespace reports::im {

namespace {


// The null that stands for a missing value in the tables, where it is shown as "—".
const Json kDash = nullptr;

// A key that is there gives its value as it stands, so a zero stays a zero and only a missing key
// gives null.
Json of(const Json& map, const char* key) { return else_(map, key, kDash); }

// A loss's row label.
const char* loss_label(::im::Loss loss) {
    switch (loss) {
        case ::im::Loss::stator_copper: return "Stator Cu Loss (W)";
        case ::im::Loss::main_copper: return "Main Winding Cu Loss (W)";
        case ::im::Loss::aux_copper: return "Aux Winding Cu Loss (W)";
        case ::im::Loss::rotor_copper: return "Rotor Cu Loss (W)";
        case ::im::Loss::core: return "Core Loss (W)";
        case ::im::Loss::friction_windage: return "Friction & Windage (W)";
    }
    // Reached only by a value with no case above, which then gets an empty label.
    return "";
}

// The curve at the rated point: every loss of the balance, the mechanical, input and output
// power, and the total loss, input less output power, which the losses make up.
Pairs loss_rows(const ImSources& s) {
    Pairs rows;
    for (const ::im::LossSeries& series : ::im::curve_losses(s.ts, s.is_1ph)) {
        // Without a rated index no curve can be read, so each loss keeps its row and shows null.
        const std::optional<double> w = s.fl_idx ? ::im::loss_at(series, *s.fl_idx) : std::nullopt;
        rows.emplace_back(loss_label(series.loss), w ? Json(*w) : kDash);
    }
    // The input power may stand under either key; the first whose list reaches the rated index is
    // used.
    const Json p_in = ts_at_rated(s, {"P_in_W", "P_input_W"}), p_out = ts_at_rated(s, {"P_out_W"});
    // A three-phase curve without a usable P_mech_W shows the output power in this row. A
    // single-phase one has no such fallback and shows null.
    rows.emplace_back("Mechanical Power (W)",
                      s.is_1ph ? ts_at_rated(s, {"P_mech_W"}) : ts_at_rated(s, {"P_mech_W", "P_out_W"}));
    rows.emplace_back("Input Power (W)", p_in);
    rows.emplace_back("Output Power (W)", p_out);
    // Both powers must be numbers before they are subtracted: 1200 W in and 1000 W out give 200 W,
    // while a missing one gives null.
    rows.emplace_back("Total Loss (W)",
                      p_in.is_number() && p_out.is_number() ? Json(p_in.get<double>() - p_out.get<double>()) : kDash);
    return rows;
}

}  // namespace

void im_sections_6_11(pdf::Story& story, const ImSources& s, const ImPictures& pics) {
    const bool one = s.is_1ph;
    const Json& rop = s.rop;

    para(story, "6.  Rated Operating Point", st().h1);
    space(story, 3);
    // The two layouts name the same quantities differently, rated_speed_rpm against speed_rpm for
    // instance, so a table read with the other layout's keys would show nothing but missing
    // values.
    if (!one) {
        story.push_back(kv_table(Pairs{{"Rated Speed (RPM)", of(rop, "rated_speed_rpm")},
                                       {"Rated Slip", of(rop, "rated_slip")},
                                       {"Rated Torque (Nm)", of(rop, "rated_torque_Nm")},
                                       {"Rated Line Current (A)", of(rop, "rated_line_current_A")},
                                       {"Rated Power Factor", of(rop, "rated_power_factor")},
                                       {"Rated Efficiency (%)", of(rop, "rated_efficiency_pct")},
                                       {"Rated Input Power (W)", of(rop, "rated_input_power_W")},
                                       {"Rated Output Power (W)", of(rop, "rated_output_power_W")}}));
    } else {
        story.push_back(kv_table(Pairs{{"Rated Speed (RPM)", of(rop, "speed_rpm")},
                                       {"Rated Slip", of(rop, "slip")},
                                       {"Rated Torque (Nm)", of(rop, "torque_Nm")},
                                       {"Line Current (A)", of(rop, "I_line_A")},
                                       {"Main Current (A)", of(rop, "I_main_A")},
                                       {"Aux Current (A)", of(rop, "I_aux_A")},
                                       {"Power Factor", of(rop, "power_factor")},
                                       {"Efficiency (%)", of(rop, "efficiency")}}));
    }
    space(story, 3);

    para(story, "7.  Torque\u2013Speed Curve Summary", st().h1);
    space(story, 3);
    // An empty map does not count as true, so a point without data adds no row below rather than a
    // row of dashes.
    const Json bd = counts_true(s.breakdown) ? s.breakdown : Json::object();
    const Json stp = counts_true(s.starting) ? s.starting : Json::object();
    std::vector<std::vector<std::string>> points;
    if (counts_true(bd))
        points.push_back({"Breakdown", report_fmt(of(bd, "torque_Nm"), 3), report_fmt(of(bd, "slip"), 4),
                          report_fmt(of(bd, "speed_rpm"), 1)});
    // Slip 1 is standstill by definition, so slip and speed are fixed texts here and only the
    // torque is read.
    if (counts_true(stp)) points.push_back({"Starting (s = 1)", report_fmt(of(stp, "torque_Nm"), 3), "1.0000", "0.0"});
    if (counts_true(rop)) {
        if (one)
            points.push_back({"Full Load", report_fmt(of(rop, "torque_Nm"), 3), report_fmt(of(rop, "slip"), 4),
                              report_fmt(of(rop, "speed_rpm"), 1)});
        else
            points.push_back({"Rated", report_fmt(of(rop, "rated_torque_Nm"), 3), report_fmt(of(rop, "rated_slip"), 4),
                              report_fmt(of(rop, "rated_speed_rpm"), 1)});
    }
    if (points.empty())
        para(story, "Torque-speed data not available.", st().body);
    else
        story.push_back(data_table({"Point", "Torque (Nm)", "Slip", "Speed (RPM)"}, points));
    space(story, 3);

    para(story, "8.  Loss Breakdown at Rated Point", st().h1);
    space(story, 3);
    story.push_back(kv_table(loss_rows(s)));
    space(story, 3);

    para(story, "9.  Material Weights", st().h1);
    space(story, 3);
    story.push_back(kv_table(Pairs{{"Stator Iron (kg)", of(s.mw, "stator_iron_kg")},
                                   {"Rotor Iron (kg)", of(s.mw, "rotor_iron_kg")},
                                   {"Stator Copper (kg)", of(s.mw, "stator_copper_kg")},
                                   {"Rotor Bars (kg)", of(s.mw, "rotor_bar_kg")},
                                   {"End Ring (kg)", of(s.mw, "end_ring_kg")},
                                   {"Total Active (kg)", of(s.mw, "total_kg")}}));
    space(story, 3);

    story.push_back(pdf::PageBreak{});
    para(story, "10.  Simulation Graphs", st().h1);
    space(story, 3);
    // A section without its graphs says so rather than leave its heading alone on a page.
    if (pics.img_paths.empty())
        para(story, "No graphs are available: the results hold none of the curves this section shows.", st().body);
    // The outer loop sets the order: graphs appear as graph_list gives them, whatever the order
    // they were captured in. A captured picture whose key is not in that list is not shown.
    for (const GraphRow& row : graph_list(one)) {
        for (const Captured& c : pics.img_paths) {
            if (c.key != row.key) continue;
            para(story, c.caption, st().h2);
            space(story, 2);
            // Only the path goes into the story. The file is read at layout, so it must stay in
            // place until the story has been rendered.
            story.push_back(pdf::Image{c.path, kPageWidth, kGraphHeight, "Graph of " + c.caption});
            para(story, "Figure: " + c.caption, st().cap);
            space(story, 6);
        }
    }

    // A page break does nothing on a page that is still empty, so this cannot leave a blank page
    // behind.
    story.push_back(pdf::PageBreak{});
    para(story, "11.  FEA Flux Density Plot", st().h1);
    space(story, 3);
    para(story, "Flux density magnitude at the rated magnetostatic operating point, fixed 0\u20132 T rainbow scale.",
         st().body);
    space(story, 4);
    para(story, "11.1  Flux Density \u2014 Rated", st().h2);
    space(story, 2);
    // No path and an empty path are treated alike: both lead to the sentence that names the result
    // file, which derive_sources chose by motor type.
    if (pics.fd_rated && !pics.fd_rated->empty()) {
        story.push_back(pdf::Image{*pics.fd_rated, kPageWidth, kFluxHeight, "Flux density image"});
        para(story, "Figure: Flux Density \u2014 Rated (Magnetostatic, Stage 2)", st().cap);
    } else {
        para(story, "Flux Density \u2014 Rated: not available (run simulation to generate " + s.fd_ans_name + ").",
             st().body);
    }
}

pdf::Story build_im_story(const Json& proj_data, const Json& im, const ImSources& s, const ImPictures& pics) {
    pdf::Story story;
    im_title_block(story, s);
    im_sections_1_5(story, proj_data, im, s, pics);
    im_sections_6_11(story, s, pics);
    // Runs last, on a story that already holds all the sections.
    note_missing_figures(story);
    return story;
}

}  // namespace reports::im
