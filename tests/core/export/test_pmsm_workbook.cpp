// The permanent-magnet workbook written through its slot, saved and read back from the file.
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
#include "core/infra/json/reader.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_probe.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::XlsxProbe;

// Reads the whole file as bytes into one string before parsing, so the JSON reader sees the text
// exactly as stored. The stream's state is not tested here: a file that does not open reaches the
// reader as an empty text.
Json load(const std::string& name) {
    std::ifstream in(checkout::test_data_dir() / "export" / name, std::ios::binary);
    return infra::read_json(std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
}

// The order matters as well as the names: the notice test picks sheets by their index in this
// list, and two tests compare it whole with the sheets of the saved file.
const std::vector<std::string> kSheets = {"Motor Design Parameters", "Winding Table", "Material & Drive Summary",
                                          "Back EMF Analysis", "Torque Ripple & On-Load", "Torque Speed Curve",
                                          "Efficiency Map Parameters", "Efficiency Map Grid", "Flux & Inductance LUT",
                                          "No-Load Waveforms", "On-Load Waveforms", "Air-Gap Flux Density"};
// The two row fills that alternate down the tables, as the RGB text the probe gives back. Label
// and value rows begin with white, while tables with a header row begin with the tinted one.
const std::string kAlt = "EEF4FB", kWhite = "FFFFFF";

// GoogleTest builds a new fixture object for each test, so the scratch folder, the file counter
// and both loaded JSON files start afresh and no test sees another's changes.
class PmsmWorkbook : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the writers are registered by the time any
    // test body exports a workbook.
    static void SetUpTestSuite() { export_util::register_workbook_writers(); }

    // Exports, saves and opens the file again, so the assertions see what reached the disk and not
    // the workbook in memory. Without a project the exporter gets an empty object, which leaves
    // the design values blank and the winding table without rows.
    XlsxProbe book(const Json& results, const Json& proj = Json::object()) {
        xlsx::Workbook wb;
        const ExcelStyler st;
        _export_data_pmsm(wb, proj, results, st);
        // The counter goes up before it is used, so the files are book1.xlsx, book2.xlsx and so
        // on. A test that holds two books side by side, such as a marked and a plain one, thus
        // writes two separate files.
        const std::string path = (dir / ("book" + std::to_string(++saved) + ".xlsx")).string();
        wb.save(path);
        return XlsxProbe(path);
    }
    // Gives a plain double for comparisons that need one. A cell that holds no number is recorded
    // as a failure with its sheet and reference, and 0.0 comes back, so the test runs on instead
    // of stopping on a JSON type exception.
    static double num(const XlsxProbe& p, const std::string& sheet, const std::string& ref) {
        const Json v = p.value(sheet, ref);
        EXPECT_TRUE(v.is_number()) << sheet << "!" << ref << " holds " << v.dump();
        return v.is_number() ? v.get<double>() : 0.0;
    }

    test_support::ScratchDir dir{"pmsm_workbook"};
    int saved = 0;
    // Const on purpose of use: a test that needs other data copies it first (Json results = full)
    // and changes the copy, which keeps the untouched data at hand for a second, plain book.
    const Json full = load("pmsm_full.json");
    const Json project = load("pmsm_project.json");
};

// The results object is empty here, so no study has an entry at all. That is a different case from
// a study that is there with an "error" text, whose wording is added to some of the notices.
TEST_F(PmsmWorkbook, WithoutResultsEverySheetIsThereAndTheResultSheetsCarryTheirNotices) {
    const XlsxProbe p = book(Json::object());
    EXPECT_EQ(p.sheet_names(), kSheets);
    // One row for each result sheet: its index in kSheets, the title in A1, the notice in A2 and
    // the last column that still gets a width.
    struct Notice {
        int sheet;
        const char* title;
        const char* notice;
        int widths;  // columns sized
    };
    // The waveform sheets share their studies with the figure sheets but word it differently:
    // sheet 4 says "Torque Ripple", sheet 10 says "Torque-Ripple". The texts are compared exactly,
    // so the hyphen counts.
    const Notice cases[] = {
        {3, "Back-EMF Simulation Results", "Back-EMF simulation was not run or produced an error.", 5},
        {4, "Torque Ripple & On-Load Loss Results", "Torque Ripple simulation was not run or produced an error.", 2},
        {5, "Torque-Speed Curve Data", "Torque-Speed Curve simulation was not run or produced an error.", 7},
        {6, "Efficiency Map \u2013 Simulation Parameters", "Efficiency Map simulation was not run or produced an error.",
         2},
        {7, "Efficiency Map \u2013 Efficiency % Grid  [rows=Speed, cols=Torque]",
         "Efficiency Map simulation was not run or produced an error.", 0},
        {8, "Flux & d/q Inductance LUT  [rows=Id (A), cols=Iq (A)]",
         "Flux / Inductance LUT not available (efficiency map not run, or produced an error).", 0},
        {9, "No-Load Waveforms vs Rotor Angle", "Back-EMF simulation was not run or produced an error.", 0},
        {10, "On-Load Waveforms vs Rotor Angle", "Torque-Ripple simulation was not run or produced an error.", 0},
        {11, "Air-Gap Flux Density", "No air-gap flux-density arrays available.", 0},
    };
    // The full cell list is compared, so a stray header or an empty table row below the notice
    // fails. Style index 0 is the workbook's default cell format, which means the notice has no
    // styling, and no panes are frozen on a sheet without a table.
    for (const Notice& c : cases) {
        const std::string& s = kSheets[c.sheet];
        SCOPED_TRACE(s);
        EXPECT_EQ(p.cells(s), (std::vector<std::string>{"A1", "A2"}));
        EXPECT_EQ(p.value(s, "A1"), c.title);
        EXPECT_EQ(p.value(s, "A2"), c.notice);
        EXPECT_EQ(p.style_index(s, "A2"), 0);
        EXPECT_EQ(p.last_sized_column(s), c.widths);
        EXPECT_FALSE(p.pane(s).has_value());
    }
    // The summary keeps its labels with empty values.
    EXPECT_EQ(p.value("Material & Drive Summary", "A16"), "Fill Factor");
    // A weight with no study behind it is blank. The next test has the other case, a failed study
    // that stores zeros, and there the same cell shows 0.
    EXPECT_TRUE(p.value("Material & Drive Summary", "B7").is_null());
}

