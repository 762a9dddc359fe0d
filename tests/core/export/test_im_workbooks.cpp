// The two induction-motor workbooks written through their slots, saved and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/json/reader.hpp"
#include "support/im_sweeps.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_probe.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::XlsxProbe;

// Binary mode hands the parser the file's bytes as they stand, with no newline translation on
// platforms that have one.
Json load(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return infra::read_json(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}
// Names are relative to the export test data. A record kept elsewhere, such as the one in the last
// test, goes through load() with its full path.
Json fixture(const std::string& name) { return load(checkout::test_data_dir() / "export" / name); }

// The two fills that alternate down a table. The count runs over the data rows, so the first is
// white, the second tinted, and a section band in between does not restart it.
const std::string kAlt = "EEF4FB", kWhite = "FFFFFF";

// GoogleTest builds a new fixture object for each test, so the scratch folder, the file counter
// and the captured text start afresh every time. The three records are const: a test that needs a
// variant copies one and edits the copy.
class ImWorkbooks : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so the writers are registered before any book()
    // call and are not registered again for each test.
    static void SetUpTestSuite() { export_util::register_workbook_writers(); }

    // Exports one record, saves it and opens the saved file, so the expectations see what was
    // written to disk and not the workbook in memory. Each call replaces `printed`, so a test must
    // look at the console text before it builds its next book.
    XlsxProbe book(bool single_phase, const Json& im_raw, const Json& proj = Json::object()) {
        xlsx::Workbook wb;
        const ExcelStyler st;
        // The capture has to be ended before another can start, and GoogleTest stops the program
        // on a second one. An exporter that throws would skip the end, so book() is for records
        // that export; the wrong-kind test calls the exporters directly.
        testing::internal::CaptureStdout();
        if (single_phase)
            _export_data_im1ph(wb, proj, im_raw, st);
        else
            _export_data_im3ph(wb, proj, im_raw, st);
        printed = testing::internal::GetCapturedStdout();
        // The counter goes up before use, giving im1.xlsx, im2.xlsx and so on. A test can then
        // hold probes of several books without one file overwriting another.
        const std::string path = (dir / ("im" + std::to_string(++saved) + ".xlsx")).string();
        wb.save(path);
        return XlsxProbe(path);
    }
    // Values are compared exactly, with no tolerance, so an expected number is the figure as
    // rounded by the writer. A nullptr stands for an empty cell. The sheet and cell go into the
    // message because a failure would otherwise point only at this shared line.
    static void expect_cells(const XlsxProbe& p, const std::string& sheet,
                             const std::vector<std::pair<std::string, Json>>& cells) {
        for (const auto& [ref, value] : cells) EXPECT_EQ(p.value(sheet, ref), value) << sheet << "!" << ref;
    }

    std::string printed;  // the console lines of the last workbook
    test_support::ScratchDir dir{"im_workbooks"};
    int saved = 0;
    const Json im3 = fixture("im3ph.json");
    const Json im1 = fixture("im1ph.json");
    const Json project = fixture("im_project.json");
};

