// The wizard's spreadsheet import and template, driven through its file dialogs and boxes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "support/file_dialogs.hpp"
#include "core/waveform/workbook.hpp"
#include "support/message_box_log.hpp"
#include "support/no_file_override.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_fixture.hpp"
#include "wizard_helpers.hpp"

namespace {

using waveform::CurrentWaveformWizard;
using wizard_test::answer_mapping;
using wizard_test::cells;
using wizard_test::click;
using Cells = std::vector<std::pair<std::string, std::string>>;

// Runs the wizard's Excel import and template export from the button click to the resulting
// tables, with a scratch folder as the current directory. Workbooks come from stored fixture parts
// whose sheet is replaced or whose contents are spoiled on purpose. Answers to the file dialog and
// the column mapping are queued before the click that opens them, because the outcome is read
// straight after the click. The checks then compare message boxes and phase tables, where a table
// still holding the two default rows counts as untouched.
const Cells kDefaults = {{"0.0", "0.0"}, {"1.0", "0.0"}};
// Written "0" and "1", not "0.0" and "1.0", so an imported table cannot be mistaken for one that
// kept its default rows.
const Cells kTemplateRows = {{"0", "0"}, {"0.5", "0"}, {"1", "0"}};

class WaveformImport : public ::testing::Test {
protected:
    void SetUp() override {
        // The current directory belongs to the whole process, so the old one is saved before the
        // switch and put back in TearDown, which runs before the dir member is destroyed.
        previous = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(dir.path().string()));
    }
    void TearDown() override { QDir::setCurrent(previous); }
    QString file(const std::string& name) const { return QString::fromStdString((dir / name).string()); }

    // A sheet of rows given as CSV-like cells: numbers where they read, texts otherwise.
    QString workbook(const std::string& name, const std::vector<std::vector<std::string>>& rows) {
        // Cell texts go into this XML unescaped, so the rows passed in must not contain characters
        // such as & or <.
        std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (std::size_t r = 0; r < rows.size(); ++r) {
            sheet += "<row r=\"" + std::to_string(r + 1) + "\">";
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                // The reference is a column letter and a row counted from 1: r = 1, c = 2 gives
                // "C2". One letter covers columns A to Z only.
                const std::string ref = std::string(1, char('A' + c)) + std::to_string(r + 1);
                const std::string& v = rows[r][c];
                // An empty text writes no cell at all; the cells after it keep their own
                // references, so they do not shift left.
                if (v.empty()) continue;
                // Only digits, point and minus make a number here, so a value with an exponent
                // such as "1e-3" would be written as text.
                if (v.find_first_not_of("0123456789.-") == std::string::npos)
                    sheet += "<c r=\"" + ref + "\"><v>" + v + "</v></c>";
                else
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
            }
            sheet += "</row>";
        }
        sheet += "</sheetData></worksheet>";
        auto parts = test_support::fixture_parts("empty_sheet.parts");
        // Only the sheet's bytes are replaced; the other parts of the archive stay as the fixture
        // has them, so the workbook still points at this sheet.
        test_support::part_named(parts, "xl/worksheets/sheet1.xml").bytes = sheet;
        test_support::write_zip((dir / name).string(), parts);
        return file(name);
    }

    test_support::ScratchDir dir{"wizard"};
    QString previous;
};

TEST_F(WaveformImport, TheTemplateImportedUnchangedFillsEveryTable) {
    CurrentWaveformWizard w;
    test_support::MessageBoxLog boxes;
    // The answer has no extension, yet the file and the message below are expected to name
    // wave.xlsx.
    auto saved = answer_next_dialog("wave");
    click(&w, "Download Template\u2026");
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ((*saved)->title, "Save Template");
    EXPECT_EQ((*saved)->proposed, "current_waveform_template.xlsx");
    EXPECT_EQ((*saved)->filters, QStringList{"Excel files (*.xlsx)"});
    // Both sides are made canonical because the same folder may be spelled differently, for
    // instance through a symbolic link.
    EXPECT_EQ(QDir((*saved)->folder).canonicalPath(), QDir(file("")).canonicalPath());
    const QString path = file("wave.xlsx");
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Template saved");
    EXPECT_EQ(boxes.seen[0].text, "Template written to:\n" + path);
    ASSERT_TRUE(std::filesystem::exists(path.toStdString()));

    // Emptied so that the count of one further down speaks of the import alone, not of the
    // "Template saved" box.
    boxes.seen.clear();
    auto opened = answer_next_dialog(path);
    auto mapped = answer_mapping();
    click(&w, "Import from Excel\u2026");
    ASSERT_TRUE(opened->has_value());
    EXPECT_EQ((*opened)->title, "Import Current Waveform");
    EXPECT_EQ((*opened)->filters, QStringList{"Excel files (*.xlsx *.xlsm)"});
    EXPECT_TRUE(*mapped);
    for (const std::string& phase : w._phases) EXPECT_EQ(cells(w._tables.at(phase)), kTemplateRows) << phase;
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Imported");
    EXPECT_EQ(boxes.seen[0].text, "Waveform imported. Review and adjust if needed.");
    // Three lines although each current is zero: a phase is drawn for having enough points, not
    // for carrying current.
    EXPECT_EQ(wizard_test::preview(w).lines().size(), 3u);
}