// One book with a project fills the three input sheets; a second one, with no project and a failed
// material study, shows what stays when the data is gone.
TEST_F(PmsmWorkbook, DesignWindingAndSummarySheets) {
    const XlsxProbe p = book(full, project);
    const std::string d = "Motor Design Parameters";
    // Each merged pair is a section heading across both columns. The rows between them are the
    // parameters, so adding or removing one parameter moves every later heading and the row
    // numbers checked below.
    EXPECT_EQ(p.merges(d), (std::vector<std::string>{"A3:B3", "A9:B9", "A21:B21", "A28:B28", "A33:B33", "A40:B40",
                                                     "A49:B49"}));
    EXPECT_EQ(p.value(d, "A68"), "Magnet Radial Segments");
    EXPECT_EQ(p.value(d, "B68"), "2");
    // Row 3 is a heading, so row 4 is the section's first parameter and takes the white fill; row
    // 5 takes the tinted one.
    EXPECT_EQ(p.style(d, "B4").fill_color, kWhite);
    EXPECT_EQ(p.style(d, "B5").fill_color, kAlt);
    EXPECT_EQ(p.value(d, "B65"), "Yes");   // CoreLoss_Enabled true
    EXPECT_EQ(p.value(d, "B56"), "No");    // BackEMF_Enabled false
    EXPECT_EQ(p.value(d, "B35"), "1");     // Skew, a text
    // The value's kind in the JSON is kept: a number goes to a number cell, a text such as "1" or
    // "2" stays text, and a boolean becomes Yes or No.
    EXPECT_EQ(p.value(d, "B11"), 150.5);   // StatorOD stored as a number
    EXPECT_EQ(p.column_width(d, 1), 32);
    EXPECT_EQ(p.column_width(d, 2), 40);

    const std::string w = "Winding Table";
    // Coils begin in row 3. The first has its own "Coil No.", the text "1"; the one in row 5 has
    // none and gets its position as a number, 5 - 3 + 1 = 3.
    EXPECT_EQ(p.value(w, "A3"), "1");
    EXPECT_EQ(p.value(w, "A5"), 3.0);  // no "Coil No.": its position
    EXPECT_EQ(p.value(w, "D5"), "C");
    EXPECT_FALSE(p.has_cell(w, "A6"));

    const std::string m = "Material & Drive Summary";
    EXPECT_EQ(p.value(m, "B3"), "M270-35A");
    // Weights are rounded to six decimals, so the comparison is with the rounded figure and not
    // with the stored one.
    EXPECT_EQ(p.value(m, "B7"), 12.345679);
    EXPECT_EQ(p.value(m, "B15"), "0.13");  // the resistance text as stored
    EXPECT_EQ(p.style(m, "B3").fill_color, kWhite);
    EXPECT_EQ(p.style(m, "B4").fill_color, kAlt);

    // An empty project still lists every parameter; a failed material study shows its zeros.
    Json failed = full;
    // The study's "error" does not blank its rows: the five zero weights are written as they stand
    // in B7 to B11, while cells that draw on the absent project, such as B3 and B15, are null.
    failed["material_weights"] = {{"error", "no mesh"},   {"stator_weight", 0}, {"rotor_weight", 0},
                                  {"magnet_weight", 0},    {"winding_weight", 0}, {"total_weight", 0}};
    const XlsxProbe e = book(failed);
    EXPECT_EQ(e.value(d, "A68"), "Magnet Radial Segments");
    EXPECT_TRUE(e.value(d, "B68").is_null());
    // With no winding table in the project, the title and the five headers are the sheet's whole
    // content.
    EXPECT_EQ(e.cells(w), (std::vector<std::string>{"A1", "A2", "B2", "C2", "D2", "E2"}));
    for (const char* ref : {"B7", "B8", "B9", "B10", "B11"}) EXPECT_EQ(e.value(m, ref), 0.0) << ref;
    for (const char* ref : {"B3", "B6", "B12", "B15", "B16"}) EXPECT_TRUE(e.value(m, ref).is_null()) << ref;
}

// The row numbers below follow from the section lengths: a section starts two rows after the last
// one's end, with a blank row between. The three phases fill rows 16 to 18, so the next heading
// stands in row 20.
TEST_F(PmsmWorkbook, StudySheetsKeepTheStoredPhaseOrderAndPlaceTheirSections) {
    const XlsxProbe p = book(full);
    const std::string b = "Back EMF Analysis", t = "Torque Ripple & On-Load";
    EXPECT_EQ(p.value(b, "A2"), "Simulation Parameters");
    EXPECT_EQ(p.value(b, "B3"), 1500.0);
    EXPECT_EQ(p.value(b, "B8"), 0.612346);
    EXPECT_EQ(p.value(b, "A14"), "Per-Phase Back-EMF Metrics");
    EXPECT_EQ(p.value(b, "A15"), "Phase");
    // The phases come as B, A, C, the order in which the file stores them. Sorting them by name,
    // or reading them into a map that sorts its keys, would break these three rows.
    EXPECT_EQ(p.value(b, "A16"), "Phase B");
    EXPECT_EQ(p.value(b, "A17"), "Phase A");
    EXPECT_EQ(p.value(b, "A18"), "Phase C");
    // Under a table header the first row is tinted, the reverse of the label and value rows, whose
    // first row is white (B14 of the torque sheet below).
    EXPECT_EQ(p.style(b, "A16").fill_color, kAlt);
    EXPECT_EQ(p.style(b, "A17").fill_color, kWhite);
    EXPECT_EQ(p.style(b, "A18").fill_color, kAlt);
    EXPECT_EQ(p.value(b, "B16"), 12.3457);
    EXPECT_EQ(p.value(b, "A20"), "Core Loss \u2013 No Load");
    EXPECT_EQ(p.value(b, "B24"), 133.33);
    // Material coefficients are not rounded like the other figures: four or six decimals would cut
    // 0.0123456789012345 short. Going through num makes this a comparison of doubles with a
    // tolerance of a few units in the last place.
    EXPECT_DOUBLE_EQ(num(p, b, "B25"), 0.0123456789012345);  // kh as stored
    EXPECT_EQ(p.value(b, "A29"), "Magnet Eddy Loss \u2013 No Load");
    EXPECT_EQ(p.value(b, "A36"), "Segmentation Factor");
    EXPECT_FALSE(p.has_cell(b, "A37"));
    EXPECT_TRUE(p.merges(b) == (std::vector<std::string>{"A2:B2", "A14:E14", "A20:B20", "A29:B29"}));

    // The same section order on load, with copper loss added in front. Its core loss section has
    // four rows, 28 to 31, so the magnet heading comes in row 33.
    EXPECT_EQ(p.value(t, "A13"), "Copper Loss");
    EXPECT_EQ(p.value(t, "B14"), 0.123457);
    EXPECT_EQ(p.style(t, "B14").fill_color, kWhite);
    EXPECT_EQ(p.value(t, "B18"), 2.0);  // parallel paths as stored
    EXPECT_EQ(p.value(t, "A21"), "Per-Phase Average Copper Loss");
    EXPECT_EQ(p.value(t, "A22"), "Phase");
    EXPECT_EQ(p.value(t, "A23"), "Phase B");
    EXPECT_EQ(p.value(t, "A27"), "Core Loss \u2013 On Load");
    EXPECT_EQ(p.value(t, "A31"), "Electrical Freq (Hz)");  // four on-load rows, no kh
    EXPECT_EQ(p.value(t, "A33"), "Magnet Eddy Loss \u2013 On Load");
    EXPECT_EQ(p.value(t, "A36"), "Electrical Freq (Hz)");
    EXPECT_FALSE(p.has_cell(t, "A37"));
    EXPECT_EQ(p.column_width(t, 2), 25);
}

