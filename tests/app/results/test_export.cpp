/*
 * Presses the real export button and checks the written file, the message box and the folder
 * contents. Most tests load one golden results file, arm an answer for the save dialog and then
 * click; the CSV is compared byte for byte, the workbook cell by cell. Others cover a page with
 * nothing to export and the choice of induction layout, which follows the file on disk at the
 * moment of asking. The last test runs a separate program, so that a foreign locale applies from
 * its start.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/file_dialogs.hpp"
#include "results_fixture.hpp"
#include "support/engine_folder.hpp"
#include <QTemporaryDir>
#include "support/xlsx_probe.hpp"
#include "support/checkout_paths.hpp"

namespace fs = std::filesystem;

namespace {

// Cancels any file dialog that opens while it lives, and remembers that one did.
class DialogGuard {
public:
    // A modal dialog blocks the caller but runs its own event loop, so a timer can still fire and
    // reject it. Without this an unexpected dialog would hang the test. The timer is a member, so
    // the callback can't outlive the guard.
    DialogGuard() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                dlg->reject();
            }
        });
        timer_.start(2);
    }
    bool opened = false;

private:
    QTimer timer_;
};

class ResultsExport : public rtest::ResultsWindow {
public:
    // The file, the motor family and the winding values must all be in place before the load,
    // because the golden figures depend on them.
    void load_golden() {
        put_pmsm(rtest::data_file("pmsm_full.json"));
        golden_pages();
        load();
    }
    // Presses Export Results, answering the save dialog with `answer` ("" cancels).
    void press(const QString& answer) {
        // The answer has to be armed before the click, which doesn't return until the dialog is
        // closed. The shared optional stays empty if no dialog was seen.
        dialog = answer_next_dialog(answer, 3000);
        page->export_btn->click();
    }
    std::string bytes(const fs::path& p) const { return test_support::file_bytes(p); }
    QString in_folder(const std::string& name) const { return QString::fromStdString((folder() / name).string()); }

    test_support::MessageBoxLog boxes;
    std::shared_ptr<std::optional<SeenDialog>> dialog;
};

}  // namespace

TEST_F(ResultsExport, TheCsvOfTheGoldenPageIsTheGoldenFile) {
    load_golden();
    press(in_folder("golden.csv"));
    ASSERT_TRUE(dialog->has_value());
    EXPECT_EQ((*dialog)->title.toStdString(), "Export Results");
    EXPECT_EQ((*dialog)->filters,
              (QStringList{"CSV Files (*.csv)", "Excel Files (*.xlsx)", "All Files (*)"}));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "Success");
    EXPECT_EQ(boxes.seen[0].text, "Results exported to:\n" + in_folder("golden.csv"));
    const std::string csv = bytes(folder() / "golden.csv");
    EXPECT_EQ(csv, rtest::data_file("pmsm_full_export.csv"));
    EXPECT_EQ(csv.rfind("Section,Parameter,Value\r\n", 0), 0u);
    // One heading line plus 53 rows, each ending in a line break; the workbook test counts the
    // same 53.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 54);
    // A value with a comma or quotes is wrapped in quotes and its inner quotes are doubled, so
    // M270-35A "HS", 0.35mm is written this way.
    EXPECT_NE(csv.find("material,stator_material,\"M270-35A \"\"HS\"\", 0.35mm\"\r\n"), std::string::npos);
    // An empty value keeps its row, which then ends right after the second comma.
    EXPECT_NE(csv.find("drive,power_factor,\r\n"), std::string::npos);
}

TEST_F(ResultsExport, TheWorkbookHoldsTheSameRowsAsTextCells) {
    load_golden();
    press(in_folder("r.xlsx"));
    ASSERT_EQ(boxes.titles(), std::vector<QString>{"Success"});
    const test_support::XlsxProbe book((folder() / "r.xlsx").string());
    const std::string sheet = "Motor Results";
    EXPECT_EQ(book.sheet_names(), std::vector<std::string>{sheet});
    EXPECT_EQ(book.column_widths(sheet), (std::vector<std::string>{"20.7109375", "30.7109375", "20.7109375"}));
    const int heading = book.style_index(sheet, "A1");
    // Style 0 is the workbook's default, so the headings must carry a format of their own.
    EXPECT_NE(heading, 0);
    // Rows 2 to 54 are the CSV's rows in its order; an empty value leaves no cell.
    std::vector<std::string> expected_cells = {"A1", "B1", "C1"};
    // Row 1 holds the headings. The counter advances for empty values too, so a blank leaves a gap
    // in column C without shifting later rows.
    int n = 2;
    for (const auto& [section, values] : page->get_all_results())
        for (const auto& [key, text] : values) {
            const std::string row = std::to_string(n++);
            for (const auto& [col, value] : {std::pair{"A", section}, std::pair{"B", key}, std::pair{"C", text}}) {
                if (value.empty()) continue;
                const std::string ref = col + row;
                expected_cells.push_back(ref);
                EXPECT_EQ(book.value(sheet, ref), value) << ref;
                // Type "s" is a shared string: figures are stored as text, which keeps trailing
                // zeros such as those of "12.5000".
                EXPECT_EQ(book.cell_type(sheet, ref), "s") << ref;
                EXPECT_EQ(book.style_index(sheet, ref), 0) << ref;
            }
        }
    // Starting at 2 and counting 53 rows leaves the counter at 55, one past the last row.
    EXPECT_EQ(n, 55);
    // Comparing the full list also catches cells that shouldn't exist, such as one written for an
    // empty value.
    EXPECT_EQ(book.cells(sheet), expected_cells);
    EXPECT_EQ(book.value(sheet, "C51"), "12.5000");
}

TEST_F(ResultsExport, TheChosenNameDecidesTheForm) {
    load_golden();
    // Only a name ending in lower-case .xlsx gives a workbook. The match is case-sensitive, so
    // Results.CSV gains a second ending, and an unknown ending is kept with .csv added: r.txt
    // becomes r.txt.csv.
    const struct {
        const char* typed;
        const char* written;
        bool workbook;
    } cases[] = {
        {"out", "out.csv", false},
        {"r.txt", "r.txt.csv", false},
        {"Results.XLSX", "Results.XLSX.csv", false},
        {"Results.CSV", "Results.CSV.csv", false},
        {"w.xlsx", "w.xlsx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.seen.clear();
        press(in_folder(c.typed));
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title.toStdString(), "Success");
        EXPECT_EQ(boxes.seen[0].text, "Results exported to:\n" + in_folder(c.written));
        const std::string written = bytes(folder() / c.written);
        // A workbook is a zip archive and so begins with "PK"; searching backwards from position 0
        // matches only at the very start.
        EXPECT_EQ(written.rfind("PK", 0) == 0, c.workbook);
        if (!c.workbook) {
            EXPECT_EQ(written, rtest::data_file("pmsm_full_export.csv"));
        }
        // When an ending was added, the name as typed must not be left behind as a second file.
        if (std::string(c.typed) != c.written) {
            EXPECT_FALSE(fs::exists(folder() / c.typed));
        }
    }
}

TEST_F(ResultsExport, CancelWritesNothingAndAMissingFolderIsAnError) {
    load_golden();
    // The count is taken after the golden file is written and includes the program folder, so any
    // change later comes from the export itself.
    const auto before = std::distance(fs::directory_iterator(folder()), fs::directory_iterator());
    press("");
    EXPECT_TRUE(dialog->has_value());
    EXPECT_TRUE(boxes.seen.empty());
    // The export doesn't create the parent folder: opening the file fails with ENOENT, and the
    // system's own text for that error ends the message.
    press(in_folder("missing/r.csv"));
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title.toStdString(), "Error");
    EXPECT_EQ(boxes.seen[0].text.toStdString(),
              "Failed to export results:\ncannot write " + (folder() / "missing/r.csv").string() +
                  ": " + std::strerror(ENOENT));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), before);
}

TEST_F(ResultsExport, NothingToExportSaysSoWithoutADialog) {
    const auto no_data = [this](const char* why) {
        SCOPED_TRACE(why);
        boxes.seen.clear();
        // Each call gets its own guard, so a dialog seen in one case can't affect the next.
        DialogGuard guard;
        page->export_btn->click();
        EXPECT_FALSE(guard.opened);
        ASSERT_EQ(boxes.seen.size(), 1u);
        EXPECT_EQ(boxes.seen[0].title.toStdString(), "No Data");
        EXPECT_EQ(boxes.seen[0].text.toStdString(), "No results available to export.");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Warning);
    };
    no_data("a fresh page");
    // Text made only of spaces counts as empty.
    page->drive_section->fields.find("dc_bus")[0]->setText("   ");
    no_data("only blanks");

    // A lone not-available mark is data.
    page->drive_section->fields.find("dc_bus")[0]->setText("\u2014");
    boxes.seen.clear();
    // Cancelling is enough here: that the dialog opened at all proves the page found something to
    // export.
    press("");
    EXPECT_TRUE(dialog->has_value());

    // The family now chosen decides: induction sections are empty after a magnet load.
    load_golden();
    // The family changes without a reload, so the magnet rows are still filled but no longer
    // belong to the chosen family.
    set_family("Three phase Induction motor");
    no_data("family switched to induction");
}

TEST_F(ResultsExport, TheInductionFileOnDiskPicksTheLayoutAtEachPress) {
    auto& rec = install_recorder();
    // The hook fills one row, and only for the single-phase filler, so a value turning up there
    // shows which layout was both filled and collected.
    rec.during = [](const std::string& which, results::RowSink& rows, results::ResultsServices&) {
        if (which == "1ph") rows.set_value(results::ImSection::im_1ph_material_section, "stator_mat", "M400-50A");
    };
    remove("pmsm_simulation_results.json");
    set_family("Single phase Induction motor");
    put_im(Json{{"solver", "equivalent-circuit-1ph"}});
    load();
    std::vector<std::string> keys;
    for (const auto& [k, v] : page->get_all_results()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"supply", "material", "equivalent_circuit", "magnetising_inductance",
                                              "drive_capacitor", "rated_operating_point", "ts_curve_summary",
                                              "loss_breakdown"}));
    const exports::ResultsMap shown = page->get_all_results();
    // This must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_FALSE(shown[1].second.empty());
    EXPECT_EQ(shown[1].second.front().first, "stator_mat");
    EXPECT_EQ(shown[1].second.front().second, "M400-50A");
    press(in_folder("one.csv"));
    EXPECT_EQ(boxes.titles(), std::vector<QString>{"Success"});

    // A newer three-phase file, before any reload: its (empty) layout is collected.
    put_im(Json{{"solver", "equivalent-circuit-magnetostatic"}});
    // No load happens in between: collecting the results looks at the file again, so the section
    // list switches from eight keys to seven while the page still shows the earlier run.
    keys.clear();
    for (const auto& [k, v] : page->get_all_results()) keys.push_back(k);
    EXPECT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys.front(), "supply");
    EXPECT_EQ(page->get_all_results()[3].second.front().first, "3ph_Im_rated");
    // An unreadable file gives the FEA layout.
    put("im_simulation_results.json", "{");
    // The lone brace is cut-off JSON; collecting doesn't fail but falls back to the layout whose
    // third section is the cage end ring.
    EXPECT_EQ(page->get_all_results()[2].first, "cage_end_ring");
}

TEST(ExportUnderTheUsersLocale, TheProgramWritesWorkbookNumbersInTheCForm) {
    QTemporaryDir home;
    const fs::path book = fs::path(home.path().toStdString()) / "probe.xlsx";
    QProcess proc;
    auto env = QProcessEnvironment::systemEnvironment();
    // Set in the child's environment only, so this test process keeps its own locale.
    env.insert("LC_ALL", "de_DE.UTF-8");
    env.insert("HOME", home.path());
    env.insert("QVL_LAUNCHER_MODE", "results-workbook");
    env.insert("QVL_LAUNCHER_WORKBOOK", QString::fromStdString(book.string()));
    proc.setProcessEnvironment(env);
    proc.start(QString::fromStdString(checkout::program("qvl_shell_launcher").string()), {});
    ASSERT_TRUE(proc.waitForFinished(60000));
    const std::string out = proc.readAllStandardOutput().toStdString();
    // The marker line shows that the child reached the workbook step. It is checked before the
    // file is opened, and the child's output is printed if it is absent.
    ASSERT_NE(out.find("RESULTS WORKBOOK\n"), std::string::npos) << out << proc.readAllStandardError().toStdString();
    const test_support::XlsxProbe x(book.string());
    // With a decimal comma these widths would read "20,7109375", which is not a valid number in
    // the sheet's XML.
    EXPECT_EQ(x.column_widths("Motor Results"), (std::vector<std::string>{"20.7109375", "30.7109375", "20.7109375"}));
    EXPECT_EQ(x.value("Motor Results", "C2"), "3.1831");
}
