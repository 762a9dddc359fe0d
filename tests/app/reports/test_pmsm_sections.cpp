// The permanent-magnet report's content, read from the story its builders make.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/reports/pmsm_report/sections.hpp"
#include "app/reports/report_kit.hpp"
#include "story_text.hpp"
#include "support/checkout_paths.hpp"

using namespace reports::pmsm;
using test_support::find_line;
using test_support::has_line;
using test_support::lines_between;
using test_support::story_lines;

namespace {

// Builds the whole report and flattens it without making a PDF: table cells are joined with " | ",
// and breaks, gaps and pictures appear as [page], [space 4] or [image path]. The tests below
// compare these lines, so a change in order or spacing shows as well.
std::vector<std::string> report_lines(const Json& proj, const Json& results, const Pictures& pics = {}) {
    return story_lines(build_story(proj, results, pics));
}

// Counts the rows of the tables headed Parameter and Value, without the header: a table of ten
// rows adds 9. Tables with other headers, such as the coil table, add nothing.
int kv_rows(const pdf::Story& story) {
    int n = 0;
    for (const auto& e : story)
        if (const auto* t = std::get_if<pdf::Table>(&e))
            if (!t->rows.empty() && t->rows[0] == std::vector<std::string>{"Parameter", "Value"})
                n += static_cast<int>(t->rows.size()) - 1;
    return n;
}

// One results file with an edge case in most places: text where a number belongs, null, an absent
// key, an empty map, a map with an error, and a phase that is a list. Tests copy it and change one
// part, so a new value here can move the expectations of several.
Json results_fixture() {
    return Json::parse(R"({
      "material_weights": {"error": "no model", "stator_weight": 0, "total_weight": 0},
      "back_emf": {
        "simulation_parameters": {"RPM": 1500, "NumSteps": 30, "Step_Angle": 1.0},
        "Bn_rms_NL": 0.00004996, "Bs_tooth_NL": 1.61234567, "Bs_yoke_NL": "abc", "Br_yoke_NL": null,
        "back_emf_analysis": {"Phase C": {"RMS_V": 1.5}, "Phase A": {"RMS_V": 10}, "Phase B": [1, 2]},
        "core_loss_NL": {}, "magnet_loss_NL": {"error": "failed"}
      },
      "torque_ripple": {
        "torque_statistics": {"average_Nm": 2.5, "ripple_percent": "abc"},
        "Bn_rms_L": 0.00004996,
        "copper_loss": {"R_dc_per_phase_Ohm": 0.1, "per_phase_avg_copper_loss_W": {"Phase A": 1.23456, "Phase B": 2, "Phase C": null}},
        "core_loss_L": {"total_core_loss_W": 3.0},
        "magnet_loss_L": {"total_magnet_loss_W": 1.0}
      },
      "torque_speed_curve": {
        "simulation_parameters": {"I_max": 10.0, "V_DC": null, "pole_pairs": 4, "base_speed_rpm": 99},
        "max_speed_rpm": 6000,
        "speed_rpm": [750, 1000], "torque_Nm": [2.5, 2.0], "power_W": [392.7, "x"]
      },
      "efficiency_map": {"simulation_parameters": {"I_max": 10.0, "core_loss_enabled": true, "V_DC": null, "speed_steps": 50}}
    })");
}

}  // namespace