// The voltage the on-load point needs stands beside its figures, with the warning when the bus
// cannot give it; the sections below move down by those rows.
TEST_F(PmsmWorkbook, TheOnLoadSheetHoldsTheRequiredVoltageAndTheBusWarning) {
    const std::string t = "Torque Ripple & On-Load";
    Json results = full;
    // Both voltages are stored as peak values and shown as RMS, divided by the square root of 2:
    // 212.4 / 1.41421 = 150.1895 and 173.205 / 1.41421 = 122.4744. The warning's sentence rounds
    // the same two figures to two decimals.
    results["torque_ripple"]["drive_voltage"] = {{"V_required_V", 212.4}, {"V_limit_V", 173.205}, {"exceeds_dc_bus", true}};
    const XlsxProbe p = book(results);
    EXPECT_EQ(p.value(t, "A11"), "Br Yoke Load (T)");
    EXPECT_EQ(p.value(t, "A12"), "Required Phase Voltage (V)");
    EXPECT_EQ(p.value(t, "B12"), 150.1895);
    EXPECT_EQ(p.style(t, "A12").fill_color, kAlt);
    EXPECT_EQ(p.value(t, "A13"), "Available Phase Voltage (V)");
    EXPECT_EQ(p.value(t, "B13"), 122.4744);
    EXPECT_EQ(p.value(t, "A14"), "Drive Voltage Warning");
    EXPECT_EQ(p.value(t, "B14"),
              "The on-load point needs 150.19 V (RMS) per phase, above the 122.47 V the DC bus gives: the drive "
              "cannot supply this point, and the on-load figures are not reachable from this bus.");
    // The three added rows take 12 to 14 and row 15 is the blank one, so copper loss moves from
    // row 13 to 16 and core loss from 27 to 30.
    EXPECT_FALSE(p.has_cell(t, "A15"));
    EXPECT_EQ(p.value(t, "A16"), "Copper Loss");
    EXPECT_EQ(p.value(t, "A30"), "Core Loss \u2013 On Load");

    // Within the bus: the two voltages, no warning.
    results["torque_ripple"]["drive_voltage"]["exceeds_dc_bus"] = false;
    const XlsxProbe q = book(results);
    EXPECT_EQ(q.value(t, "A12"), "Required Phase Voltage (V)");
    EXPECT_EQ(q.value(t, "A13"), "Available Phase Voltage (V)");
    EXPECT_FALSE(q.has_cell(t, "A14"));
    EXPECT_EQ(q.value(t, "A15"), "Copper Loss");
}

// A switched-reluctance sweep stores the torque's extremes alone: the mean and the ripple it
// did not compute stay empty, never a made-up zero.
TEST_F(PmsmWorkbook, TorqueFiguresAStudyDidNotMakeStayEmpty) {
    Json results = full;
    // The whole statistics object is replaced, so the mean and the ripple have no entry at all.
    // Their labels stay in rows 3 and 6, which keeps the rows of the extremes where they are in a
    // complete study.
    results["torque_ripple"]["torque_statistics"] = Json{{"maximum_Nm", 2.5}, {"minimum_Nm", -2.5}};
    const XlsxProbe p = book(results);
    const std::string t = "Torque Ripple & On-Load";
    EXPECT_EQ(p.value(t, "A3"), "Average Torque (Nm)");
    EXPECT_TRUE(p.value(t, "B3").is_null()) << p.value(t, "B3");
    EXPECT_EQ(p.value(t, "B4"), 2.5);
    EXPECT_EQ(p.value(t, "B5"), -2.5);
    EXPECT_EQ(p.value(t, "A6"), "Torque Ripple (%)");
    EXPECT_TRUE(p.value(t, "B6").is_null()) << p.value(t, "B6");
}