TEST_F(ImWorkbooks, AnEmptyRecordGivesEveryThreePhaseSheetWithItsNotes) {
    const XlsxProbe p = book(false, Json::object());
    EXPECT_EQ(p.sheet_names(),
              (std::vector<std::string>{"Motor Design Parameters", "Winding Table", "Equivalent Circuit", "Saturation Map",
                                        "Rotor Parameters vs Freq", "Rated Operating Point", "T-S Curve Summary",
                                        "Loss Breakdown", "Material Weights", "T-S Curve Data"}));
    EXPECT_EQ(p.value("Equivalent Circuit", "A11"), "Pole pairs (p)");
    // The nine circuit rows keep their labels when there is nothing to put in them; only column B
    // is empty.
    for (int row = 3; row <= 11; ++row) EXPECT_TRUE(p.value("Equivalent Circuit", "B" + std::to_string(row)).is_null());
    EXPECT_EQ(p.value("Saturation Map", "A2"), "Saturation map not available (FEMM Stage 2 not run or failed).");
    EXPECT_EQ(p.value("Rotor Parameters vs Freq", "A2"), "Rotor parameter table not available (Stage 3 not run or failed).");
    // The heading rows are frozen only where a table is written, so a sheet that holds just its
    // note has no pane.
    EXPECT_FALSE(p.pane("Saturation Map").has_value());
    EXPECT_EQ(p.value("Loss Breakdown", "A3"), "Loss data not available \u2014 run simulation first.");
    // Index 0 is the workbook's default cell format, so the note carries no table styling. This
    // sheet still gets its column widths, whereas the curve sheet below sizes no column when it
    // has only a note.
    EXPECT_EQ(p.style_index("Loss Breakdown", "A3"), 0);
    EXPECT_EQ(p.column_width("Loss Breakdown", 1), 32);
    EXPECT_EQ(p.column_width("Loss Breakdown", 2), 20);
    // Row 10 holds the fill factor when the project gives one. With an empty project the row is
    // left out altogether, label included.
    EXPECT_FALSE(p.has_cell("Material Weights", "A10"));
    const std::string c = "T-S Curve Data";
    EXPECT_EQ(p.cells(c), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(p.value(c, "A2"), "T-S curve data not found. Run a simulation first.");
    EXPECT_EQ(p.last_sized_column(c), 0);
    EXPECT_FALSE(p.pane(c).has_value());
}

TEST_F(ImWorkbooks, AnEmptyRecordGivesEverySinglePhaseSheet) {
    Json proj = project;
    // The record is empty too, so nothing names the drive: B3 shows a dash and the rows that
    // depend on it read N/A.
    proj.erase("Drive_Type");
    const XlsxProbe p = book(true, Json::object(), proj);
    EXPECT_EQ(p.sheet_names(),
              (std::vector<std::string>{"Motor Design Parameters", "Winding Table", "Drive Configuration",
                                        "Equivalent Circuit", "Saturation Map", "Rated Operating Point", "Loss Breakdown",
                                        "Material Weights", "Winding Detail", "T-S Curve Data"}));
    expect_cells(p, "Drive Configuration",
                 {{"B3", "\u2014"}, {"B4", "N/A"}, {"B5", "N/A"}, {"B6", "N/A"}, {"B7", "N/A"}, {"B8", "N/A"}});
    EXPECT_EQ(p.value("Equivalent Circuit", "A20"), "Transform aux  (N\u00b2\u00b7turns\u00b2)");
    EXPECT_TRUE(p.value("Equivalent Circuit", "B20").is_null());
    EXPECT_EQ(p.value("Saturation Map", "A2"), "Saturation map not available (FEMM Stage 2 not run or failed).");
    EXPECT_EQ(p.value("Loss Breakdown", "A3"), "Loss data not available \u2014 run simulation first.");
    EXPECT_EQ(p.value("T-S Curve Data", "A2"), "T-S curve data not found. Run a simulation first.");
    // With the project's capacitor-start drive, its switch speed as typed.
    Json cs = project;
    cs["Drive_Type"] = "Capacitor Start";
    // Knowing the drive is not enough to fill B5: the record holds no start value, so it stays
    // N/A. B8 has a fallback in the project and shows its text "80" unconverted.
    expect_cells(book(true, Json::object(), cs), "Drive Configuration",
                 {{"B3", "Capacitor Start"}, {"B5", "N/A"}, {"B8", "80"}});
}

TEST_F(ImWorkbooks, DesignSheetsAndTheSynchronousSpeed) {
    struct Case {
        Json poles, frequency;  // null: left out
        double n_s;
    };
    // The speed is 120 f / poles, so 6 poles at 60 Hz give 7200 / 6 = 1200. Text is trimmed and
    // parsed; a value that is absent, empty or unreadable, and a pole count of 0, fall back to 4
    // poles and 50 Hz, hence 6000 / 4 = 1500. A count that makes no whole pole pair, such as 1 or
    // -4, gives 0 whatever the frequency.
    const Case cases[] = {{"4", "50", 1500.0}, {"6", "60", 1200.0}, {"1", "50", 0.0},       {"1", "abc", 0.0},
                          {0, "50", 1500.0},   {"4", "", 1500.0},   {"abc", "50 Hz", 1500.0}, {" 8 ", " 60 ", 900.0},
                          {-4, "50", 0.0},     {Json(), Json(), 1500.0}};
    for (const Case& c : cases) {
        Json proj = project;
        // Both keys are removed first, so that a null in the case means an absent key and not a
        // key that holds null or the fixture's own value.
        proj.erase("NumPoles");
        proj.erase("Supply_Frequency_Hz");
        if (!c.poles.is_null()) proj["NumPoles"] = c.poles;
        if (!c.frequency.is_null()) proj["Supply_Frequency_Hz"] = c.frequency;
        const XlsxProbe p = book(false, Json::object(), proj);
        EXPECT_EQ(p.value("Motor Design Parameters", "A42"), "Synchronous Speed (RPM)");
        EXPECT_EQ(p.value("Motor Design Parameters", "B42"), c.n_s) << c.poles.dump() << " " << c.frequency.dump();
        // Row 42 is the 35th parameter row: 10, 10, 3 and 4 rows lie between the section bands
        // down to row 34, and 8 more run from row 35. Odd rows are white, so a parameter added
        // higher up flips this fill as well as moving the row.
        EXPECT_EQ(p.style("Motor Design Parameters", "B42").fill_color, kWhite);
    }

    const XlsxProbe p = book(false, Json::object(), project);
    const std::string d = "Motor Design Parameters";
    // Each merged pair is a section band across both columns. The parameter rows lie between them,
    // which is why the fills below are checked on either side of row 14.
    EXPECT_EQ(p.merges(d), (std::vector<std::string>{"A3:B3", "A14:B14", "A25:B25", "A29:B29", "A34:B34"}));
    EXPECT_EQ(p.style(d, "B4").fill_color, kWhite);
    EXPECT_EQ(p.style(d, "B5").fill_color, kAlt);
    EXPECT_EQ(p.style(d, "B13").fill_color, kAlt);    // the tenth parameter row
    EXPECT_EQ(p.style(d, "B15").fill_color, kWhite);  // the eleventh, across the band at row 14
    EXPECT_EQ(p.value(d, "B8"), "Yes");             // a truth value
    EXPECT_EQ(p.value(d, "B15"), "1");              // a "1" text stays
    EXPECT_EQ(p.value(d, "A9"), "Motor Temperature (\u00b0C)");
    // Two neighbours in one column differ in kind: A7 reads back as a number and A6 as text. The
    // comparison tells them apart, since the text "4" does not equal the number 4.
    EXPECT_EQ(p.value("Winding Table", "A7"), 5.0);
    EXPECT_EQ(p.value("Winding Table", "A6"), "4");

    const XlsxProbe q = book(true, Json::object(), project);
    EXPECT_EQ(q.value(d, "A46"), "Phase Resistance");
    EXPECT_EQ(q.style(d, "B46").fill_color, kWhite);
    // With A46 filled and A47 absent, row 46 is pinned as the end of the single-phase list.
    EXPECT_FALSE(q.has_cell(d, "A47"));
    EXPECT_EQ(q.value(d, "A39"), "Wire Size \u2013 Main (mm)");
    EXPECT_EQ(q.style(d, "B17").fill_color, kWhite);
    EXPECT_EQ(q.value("Winding Table", "A7"), 5.0);
}

TEST_F(ImWorkbooks, ThreePhaseCircuitSaturationAndRotorSheets) {
    const XlsxProbe p = book(false, im3, project);
    // An empty top-level circuit falls back to the one in the results.
    expect_cells(p, "Equivalent Circuit",
                 {{"A6", "L_lr\u2019 (H)"}, {"B3", 0.123457}, {"B5", 0.098765}, {"B7", 3.0}, {"B8", 120.0},
                  {"B11", 2.0}});
    EXPECT_EQ(p.style("Equivalent Circuit", "B4").fill_color, kAlt);
    const std::string s = "Saturation Map";
    EXPECT_EQ(p.value(s, "B2"), "L_d (mH)");
    // Data starts at row 3 under the title and the headings, so row 16 is the fourteenth and last
    // point; A17 must not exist.
    EXPECT_EQ(p.value(s, "A16"), 14.0);
    EXPECT_EQ(p.value(s, "B4"), 99.8765);
    EXPECT_FALSE(p.has_cell(s, "A17"));
    ASSERT_TRUE(p.pane(s).has_value());
    // Two rows are frozen, the title and the headings, and no column, so scrolling starts at A3.
    EXPECT_EQ(p.pane(s)->y_split, 2);
    EXPECT_EQ(p.pane(s)->x_split, 0);
    EXPECT_EQ(p.pane(s)->top_left, "A3");
    const std::string r = "Rotor Parameters vs Freq";
    // E3 is the text "nan": a numeric cell has no way to hold a value that is not a number, and
    // the row is kept rather than dropped.
    expect_cells(p, r, {{"C2", "R_r (m\u03a9)"}, {"D2", "L_lr (\u03bcH)"}, {"C3", 1.2346}, {"E3", "nan"},
                        {"F3", "analytical_fallback"}, {"E4", 2.0}});
    EXPECT_TRUE(p.pane(r).has_value());

    struct Case {
        Json map;
        bool table;
    };
    // For the saturation map only the status "error" brings the note. An aborted map, or one with
    // an error text but no status, still gets its title and headings with no rows beneath. The
    // rotor sheet differs: there an aborted status gives the note.
    const Case saturation[] = {{{{"status", "aborted"}}, true},
                               {{{"error", "femm not available"}}, true},
                               {{{"status", "error"}, {"error", "x"}}, false}};
    for (const Case& c : saturation) {
        Json raw = im3;
        raw["lm_saturation_map"] = c.map;
        raw["rotor_params"] = {{"status", "aborted"}};
        const XlsxProbe q = book(false, raw);
        if (c.table) {
            EXPECT_EQ(q.cells(s), (std::vector<std::string>{"A1", "A2", "B2"})) << c.map.dump();
            EXPECT_EQ(q.pane(s)->top_left, "A3");
        } else {
            EXPECT_EQ(q.value(s, "A2"), "Saturation map not available (FEMM Stage 2 not run or failed).");
        }
        EXPECT_EQ(q.value(r, "A2"), "Rotor parameter table not available (Stage 3 not run or failed).");
    }
}

TEST_F(ImWorkbooks, ThreePhaseResultSheets) {
    const XlsxProbe p = book(false, im3, project);
    expect_cells(p, "Rated Operating Point", {{"B3", 1447.35}, {"B4", 0.035123}, {"B5", 9.877}, {"B7", 0.8123}});
    expect_cells(p, "T-S Curve Summary", {{"B3", 15.5}, {"B5", 25.123}, {"B6", 0.1235}, {"B7", 1315.7}, {"B9", 88.46}});
    // Every loss of the balance; this record holds no friction and windage, so its cell is
    // empty, while the total is the input less the output all the same.
    expect_cells(p, "Loss Breakdown",
                 {{"A2", "Loss Component"}, {"B3", 80.12}, {"A6", "Friction & Windage Loss (W)"}, {"B6", nullptr},
                  {"A7", "Input Power (W)"}, {"B7", 1000.0}, {"A9", "Total Loss (W)"}, {"B9", 150.0}});
    expect_cells(p, "Material Weights",
                 {{"B3", "M400-50A"}, {"B6", "Aluminium"}, {"B7", "Copper"}, {"C3", 10.1235}, {"A10", "Fill Factor"},
                  {"C10", "0.42"}});
    EXPECT_EQ(p.style("Material Weights", "A10").fill_color, kWhite);

    const std::string c = "T-S Curve Data";
    EXPECT_EQ(p.value(c, "A1"), "3-Phase IM \u2013 Torque-Slip Curve (motoring: s \u2208 [0,1])");
    // Slips 0.0, 0.5 and 1.0, every column from the same positions.
    expect_cells(p, c, {{"A3", 0.0}, {"A4", 0.5}, {"A5", 1.0}, {"B3", 1401.123457}, {"B5", 1403.123457},
                        {"J2", "P_mech (W)"}, {"J3", 1001.0}});
    // The curve is cut to slips from 0 to 1. Three points qualify and fill rows 3 to 5, so row 6
    // must be absent.
    EXPECT_FALSE(p.has_cell(c, "A6"));
    EXPECT_EQ(p.style(c, "A4").fill_color, kAlt);
    EXPECT_EQ(p.style(c, "A3").fill_color, kWhite);
    EXPECT_EQ(p.pane(c)->top_left, "A3");
    // A missing quantity costs its column and one console line each, not the sheet. The whole text
    // is compared, so the order of the lines and their wording count too.
    EXPECT_EQ(printed, "[Export IM3ph] ts_curve missing 'P_fw_W' \u2013 column skipped\n"
                       "[Export IM3ph] ts_curve missing 'P_in_W' \u2013 column skipped\n"
                       "[Export IM3ph] ts_curve missing 'P_out_W' \u2013 column skipped\n");

    // An integer power leaves the total empty; without the rated record only the note.
    Json raw = im3;
    raw["results"]["rated_torque"]["P_in_W"] = 1000;
    // Json compares an integer and a float by value, so the check against 1447.0 holds whichever
    // of the two the cell reads back as.
    raw["results"]["rated_operating_point"]["rated_speed_rpm"] = 1447;
    raw["material_weights"] = {{"error", "no mesh"}};
    const XlsxProbe q = book(false, raw, project);
    EXPECT_EQ(q.value("Loss Breakdown", "B7"), 1000.0);
    EXPECT_TRUE(q.value("Loss Breakdown", "B9").is_null());
    EXPECT_EQ(q.value("Rated Operating Point", "B3"), 1447.0);
    // The weights are gone with their record but the fill factor stays, because it is not taken
    // from material_weights.
    EXPECT_TRUE(q.value("Material Weights", "C3").is_null());
    EXPECT_EQ(q.value("Material Weights", "C10"), "0.42");
}

TEST_F(ImWorkbooks, ThreePhaseCurveColumns) {
    Json raw = im3;
    // A reference into `raw`, so every edit made through it, including the slip list replaced
    // further down, is in the record that book() receives.
    Json& ts = raw["results"]["torque_slip_curve"];
    ts.erase("P_core_W");
    ts["I_stator_A"] = ts["current_rms_A"];
    // An empty list counts as no data: the current is then taken from I_stator_A, and the column
    // keeps its usual heading.
    ts["current_rms_A"] = Json::array();
    XlsxProbe p = book(false, raw);
    // Only the first line is compared, as the fixture also lacks the three quantities named in the
    // previous test. Were there no newline at all, npos + 1 would wrap to 0 and the empty text
    // would fail the check.
    EXPECT_EQ(printed.substr(0, printed.find('\n') + 1),
              "[Export IM3ph] ts_curve missing 'P_core_W' \u2013 column skipped\n");
    const std::string c = "T-S Curve Data";
    EXPECT_EQ(p.value(c, "D2"), "Current RMS (A)");
    EXPECT_EQ(p.value(c, "D3"), 6.123457);
    // A skipped column leaves no gap. Without the core loss P_mech moves from J to I, which makes
    // column 9 the last one with a width.
    EXPECT_EQ(p.value(c, "I2"), "P_mech (W)");
    EXPECT_FALSE(p.has_cell(c, "J2"));
    EXPECT_EQ(p.last_sized_column(c), 9);
    EXPECT_EQ(p.column_width(c, 1), 12);
    EXPECT_EQ(p.column_width(c, 9), 14);

    // Nothing in [0, 1]: headings, pane and widths only.
    ts["slip"] = {1.5, -0.2, 2.0};
    p = book(false, raw);
    EXPECT_EQ(p.value(c, "A2"), "Slip (-)");
    EXPECT_FALSE(p.has_cell(c, "A3"));
    EXPECT_TRUE(p.pane(c).has_value());
    EXPECT_EQ(p.last_sized_column(c), 9);
}

TEST_F(ImWorkbooks, SinglePhaseDriveAndCircuit) {
    struct Case {
        Json drive;
        const char* start;  // "N/A" or "value"
        const char* split;
        const char* sw;
    };
    // The start value and the switch speed appear together, for the two capacitor-start names and
    // for CSIM. The split value belongs to "Split Phase" alone, and PSC or no drive type shows
    // none of the three.
    const Case cases[] = {{"PSC", "N/A", "N/A", "N/A"},
                          {"Capacitor Start", "value", "N/A", "value"},
                          {"Capacitor Start Capacitor Run", "value", "N/A", "value"},
                          {"Split Phase", "N/A", "value", "N/A"},
                          {"CSIM", "value", "N/A", "value"},
                          {Json(), "N/A", "N/A", "N/A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive.dump());
        Json raw = im1;
        raw["drive_type"] = c.drive;
        const XlsxProbe p = book(true, raw, project);
        const std::string d = "Drive Configuration";
        EXPECT_EQ(p.value(d, "B3"), c.drive.is_null() ? Json("\u2014") : c.drive);
        // B4 and B6 are the same in every case: unlike B5, B7 and B8, they do not depend on the
        // drive type.
        EXPECT_EQ(p.value(d, "B4"), 15.0);
        EXPECT_EQ(p.value(d, "B5"), std::string(c.start) == "N/A" ? Json("N/A") : Json(30.0));
        EXPECT_EQ(p.value(d, "B6"), 0.0025);
        EXPECT_EQ(p.value(d, "B7"), std::string(c.split) == "N/A" ? Json("N/A") : Json(5.0));
        EXPECT_EQ(p.value(d, "B8"), std::string(c.sw) == "N/A" ? Json("N/A") : Json(75.0));
    }
    Json raw = im1;
    // A run capacitance of 0 counts as not given and reads N/A, not 0. With sw_speed removed as
    // well, B8 falls back from the record's 75.0 to the project's text "80".
    raw["drive_params"]["C_run_F"] = 0;
    raw["drive_type"] = "Capacitor Start";
    raw["precompute"].erase("sw_speed");
    // Both auxiliary entries are null, so the four auxiliary rows, 10 to 13, keep their places but
    // stay empty, and the rows after them do not move up.
    raw["precompute"]["Lls_aux"] = nullptr;
    raw["X1_aux"] = nullptr;
    const XlsxProbe p = book(true, raw, project);
    EXPECT_EQ(p.value("Drive Configuration", "B4"), "N/A");
    EXPECT_EQ(p.value("Drive Configuration", "B8"), "80");
    const std::string e = "Equivalent Circuit";
    for (int row = 10; row <= 13; ++row) EXPECT_TRUE(p.value(e, "B" + std::to_string(row)).is_null()) << row;
    expect_cells(p, e, {{"A7", "  X_slot_main (\u03a9)"}, {"B7", 1.2346}, {"B5", 1.234568}, {"B3", 2.3457},
                        {"A15", "R2\u2019_main (\u03a9)"}, {"B19", 1234.56789012}, {"B20", 2345.678901234}});
    const std::string s = "Saturation Map";
    // This sheet gives the inductance in henries, where its three-phase counterpart uses
    // millihenries.
    EXPECT_EQ(p.value(s, "B2"), "L_d (H)");
    EXPECT_EQ(p.value(s, "A16"), 7.0);
    EXPECT_FALSE(p.has_cell(s, "A17"));
}

TEST_F(ImWorkbooks, SinglePhaseResultSheets) {
    XlsxProbe p = book(true, im1, project);
    // 0.00004 rounds to zero: the full-load power factor of the results.
    expect_cells(p, "Rated Operating Point", {{"B3", 1440.12}, {"B9", 0.9512}, {"B13", 3.0}, {"B15", 0.3}});
    // Slip 0.041 is nearest 0.04; losses rounded. This record holds neither the rotor's copper
    // (nor the air-gap powers it comes from), friction and windage nor the powers: empty
    // cells, and no total that would leave them out.
    expect_cells(p, "Loss Breakdown",
                 {{"B3", 10.0}, {"B4", 5.0}, {"A5", "Rotor Copper Loss (W)"}, {"B5", nullptr}, {"B6", 2.0}, {"B7", nullptr},
                  {"A10", "Total Loss (W)"}, {"B10", nullptr}});
    expect_cells(p, "Material Weights",
                 {{"A7", "Stator Copper (Main+Aux)"}, {"B7", "Copper"}, {"C10", 0.4123}, {"C11", 0.35}});
    expect_cells(p, "Winding Detail", {{"B3", 200.0}, {"B5", 0.912346}, {"B7", 1.234568}});
    const std::string c = "T-S Curve Data";
    EXPECT_EQ(p.value(c, "A1"), "1-Phase IM \u2013 Torque-Slip Curve (motoring: s \u2208 [0,1])");
    EXPECT_EQ(p.value(c, "D2"), "I_line (A rms)");
    EXPECT_EQ(p.value(c, "D3"), 2.0);  // from current_rms_A
    EXPECT_EQ(p.last_sized_column(c), 11);
    EXPECT_EQ(p.value(c, "A52"), 0.981);  // the 50 slips up to 1.0
    EXPECT_FALSE(p.has_cell(c, "A53"));
    EXPECT_EQ(printed, "[Export IM1ph] ts_curve missing 'P_cu_rotor_W' \u2013 column skipped\n"
                       "[Export IM1ph] ts_curve missing 'P_fw_W' \u2013 column skipped\n"
                       "[Export IM1ph] ts_curve missing 'P_in_W' \u2013 column skipped\n"
                       "[Export IM1ph] ts_curve missing 'P_out_W' \u2013 column skipped\n"
                       "[Export IM1ph] ts_curve missing 'T_pulsating_Nm' \u2013 column skipped\n");

    // Without a rated slip: 1 - 1440 / 1500 from the results and the project.
    Json raw = im1;
    raw["ts_curve"]["rated_operating_point"].erase("rated_slip");
    // With no rated slip stored, 1 - 1440 / 1500 = 0.04 is worked out, and index 2 is the nearest
    // point. Its core loss is changed from the 2.0 seen above so that the 7.0 in B6 shows which
    // point was picked.
    raw["ts_curve"]["P_core_W"][2] = 7.0;  // slip 0.041
    // Null and absent are not the same here: the null main factor leaves C10 empty, while the
    // erased auxiliary one is looked up in the project and rounded from 0.123456 to 0.1235.
    raw["fill_factor_main"] = nullptr;
    raw.erase("fill_factor_aux");
    Json proj = project;
    proj["fill_factor_aux"] = 0.123456;
    p = book(true, raw, proj);
    EXPECT_EQ(p.value("Loss Breakdown", "B6"), 7.0);
    EXPECT_TRUE(p.value("Material Weights", "C10").is_null());
    EXPECT_EQ(p.value("Material Weights", "C11"), 0.1235);

    // Ties go to the first point; an all-NaN slip list to the first point too.
    raw = im1;
    // Both slips lie exactly 0.25 from 0.5, and all three values are exact in binary, so this is a
    // true tie that rounding cannot settle.
    raw["ts_curve"]["slip"] = {0.25, 0.75};
    raw["ts_curve"]["rated_operating_point"]["rated_slip"] = 0.5;
    raw["ts_curve"]["P_core_W"] = {1.0, 2.0};
    EXPECT_EQ(book(true, raw).value("Loss Breakdown", "B6"), 1.0);
    // Every comparison with NaN is false, so no later point counts as nearer than the first. For
    // the same reason no slip passes the test for 0 to 1, and the curve sheet ends at its
    // headings.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    raw["ts_curve"]["slip"] = {nan, nan};
    p = book(true, raw);
    EXPECT_EQ(p.value("Loss Breakdown", "B6"), 1.0);
    EXPECT_EQ(p.value("T-S Curve Data", "A2"), "Slip (-)");
    EXPECT_FALSE(p.has_cell("T-S Curve Data", "A3"));

    // A pole count that gives no pole pair: the line, the note, the later sheets complete.
    raw = im1;
    raw["ts_curve"]["rated_operating_point"].erase("rated_slip");
    proj = project;
    // One pole halves to no whole pair, so the rated slip cannot be derived from a synchronous
    // speed. The failure stays within the loss sheet: it prints a line, writes its note, and the
    // curve sheet that follows still has all its rows.
    proj["NumPoles"] = "1";
    p = book(true, raw, proj);
    // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
    // reason after it open.
    EXPECT_EQ(printed.rfind("[Export IM1ph] Loss breakdown: ", 0), 0u) << printed;
    EXPECT_EQ(p.value("Loss Breakdown", "A3"), "Loss data not available \u2014 run simulation first.");
    EXPECT_EQ(p.value("T-S Curve Data", "A52"), 0.981);

    // No curve: the rated sheet from the results.
    raw = im1;
    raw.erase("ts_curve");
    raw.erase("torque_slip_curve");
    p = book(true, raw);
    // B3 is now 1440.0 from the results, where the curve's own rated point gave 1440.12.
    // Quantities the results do not hold are left empty, not filled with zeros.
    expect_cells(p, "Rated Operating Point", {{"B3", 1440.0}, {"B5", 1.4}, {"B10", 64.5}, {"B13", 3.0}, {"B14", 4.0}});
    for (const char* ref : {"B4", "B11", "B12"}) EXPECT_TRUE(p.value("Rated Operating Point", ref).is_null()) << ref;
}

// Real sweeps of both families: "Loss Breakdown" and every row of "T-S Curve Data" hold every
// loss of the balance, and they add up to the input less the output to the cells' rounding.
TEST_F(ImWorkbooks, TheLossesOfRealSweepsAddUpToTheInputLessTheOutput) {
    struct Case {
        bool single_phase;
        Json record;
        std::vector<std::string> labels, headings;
    };
    const Case cases[] = {
        {false,
         test_support::im_3ph_sweep_record(),
         {"Stator Copper Loss (W)", "Rotor Copper Loss (W)", "Core Loss (W)", "Friction & Windage Loss (W)"},
         {"P_cu_stator (W)", "P_cu_rotor (W)", "P_core (W)", "P_fw (W)"}},
        {true,
         test_support::im_1ph_sweep_record(),
         {"Main Winding Copper Loss (W)", "Aux Winding Copper Loss (W)", "Rotor Copper Loss (W)", "Core Loss (W)",
          "Friction & Windage Loss (W)"},
         {"P_cu_main (W)", "P_cu_aux (W)", "P_cu_rotor (W)", "P_core (W)", "P_fw (W)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.single_phase ? "single-phase" : "three-phase");
        const XlsxProbe p = book(c.single_phase, c.record, project);
        // The sweeps keep the three-phase curve under results as ts_curve, while the fixture file
        // names it torque_slip_curve; the exporter reads either.
        const Json& ts = c.single_phase ? c.record["ts_curve"] : c.record["results"]["ts_curve"];
        const std::size_t n = c.labels.size();

        // At the full-load point, the curve's point nearest the rated slip.
        const std::string l = "Loss Breakdown";
        const double fl_slip = ts["full_load"]["slip"].get<double>();
        // The search uses exact equality and has no bound, so it relies on the full-load slip
        // being one of the curve's own points, bit for bit.
        std::size_t fl = 0;
        while (ts["slip"][fl].get<double>() != fl_slip) ++fl;
        const double in = ts["P_in_W"][fl].get<double>(), out = ts["P_out_W"][fl].get<double>();
        double sum = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const std::string row = std::to_string(3 + k);
            EXPECT_EQ(p.value(l, "A" + row), c.labels[k]);
            ASSERT_TRUE(p.value(l, "B" + row).is_number()) << c.labels[k];
            sum += p.value(l, "B" + row).get<double>();
        }
        // The losses start at row 3 and two further rows precede the total, so it lies at 5 + n:
        // row 9 for the four three-phase losses, row 10 for the five single-phase ones.
        const std::string total = "B" + std::to_string(5 + n);
        EXPECT_EQ(p.value(l, "A" + std::to_string(5 + n)), "Total Loss (W)");
        // The total is rounded once from the unrounded powers; it is not the sum of the rounded
        // cells above it.
        EXPECT_EQ(p.value(l, total), infra::round_half_even(in - out, 2));
        // Each of the n loss cells and the total can be off by half of 0.01, which makes 0.005 (n
        // + 1), or 0.025 for four losses. The 1e-9 allows for floating-point error.
        EXPECT_NEAR(sum, p.value(l, total).get<double>(), 0.005 * (n + 1) + 1e-9);
        // Row 2 + n is the last loss. Asking for more than 10 W makes sure that the balance
        // includes a real friction and windage loss and does not merely close with a zero.
        EXPECT_GT(p.value(l, "B" + std::to_string(2 + n)).get<double>(), 10.0) << "friction and windage";

        // Each motoring point, standstill included.
        const std::string t = "T-S Curve Data";
        // Columns are found by their headings, since a skipped quantity shifts the letters of
        // those after it.
        std::map<std::string, std::string> column;
        for (char col = 'A'; col <= 'T'; ++col) {
            const Json h = p.value(t, std::string(1, col) + "2");
            if (h.is_string()) column[h.get<std::string>()] = std::string(1, col);
        }
        // The headings must be present before the row loop: operator[] on the map would add a
        // missing one with an empty letter, and the cell reference would lose its column.
        for (const std::string& h : c.headings) ASSERT_TRUE(column.count(h)) << h;
        ASSERT_TRUE(column.count("P_in (W)") && column.count("P_out (W)"));
        int rows = 0;
        for (int r = 3; p.has_cell(t, "A" + std::to_string(r)); ++r, ++rows) {
            const auto cell = [&](const std::string& h) { return p.value(t, column[h] + std::to_string(r)).get<double>(); };
            double losses = 0;
            for (const std::string& h : c.headings) losses += cell(h);
            // The losses and the two powers, each cell rounded to 6 places.
            EXPECT_NEAR(losses, cell("P_in (W)") - cell("P_out (W)"), (n + 2) * 5e-7 + 1e-9) << "row " << r;
        }
        // The last data row is 2 + rows. With no rows at all this would read the heading in A2,
        // which is not 1.0, so an empty curve cannot pass unnoticed.
        EXPECT_EQ(p.value(t, "A" + std::to_string(2 + rows)), 1.0) << "the last motoring point is standstill";
    }
}

TEST_F(ImWorkbooks, EntriesOfTheWrongKindEndTheExport) {
    struct Case {
        bool single_phase;
        Json::json_pointer at;
        Json value;
        const char* message;
    };
    // A wrong kind is reported by its dotted path and ends the export, unlike missing data, which
    // only empties cells. The text "15e-6" is refused although it reads as a number; the leniency
    // shown to the project's typed entries does not extend to the record.
    const Case cases[] = {
        {true, Json::json_pointer("/precompute"), Json::array(), "precompute is a list, not a map"},
        {false, Json::json_pointer("/results"), "done", "results is a text, not a map"},
        {true, Json::json_pointer("/drive_params/C_run_F"), "15e-6", "drive_params.C_run_F is a text, not a number"},
    };
    for (const Case& c : cases) {
        Json raw = c.single_phase ? im1 : im3;
        // The pointer reaches a nested entry directly, so only that one value changes and the rest
        // of the record stays valid.
        raw[c.at] = c.value;
        xlsx::Workbook wb;
        try {
            if (c.single_phase)
                _export_data_im1ph(wb, project, raw, ExcelStyler());
            else
                _export_data_im3ph(wb, project, raw, ExcelStyler());
            // Reached only when the exporter returns normally. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ImWorkbooks, TheThreePhaseRunsFileExports) {
    // A run whose torque-slip stage failed: its rotor table from the analytical fallback.
    const Json raw = load(checkout::test_data_dir() / "im" / "results_golden.json");
    const XlsxProbe p = book(false, raw, project);
    // A2 holds a heading and not the note, so the fallback rows count as a full table although the
    // later stage failed. F3 shows their source as the record spells it.
    EXPECT_EQ(p.value("Rotor Parameters vs Freq", "A2"), "Slip (-)");
    EXPECT_EQ(p.value("Rotor Parameters vs Freq", "F3"), "FALLBACK");
    EXPECT_EQ(p.cells("Saturation Map"), (std::vector<std::string>{"A1", "A2", "B2"}));  // aborted
    EXPECT_EQ(p.value("Loss Breakdown", "A3"), "Loss data not available \u2014 run simulation first.");
    EXPECT_EQ(p.value("T-S Curve Data", "A2"), "T-S curve data not found. Run a simulation first.");
    EXPECT_EQ(p.value("Material Weights", "A10"), "Fill Factor");
}

}  // namespace