// With an empty project each row must still stand, without a value, so the layout does not depend
// on what the project holds.
TEST(PmsmSections, EmptyProjectDataShowsEveryRowEmpty) {
    // The clock is shared by the whole test program. It is pinned for the "Generated" line and set
    // back to the live clock at the end of this test.
    reports::report_clock() = [] { return QDateTime(QDate(2025, 3, 7), QTime(9, 5)); };
    pdf::Story story;
    // Both builders append to the same story, so the order of the calls is the order on the page.
    title_block(story, Json::object(), "PMSM Simulation Report");
    design_sections(story, Json::object(), Pictures{});
    const auto lines = story_lines(story);
    // Fixes the number of rows over all the parameter tables of the design sections. A row added
    // or dropped changes it.
    EXPECT_EQ(kv_rows(story), 53);
    // An absent yes/no value reads "No", and six rows are of that kind. The length test comes
    // first because substr with size() - 4 would throw on a shorter line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.size() > 4 && l.substr(l.size() - 4) == "| No"; }),
              6);
    EXPECT_EQ(lines[1], "PMSM Simulation Report");
    // Family, type and rotor position are joined with "  |  " even when empty, so three empty
    // parts leave two bars with four blanks between them.
    EXPECT_EQ(lines[2], "  |    |  ");
    EXPECT_TRUE(has_line(lines, "Generated: 07 March 2025, 09:05"));
    EXPECT_EQ(lines[lines.size() > 7 ? 6 : 0], "[page]");
    EXPECT_EQ(lines[7], "1.  Motor Design Parameters");
    // 1.6 has its heading and no coil table; the notes stand without captions.
    const auto wl = lines_between(lines, "1.6  Winding Layout", "[page]");
    // The exact list shows that neither a coil table nor a caption follows the heading. The
    // caption belongs to the picture, not to the note that replaces it.
    EXPECT_EQ(wl, (std::vector<std::string>{"[space 4]", "Winding diagram unavailable (winding table empty or invalid)."}));
    EXPECT_TRUE(has_line(lines, "Geometry image unavailable (temp_wdg.FEM not found)."));
    EXPECT_FALSE(has_line(lines, "Figure: Stator and Rotor Geometry"));
    reports::report_clock() = [] { return QDateTime::currentDateTime(); };
}

// The stored type decides the form: the number 45.5 gets four decimals, the text "60" stays as it
// is, and true reads "Yes".
TEST(PmsmSections, DesignValuesShowAsStoredAndTheCoilTableNumbersItsRows) {
    const Json proj = Json::parse(R"({"Mot_Family": "PMSM", "Motor_Type": "SPM", "Inner_Outer": "Inner Rotor",
      "StatorOD": 45.5, "StatorID": "60", "BackEMF_Enabled": true,
      "WindingTable": [{"in slot": 1, "Out slot": 4, "Phase": "A", "Turns": 20}, {"Coil No.": "7", "in slot": 2}]})");
    Pictures pics;
    pics.geo_img_path = "/x/geom.png";
    pics.wdg_img_path = "/x/winding_diagram.png";
    pdf::Story story;
    title_block(story, proj, "PMSM Simulation Report");
    design_sections(story, proj, pics);
    const auto lines = story_lines(story);
    EXPECT_EQ(lines[2], "PMSM  |  SPM  |  Inner Rotor");
    EXPECT_TRUE(has_line(lines, "Stator OD (mm) | 45.5000"));
    EXPECT_TRUE(has_line(lines, "Stator ID (mm) | 60"));
    EXPECT_TRUE(has_line(lines, "Back-EMF Enabled | Yes"));
    // The first winding entry has no "Coil No." and takes its position, 1. The second brings its
    // own, "7", which is kept; its absent cells stay empty.
    EXPECT_TRUE(has_line(lines, "1 | 1 | 4 | A | 20"));
    EXPECT_TRUE(has_line(lines, "7 | 2 |  |  | "));
    const long geo = find_line(lines, "[image /x/geom.png]");
    // find_line gives a negative number when nothing matches, so this has to hold before the
    // result is used as an index.
    ASSERT_GE(geo, 0);
    EXPECT_EQ(lines[static_cast<std::size_t>(geo + 1)], "Figure: Stator and Rotor Geometry");
    EXPECT_GE(find_line(lines, "Figure: Winding Connection Diagram"), 0);
    for (const auto& e : story)
        if (const auto* img = std::get_if<pdf::Image>(&e)) {
            // The two pictures have fixed heights, 119 mm and 93.5 mm, compared in the unit of the
            // layout; the tolerance only absorbs floating-point error.
            EXPECT_NEAR(img->height, img->path == "/x/geom.png" ? pdf::mm(119) : pdf::mm(93.5), 1e-9);
        }
}

