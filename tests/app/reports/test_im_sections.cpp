// The induction-motor report's content, read from the story its builders make.
#include <gtest/gtest.h>

#include <clocale>

#include "app/reports/im_report/im_sections.hpp"
#include "app/reports/report_kit.hpp"
#include "core/infra/num.hpp"
#include "story_text.hpp"
#include "support/im_sweeps.hpp"

using namespace reports::im;
using test_support::find_line;
using test_support::has_line;
using test_support::lines_between;
using test_support::story_lines;

namespace {

// The cell text for a missing value. It is several bytes long in UTF-8, so code that compares the
// end of a line takes its length from size() and not from a count of characters.
const std::string kDash = "\u2014";

// Runs the whole path from the two records to plain lines: derive_sources picks the data for the
// family, build_im_story lays it out, and story_lines flattens it to text. Nothing is caught here,
// so an exception from any step reaches the test, which the failing-record test relies on.
std::vector<std::string> lines_of(const Json& proj, const Json& im, bool is_1ph, const ImPictures& pics = {}) {
    return story_lines(build_im_story(proj, im, derive_sources(im, is_1ph), pics));
}

// A three-phase record with deliberate gaps: the rotor copper list has one entry against three
// slips, the curve has no P_out_W, the circuit has no rotor leakage, and f_s is a text. The slips
// 0.25, 0.5 and 0.75 and the rated 0.625 are exact in binary, so the tie between the two upper
// points is a true one and rounding does not decide it.
Json three_phase() {
    return Json::parse(R"({
      "schema_version": 7, "solver": "equivalent-circuit-magnetostatic", "motor_family": "Three phase Induction motor",
      "precomputed": {"f_s": "50", "N_s": 96, "k_ws": 0.9598, "T_op": 75.0, "R_s": 1.25, "p": 2},
      "results": {
        "torque_slip_curve": {
          "slip": [0.25, 0.5, 0.75], "P_stator_cu_W": [10.0, 20.0, 30.0], "P_cu_rotor_W": [1.0],
          "P_core_W": [5.0, 6.0, 7.0], "P_mech_W": [100.0, 200.0, 300.0], "P_in_W": [150.0, 250.0, 350.0],
          "breakdown": {"torque_Nm": 30.123456, "slip": 0.18, "speed_rpm": 1230.04},
          "starting": {"torque_Nm": 12.5}
        },
        "rated_operating_point": {"rated_speed_rpm": 1440.0, "rated_slip": 0.625, "rated_torque_Nm": 10.0},
        "equivalent_circuit": {"R_s": 1.25, "Rr_prime_ohm": 0.9, "Lls_H": 0.005, "Lm_H": 0.2}
      },
      "material_weights": {"stator_iron_kg": 5.5, "total_kg": 9.0}
    })");
}

// The single-phase record is shaped differently from the three-phase one: the block is named
// "precompute", the curve "ts_curve" stands at the top level, and R1_aux lies outside the block.
// The caller supplies the drive type and its parameters, so one record serves each drive; an empty
// dp leaves the capacitor values missing.
Json single_phase(const std::string& drive, const Json& dp) {
    Json im = Json::parse(R"({
      "schema_version": 1, "solver": "equivalent-circuit-1ph", "motor_family": "Single phase Induction motor",
      "precompute": {"f_s": 50.0, "V_phase": 230.0, "sw_speed": 75, "N_main": 300, "N_aux": 420,
                     "R1_main": 2.5, "rotor_referred": {"R2_prime_main": 3.25}},
      "R1_aux": 4.75,
      "ts_curve": {"slip": [0.05, 1.0], "P_cu_main_W": [40.0, 90.0],
                   "full_load": {"speed_rpm": 1425.0, "slip": 0.05, "torque_Nm": 1.5, "efficiency": 70.0}}
    })");
    im["precompute"]["drive_type"] = drive;
    im["precompute"]["drive_params"] = dp;
    return im;
}

}  // namespace