TEST_F(WaveformImport, MappingDecidesWhichTablesChange) {
    // The row for 0.5 stops before Phase C. That phase must still get the row, with an empty
    // current, so its times stay in step with the other phases.
    const QString sheet = workbook("map.xlsx", {{"Time", "Phase A", "Phase B", "Phase C"},
                                                {"0", "1", "2", "3"},
                                                {"0.5", "4", "5"},
                                                {"1", "7", "8", "9"}});
    struct Case {
        const char* what;
        // An empty function accepts the mapping as the dialog presets it from the headers.
        std::function<void(waveform::_ColumnMapDialog&)> choose;
        Cells a, b, c;
        const char* box;
    };
    // Entry 0 of a combo is the "none" choice. The lambda keeps only the pointer to the role, so
    // pass a string literal, which outlives it.
    auto none = [](const char* role) {
        return [role](waveform::_ColumnMapDialog& d) { d._combos.at(role)->setCurrentIndex(0); };
    };
    const std::vector<Case> cases = {
        {"all", {}, {{"0", "1"}, {"0.5", "4"}, {"1", "7"}}, {{"0", "2"}, {"0.5", "5"}, {"1", "8"}},
         {{"0", "3"}, {"0.5", ""}, {"1", "9"}}, "Imported"},
        {"C unmapped", none("Phase C"), {{"0", "1"}, {"0.5", "4"}, {"1", "7"}}, {{"0", "2"}, {"0.5", "5"}, {"1", "8"}},
         kDefaults, "Imported"},
        {"time only",
         [](waveform::_ColumnMapDialog& d) {
             for (const char* p : {"Phase A", "Phase B", "Phase C"}) d._combos.at(p)->setCurrentIndex(0);
         },
         kDefaults, kDefaults, kDefaults, "Imported"},
        {"no time", none("Time"), kDefaults, kDefaults, kDefaults, "No time column"},
    };
    // A new wizard for each case, so a table that the mapping leaves out shows the default rows
    // and not those of the case before.
    for (const Case& c : cases) {
        CurrentWaveformWizard w;
        test_support::MessageBoxLog boxes;
        answer_next_dialog(sheet);
        auto mapped = answer_mapping(c.choose);
        click(&w, "Import from Excel\u2026");
        EXPECT_TRUE(*mapped) << c.what;
        EXPECT_EQ(cells(w._tables.at("Phase A")), c.a) << c.what;
        EXPECT_EQ(cells(w._tables.at("Phase B")), c.b) << c.what;
        EXPECT_EQ(cells(w._tables.at("Phase C")), c.c) << c.what;
        ASSERT_EQ(boxes.seen.size(), 1u) << c.what;
        EXPECT_EQ(boxes.seen[0].title, c.box) << c.what;
    }
}

TEST_F(WaveformImport, SheetsWithoutUsableRowsAndCancelledDialogs) {
    struct Case {
        const char* what;
        QString path;
        std::optional<bool> mapping;  // none: no mapping dialog comes; else OK or Cancel
        std::vector<QString> titles;
    };
    // Without a header naming a time column the mapping dialog still comes, but accepting its
    // presets ends in "No time column". A sheet without data rows stops earlier, before any
    // mapping.
    const std::vector<Case> cases = {
        {"numbers only", workbook("n.xlsx", {{"0", "1"}, {"1", "2"}}), true, {"No time column"}},
        {"header only", workbook("h.xlsx", {{"Time", "Phase A"}}), {}, {"Empty file"}},
        {"no cells", workbook("e.xlsx", {}), {}, {"Empty file"}},
        {"mapping cancelled", workbook("m.xlsx", {{"Time", "Phase A"}, {"0", "1"}}), false, {}},
        {"open cancelled", "", {}, {}},
    };
    for (const Case& c : cases) {
        CurrentWaveformWizard w;
        test_support::MessageBoxLog boxes;
        auto opened = answer_next_dialog(c.path);
        // Stays null when no mapping dialog is expected, so no answer is queued that nothing would
        // take up.
        std::shared_ptr<bool> mapped;
        if (c.mapping) mapped = answer_mapping({}, *c.mapping);
        click(&w, "Import from Excel\u2026");
        EXPECT_TRUE(opened->has_value()) << c.what;
        if (mapped) {
            EXPECT_TRUE(*mapped) << c.what;
        }
        // Compares the whole list, so an empty one demands that cancelling raises no box.
        EXPECT_EQ(boxes.titles(), c.titles) << c.what;
        for (const std::string& phase : w._phases) EXPECT_EQ(cells(w._tables.at(phase)), kDefaults) << c.what;
    }
    // A cancelled save must be silent too. The proposed name is looked for in the scratch folder,
    // which is the current directory.
    CurrentWaveformWizard w;
    test_support::MessageBoxLog boxes;
    answer_next_dialog("");
    click(&w, "Download Template\u2026");
    EXPECT_TRUE(boxes.seen.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "current_waveform_template.xlsx"));
}