TEST(PmsmSections, ResultsTablesRoundLookUpAndLeaveOutAsTheFileSays) {
    // The pictures are only paths here. The story names them without opening them, so the files
    // need not exist.
    Pictures pics;
    pics.img_paths = {{"cogging_torque", "/t/cogging_torque.png", "Cogging Torque"},
                      {"on_load_losses", "/t/on_load_losses.png", "On-Load Losses"}};
    pics.flux_img_paths = {{"flux_nl", "/t/flux_nl.png", "Flux Density \u2013 No Load"}};
    const auto lines = report_lines(Json::object(), results_fixture(), pics);

    // The weights in the file are zeros beside an error. The error wins, so the zeros are not
    // shown as if they were results.
    EXPECT_TRUE(has_line(lines, "Material weight data not available."));
    // The same stored value, 0.00004996, is expected as 0.0001 here and as 0.0000 in the on-load
    // table. The two tables round differently, and both forms are fixed by this test.
    EXPECT_TRUE(has_line(lines, "Bn RMS No Load (T) | 0.0001"));
    // The file has no such key. The no-load table shows 0 for it, where the on-load table leaves
    // the cell empty.
    EXPECT_TRUE(has_line(lines, "Bmax No Load (T) | 0"));
    EXPECT_TRUE(has_line(lines, "Bs Tooth NL (T) | 1.6123"));
    EXPECT_TRUE(has_line(lines, "Bs Yoke NL (T) | abc"));
    // A null is not the same as an absent key: it is shown as a dash, and the dash is explained at
    // the end of the report.
    EXPECT_TRUE(has_line(lines, "Br Yoke NL (T) | \u2014"));
    // Phases in file order; a missing metric is 0; a phase that is no map shows its text form.
    const auto metrics = lines_between(lines, "4.2  Per-Phase Back-EMF Metrics", "[space 4]");
    EXPECT_EQ(metrics, (std::vector<std::string>{"Phase | RMS (V) | Max (V) | Pk-Pk (V) | THD (%)",
                                                 "Phase C | 1.5000 | 0.0000 | 0.0000 | 0.00",
                                                 "Phase A | 10.0000 | 0.0000 | 0.0000 | 0.00",
                                                 "Phase B | [1, 2] |  |  | "}));
    // An empty loss map and a map with an error both drop the whole subsection, heading included.
    EXPECT_FALSE(has_line(lines, "4.3  Core Loss \u2013 No Load"));
    EXPECT_FALSE(has_line(lines, "4.4  Magnet Eddy Loss \u2013 No Load"));
    const long cog = find_line(lines, "Cogging Torque");
    ASSERT_GE(cog, 0);
    // The cogging graph follows the gap after the metrics table directly, since 4.3 and 4.4 are
    // left out.
    EXPECT_EQ(lines[static_cast<std::size_t>(cog - 1)], "[space 4]");
    EXPECT_EQ(lines[static_cast<std::size_t>(cog + 1)], "[image /t/cogging_torque.png]");
    EXPECT_EQ(lines[static_cast<std::size_t>(cog + 2)], "[space 6]");
    // The number stays 4.5 although 4.3 and 4.4 are not there: subsections have fixed numbers and
    // are not counted anew.
    EXPECT_EQ(lines[static_cast<std::size_t>(cog + 3)], "4.5  FEA Flux Density Plot \u2013 No Load");

    EXPECT_TRUE(has_line(lines, "Bn RMS Load (T) | 0.0000"));
    EXPECT_TRUE(has_line(lines, "Bmax Load (T) | "));
    EXPECT_TRUE(has_line(lines, "Torque Ripple (%) | abc"));
    // Rounded to four decimals: 1.23456 becomes 1.2346.
    EXPECT_TRUE(has_line(lines, "Phase A | 1.2346"));
    EXPECT_TRUE(has_line(lines, "Phase B | 2.0000"));
    EXPECT_TRUE(has_line(lines, "Phase C | \u2014"));
    EXPECT_TRUE(has_line(lines, "Parallel Paths | "));
    EXPECT_TRUE(has_line(lines, "5.3  Core Loss \u2013 On Load"));
    EXPECT_TRUE(has_line(lines, "5.4  Magnet Eddy Loss \u2013 On Load"));
    // The caption line comes directly before its graph, while the flux and geometry pictures carry
    // theirs below.
    EXPECT_EQ(find_line(lines, "On-Load Losses") + 1, find_line(lines, "[image /t/on_load_losses.png]"));
    // The pictures hold a no-load flux plot but no on-load one, so this subsection has nothing to
    // show and is dropped.
    EXPECT_FALSE(has_line(lines, "5.5  FEA Flux Density Plot \u2013 On Load"));

    EXPECT_TRUE(has_line(lines, "I Max (A) | 10.0000"));
    EXPECT_TRUE(has_line(lines, "V DC (V) | \u2014"));
    // The dashes are said once, at the end, not taken for zeros.
    EXPECT_EQ(lines.back(), "\u2014 in a table: the results file holds no figure there (a study not run, a figure not "
                            "computed, or a value that is not a finite number).");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.back()), 1);
    EXPECT_TRUE(has_line(lines, "Pole Pairs | 4"));
    // The file's 99 stands among the simulation parameters, while this row looks at the top level
    // of the curve, where Max Speed is found. So 99 is not shown and the cell is empty.
    EXPECT_TRUE(has_line(lines, "Base Speed (RPM) | "));
    EXPECT_TRUE(has_line(lines, "Max Speed (RPM) | 6000"));
    // Power is stored in watts and shown in kilowatts: 392.7 W reads 0.393. The second point, with
    // its text power, is not sampled, as the table takes every fifth.
    EXPECT_TRUE(has_line(lines, "750.0 | 2.500 | 0.393"));
    EXPECT_TRUE(has_line(lines, "Speed Steps | 50"));
    EXPECT_TRUE(has_line(lines, "Core Loss Enabled | Yes"));
    // The file has no such switch, and an absent one reads "No".
    EXPECT_TRUE(has_line(lines, "Magnet Loss Enabled | No"));
    // The fixture has no loss notes, so no row of that kind may appear. Position 0 in rfind makes
    // this a test of the line's beginning.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Loss", 0) == 0; }));
    // The map's losses with a stator note and what they come from, after the switches.
    Json noted = results_fixture();
    // Added to a copy, so the plain fixture still serves the other checks. Both rows must come
    // directly after the switches, in this order.
    noted["efficiency_map"]["not_resolved"] = {{"efficiency_pct", "stator iron loss not resolved at 2 rotor sweep steps"}};
    noted["efficiency_map"]["loss_coverage"] = "stator iron loss over 12 places of the electrical period";
    const auto nl = report_lines(Json::object(), noted);
    const long enabled = find_line(nl, "Magnet Loss Enabled | No");
    ASSERT_GE(enabled, 0);
    EXPECT_EQ(nl[static_cast<std::size_t>(enabled + 1)], "Loss Notes | stator iron loss not resolved at 2 rotor sweep steps");
    EXPECT_EQ(nl[static_cast<std::size_t>(enabled + 2)],
              "Losses From | stator iron loss over 12 places of the electrical period");

    Json failed_copper = results_fixture();
    // The copper loss study failed, so its map holds an error only. Heading 5.2 and the per-phase
    // table have to go together.
    failed_copper["torque_ripple"]["copper_loss"] = Json{{"error", "no current"}};
    const auto fl = report_lines(Json::object(), failed_copper);
    EXPECT_FALSE(has_line(fl, "5.2  Copper Loss"));
    EXPECT_FALSE(has_line(fl, "Per-Phase Average Copper Loss"));
    // 5.3 follows the 4 mm after the 5.1 table (its header and nine rows) directly.
    EXPECT_EQ(find_line(fl, "5.3  Core Loss \u2013 On Load"), find_line(fl, "5.1  Torque Statistics") + 12);
    EXPECT_EQ(fl[static_cast<std::size_t>(find_line(fl, "5.3  Core Loss \u2013 On Load") - 1)], "[space 4]");

    // A loss the study could not resolve reads as its note.
    Json unresolved = results_fixture();
    const std::string note = "not resolved at 10 steps; 145 steps resolve it";
    // A null with a note under its key shows the note in place of the dash. The stator figure has
    // a number and no note, and stays plain.
    unresolved["torque_ripple"]["core_loss_L"] = Json{{"stator_core_loss_W", 3.0}, {"rotor_core_loss_W", nullptr},
                                                       {"total_core_loss_W", nullptr},
                                                       {"not_resolved", {{"rotor_core_loss_W", note}, {"total_core_loss_W", note}}}};
    const auto ul = report_lines(Json::object(), unresolved);
    EXPECT_TRUE(has_line(ul, "Rotor Core Loss (W) | " + note));
    EXPECT_TRUE(has_line(ul, "Total Core Loss (W) | " + note));
    EXPECT_TRUE(has_line(ul, "Stator Core Loss (W) | 3.0000"));

    // A map built without some of its table points names them among its parameters.
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Lost Table Points", 0) == 0; }));
    Json lost = results_fixture();
    // The row repeats the stored note word for word; the count and total stored beside it are not
    // put together into a text again.
    const std::string named = "1 of 109 table points could not be solved, tried twice, and is left out: Id=-50.0, "
                              "Iq=30.0 (error: cannot write the solution). The map is empty where it needed it.";
    lost["efficiency_map"]["lost_points"] = Json{{"count", 1}, {"of", 109}, {"note", named}};
    const auto ll = report_lines(Json::object(), lost);
    // The row comes directly after the last switch because this map has no loss notes that would
    // stand between them.
    EXPECT_EQ(find_line(ll, "Lost Table Points | " + named), find_line(ll, "Magnet Loss Enabled | No") + 1);
}

