// "Export Data" on the graphs page with writer doubles in the three slots.
#include <gtest/gtest.h>

#include <QComboBox>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/project/file_manager.hpp"
#include "app/selection/motor_selection_page.hpp"
#include "export_fixture.hpp"
#include "support/no_file_override.hpp"
#include "support/xlsx_probe.hpp"

namespace {

using export_test::ExportTest;
using export_test::SlotWriter;
using export_util::WriterSlot;

// Exports data from the graphs page with recording writers in place of the real ones, then checks
// the writer chosen, the data it received, the dialogs and boxes shown, and the files left on
// disk. Doubles fills the three slots with closures that append to one shared list, which a test
// reads once run() has returned. DataExport puts a permanent-magnet results file in the working
// folder before each test, so a test about absent data has to remove it first. The dialog and box
// records describe the latest run, so they are checked before the next one starts.
struct Call {
    WriterSlot slot;
    Json proj_data, results;
    // Sheets already in the workbook when the writer was entered; 0 shows that it was handed an
    // empty one.
    std::size_t sheets_at_start = 0;
};

// Doubles in all three slots: each records its call and writes one sheet naming itself.
class Doubles {
public:
    // The closures capture this object's address, so a Doubles must stay where it was built.
    // `calls` is declared ahead of the slot writers and is therefore built before them and
    // destroyed after them.
    Doubles()
        : pmsm_(WriterSlot::Pmsm, writer(WriterSlot::Pmsm, "PMSM double")),
          im3_(WriterSlot::Im3ph, writer(WriterSlot::Im3ph, "IM3 double")),
          im1_(WriterSlot::Im1ph, writer(WriterSlot::Im1ph, "IM1 double")) {}
    std::vector<Call> calls;

private:
    // The slot and sheet name are captured by value because the closure runs long after this
    // function has returned.
    export_util::WorkbookWriter writer(WriterSlot slot, std::string sheet) {
        return [this, slot, sheet](xlsx::Workbook& wb, const Json& proj, const Json& res, const ExcelStyler& st) {
            // Recorded before the sheet is added, so the count leaves out the double's own sheet.
            // Call holds Json values, so the checks read copies that outlast the export.
            calls.push_back({slot, proj, res, wb.sheet_count()});
            st.write_title(wb.add_sheet(sheet), sheet);
        };
    }
    SlotWriter pmsm_, im3_, im1_;
};

// The two result sets differ, so comparing what a writer received also tells which source it came
// from: this one goes to the results file, the other to the page's memory.
const Json kPmsmResults = {{"material_weights", {{"total_weight", 3.5}}}, {"back_emf", Json::object()}};
const Json kImResults = {{"motor_family", "Three phase Induction motor"}, {"results", {{"slip", 0.03}}}};

// GoogleTest builds a new fixture for each test, so the call list starts empty every time.
class DataExport : public ExportTest {
protected:
    void SetUp() override {
        ExportTest::SetUp();
        write_file("pmsm_simulation_results.json", kPmsmResults.dump());
    }
    Doubles doubles;
};

// Covers the six family names: the first four share the permanent-magnet writer, and each
// induction type has its own.
TEST_F(DataExport, RoutesByFamilyToOneWriterAndProposesItsName) {
    struct Case {
        QString family;
        const char* suffix;
        WriterSlot slot;
    };
    const Case cases[] = {{"PMSM", "_pmsm", WriterSlot::Pmsm},
                          {"SynRM", "_pmsm", WriterSlot::Pmsm},
                          {"PMaSynRM", "_pmsm", WriterSlot::Pmsm},
                          {"SRM", "_pmsm", WriterSlot::Pmsm},
                          {"Three phase Induction motor", "_im3ph", WriterSlot::Im3ph},
                          {"Single phase Induction motor", "_im1ph", WriterSlot::Im1ph}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family.toStdString());
        set_family(c.family);
        GraphsPage& page = window_page();
        // Induction results are in memory for every family, also the permanent-magnet ones, so the
        // route must follow the family and not whichever data happens to be present.
        page.simulation_results = Json{{"im_results", kImResults}};
        // The doubles live through the whole loop; without this the second family would find two
        // calls where one is expected.
        doubles.calls.clear();
        run(page, QStringLiteral("routed.xlsx"));

        ASSERT_TRUE(dialog->has_value());
        EXPECT_EQ((*dialog)->title, QStringLiteral("Export Data to Excel"));
        EXPECT_EQ((*dialog)->filters, QStringList{QStringLiteral("Excel Files (*.xlsx)")});
        // With no project name the base is "simulation_data", so the three-phase family proposes
        // simulation_data_im3ph.xlsx.
        EXPECT_EQ((*dialog)->proposed, QStringLiteral("simulation_data") + c.suffix + ".xlsx");
        EXPECT_EQ((*dialog)->folder.toStdString(), work().string());

        ASSERT_EQ(doubles.calls.size(), 1u);
        const Call& call = doubles.calls[0];
        EXPECT_EQ(call.slot, c.slot);
        // A permanent-magnet family gets the file's content, an induction family the value stored
        // under "im_results".
        EXPECT_EQ(call.results, c.slot == WriterSlot::Pmsm ? kPmsmResults : kImResults);
        EXPECT_EQ(call.proj_data.value("Mot_Family", ""), c.family.toStdString());
        EXPECT_EQ(call.sheets_at_start, 0u);
        EXPECT_EQ(titles().back(), QStringLiteral("Export Complete"));
    }
}