// Each case takes one section out of a complete study and checks where the following ones land,
// and then the rule for which "error" entries turn a whole study into a notice.
TEST_F(PmsmWorkbook, OptionalSectionsTakeNoRowsWhenLeftOut) {
    struct Case {
        const char* what;
        const char* section;
        Json::json_pointer at;
        Json value;
        const char* sheet;
        std::vector<std::pair<const char*, const char*>> cells;  // ref, text ("" absent)
    };
    // The moves can be worked out from the complete book. Without core loss, the magnet heading
    // goes from row 29 to 20. Without copper loss, core loss goes from 27 to 14. With no per-phase
    // entries, the table keeps its heading and header, and core loss goes up by the three phase
    // rows, from 27 to 24.
    const Case cases[] = {
        {"core loss off", "back_emf", Json::json_pointer("/back_emf/core_loss_NL"), Json::object(), "Back EMF Analysis",
         {{"A20", "Magnet Eddy Loss \u2013 No Load"}, {"A21", "Total Magnet Loss (W)"}}},
        {"copper loss unusable", "torque_ripple", Json::json_pointer("/torque_ripple/copper_loss"),
         Json{{"error", "no resistance"}}, "Torque Ripple & On-Load",
         {{"A13", ""}, {"A14", "Core Loss \u2013 On Load"}, {"A18", "Electrical Freq (Hz)"},
          {"A20", "Magnet Eddy Loss \u2013 On Load"}}},
        {"no per-phase copper loss", "torque_ripple",
         Json::json_pointer("/torque_ripple/copper_loss/per_phase_avg_copper_loss_W"), Json::object(),
         "Torque Ripple & On-Load", {{"A21", "Per-Phase Average Copper Loss"}, {"A22", "Phase"}, {"A23", ""},
                                     {"A24", "Core Loss \u2013 On Load"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json results = full;
        // Indexing with a JSON pointer walks the path and replaces what stands at its end, so the
        // rest of the study stays complete.
        results[c.at] = c.value;
        const XlsxProbe p = book(results);
        for (const auto& [ref, text] : c.cells) {
            // An empty text is recognised by its first character being the terminator, and then
            // the cell must not exist at all, not merely be blank. The if and else need no braces
            // because GoogleTest's macros are built so that this else goes with the outer if.
            if (*text)
                EXPECT_EQ(p.value(c.sheet, ref), text) << ref;
            else
                EXPECT_FALSE(p.has_cell(c.sheet, ref)) << ref;
        }
    }

    // An "error" entry that is empty leaves the study usable; a text makes the notice.
    for (const Json& error : {Json(""), Json(nullptr), Json(false), Json(0)}) {
        // Empty text, null, false and 0 all count as no error, so testing whether the key is there
        // would not be enough to tell a failed study.
        Json results = full;
        results["back_emf"]["error"] = error;
        EXPECT_EQ(book(results).value("Back EMF Analysis", "A2"), "Simulation Parameters") << error.dump();
    }
    Json failed = full;
    // The rest of the study is still complete here; one character of error text is enough to drop
    // all its sections. The column widths are set even so, which is why column 5 still has 18.
    failed["back_emf"]["error"] = "x";
    const XlsxProbe p = book(failed);
    EXPECT_EQ(p.cells("Back EMF Analysis"), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(p.column_width("Back EMF Analysis", 5), 18);
}

// A loss the study could not resolve reads as its note in its row, never as a number.
TEST_F(PmsmWorkbook, ALossNotResolvedReadsAsItsNote) {
    const std::string note = "not resolved at 10 steps; 144 steps resolve it";
    Json results = full;
    // These references point into results and the keys they pass through are already there. Take
    // such a reference anew after adding a key to the object that holds it, since an insertion may
    // move the entries.
    Json& core = results["back_emf"]["core_loss_NL"];
    core["rotor_core_loss_W"] = core["total_core_loss_W"] = nullptr;
    // The notes are keyed by the name of the field they explain, so each finds its own row: rotor
    // in B22, total in B23. The stator has no note and keeps its number in B21.
    core["not_resolved"] = Json{{"rotor_core_loss_W", note}, {"total_core_loss_W", note}};
    Json& magnet = results["torque_ripple"]["magnet_loss_L"];
    magnet["total_magnet_loss_W"] = nullptr;
    magnet["not_resolved"] = Json{{"total_magnet_loss_W", note}};
    const XlsxProbe p = book(results);
    const std::string b = "Back EMF Analysis", t = "Torque Ripple & On-Load";
    EXPECT_EQ(p.value(b, "A22"), "Rotor Core Loss (W)");
    EXPECT_EQ(p.value(b, "B22"), note);
    EXPECT_EQ(p.value(b, "B23"), note);
    EXPECT_TRUE(p.value(b, "B21").is_number());  // the stator's stands
    EXPECT_EQ(p.value(t, "A34"), "Total Magnet Loss (W)");
    EXPECT_EQ(p.value(t, "B34"), note);
    // The map's figures without its rotor side, or with its stator loss short, say so beside
    // its parameters, and then what its losses come from.
    EXPECT_FALSE(p.has_cell("Efficiency Map Parameters", "A23"));
    // The parameters end in row 22, so the first extra row is 23. Each kind of note takes a row
    // when it has something to say, and the sheet ends after the last.
    const std::string left_out = "rotor iron and magnet loss left out: not resolved at 5 rotor sweep steps";
    results["efficiency_map"]["not_resolved"] = Json{{"efficiency_pct", left_out}};
    const XlsxProbe q = book(results);
    EXPECT_EQ(q.value("Efficiency Map Parameters", "A23"), "Loss Notes");
    EXPECT_EQ(q.value("Efficiency Map Parameters", "B23"), left_out);
    EXPECT_FALSE(q.has_cell("Efficiency Map Parameters", "A24"));
    const std::string coverage = "stator iron loss over 30 places of the electrical period";
    results["efficiency_map"]["not_resolved"] =
        Json{{"efficiency_pct", "stator iron loss not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"}};
    // With both entries present the loss note comes first, in row 23, and the origin of the losses
    // follows in row 24.
    results["efficiency_map"]["loss_coverage"] = coverage;
    const XlsxProbe r = book(results);
    EXPECT_EQ(r.value("Efficiency Map Parameters", "B23"),
              "stator iron loss not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it");
    EXPECT_EQ(r.value("Efficiency Map Parameters", "A24"), "Losses From");
    EXPECT_EQ(r.value("Efficiency Map Parameters", "B24"), coverage);
}

// A map built without some of its table points names them beside its parameters.
TEST_F(PmsmWorkbook, AMapsLostTablePointsAreNamed) {
    Json results = full;
    const std::string named = "1 of 109 table points could not be solved, tried twice, and is left out: Id=-50.0, "
                              "Iq=30.0 (error: cannot write the solution). The map is empty where it needed it.";
    // The sheet shows the "note" text word for word. It takes row 23, the same row a loss note has
    // when that one stands alone, as the extra rows have no fixed places.
    results["efficiency_map"]["lost_points"] = Json{{"count", 1}, {"of", 109}, {"note", named}};
    const XlsxProbe p = book(results);
    EXPECT_EQ(p.value("Efficiency Map Parameters", "A23"), "Lost Table Points");
    EXPECT_EQ(p.value("Efficiency Map Parameters", "B23"), named);
    EXPECT_FALSE(p.has_cell("Efficiency Map Parameters", "A24"));
}

// A run whose steps did not resolve some figures keeps them as numbers, each with its note
// in the cell beside it: the mean torque with the d-q flux linkages', each phase's back-EMF
// in a last column, the stator's iron loss, the per-phase copper loss; the curves under
// their waveform sheet's rows.
TEST_F(PmsmWorkbook, AMarkedRunCarriesItsMarksBesideItsFigures) {
    // Three different texts, so that a mark put beside the wrong figure shows up as a wrong text
    // and not as a match by chance.
    const std::string mean = "not resolved at 10 steps; 11 steps resolve it";
    const std::string ripple = "not resolved at 10 steps; 26 steps resolve it";
    const std::string shape = "not resolved at 10 steps; 39 steps resolve it";
    Json results = full;
    Json& stats = results["torque_ripple"]["torque_statistics"];
    // The second mean, from the d-q flux linkages, has no row of its own. It is added to the mark
    // beside the average with four decimals: 5.0 becomes "; 5.0000 N·m from the d-q flux
    // linkages".
    stats["average_dq_Nm"] = 5.0;
    stats["not_resolved"] = {{"average_Nm", mean}, {"maximum_Nm", ripple}, {"minimum_Nm", ripple}, {"ripple_percent", ripple}};
    // The loop marks every phase. In the note cell the RMS mark comes first, then the fundamental
    // with four decimals (13.0 as 13.0000), then one shared mark for the maximum, the peak-peak
    // and the THD.
    for (auto& [phase, m] : results["back_emf"]["back_emf_analysis"].items()) {
        m["fundamental_RMS_V"] = 13.0;
        m["not_resolved"] = {{"RMS_V", shape}, {"Max_V", shape}, {"Peak_to_Peak_V", shape}, {"THD_percent", shape}};
    }
    // At no load the torque is the cogging torque, and that is the name its note has under the
    // no-load waveforms.
    results["back_emf"]["not_resolved"] = {{"torque_Nm", "not resolved at 10 steps; 144 steps resolve it"}};
    Json& core = results["back_emf"]["core_loss_NL"];
    // The total is marked along with the stator because it contains the stator's loss. The
    // per-step entry belongs to a curve, so its note goes to the waveform sheet and not beside a
    // figure.
    core["not_resolved"] = {{"stator_core_loss_W", shape}, {"total_core_loss_W", shape}, {"per_step_stator_loss_W", shape}};
    results["torque_ripple"]["copper_loss"]["not_resolved"] = {{"per_phase_avg_copper_loss_W", "not resolved at 2 steps; 4 steps resolve it"}};
    // The plain book is the measure: a marked figure must equal the unmarked one, and the note
    // cells must not exist there.
    const XlsxProbe p = book(results), plain = book(full);
    const std::string b = "Back EMF Analysis", t = "Torque Ripple & On-Load";
    EXPECT_EQ(p.value(t, "A3"), "Average Torque (Nm)");
    EXPECT_EQ(p.value(t, "B3"), plain.value(t, "B3"));
    EXPECT_EQ(p.value(t, "C3"), mean + "; 5.0000 N\u00b7m from the d-q flux linkages");
    EXPECT_EQ(p.value(t, "C4"), ripple);
    EXPECT_EQ(p.value(t, "C6"), ripple);
    EXPECT_FALSE(plain.has_cell(t, "C3"));
    // The metrics table gains its last column only where a phase is marked.
    const int header = 15;
    EXPECT_EQ(p.value(b, "F" + std::to_string(header)), "Note");
    EXPECT_FALSE(plain.has_cell(b, "F" + std::to_string(header)));
    EXPECT_EQ(p.value(b, "F" + std::to_string(header + 1)),
              "RMS " + shape + "; its fundamental 13.0000 V RMS; Max, peak-peak and THD " + shape);
    EXPECT_EQ(p.value(b, "B" + std::to_string(header + 1)), plain.value(b, "B" + std::to_string(header + 1)));
    EXPECT_EQ(p.value(b, "A21"), "Stator Core Loss (W)");
    EXPECT_TRUE(p.value(b, "B21").is_number());
    EXPECT_EQ(p.value(b, "C21"), shape);
    EXPECT_EQ(p.value(b, "C23"), shape);  // the total holds the stator's
    EXPECT_FALSE(p.has_cell(b, "C22"));   // the rotor's stands
    const long copper = 12 + 2 + 6 + 1 + 2 + 1;  // the per-phase table's first row
    EXPECT_EQ(p.value(t, "C" + std::to_string(copper)), "not resolved at 2 steps; 4 steps resolve it");
    // Under the no-load waveforms, the cogging and the stator's per-step curve.
    const std::string w = "No-Load Waveforms";
    // Data rows start at 3, one for each angle, and one blank row separates them from the notes.
    // With 4 angles the data fill rows 3 to 6, row 7 is empty, and the notes stand in rows 8 and
    // 9.
    const std::size_t rows = full["back_emf"]["angles_degrees"].size();
    EXPECT_EQ(p.value(w, "A" + std::to_string(3 + rows + 1)),
              "Cogging Torque (Nm): not resolved at 10 steps; 144 steps resolve it");
    EXPECT_EQ(p.value(w, "A" + std::to_string(3 + rows + 2)), "Core Loss Stator NL (W): " + shape);
    EXPECT_FALSE(plain.has_cell(w, "A" + std::to_string(3 + rows + 1)));
    // The on-load torque curve gets a single line for two marks, the mean's and the ripple's,
    // under the same row rule as the no-load sheet.
    EXPECT_EQ(p.value("On-Load Waveforms", "A" + std::to_string(3 + full["torque_ripple"]["angles_degrees"].size() + 1)),
              "Torque (Nm): mean " + mean + "; ripple " + ripple);
}

// Both sheets show the same voltage limit with different rounding, and both must cope with gaps:
// the curve with values missing at its end, the map with parameters missing.
TEST_F(PmsmWorkbook, CurveAndMapParameterSheets) {
    const XlsxProbe p = book(full);
    const std::string c = "Torque Speed Curve";
    EXPECT_EQ(p.value(c, "B4"), 230.940107675);  // V_max unrounded here
    EXPECT_EQ(p.value(c, "B8"), 2500.46);
    EXPECT_EQ(p.value(c, "A11"), "Speed (RPM)");
    // The curve's table begins in row 12 and ends in row 61, so it has 50 points, the last at 5000
    // rpm.
    EXPECT_EQ(p.value(c, "A12"), 987.65);
    EXPECT_EQ(p.value(c, "B12"), 1.2346);
    EXPECT_EQ(p.style(c, "A12").fill_color, kAlt);
    EXPECT_EQ(p.style(c, "A13").fill_color, kWhite);
    EXPECT_EQ(p.value(c, "A61"), 5000.0);
    EXPECT_EQ(p.value(c, "G59"), 200.0);
    // Column G has no values for the last two points. The cells are still written, blank, so the
    // table keeps its full shape down to row 61.
    EXPECT_TRUE(p.value(c, "G60").is_null());
    EXPECT_TRUE(p.value(c, "G61").is_null());
    EXPECT_TRUE(p.has_cell(c, "G61"));
    EXPECT_FALSE(p.has_cell(c, "A62"));

    const std::string m = "Efficiency Map Parameters";
    EXPECT_EQ(p.value(m, "A2"), "Parameter");
    EXPECT_EQ(p.value(m, "B5"), "21 x 21");
    EXPECT_EQ(p.value(m, "B12"), 230.94);  // V_max rounded here
    EXPECT_EQ(p.value(m, "B18"), 0.093457);
    EXPECT_EQ(p.value(m, "B21"), "Yes");
    EXPECT_EQ(p.value(m, "B22"), "No");

    // A missing grid size shows as a question mark beside the one that is known, and a missing
    // flag reads as No.
    Json partial = full;
    partial["efficiency_map"]["simulation_parameters"].erase("grid_n_iq");
    partial["efficiency_map"]["simulation_parameters"].erase("core_loss_enabled");
    const XlsxProbe q = book(partial);
    EXPECT_EQ(q.value(m, "B5"), "21 x ?");
    EXPECT_EQ(q.value(m, "B21"), "No");
}

// Covers two tables with axes on both sides. The grid is a single table with frozen headings,
// while the look-up sheet stacks four tables and freezes nothing.
TEST_F(PmsmWorkbook, EfficiencyGridAndLookUpTable) {
    const XlsxProbe p = book(full);
    const std::string g = "Efficiency Map Grid";
    EXPECT_EQ(p.value(g, "A2"), "Speed \\ Torque");
    EXPECT_EQ(p.style(g, "A2").horizontal, "center");
    EXPECT_EQ(p.style(g, "A2").fill_color, "1E3A5F");
    // The optional is asserted before it is used, since reading an empty one is undefined. One
    // column and two rows are frozen, the speeds and the title with the torque header, so B3 is
    // the first cell that scrolls.
    const auto pane = p.pane(g);
    ASSERT_TRUE(pane.has_value());
    EXPECT_EQ(pane->x_split, 1);
    EXPECT_EQ(pane->y_split, 2);
    EXPECT_EQ(pane->top_left, "B3");
    EXPECT_EQ(p.value(g, "A3"), 600.0);
    EXPECT_TRUE(p.style(g, "A3").font.bold);
    EXPECT_EQ(p.value(g, "B3"), 90.12);
    // A missing point: a blank cell with the data font and border.
    EXPECT_TRUE(p.value(g, "D3").is_null());
    EXPECT_EQ(p.style(g, "D3").font.size, 9);
    EXPECT_EQ(p.style(g, "D3").left.color, "AAAAAA");
    // A text in place of a number goes into the cell as that text, unlike a null, which leaves a
    // blank but styled cell.
    EXPECT_EQ(p.value(g, "F3"), "nan");
    // The number of rows follows the grid and not the speed axis: 8 grid rows fill rows 3 to 10,
    // and the two speeds left over get no row.
    EXPECT_TRUE(p.has_cell(g, "A10"));  // 10 speeds, 8 grid rows
    EXPECT_FALSE(p.has_cell(g, "A11"));
    EXPECT_EQ(p.column_width(g, 1), 14);
    EXPECT_EQ(p.column_width(g, 6), 9);

    // With three Id values a table takes six rows: heading, axis row, three data rows and a blank.
    // The headings therefore stand in rows 4, 10, 16 and 22, and the last data row is 22 + 4 = 26.
    const std::string l = "Flux & Inductance LUT";
    EXPECT_EQ(p.value(l, "A2"), "psi_pm = 0.093457 Wb   |   Inductance type: Apparent   |   Rotor steps: 5");
    EXPECT_EQ(p.value(l, "A4"), "psi_d (Wb)");
    EXPECT_EQ(p.value(l, "A5"), "Id \\ Iq");
    EXPECT_EQ(p.value(l, "C5"), 5.0);
    EXPECT_EQ(p.value(l, "A6"), -10.0);
    EXPECT_EQ(p.value(l, "B6"), 0.123457);
    EXPECT_EQ(p.value(l, "A10"), "psi_q (Wb)");
    EXPECT_EQ(p.value(l, "A16"), "Ld (mH)");
    EXPECT_EQ(p.value(l, "B18"), 1.2345);
    EXPECT_TRUE(p.value(l, "D18").is_null());
    EXPECT_EQ(p.value(l, "A22"), "Lq (mH)");
    EXPECT_EQ(p.value(l, "A26"), 0.0);
    EXPECT_FALSE(p.has_cell(l, "A27"));
    EXPECT_FALSE(p.pane(l).has_value());
    EXPECT_EQ(p.last_sized_column(l), 5);

    struct Info {
        Json psi;  // null: left out, with the type and the steps
        const char* line;
    };
    // The info line is compared character by character, spaces included. Missing entries leave
    // their label with nothing after it, a missing flux reads 0, and 5e-05 shows that small values
    // take the exponent form and not a row of zeros.
    const Info infos[] = {{Json(), "psi_pm = 0 Wb   |   Inductance type:    |   Rotor steps: "},
                          {Json(5e-05), "psi_pm = 5e-05 Wb   |   Inductance type: Apparent   |   Rotor steps: 5"}};
    for (const Info& info : infos) {
        Json results = full;
        Json& lut = results["efficiency_map"]["flux_lut"];
        if (info.psi.is_null()) {
            lut.erase("psi_pm_Wb");
            lut.erase("inductance_type");
            lut.erase("rotor_steps");
        } else {
            lut["psi_pm_Wb"] = info.psi;
        }
        EXPECT_EQ(book(results).value(l, "A2"), info.line);
    }
    Json no_iq = full;
    // An empty axis is treated as no table at all, so the sheet shows its notice instead of
    // headings over nothing.
    no_iq["efficiency_map"]["flux_lut"]["Iq_axis"] = Json::array();
    EXPECT_EQ(book(no_iq).value(l, "A2"),
              "Flux / Inductance LUT not available (efficiency map not run, or produced an error).");
}

// Checks how the columns are laid out from the stored phases, and how short lists, nulls and
// missing or failed inductances appear in them.
TEST_F(PmsmWorkbook, WaveformSheets) {
    Json results = full;
    // Phases stored C, A, B keep that order.
    results["back_emf"]["back_emf_V"] = {{"C", {1.0, 2.0, 3.0, 4.0}}, {"A", {1.0}}, {"B", Json::array()}};
    const XlsxProbe p = book(results);
    const std::string n = "No-Load Waveforms";
    EXPECT_EQ(p.value(n, "A1"), "No-Load Waveforms vs Rotor Angle (Back-EMF, Cogging, Flux, Losses)");
    const std::vector<std::pair<const char*, const char*>> headers = {
        {"A2", "Angle (deg)"},          {"B2", "Induced Voltage C (V)"},   {"C2", "Induced Voltage A (V)"},
        {"D2", "Induced Voltage B (V)"}, {"E2", "Flux Linkage C (Wb)"},    {"H2", "Cogging Torque (Nm)"},
        {"I2", "Core Loss Stator NL (W)"}, {"L2", "Ld NL (mH)"},          {"M2", "Lq NL (mH)"}};
    for (const auto& [ref, text] : headers) EXPECT_EQ(p.value(n, ref), text) << ref;
    EXPECT_TRUE(p.value(n, "E3").is_null());  // no "C" flux linkage: a blank column
    EXPECT_EQ(p.value(n, "C3"), 1.0);
    EXPECT_TRUE(p.value(n, "C4").is_null());  // a shorter list ends in blanks
    EXPECT_TRUE(p.value(n, "H5").is_null());  // a null torque
    EXPECT_EQ(p.value(n, "L3"), 1.2);
    EXPECT_EQ(p.style(n, "A3").fill_color, kAlt);
    EXPECT_EQ(p.style(n, "A4").fill_color, kWhite);
    EXPECT_FALSE(p.has_cell(n, "A7"));
    EXPECT_EQ(p.column_width(n, 1), 14);
    EXPECT_EQ(p.column_width(n, 13), 16);

    const std::string o = "On-Load Waveforms";
    EXPECT_EQ(p.value(o, "B2"), "Torque (Nm)");
    EXPECT_EQ(p.value(o, "C2"), "Current Phase B (A)");
    EXPECT_EQ(p.value(o, "I2"), "Copper Loss Total (W)");
    EXPECT_EQ(p.value(o, "N2"), "Lq (mH)");
    // On load the same count gives angle, torque, three currents, three flux linkages, copper
    // loss, three core losses, Ld and Lq: 14 columns, up to N.
    EXPECT_EQ(p.last_sized_column(o), 14);

    const std::string a = "Air-Gap Flux Density";
    EXPECT_EQ(p.value(a, "A1"), "Air-Gap Flux Density Around the Air Gap (per sample point)");
    EXPECT_EQ(p.value(a, "A5"), 3.0);
    EXPECT_TRUE(p.value(a, "E5").is_null());
    EXPECT_FALSE(p.has_cell(a, "A6"));

    // An inductance that failed has no columns; one that is missing has blank ones.
    Json ind = full;
    // The two studies get different faults so one book can show both outcomes: a stored error
    // drops the two columns, a missing entry keeps their headers over blank cells.
    ind["back_emf"]["inductance"] = {{"error", "no solution"}};
    ind["torque_ripple"].erase("inductance");
    const XlsxProbe q = book(ind);
    EXPECT_FALSE(q.has_cell(n, "L2"));
    EXPECT_EQ(q.value(o, "M2"), "Ld (mH)");
    EXPECT_TRUE(q.value(o, "M3").is_null());

    // A step without an apparent inductance says why, in the results page's words; an
    // incremental one's gap stays blank.
    for (const char* type : {"Apparent", "Incremental"}) {
        Json gap = full;
        gap["torque_ripple"]["inductance"]["type"] = type;
        // Only the first step loses its Ld, so row 3 has the gap and M4 must still be a number.
        // The explanation belongs to a single step, not to the column.
        gap["torque_ripple"]["inductance"]["Ld_H"][0] = nullptr;
        const XlsxProbe g = book(gap);
        if (std::string(type) == "Apparent") EXPECT_EQ(g.value(o, "M3"), "Undefined (Id \u2248 0)");
        else EXPECT_TRUE(g.value(o, "M3").is_null());
        EXPECT_TRUE(g.value(o, "M4").is_number());
    }
}

// Covers sizes that small data cannot reach: column names of two letters and row numbers of four
// digits, built in code because the stored file has three phases.
TEST_F(PmsmWorkbook, WideAndLongSeriesSheets) {
    // Ten phases on load: 28 columns, sized past Z.
    Json results = Json::object();
    Json& tr = results["torque_ripple"];
    tr["angles_degrees"] = {0.0, 1.0};
    tr["torque_Nm"] = {1.0, 2.0};
    // Each phase adds two columns, a current and a flux linkage. With ten phases that is angle,
    // torque, 10 + 10, copper loss, three core losses, Ld and Lq = 28, and column 28 is AB (26 +
    // 2).
    for (int k = 0; k < 10; ++k) {
        const std::string ph = "P" + std::to_string(k);
        tr["phase_currents_A"][ph] = {1.0, 2.0};
        tr["flux_linkages_Wb"][ph] = {0.1, 0.2};
    }
    tr["copper_loss"] = {{"per_step_total_copper_loss_W", {3.0, 4.0}}};
    tr["core_loss_L"] = {{"per_step_total_loss_W", {5.0, 6.0}}};
    tr["inductance"] = {{"Ld_H", {0.001, 0.002}}, {"Lq_H", {0.003, 0.004}}};
    // Only one air-gap array, 1000 samples.
    results["back_emf"] = {{"Bn_NL", Json(std::vector<double>(1000, 0.5))}};
    const XlsxProbe p = book(results);
    EXPECT_EQ(p.last_sized_column("On-Load Waveforms"), 28);
    EXPECT_EQ(p.value("On-Load Waveforms", "AB2"), "Lq (mH)");
    EXPECT_EQ(p.column_width("On-Load Waveforms", 28), 16);
    EXPECT_EQ(p.value("No-Load Waveforms", "A2"), "Back-EMF simulation was not run or produced an error.");
    const std::string a = "Air-Gap Flux Density";
    EXPECT_EQ(p.value(a, "A1002"), 1000.0);
    EXPECT_EQ(p.value(a, "B1002"), 0.5);
    EXPECT_TRUE(p.value(a, "C1002").is_null());
    EXPECT_FALSE(p.has_cell(a, "A1003"));

    // A failed on-load study beside a complete no-load one: the failure says why.
    Json half = full;
    // The error text is added to the notice after a colon and closed with a full stop. On the
    // air-gap sheet the no-load value in D5 stands, and the cells checked in columns E and G are
    // blank.
    half["torque_ripple"] = {{"error", "solver stopped"}};
    const XlsxProbe h = book(half);
    EXPECT_EQ(h.value("No-Load Waveforms", "A2"), "Angle (deg)");
    EXPECT_EQ(h.value("On-Load Waveforms", "A2"), "Torque-Ripple simulation was not run or produced an error: solver stopped.");
    EXPECT_EQ(h.value(a, "D5"), 0.33);
    EXPECT_TRUE(h.value(a, "E3").is_null());
    EXPECT_TRUE(h.value(a, "G3").is_null());
}

// Data of the wrong kind is not turned into a notice or a blank: the exporter throws, and the
// message names the entry, what it is and what it should be.
TEST_F(PmsmWorkbook, EntriesOfTheWrongKindEndTheExport) {
    struct Case {
        Json::json_pointer at;
        Json value;
        const char* message;
    };
    // The path in the message begins with the study's name for an entry inside a study, and with
    // "results." when the study itself has the wrong kind.
    const Case cases[] = {
        {Json::json_pointer("/back_emf/back_emf_analysis"), Json::array({1}),
         "back_emf.back_emf_analysis is a list, not a map"},
        {Json::json_pointer("/torque_speed_curve/speed_rpm"), "fast", "torque_speed_curve.speed_rpm is a text, not a list"},
        {Json::json_pointer("/efficiency_map"), Json::array(), "results.efficiency_map is a list, not a map"},
    };
    for (const Case& c : cases) {
        Json results = full;
        results[c.at] = c.value;
        xlsx::Workbook wb;
        try {
            _export_data_pmsm(wb, project, results, ExcelStyler());
            // Reached only if the export did not throw. An exception of another kind, such as the
            // JSON library's own type error, is not caught below and fails the test too.
            ADD_FAILURE() << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    Json coil = project;
    // The second coil becomes a number where a map is expected. The rule thus holds for the
    // project as well as for the results; here the kind of exception is checked and not its text.
    coil["WindingTable"][1] = 7;
    xlsx::Workbook wb;
    EXPECT_THROW(_export_data_pmsm(wb, coil, full, ExcelStyler()), std::runtime_error);
}

// Results from another source than the fixture's file must give the same twelve sheets. They hold
// no usable flux table, so that sheet falls back to its notice.
TEST_F(PmsmWorkbook, TheAnalyticalSolversFileExports) {
    std::ifstream in(checkout::test_data_dir() / "analytic" / "pmsm_simulation_results.json", std::ios::binary);
    // The empty braces stand for a default-made stream iterator, which marks the end of the input,
    // so the whole file is read.
    const Json results = infra::read_json(std::string{std::istreambuf_iterator<char>(in), {}});
    const XlsxProbe p = book(results, project);
    EXPECT_EQ(p.sheet_names(), kSheets);
    EXPECT_EQ(p.value("Flux & Inductance LUT", "A2"),
              "Flux / Inductance LUT not available (efficiency map not run, or produced an error).");
}

}  // namespace

namespace {

// Every text cell of every sheet, with where it is.
std::vector<std::pair<std::string, std::string>> texts_of(const XlsxProbe& p) {
    // Each entry pairs a place such as "Winding Table!A3" with the cell's text, so a search over
    // the whole book can say where it found a word. Numbers and blank cells are left out.
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& sheet : p.sheet_names())
        for (const std::string& ref : p.cells(sheet))
            if (const Json v = p.value(sheet, ref); v.is_string()) out.emplace_back(sheet + "!" + ref, v.get<std::string>());
    return out;
}

}  // namespace

// A switched-reluctance run of the engine (8/6, 5 A, 3000 rpm, the back-EMF study on and the
// sine-drive studies refused): its static study's figures and curves, no magnet item, no
// table of the zeros a motor without magnets gives at no load, and the refusals' reasons.
TEST_F(PmsmWorkbook, TheSwitchedReluctanceMotorsStaticStudyWithoutMagnetItems) {
    // The project and the results belong together here, unlike in most tests above, where the
    // project is left empty. The expected values are taken from the same results or worked out
    // from the motor's data.
    const Json results = load("srm_results.json");
    const Json proj = load("srm_project.json");
    const XlsxProbe p = book(results, proj);
    // Two names differ from kSheets, at indexes 4 and 10: the torque sheet becomes the static
    // study and the on-load waveforms become the static characteristic. The number and order of
    // the sheets stay the same.
    EXPECT_EQ(p.sheet_names(),
              (std::vector<std::string>{"Motor Design Parameters", "Winding Table", "Material & Drive Summary",
                                        "Back EMF Analysis", "SRM Static Study", "Torque Speed Curve",
                                        "Efficiency Map Parameters", "Efficiency Map Grid", "Flux & Inductance LUT",
                                        "No-Load Waveforms", "Static Characteristic", "Air-Gap Flux Density"}));
    const Json& s = results["torque_ripple"]["srm_static"];
    // Gathers the sheet as label and value, so the checks do not depend on row numbers. An A cell
    // without a neighbour in B, such as a heading, is passed over. If a label came twice, the
    // later row would win.
    std::map<std::string, Json> rows;
    for (const std::string& ref : p.cells("SRM Static Study"))
        if (ref[0] == 'A' && p.has_cell("SRM Static Study", "B" + ref.substr(1)))
            rows[p.value("SRM Static Study", ref).get<std::string>()] = p.value("SRM Static Study", "B" + ref.substr(1));
    EXPECT_EQ(rows["Phases"], 4);
    EXPECT_EQ(rows["Rotor Poles"], 6);
    // At 3000 rpm the rotor makes 50 turns a second, and its 6 poles give 50 x 6 = 300 Hz. Four
    // phases times 6 poles make 24 strokes per revolution.
    EXPECT_EQ(rows["Stroke Frequency (Hz)"], 300.0);
    EXPECT_EQ(rows["Strokes per Revolution"], 24);
    EXPECT_EQ(rows["Excited Phase"], "Phase A");
    // The sheet rounds its figures, so the comparison with the stored ones allows a small
    // difference. Inductances are stored in henries and shown in millihenries, hence the factor
    // 1e3.
    EXPECT_NEAR(rows["Aligned Flux Linkage (Wb)"].get<double>(), s["psi_aligned_Wb"].get<double>(), 1e-6);
    EXPECT_NEAR(rows["Unaligned Flux Linkage (Wb)"].get<double>(), s["psi_unaligned_Wb"].get<double>(), 1e-6);
    EXPECT_NEAR(rows["Aligned Inductance (mH)"].get<double>(), 1e3 * s["L_aligned_H"].get<double>(), 1e-4);
    EXPECT_NEAR(rows["Unaligned Inductance (mH)"].get<double>(), 1e3 * s["L_unaligned_H"].get<double>(), 1e-4);
    // The peak is the larger of the two extremes by size, whatever its direction: with 2 and -3 Nm
    // it would be 3.
    EXPECT_NEAR(rows["Peak Static Torque (Nm)"].get<double>(),
                std::max(s["torque_max_Nm"].get<double>(), -s["torque_min_Nm"].get<double>()), 1e-4);

    // The curves over the rotor-pole pitch: angle, torque, and phase A's inductance, its
    // flux linkage over the phase current (5 A).
    const Json& tr = results["torque_ripple"];
    EXPECT_EQ(p.value("Static Characteristic", "A2"), "Angle (deg)");
    EXPECT_EQ(p.value("Static Characteristic", "B2"), "Torque (Nm)");
    // Data start in row 3, so row 2 + n has the last of the n angles. It is 60 degrees, the
    // rotor-pole pitch of 360 / 6.
    const std::size_t n = tr["angles_degrees"].size();
    EXPECT_EQ(p.value("Static Characteristic", "A" + std::to_string(2 + n)), 60.0);
    // Finds the column by its header, as its letter depends on how many columns come before it. A
    // reference of two characters ending in 2 is a header in columns A to Z; A12 also ends in 2
    // but is longer.
    std::string inductance_col;
    for (const std::string& ref : p.cells("Static Characteristic"))
        if (ref.back() == '2' && ref.size() == 2 && p.value("Static Characteristic", ref) == "Inductance Phase A (mH)")
            inductance_col = ref.substr(0, 1);
    // Stops the test here if the header was not found, because the loop below would otherwise
    // build references without a column letter.
    ASSERT_FALSE(inductance_col.empty());
    // Flux linkage over current gives the inductance: 0.05 Wb / 5 A = 0.01 H, shown as 10 mH. Row
    // 3 + k belongs to step k.
    for (std::size_t k = 0; k < n; ++k)
        EXPECT_NEAR(p.value("Static Characteristic", inductance_col + std::to_string(3 + k)).get<double>(),
                    1e3 * tr["flux_linkages_Wb"]["Phase A"][k].get<double>() / 5.0, 1e-5)
            << k;

    // The search is case-sensitive, which matters: it catches item labels such as "Magnet Eddy
    // Loss" but lets pass the notice about a motor without magnets, checked next.
    for (const auto& [where, text] : texts_of(p)) {
        EXPECT_EQ(text.find("Magnet"), std::string::npos) << where << ": " << text;
        EXPECT_EQ(text.find("RMS (V)"), std::string::npos) << where << ": " << text;
    }
    // rfind with position 0 can match only at the very start, so a result of 0 means that the
    // notice begins with this text; what follows it is left open.
    EXPECT_EQ(p.value("Back EMF Analysis", "A2").get<std::string>().rfind("A motor without magnets has no back-EMF", 0),
              0u);
    EXPECT_FALSE(p.has_cell("Air-Gap Flux Density", "B2")) << "no-load samples of a motor without magnets";
    // The refused studies keep the usual notice with the reason after the colon. Both parts are
    // looked for separately, so the name of the study in between can differ from sheet to sheet.
    for (const char* sheet : {"Torque Speed Curve", "Efficiency Map Parameters", "Efficiency Map Grid"}) {
        const std::string notice = p.value(sheet, "A2");
        EXPECT_NE(notice.find("was not run or produced an error: "), std::string::npos) << sheet << ": " << notice;
        EXPECT_NE(notice.find("is not computed for a switched-reluctance motor"), std::string::npos) << notice;
    }
}