// A run whose steps did not resolve some figures: each keeps its number with its note
// beside it (the mean torque with the d-q flux linkages'), each phase's metrics a star and
// the notes under their table.
TEST(PmsmSections, AMarkedRunCarriesItsMarksBesideItsFigures) {
    // Unlike an unresolved null, these figures still have numbers, so the form is "value (note)".
    // Two texts are used to show that each figure takes its own note.
    const std::string mean = "not resolved at 10 steps; 11 steps resolve it";
    const std::string shape = "not resolved at 10 steps; 39 steps resolve it";
    Json results = results_fixture();
    // The torque from the d-q flux linkages is added inside the same brackets, after the note, so
    // a reader can weigh 2.5000 against 3.0000.
    results["torque_ripple"]["torque_statistics"] = {{"average_Nm", 2.5}, {"average_dq_Nm", 3.0},
                                                     {"not_resolved", {{"average_Nm", mean}}}};
    results["torque_ripple"]["core_loss_L"] = {{"stator_core_loss_W", 3.0}, {"total_core_loss_W", 4.0},
                                               {"not_resolved", {{"stator_core_loss_W", shape}, {"total_core_loss_W", shape}}}};
    // Only the RMS and THD values carry a note, so just those two cells get a star. The maximum
    // and the peak-to-peak value are absent from the file and read 0.0000.
    results["back_emf"]["back_emf_analysis"] = {
        {"Phase A", {{"RMS_V", 10}, {"THD_percent", 2.5}, {"not_resolved", {{"RMS_V", shape}, {"THD_percent", shape}}}}}};
    const auto lines = report_lines(Json::object(), results);
    EXPECT_TRUE(has_line(lines, "Average Torque (Nm) | 2.5000 (" + mean + "; 3.0000 N\u00b7m from the d-q flux linkages)"));
    EXPECT_TRUE(has_line(lines, "Stator Core Loss (W) | 3.0000 (" + shape + ")"));
    EXPECT_TRUE(has_line(lines, "Total Core Loss (W) | 4.0000 (" + shape + ")"));
    const auto metrics = lines_between(lines, "4.2  Per-Phase Back-EMF Metrics", "[space 4]");
    // Both notes have the same text, so a single line stands under the table and names the figures
    // it covers, instead of one line for each.
    EXPECT_EQ(metrics, (std::vector<std::string>{"Phase | RMS (V) | Max (V) | Pk-Pk (V) | THD (%)",
                                                 "Phase A | 10.0000 * | 0.0000 | 0.0000 | 2.50 *",
                                                 "* RMS and max, Pk-Pk and THD " + shape + "."}));
}