TEST(ImSections, ThreePhaseReportSkipsSectionFourAndReadsItsSources) {
    // report_clock() gives access to the clock the report reads, so a fixed one makes the
    // "Generated" line predictable. It is shared by the whole process and has to be put back.
    reports::report_clock() = [] { return QDateTime(QDate(2025, 3, 7), QTime(14, 5)); };
    const Json proj = Json::parse(R"({"StatorID": "100", "RotorOD": "99", "StatorSteel": "M270-35A", "Winding": "Copper",
      "RotorSteel": "M400-50A", "RotorBar": "Aluminium", "Supply_Voltage": "400",
      "WindingTable": [{"in slot": 1, "Out slot": 7, "Phase": "A", "Turns": 24}]})");
    const auto lines = lines_of(proj, three_phase(), false);
    // The lines are already built, so the real clock returns before the first check and later
    // tests do not see the fixed date.
    reports::report_clock() = [] { return QDateTime::currentDateTime(); };

    // Title and family are checked by position, so a line added above them in the story shifts
    // both.
    EXPECT_EQ(lines[1], "Three-Phase Induction Motor Report");
    EXPECT_EQ(lines[2], "Three phase Induction motor");
    EXPECT_TRUE(has_line(lines, "Generated: 07 March 2025, 14:05"));
    // Collects the numbers of the top-level headings. "10.  Simulation Graphs" passes: its only
    // dot is at index 2, followed by two spaces. "3.3  Winding Resistance" does not, as no dot in
    // it is followed by two spaces. A section title with a dot of its own would be dropped from
    // the list too.
    std::vector<std::string> headings;
    for (const auto& l : lines)
        if (l.size() > 3 && std::isdigit(static_cast<unsigned char>(l[0])) && l.find(".  ") != std::string::npos &&
            l.find('.') < 3 && l.find('.', l.find('.') + 1) == std::string::npos)
            headings.push_back(l.substr(0, l.find('.')));
    EXPECT_EQ(headings, (std::vector<std::string>{"1", "2", "3", "5", "6", "7", "8", "9", "10", "11"}));
    // Three lines lie between the two headings, which leaves no room for a remnant of the drive
    // section, such as an empty table or a stray space.
    EXPECT_EQ(find_line(lines, "5.  Equivalent Circuit Parameters"), find_line(lines, "3.3  Winding Resistance") + 4);

    // (100 - 99) / 2 = 0.5 mm, from diameters given as texts and printed to three places.
    EXPECT_TRUE(has_line(lines, "Air Gap (mm) | 0.500"));
    EXPECT_TRUE(has_line(lines, "Supply Frequency (Hz) | 50.0000"));
    EXPECT_TRUE(has_line(lines, "Line Voltage (V) | 400"));
    EXPECT_TRUE(has_line(lines, "Stator Core Material | M270-35A"));
    EXPECT_TRUE(has_line(lines, "Conductor Material | Copper"));
    EXPECT_TRUE(has_line(lines, "Rotor Core Material | M400-50A"));
    EXPECT_TRUE(has_line(lines, "Rotor Bar Material | Aluminium"));
    // The entry has four values and the line five cells; the extra one is the row's number.
    EXPECT_TRUE(has_line(lines, "1 | 1 | 7 | A | 24"));
    EXPECT_TRUE(has_line(lines, "Phase Resistance R_s (\u03a9) | 1.2500"));
    EXPECT_TRUE(has_line(lines, "Stator Resistance R_s (\u03a9) | 1.2500"));
    // The record has Lls_H for the stator but no rotor leakage, and the report does not fill one
    // in from the other.
    EXPECT_TRUE(has_line(lines, "Rotor Referred Leakage L_lr' (H) | " + kDash));
    EXPECT_TRUE(has_line(lines, "Pole Pairs p | 2"));

    // Rated slip 0.625 lies midway between 0.5 and 0.75: the lower index, the 0.5 point.
    EXPECT_TRUE(has_line(lines, "Stator Cu Loss (W) | 20.0000"));
    EXPECT_TRUE(has_line(lines, "Rotor Cu Loss (W) | " + kDash));  // the list stops short of the point
    EXPECT_TRUE(has_line(lines, "Mechanical Power (W) | 200.0000"));
    EXPECT_TRUE(has_line(lines, "Input Power (W) | 250.0000"));
    // The curve has no P_out_W list at all, unlike the rotor copper list, which exists but is too
    // short; both end as a dash.
    EXPECT_TRUE(has_line(lines, "Output Power (W) | " + kDash));
    EXPECT_TRUE(has_line(lines, "Friction & Windage (W) | " + kDash));
    EXPECT_TRUE(has_line(lines, "Total Loss (W) | " + kDash)) << "no output, so no total";
    // Torque is printed to three places, slip to four and speed to one: 30.123456 becomes 30.123
    // and 1230.04 becomes 1230.0.
    EXPECT_TRUE(has_line(lines, "Breakdown | 30.123 | 0.1800 | 1230.0"));
    // The record gives only the starting torque. Slip 1 and speed 0 follow from standstill, so
    // they are printed without being read.
    EXPECT_TRUE(has_line(lines, "Starting (s = 1) | 12.500 | 1.0000 | 0.0"));
    EXPECT_TRUE(has_line(lines, "Rated | 10.000 | 0.6250 | 1440.0"));
    EXPECT_TRUE(has_line(lines, "Stator Iron (kg) | 5.5000"));
    EXPECT_TRUE(has_line(lines, "End Ring (kg) | " + kDash));
    EXPECT_TRUE(has_line(lines, "Flux Density \u2014 Rated: not available (run simulation to generate temp_IM_rated.ans)."));
}

