// "Export Data" with the real family writers: records of the wrong shape end in "Export
// Error" and leave the user's file as it was; the next good export writes the workbook.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "app/selection/motor_selection_page.hpp"
#include "core/export/workbook_writers.hpp"
#include "core/infra/json/reader.hpp"
#include "export_fixture.hpp"
#include "support/xlsx_probe.hpp"
#include "support/checkout_paths.hpp"

namespace {

namespace fs = std::filesystem;

// Exports sample records through the real family writers after spoiling one field at a time, and
// checks that the message names the field, the kind found and the kind wanted. SetUp registers the
// writers and places a plain text under the target name, so any write to that file shows. Each
// case then puts good data back, exports again with the same page, checks one cell and restores
// the text, which keeps the cases independent of each other.
std::string data_text(const std::string& name) {
    // Binary mode keeps the bytes as stored. A file that cannot be opened reads as an empty text
    // here, with no error of its own.
    std::ifstream in(checkout::test_data_dir() / "export" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
Json data(const std::string& name) { return infra::read_json(data_text(name)); }

class FamilyExport : public export_test::ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        export_util::register_workbook_writers();
        // Every export in these tests aims at this existing file, so a failure can be checked for
        // leaving it alone.
        write_file("kept.xlsx", kEarlier);
    }
    // Runs the command on a page without a main window, which reads the working folder.
    void export_to_kept(GraphsPage& page) { run(page, QString::fromStdString(target().string())); }
    fs::path target() const { return work() / "kept.xlsx"; }
    // Call it right after the failed export, with the record count taken just before it. A failed
    // ASSERT in here leaves only this helper; the calling test goes on.
    void expect_error(const std::string& text, std::size_t records_before) {
        ASSERT_FALSE(titles().empty());
        EXPECT_EQ(last_box().title, QStringLiteral("Export Error"));
        EXPECT_EQ(last_box().text, QStringLiteral("Failed to save Excel file:\n") + QString::fromStdString(text));
        EXPECT_EQ(export_test::file_text(target()), kEarlier);
        EXPECT_EQ(uncaught_records(), records_before + 1);
    }
    static constexpr const char* kEarlier = "the user's earlier workbook";
};

TEST_F(FamilyExport, BadPermanentMagnetResults) {
    const Json full = data("pmsm_full.json");
    const Json project = data("pmsm_project.json");
    GraphsPage page;
    struct Case {
        const char* what;
        Json results, project;
        std::string text;
    };
    // Each copy gets one wrong field and stays good elsewhere, so the message can only come from
    // that field.
    Json list_analysis = full, text_speeds = full, number_coil = project;
    list_analysis["back_emf"]["back_emf_analysis"] = Json::array({1, 2});
    text_speeds["torque_speed_curve"]["speed_rpm"] = "1500";
    // Messages count rows from 1, so index 0 is reported as "WindingTable row 1".
    number_coil["WindingTable"][0] = 3;
    const Case cases[] = {
        {"analysis a list", list_analysis, project, "back_emf.back_emf_analysis is a list, not a map"},
        {"speeds a text", text_speeds, project, "torque_speed_curve.speed_rpm is a text, not a list"},
        {"coil row a number", full, number_coil, "WindingTable row 1 is a number, not a map"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("pmsm_simulation_results.json", c.results.dump());
        write_file("project_data.json", c.project.dump());
        // Taken after the files are written and before the export, so the one added record belongs
        // to this case.
        const std::size_t records = uncaught_records();
        export_to_kept(page);
        expect_error(c.text, records);

        // The good files replace the spoiled ones under the same names, and the same page must
        // pick them up, so an earlier failure may not stick.
        write_file("pmsm_simulation_results.json", data_text("pmsm_full.json"));
        write_file("project_data.json", data_text("pmsm_project.json"));
        export_to_kept(page);
        EXPECT_EQ(last_box().title, QStringLiteral("Export Complete"));
        EXPECT_EQ(test_support::XlsxProbe(target().string()).value("Back EMF Analysis", "A16"), "Phase B");
        // The good export has just turned the target into a workbook; the next case needs the
        // plain text again.
        write_file("kept.xlsx", kEarlier);
    }
}

TEST_F(FamilyExport, BadInductionMotorRecords) {
    const Json im1 = data("im1ph.json"), im3 = data("im3ph.json"), project = data("im_project.json");
    struct Case {
        const char* what;
        Json record, project;
        std::string text;  // empty: the export succeeds
    };
    Json precompute_list = im1, results_text = im3, capacitance_text = im1, coil_number = project, nan_slips = im1;
    precompute_list["precompute"] = Json::array();
    results_text["results"] = "done";
    // The workbook writer refuses a number given as text, even one that could be read. The PDF
    // report accepts the same "15e-6".
    capacitance_text["drive_params"]["C_run_F"] = "15e-6";
    coil_number["WindingTable"][1] = 4;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // JSON text has no NaN, so it is the record handed over in memory below that carries these
    // three values.
    nan_slips["ts_curve"]["slip"] = Json::array({nan, nan, nan});
    const Case cases[] = {
        {"precompute a list", precompute_list, project, "precompute is a list, not a map"},
        {"results a text", results_text, project, "results is a text, not a map"},
        {"capacitance a text", capacitance_text, project, "drive_params.C_run_F is a text, not a number"},
        {"coil row a number", im3, coil_number, "WindingTable row 2 is a number, not a map"},
        {"slips all NaN", nan_slips, project, ""},
    };
    GraphsPage page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The family comes from the results file in the working folder.
        write_file("im_simulation_results.json", c.record.dump());
        write_file("project_data.json", c.project.dump());
        // The record goes to two places: the file decides the family, and the page's memory
        // supplies the results.
        page.simulation_results = Json{{"im_results", c.record}};
        const std::size_t records = uncaught_records();
        export_to_kept(page);
        if (c.text.empty()) {
            EXPECT_EQ(last_box().title, QStringLiteral("Export Complete"));
            const test_support::XlsxProbe p(target().string());
            // Slips that are all NaN do not fail the export: the losses are still written, and the
            // curve sheet has no cell at A3.
            EXPECT_EQ(p.value("Loss Breakdown", "B3"), 10.0);
            EXPECT_FALSE(p.has_cell("T-S Curve Data", "A3"));
        } else {
            expect_error(c.text, records);
        }
        // The good record has to be of the same family as the spoiled one. For "results a text"
        // the record still names the three-phase motor, so im3 is chosen.
        const Json& good = c.record.value("motor_family", "") == "Single phase Induction motor" ? im1 : im3;
        write_file("im_simulation_results.json", good.dump());
        write_file("project_data.json", project.dump());
        // Both places are renewed; with the file alone, the page would still hold the spoiled
        // record in memory.
        page.simulation_results = Json{{"im_results", good}};
        export_to_kept(page);
        EXPECT_EQ(last_box().title, QStringLiteral("Export Complete"));
        EXPECT_EQ(test_support::XlsxProbe(target().string()).value("Winding Table", "A7"), 5.0);
        write_file("kept.xlsx", kEarlier);
    }
}

}  // namespace