// The voltage the on-load point needs stands in 5.1 beside its torque, and under the table
// the warning when the bus cannot give it.
TEST(PmsmSections, TheOnLoadSectionHoldsTheRequiredVoltageAndTheBusWarning) {
    // The file holds peak values and the table shows RMS: 212.4 divided by the square root of 2
    // gives 150.1895, and 173.205 gives 122.4744.
    Json results = results_fixture();
    results["torque_ripple"]["drive_voltage"] = {{"V_required_V", 212.4}, {"V_limit_V", 173.205}, {"exceeds_dc_bus", true}};
    const auto lines = lines_between(report_lines(Json::object(), results), "5.1  Torque Statistics", "5.2  Copper Loss");
    const long needed = find_line(lines, "Required Phase Voltage (V) | 150.1895");
    ASSERT_GE(needed, 0);
    // The two voltage rows are appended after the usual nine, the last of which is Br Yoke Load.
    EXPECT_EQ(lines[static_cast<std::size_t>(needed - 1)], "Br Yoke Load (T) | ");
    EXPECT_EQ(lines[static_cast<std::size_t>(needed + 1)], "Available Phase Voltage (V) | 122.4744");
    // The warning uses the converted RMS values with two decimals, so it can be compared with the
    // rows above it.
    EXPECT_EQ(lines[static_cast<std::size_t>(needed + 2)],
              "Warning: The on-load point needs 150.19 V (RMS) per phase, above the 122.47 V the DC bus gives: the "
              "drive cannot supply this point, and the on-load figures are not reachable from this bus.");
    EXPECT_EQ(lines[static_cast<std::size_t>(needed + 3)], "[space 4]");

    // The voltages stay as they were, with 212.4 still above 173.205. The warning goes all the
    // same, so the stored flag decides and not a comparison in the report.
    results["torque_ripple"]["drive_voltage"]["exceeds_dc_bus"] = false;
    const auto within = report_lines(Json::object(), results);
    EXPECT_TRUE(has_line(within, "Required Phase Voltage (V) | 150.1895"));
    // Two lines further on: just the gap stands between the last row and the next heading, with no
    // warning there.
    EXPECT_EQ(find_line(within, "5.2  Copper Loss"), find_line(within, "Available Phase Voltage (V) | 122.4744") + 2);
    // A run without the record (an older file) shows the nine rows alone.
    const auto older = report_lines(Json::object(), results_fixture());
    EXPECT_FALSE(has_line(older, "Required Phase Voltage (V) | "));
}