// Real sweeps of both families: the loss table at the rated point holds every loss of the
// balance, and they add up to its total, the input less the output, to the table's 4 places.
TEST(ImSections, TheLossTableOfARealSweepAddsUpToTheInputLessTheOutput) {
    struct Case {
        bool one;
        Json im;
        std::vector<std::string> losses;
    };
    const Case cases[] = {
        {false, test_support::im_3ph_sweep_record(),
         {"Stator Cu Loss (W)", "Rotor Cu Loss (W)", "Core Loss (W)", "Friction & Windage (W)"}},
        {true, test_support::im_1ph_sweep_record(),
         {"Main Winding Cu Loss (W)", "Aux Winding Cu Loss (W)", "Rotor Cu Loss (W)", "Core Loss (W)",
          "Friction & Windage (W)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.one ? "single-phase" : "three-phase");
        const ImSources src = derive_sources(c.im, c.one);
        // The index is dereferenced below, so a sweep without a rated point must stop the test
        // here.
        ASSERT_TRUE(src.fl_idx.has_value());
        const auto rows = lines_between(story_lines(build_im_story(Json::object(), c.im, src, {})),
                                        "8.  Loss Breakdown at Rated Point", "9.  Material Weights");
        // Reads a cell back from the printed row: the text after the label and the three
        // characters of " | ". Matching the separator as well keeps a label from hitting a longer
        // one that starts the same. A missing row is reported and counts as 0.0, so the remaining
        // rows are still checked.
        const auto value = [&](const std::string& label) {
            for (const auto& l : rows)
                if (l.rfind(label + " | ", 0) == 0) return num::parse_real(l.substr(label.size() + 3)).value();
            ADD_FAILURE() << "no row " << label;
            return 0.0;
        };
        double sum = 0;
        for (const std::string& l : c.losses) sum += value(l);
        // The expected balance comes from the sweep's own arrays at the same index, not from the
        // report's text, so an error in the table cannot hide itself.
        const double in = src.ts["P_in_W"][*src.fl_idx].get<double>(), out = src.ts["P_out_W"][*src.fl_idx].get<double>();
        // Printing to four places moves a value by at most half of 0.0001, which is the 5e-5
        // allowed.
        EXPECT_NEAR(value("Total Loss (W)"), in - out, 5e-5);
        // Each printed loss may be off by 5e-5, so the allowance grows with their number, with one
        // more share to spare: 2.5e-4 for four losses, 3e-4 for five.
        EXPECT_NEAR(sum, in - out, 5e-5 * (c.losses.size() + 1));
        // Guards against a balance that holds only because this row is next to nothing.
        EXPECT_GT(value("Friction & Windage (W)"), 10.0);
    }
}

TEST(ImSections, AirGapAndFrequencyRowsReadTextsWithoutTheLocale) {
    struct Case {
        const char* proj;
        const char* f_s;  // nullptr: left out
        const char* gap;
        const char* freq;
    };
    // An inner rotor takes StatorID less RotorOD, an outer one RotorID less StatorOD: (120 - 118)
    // / 2 = 1 mm. A text must be a number as a whole, so "50 Hz" and "4,5" give dashes. With no
    // f_s in the run, the project's frequency is used. The "90.2" case shows a locale slip: a
    // reader expecting a decimal comma would stop at 90 and give 0.500 instead of 0.600.
    const Case cases[] = {
        {R"({"StatorID": "100", "RotorOD": "99"})", "50", "0.500", "50.0000"},
        // The four-pole cage motor of the engine tests: (90.2 - 89) / 2 = 0.6 mm by hand.
        {R"({"StatorID": "90.2", "RotorOD": "89", "Inner_Outer": "Inner Rotor"})", "50", "0.600", "50.0000"},
        {R"({"Inner_Outer": "Outer Rotor", "RotorID": "120", "StatorOD": "118"})", "abc", "1.000", "\u2014"},
        {R"({"StatorID": "100", "RotorOD": ""})", "50 Hz", "\u2014", "\u2014"},
        {R"({"StatorID": "100", "RotorOD": "x"})", "4,5", "\u2014", "\u2014"},
        {R"({"StatorID": 100.0, "RotorOD": 99.2, "Supply_Frequency_Hz": "60"})", nullptr, "0.400", "60.0000"},
        {R"({})", nullptr, "\u2014", "\u2014"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // With nullptr setlocale only reports the current locale. The string it returns may be
        // overwritten by the next call, so it is copied before the locale changes.
        const std::string saved = std::setlocale(LC_ALL, nullptr);
        // A system without the German locale returns null here and leaves the locale as it was, so
        // that round is skipped and not failed.
        if (!std::setlocale(LC_ALL, locale)) continue;
        for (const Case& c : cases) {
            Json im = Json::object();
            // Without f_s the run record stays an empty object, so the missing block is tested
            // along with the missing value.
            if (c.f_s) im["precomputed"] = {{"f_s", c.f_s}};
            const auto lines = lines_of(Json::parse(c.proj), im, false);
            EXPECT_TRUE(has_line(lines, std::string("Air Gap (mm) | ") + c.gap)) << locale << " " << c.proj;
            EXPECT_TRUE(has_line(lines, std::string("Supply Frequency (Hz) | ") + c.freq)) << locale << " " << c.proj;
        }
        std::setlocale(LC_ALL, saved.c_str());
    }
    // Single phase: 50.0 when neither the run nor the project gives a frequency.
    EXPECT_TRUE(has_line(lines_of(Json::object(), Json::object(), true), "Supply Frequency (Hz) | 50.0000"));
}

TEST(ImSections, SinglePhaseDriveRowsFollowTheDriveType) {
    // Every drive gets all four parameters, so a row is absent because of the drive type and not
    // for want of data. Farads are shown in microfarads, from a number or a text alike: 4e-6 gives
    // 4.0000 and "15e-6" gives 15.0000.
    const Json caps = Json::parse(R"({"C_run_F": 4e-6, "C_start_F": "15e-6", "R_cap": 2.0, "R_split": 8.5})");
    struct Case {
        const char* drive;
        std::vector<std::string> rows;
    };
    // The "?" is replaced by the name of the drive under test in the loop below.
    const std::vector<std::string> cap_rows = {"Drive Type | ?", "Run Capacitor C_run (\u00b5F) | 4.0000",
                                               "Start Capacitor C_start (\u00b5F) | 15.0000",
                                               "Capacitor Resistance R_cap (\u03a9) | 2.0000",
                                               "Centrifugal Switch Speed (% of sync.) | 75"};
    const std::vector<std::string> split_rows = {"Drive Type | ?", "Split Resistance R_split (\u03a9) | 8.5000",
                                                 "Centrifugal Switch Speed (% of sync.) | 75"};
    for (const Case& c : {Case{"PSC", cap_rows}, Case{"CSIM", cap_rows}, Case{"Capacitor Start", cap_rows},
                          Case{"Capacitor Start Capacitor Run", cap_rows}, Case{"Split Phase", split_rows},
                          Case{"resistance-split", split_rows}, Case{"", {"Drive Type | \u2014"}}}) {
        const auto lines = lines_of(Json::object(), single_phase(c.drive, caps), true);
        auto table = lines_between(lines, "4.  Drive / Capacitor", "5.  Equivalent Circuit Parameters");
        // Two lines are cut from the front and one from the back next; with fewer than three the
        // iterators would cross.
        ASSERT_GE(table.size(), 3u) << c.drive;
        table = std::vector<std::string>(table.begin() + 2, table.end() - 1);  // the spaces around it
        std::vector<std::string> expected = c.rows;
        // For an empty drive type the expected row keeps its dash, and no capacitor, resistance or
        // switch row may follow it.
        if (*c.drive) expected[0] = std::string("Drive Type | ") + c.drive;
        EXPECT_EQ(table, expected) << c.drive;
    }
}

TEST(ImSections, SinglePhaseTablesAndTheWindingTableKeys) {
    // The two entries spell their keys with different capitals, and both must be read. The second
    // has no turns, which gives a dash in that cell while the rest of the row stays.
    const Json proj = Json::parse(R"({"WindingTable": [{"In Slot": 1, "Out slot": 4, "phase": "Main", "turns": 40},
                                                       {"in slot": 2, "Out Slot": 5, "Phase": "Aux"}],
                                     "Winding_Main": "Copper"})");
    const auto lines = lines_of(proj, single_phase("PSC", Json::object()), true);
    EXPECT_EQ(lines[1], "Single-Phase Induction Motor Report");
    const auto config = lines_between(lines, "3.1  Winding Configuration", "[space 3]");
    EXPECT_EQ(config.size(), 10u);  // header and nine rows
    EXPECT_TRUE(has_line(lines, "Phases | 2"));
    EXPECT_TRUE(has_line(lines, "1 | 1 | 4 | Main | 40"));
    EXPECT_TRUE(has_line(lines, "2 | 2 | 5 | Aux | \u2014"));
    EXPECT_TRUE(has_line(lines, "Conductor Material | Copper"));
    EXPECT_TRUE(has_line(lines, "Main Winding Resistance R\u2081 (\u03a9) | 2.5000"));
    EXPECT_TRUE(has_line(lines, "Aux Winding Resistance R\u2081 (\u03a9) | 4.7500"));
    EXPECT_TRUE(has_line(lines, "Rotor Referred R\u2082' main (\u03a9) | 3.2500"));
    EXPECT_TRUE(has_line(lines, "Phase Voltage (V) | 230.0000"));
    // The drive parameters are empty here, yet the row is still printed: the drive type decides
    // which rows appear, the data only what they hold.
    EXPECT_TRUE(has_line(lines, "Run Capacitor C_run (\u00b5F) | \u2014"));
    EXPECT_TRUE(has_line(lines, "Rated Slip | 0.0500"));
    // The full-load slip 0.05 is the curve's first point, so the loss is the first of 40 and 90.
    EXPECT_TRUE(has_line(lines, "Main Winding Cu Loss (W) | 40.0000"));
    EXPECT_TRUE(has_line(lines, "Full Load | 1.500 | 0.0500 | 1425.0"));
    EXPECT_TRUE(has_line(lines, "Flux Density \u2014 Rated: not available (run simulation to generate temp_IM1ph_rated.ans)."));
}

TEST(ImSections, EmptyRecordsGiveDashesNeverFakeZeros) {
    for (bool one : {false, true}) {
        const auto lines = lines_of(Json::object(), Json::object(), one);
        // Without a motor_family the line falls back to a general name for both families.
        EXPECT_EQ(lines[2], "Induction Motor");
        EXPECT_TRUE(has_line(lines, "Solver | \u2014"));
        EXPECT_TRUE(has_line(lines, "Schema Version | \u2014"));
        EXPECT_TRUE(has_line(lines, "Torque-speed data not available."));
        const auto losses = lines_between(lines, "8.  Loss Breakdown at Rated Point", "9.  Material Weights");
        int rows = 0;
        for (const auto& l : losses)
            if (l.find(" | ") != std::string::npos && l != "Parameter | Value") {
                ++rows;
                // Compares the last bytes of the row with the dash, so a 0.0000 in place of a
                // missing value fails.
                EXPECT_EQ(l.substr(l.size() - kDash.size()), kDash) << l;
            }
        // Three phases have four losses, 4 + 3 + 1 = 8; a single phase adds the auxiliary winding,
        // which makes 9.
        EXPECT_EQ(rows, one ? 9 : 8);  // every loss of the balance, three powers and the total
        EXPECT_TRUE(has_line(lines, "Winding table not available."));
        // No graph captured: the section says so instead of a heading alone on its page.
        EXPECT_EQ(lines_between(lines, "10.  Simulation Graphs", "[page]"),
                  (std::vector<std::string>{"[space 3]",
                                            "No graphs are available: the results hold none of the curves this "
                                            "section shows."}));
    }
    // A rated point without its slip in the curve: no index, so dashes too.
    Json im = three_phase();
    im["results"]["rated_operating_point"].erase("rated_slip");
    EXPECT_TRUE(has_line(lines_of(Json::object(), im, false), "Stator Cu Loss (W) | \u2014"));
}

// Where a missing value gives a dash, a block of the wrong type or one of these unconvertible
// values must stop the report with a std::runtime_error that names the key.
TEST(ImSections, UnreadableStructuresAndUnconvertibleRowsFailWithTheirReason) {
    struct Case {
        Json im;
        bool is_1ph;
        const char* reason;
    };
    Json bad_cap = single_phase("PSC", Json::parse(R"({"C_run_F": "abc"})"));
    // The cases are an array and a text where an object belongs, a capacitor value that is no
    // number, and a slip list with a text among its numbers. The capacitor is stricter than f_s,
    // where "abc" only gives a dash.
    const Case cases[] = {
        {Json::parse(R"({"precompute": [1, 2]})"), true, "precompute"},
        {Json::parse(R"({"results": "text"})"), false, "results"},
        {bad_cap, true, "C_run_F"},
        {Json::parse(R"({"results": {"torque_slip_curve": {"slip": [0.1, "x"]}, "rated_operating_point": {"rated_slip": 0.1}}})"),
         false, "slip"},
    };
    for (const Case& c : cases) {
        try {
            lines_of(Json::object(), c.im, c.is_1ph);
            ADD_FAILURE() << "no error for " << c.im.dump();
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(ImSections, GraphsAndTheRatedPictureFollowTheFamilyList) {
    ImPictures pics;
    // The pictures are handed over with power factor first, but the report shows torque first: the
    // order comes from the family's graph list, not from the caller. Graphs of the list without a
    // picture leave no heading or gap.
    pics.img_paths = {{"im_fea_pf_slip", "/t/pf.png", "Power Factor vs Slip"},
                      {"im_fea_torque_slip", "/t/ts.png", "Torque vs Slip"}};
    pics.fd_rated = "/t/fd_im_rated.png";
    const auto lines = lines_of(Json::object(), three_phase(), false, pics);
    EXPECT_EQ(lines_between(lines, "10.  Simulation Graphs", "[page]"),
              (std::vector<std::string>{"[space 3]", "Torque vs Slip", "[space 2]", "[image /t/ts.png]",
                                        "Figure: Torque vs Slip", "[space 6]", "Power Factor vs Slip", "[space 2]",
                                        "[image /t/pf.png]", "Figure: Power Factor vs Slip", "[space 6]"}));
    const long fd = find_line(lines, "[image /t/fd_im_rated.png]");
    // The line after the picture is read by index next, so a picture that was not found must end
    // the test here.
    ASSERT_GT(fd, 0);
    EXPECT_EQ(lines[static_cast<std::size_t>(fd + 1)], "Figure: Flux Density \u2014 Rated (Magnetostatic, Stage 2)");
    EXPECT_EQ(graph_list(true).size(), 6u);
    EXPECT_EQ(std::string(graph_list(true)[0].caption), "Torque\u2013Speed Curve");
}