TEST_F(DataExport, AnUnknownFamilyGetsThePermanentMagnetWorkbook) {
    // No main window and no results file: the family text is empty.
    std::filesystem::remove(work() / "pmsm_simulation_results.json");
    write_file("project_data.json", R"({"NumSlots": "24"})");
    GraphsPage page;
    // Confirms the premise: if a family were found here, the checks below would no longer test the
    // fallback.
    ASSERT_EQ(page._active_family(), "");
    run(page, QStringLiteral("any.xlsx"));
    ASSERT_TRUE(dialog->has_value());
    EXPECT_EQ((*dialog)->proposed, QStringLiteral("simulation_data_pmsm.xlsx"));
    ASSERT_EQ(doubles.calls.size(), 1u);
    EXPECT_EQ(doubles.calls[0].slot, WriterSlot::Pmsm);
    // The project file alone is enough to export: its content arrives with "24" still a text, and
    // the absent results arrive as an empty map, not null.
    EXPECT_EQ(doubles.calls[0].proj_data, Json({{"NumSlots", "24"}}));
    EXPECT_EQ(doubles.calls[0].results, Json::object());
}

// The project name replaces "simulation_data" in the proposal, while the typed "out" is used as it
// stands, with no extension added.
TEST_F(DataExport, ASavedProjectNamesTheFileAndTheTypedNameIsKept) {
    set_family("Three phase Induction motor");
    window->file_manager->current_project_name = QStringLiteral("motorA");
    run(window_page(), QStringLiteral("out"));
    ASSERT_TRUE(dialog->has_value());
    EXPECT_EQ((*dialog)->proposed, QStringLiteral("motorA_im3ph.xlsx"));
    const std::string saved = (work() / "out").string();
    ASSERT_TRUE(std::filesystem::exists(saved));
    EXPECT_FALSE(std::filesystem::exists(work() / "out.xlsx"));
    EXPECT_EQ(test_support::XlsxProbe(saved).sheet_names(), std::vector<std::string>{"IM3 double"});
    ASSERT_EQ(doubles.calls.size(), 1u);
    EXPECT_EQ(doubles.calls[0].sheets_at_start, 0u);
    EXPECT_EQ(last_box().title, QStringLiteral("Export Complete"));
    EXPECT_EQ(last_box().text, QStringLiteral("Simulation data exported to:\n") + QString::fromStdString(saved));
    EXPECT_EQ(last_box().icon, QMessageBox::Information);
}