// Rows come from the speed indices 0, 5, 10 and so on: 48 speeds end at index 45, as do 50, and
// both give 10 rows.
TEST(PmsmSections, TorqueSpeedTableTakesEveryFifthPoint) {
    struct Case {
        std::size_t speeds, torques;
        std::size_t rows;
        // For 50 speeds and 10 torques, rows 1 and 2 read indices 0 and 5. Row 3 needs index 10,
        // past the end of the torques, so its cell is empty from there on.
        std::size_t first_empty_torque_row;  // 0: none
    };
    for (const Case& c : {Case{48, 48, 10, 0}, Case{50, 10, 10, 3}, Case{0, 0, 0, 0}, Case{1, 1, 1, 0}}) {
        // No power list is stored, which is why the last cell of each expected row is empty.
        Json tsc = {{"speed_rpm", Json::array()}, {"torque_Nm", Json::array()}};
        for (std::size_t i = 0; i < c.speeds; ++i) tsc["speed_rpm"].push_back(100.0 * static_cast<double>(i));
        for (std::size_t i = 0; i < c.torques; ++i) tsc["torque_Nm"].push_back(1.0);
        const auto lines = report_lines(Json::object(), Json{{"torque_speed_curve", tsc}});
        const auto table = lines_between(lines, "6.2  Data Table (sampled every 5 points)", "[page]");
        // One more than the data rows, for the header. It stands even when there are no speeds, so
        // the case of 0 expects one line.
        ASSERT_EQ(table.size(), c.rows + 1) << c.speeds;
        EXPECT_EQ(table[0], "Speed (RPM) | Torque (Nm) | Power (kW)");
        for (std::size_t r = 1; r <= c.rows; ++r) {
            // The speed at index i is 100 times i, so row 3 reads index 10 and shows 1000.0.
            const std::string speed = infra::format_fixed(100.0 * static_cast<double>(5 * (r - 1)), 1);
            const bool empty = c.first_empty_torque_row && r >= c.first_empty_torque_row;
            EXPECT_EQ(table[r], speed + " | " + (empty ? "" : "1.000") + " | ") << c.speeds << " row " << r;
        }
    }
}