TEST_F(WaveformImport, BadWorkbooksAreReportedAndChangeNothing) {
    auto parts = [] { return test_support::fixture_parts("calc_second_sheet.parts"); };
    // The error starts empty and is filled in the loop below by reading the file directly, so the
    // wizard's message is held against the reader's own words.
    std::vector<std::pair<QString, std::string>> cases;  // file, its error
    {
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before anything reads it.
        std::ofstream(file("csv.xlsx").toStdString()) << "Time,Phase A\n0,1\n";
        cases.push_back({file("csv.xlsx"), ""});
    }
    {
        auto p = parts();
        auto& rels = test_support::part_named(p, "xl/_rels/workbook.xml.rels");
        // 21 is the length of "worksheets/sheet2.xml", so the whole target is swapped for one that
        // climbs out of the archive's root.
        rels.bytes.replace(rels.bytes.find("worksheets/sheet2.xml"), 21, "../../outside.xml");
        test_support::write_zip(file("escape.xlsx").toStdString(), p);
        cases.push_back({file("escape.xlsx"), ""});
    }
    {
        auto p = parts();
        auto& wb = test_support::part_named(p, "xl/workbook.xml");
        // A document type has to stand before the root element. Entity b expands to just eight
        // characters, so the refusal cannot depend on a large expansion.
        wb.bytes.insert(wb.bytes.find("<workbook "), "<!DOCTYPE workbook [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;\">]>");
        test_support::write_zip(file("entities.xlsx").toStdString(), p);
        cases.push_back({file("entities.xlsx"), ""});
    }
    {
        auto p = parts();
        test_support::part_named(p, "xl/worksheets/sheet2.xml").bytes = test_support::big_sheet(xlsx::kMaxPartBytes + 1);
        test_support::write_zip(file("bomb.xlsx").toStdString(), p);
        // Changes the finished archive, so it must follow write_zip. The declared 1000 hides a
        // part made to exceed kMaxPartBytes, which a check of the declared size alone would let
        // through.
        test_support::declare_size(file("bomb.xlsx").toStdString(), "xl/worksheets/sheet2.xml", 1000);
        cases.push_back({file("bomb.xlsx"), ""});
    }
    // Taken by reference because the loop writes the error back into the entry.
    for (auto& [path, error] : cases) {
        try {
            waveform::read_excel_rows(path.toStdString());
        } catch (const xlsx::ReadError& e) {
            error = e.what();
        }
        // A file that reads without a ReadError leaves the text empty and stops the test here.
        ASSERT_FALSE(error.empty()) << path.toStdString();
        CurrentWaveformWizard w;
        test_support::MessageBoxLog boxes;
        answer_next_dialog(path);
        click(&w, "Import from Excel\u2026");
        ASSERT_EQ(boxes.seen.size(), 1u) << path.toStdString();
        EXPECT_EQ(boxes.seen[0].title, "Import failed");
        EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
        EXPECT_EQ(boxes.seen[0].text.toStdString(),
                  "Could not read the Excel file.\n\nxlsx::ReadError: " + error +
                      "\n\n(The XLSX reading library is required to import workbooks.)");
        for (const std::string& phase : w._phases) EXPECT_EQ(cells(w._tables.at(phase)), kDefaults);
    }
}

TEST_F(WaveformImport, ATemplateThatCannotBeWrittenSaysWhy) {
    // The owner may list and enter the folder but not create files in it; reading stays allowed
    // because the last check lists the folder.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    CurrentWaveformWizard w;
    test_support::MessageBoxLog boxes;
    {
        // Mode bits alone do not stop a superuser, so the save runs while this guard is held; the
        // block ends it before the checks.
        const test_support::NoFileOverride as_a_user;
        answer_next_dialog("wave");
        click(&w, "Download Template\u2026");
    }
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].title, "Save failed");
    EXPECT_EQ(boxes.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.seen[0].text, "std::runtime_error: cannot write " + file("wave.xlsx") + ": " + std::strerror(EACCES));  // in the user's language
    // Nothing may remain of the failed save, not even a partial or temporary file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