// Two ways to end without a file: no data stops the command before the dialog, and a cancelled
// dialog stops it before the writer.
TEST_F(DataExport, NoDataAtAllAndCancelWriteNothing) {
    std::filesystem::remove(work() / "pmsm_simulation_results.json");
    GraphsPage page;
    run(page, QStringLiteral("never.xlsx"), false);
    EXPECT_FALSE(dialog->has_value());
    ASSERT_EQ(titles(), std::vector<QString>{QStringLiteral("No Data")});
    EXPECT_EQ(last_box().text, QStringLiteral("No project or simulation data found.\n"
                                              "Please load a project and run a simulation first."));
    EXPECT_EQ(last_box().icon, QMessageBox::Warning);
    EXPECT_TRUE(doubles.calls.empty());

    // Induction-motor results alone are enough to go on; the dialog cancelled ends it quietly.
    page.simulation_results = Json{{"im_results", kImResults}};
    run(page, QString());
    EXPECT_TRUE(dialog->has_value());
    EXPECT_TRUE(titles().empty());
    EXPECT_TRUE(doubles.calls.empty());
    // An empty folder proves that neither run left anything, which holds only because the results
    // file was removed at the start.
    EXPECT_TRUE(std::filesystem::is_empty(work()));
}

TEST_F(DataExport, AWriterErrorOrAnEmptySlotShowsExportErrorAndKeepsTheFile) {
    const std::filesystem::path target = work() / "kept.xlsx";
    write_file("kept.xlsx", "the user's earlier workbook");
    GraphsPage& page = window_page();
    struct Case {
        const char* what;
        export_util::WorkbookWriter writer;
        std::string text;
    };
    const Case cases[] = {
        {"throwing writer",
         [](xlsx::Workbook& wb, const Json&, const Json&, const ExcelStyler&) {
             // A sheet exists before the throw, so the test also shows that a half-built workbook
             // never replaces the user's file.
             wb.add_sheet("Half built");
             throw std::invalid_argument("bad section");
         },
         "bad section"},
        {"empty slot", {}, "the permanent-magnet workbook writer is not available in this build"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The count grows from case to case, so each one compares with the value taken just before
        // its own export.
        const std::size_t records = uncaught_records();
        {
            // Takes the permanent-magnet slot for this block only. The double is back afterwards,
            // as the last export of this test relies on.
            SlotWriter failing(WriterSlot::Pmsm, c.writer);
            run(page, QString::fromStdString(target.string()));
        }
        ASSERT_FALSE(titles().empty());
        EXPECT_EQ(last_box().title, QStringLiteral("Export Error"));
        EXPECT_EQ(last_box().text, QStringLiteral("Failed to save Excel file:\n") + QString::fromStdString(c.text));
        EXPECT_EQ(last_box().icon, QMessageBox::Critical);
        EXPECT_EQ(export_test::file_text(target), "the user's earlier workbook");
        EXPECT_EQ(uncaught_records(), records + 1) << sink->text;
        EXPECT_NE(sink->text.find(c.text), std::string::npos);
    }
    // The program goes on: the next export writes the file.
    run(page, QString::fromStdString(target.string()));
    EXPECT_EQ(last_box().title, QStringLiteral("Export Complete"));
    EXPECT_EQ(test_support::XlsxProbe(target.string()).sheet_names(), std::vector<std::string>{"PMSM double"});
    // Exactly these two names may remain, so a leftover partial file would show. Directory order
    // is unspecified, hence the sort.
    EXPECT_EQ(std::vector<std::string>({"kept.xlsx", "pmsm_simulation_results.json"}),
              [&] {
                  std::vector<std::string> names;
                  for (const auto& e : std::filesystem::directory_iterator(work()))
                      names.push_back(e.path().filename().string());
                  std::sort(names.begin(), names.end());
                  return names;
              }());
}

TEST_F(DataExport, AFailedSaveShowsTheReason) {
    const std::filesystem::path locked = work() / "locked";
    std::filesystem::create_directory(locked);
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Permission bits do not hold back a process with root's rights, so the refusal depends on
        // this guard, which lives for the export only.
        const test_support::NoFileOverride as_a_user;
        run(window_page(), QString::fromStdString((locked / "x.xlsx").string()));
    }
    // Restored before the first ASSERT, which would leave the test early and the folder locked.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    ASSERT_FALSE(titles().empty());
    EXPECT_EQ(last_box().title, QStringLiteral("Export Error"));
    EXPECT_EQ(last_box().text, QStringLiteral("Failed to save Excel file:\ncannot write ") +
                                   QString::fromStdString((locked / "x.xlsx").string()) +
                                   QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EACCES)));
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    // A refused save is reported without an uncaught-error record, whereas a writer that throws
    // adds one.
    EXPECT_EQ(uncaught_records(), 0u);
}

}  // namespace