TEST(PmsmSections, EverySectionBeginsAPageAndSectionEightNamesItsSolutions) {
    Pictures pics;
    // Only the on-load picture is given, so one story shows both forms of section 8: the note for
    // the absent picture and the captioned image.
    pics.fd_s8_ol = "/t/fd_s8_on_load.png";
    const auto lines = report_lines(Json::object(), Json::object(), pics);
    for (const char* heading :
         {"2.  Simulation Setup", "3.  Material & Drive Summary", "4.  Back-EMF & No-Load Results",
          "5.  Torque Ripple & On-Load Results", "6.  Torque-Speed Curve", "7.  Efficiency Map & Loss Analysis",
          "8.  FEA Flux Density Plots"}) {
        const long at = find_line(lines, heading);
        // Strictly above 0, because the line before the heading is read next.
        ASSERT_GT(at, 0) << heading;
        EXPECT_EQ(lines[static_cast<std::size_t>(at - 1)], "[page]") << heading;
    }
    for (const char* absent : {"Back-EMF simulation data not available.", "Torque Ripple data not available.",
                               "Torque-Speed data not available.", "Efficiency Map data not available."})
        EXPECT_TRUE(has_line(lines, absent)) << absent;
    // Reads on to the end of the story. The last line is the caption and not the explanation of
    // dashes, since no table here holds a dash for a null.
    const auto s8 = lines_between(lines, "8.1  Flux Density \u2014 No Load", "<end>");
    EXPECT_EQ(s8, (std::vector<std::string>{
                      "[space 2]",
                      "Flux Density \u2014 No Load: not available (run a no-load simulation first to generate temp_Bemf.ans).",
                      "[space 6]", "8.2  Flux Density \u2014 On Load", "[space 2]", "[image /t/fd_s8_on_load.png]",
                      "Figure: Flux Density \u2014 On Load"}));
}

namespace {

// Reads a stored engine export from the checkout's test data. Binary mode passes the bytes to the
// parser unchanged.
Json export_data(const std::string& name) {
    std::ifstream in(checkout::test_data_dir() / "export" / name, std::ios::binary);
    return Json::parse(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

}  // namespace

// A switched-reluctance run of the engine (8/6 at 5 A, the back-EMF study on, the sine-drive
// studies refused): the title names the family, section 5 holds the static study's figures,
// no line names a magnet, no back-EMF table of zeros is shown, and the refused studies say why.
TEST(PmsmSections, TheSwitchedReluctanceReportHoldsItsStaticStudyAndNoMagnetItem) {
    const Json results = export_data("srm_results.json");
    const Json proj = export_data("srm_project.json");
    const std::vector<std::string> lines = report_lines(proj, results);
    EXPECT_EQ(report_title(proj), "Switched-Reluctance Motor Simulation Report");
    EXPECT_TRUE(has_line(lines, "Switched-Reluctance Motor Simulation Report"));
    // The rows are looked for in this slice alone, so a figure that landed in another section
    // would not be found.
    const std::vector<std::string> study =
        lines_between(lines, "5.  Switched-Reluctance Static Study", "6.  Torque-Speed Curve");
    const Json& s = results["torque_ripple"]["srm_static"];
    // The first five rows are written out, and 24 strokes agree with 4 phases times 6 poles. The
    // others are formatted from the file, so a new export changes both sides; inductances go from
    // H to mH by the factor 1e3.
    for (const std::string& row :
         {std::string("Phases | 4"), std::string("Rotor Poles | 6"), std::string("Stroke Frequency (Hz) | 300.00"),
          std::string("Strokes per Revolution | 24"), std::string("Excited Phase | Phase A"),
          "Aligned Flux Linkage (Wb) | " + infra::format_fixed(s["psi_aligned_Wb"].get<double>(), 6),
          "Unaligned Flux Linkage (Wb) | " + infra::format_fixed(s["psi_unaligned_Wb"].get<double>(), 6),
          "Aligned Inductance (mH) | " + infra::format_fixed(1e3 * s["L_aligned_H"].get<double>(), 4),
          "Unaligned Inductance (mH) | " + infra::format_fixed(1e3 * s["L_unaligned_H"].get<double>(), 4),
          "Peak Static Torque (Nm) | " +
              infra::format_fixed(std::max(s["torque_max_Nm"].get<double>(), -s["torque_min_Nm"].get<double>()), 4)})
        EXPECT_TRUE(has_line(study, row)) << row;
    // Runs over the whole report, design sections included, because a magnet row could come from
    // the project data as well as from the results.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("Magnet"), std::string::npos) << line;
        EXPECT_EQ(line.find("RMS (V)"), std::string::npos) << line;
        EXPECT_EQ(line.find("PMSM"), std::string::npos) << line;
    }
    EXPECT_TRUE(has_line(lines, "A motor without magnets has no back-EMF and no cogging torque: its flux linkage "
                                "without current is zero, so the no-load results are left out."));
    for (const char* heading : {"6.  Torque-Speed Curve", "7.  Efficiency Map & Loss Analysis"}) {
        const long at = find_line(lines, heading);
        ASSERT_GE(at, 0) << heading;
        // Two lines below the heading, past the gap. The note must carry the reason after the
        // colon, not just say that there is no data.
        const std::string& note = lines[static_cast<std::size_t>(at + 2)];
        EXPECT_NE(note.find("data not available: "), std::string::npos) << note;
        EXPECT_NE(note.find("is not computed for a switched-reluctance motor"), std::string::npos) << note;
    }

    // The same design as a synchronous-reluctance motor: its own title, still no magnet row;
    // a PM-assisted one keeps its magnets.
    Json synrm = proj;
    synrm["Mot_Family"] = "SynRM";
    // Empty results keep this to the design part and the notes, as the switched-reluctance results
    // would not belong to this motor.
    const std::vector<std::string> plain = report_lines(synrm, Json::object());
    EXPECT_TRUE(has_line(plain, "Synchronous-Reluctance Motor Simulation Report"));
    for (const std::string& line : plain) EXPECT_EQ(line.find("Magnet"), std::string::npos) << line;
    Json pma = proj;
    pma["Mot_Family"] = "PMaSynRM";
    // The project stores the magnet grade N30 in every case above. The row appears only for this
    // family, so its absence there was the family's doing and not a lack of data.
    EXPECT_TRUE(has_line(report_lines(pma, Json::object()), "Magnet | N30"));
}
