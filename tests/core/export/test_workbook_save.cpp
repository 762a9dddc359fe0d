// The workbook layer's save: locale, non-finite numbers, cell kinds, merges, failures.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/cell_text.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "support/comma_locale.hpp"
#include "support/engine_folder.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_probe.hpp"

namespace {

using test_support::XlsxProbe;

// Directory iteration has no defined order, so the names are sorted and can be compared with a
// literal list. Folders are listed beside files, and their contents are not.
std::vector<std::string> entries(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Turns the outcome of a save into one string, empty for success, so a single comparison covers
// both outcomes. Exceptions that do not derive from std::runtime_error pass through to the caller.
std::string save_error(const xlsx::Workbook& wb, const std::string& path) {
    try {
        wb.save(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

class WorkbookSave : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so no test sees files another one
    // saved. The tests that compare a full directory listing depend on that.
    test_support::ScratchDir dir{"wbsave"};
};

TEST_F(WorkbookSave, NumbersAndWidthsKeepAPointUnderADecimalCommaLocale) {
    const test_support::CommaLocale comma;
    // Without the locale the decimal sign would be a point anyway and the checks below would prove
    // nothing.
    if (!comma.active()) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    xlsx::Workbook wb;
    ExcelStyler st;
    for (const char* name : {"One", "Two"}) {
        xlsx::Sheet& ws = wb.add_sheet(name);
        st.write_title(ws, name);
        st.write_row(ws, 3, {1.5, 0.4512});
        st.set_col_widths(ws, {32, 12.5});
    }
    const std::string path = (dir / "de.xlsx").string();
    wb.save(path);
    const XlsxProbe probe(path);
    for (const char* name : {"One", "Two"}) {
        const std::string xml = probe.part(probe.sheet_part(name));
        EXPECT_NE(xml.find("<v>1.5</v>"), std::string::npos) << name;
        // The width of 32 set above is expected in the file as 32 + 0.7109375.
        EXPECT_NE(xml.find("width=\"32.7109375\""), std::string::npos) << name;
        // Catches a decimal comma in numbers the other checks do not look for, such as the 12.5
        // width. A name or value with a comma, if stored in this part, would fail it too.
        EXPECT_EQ(xml.find(','), std::string::npos) << name;
        EXPECT_EQ(probe.value(name, "B3"), 0.4512);
    }
    // The process's own locale is back once the save is done.
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "de_DE.UTF-8");
}

TEST_F(WorkbookSave, NonFiniteRealsAreSavedAsTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    xlsx::Workbook wb;
    xlsx::Sheet& ws = wb.add_sheet("S");
    ws.set_value(1, 1, std::numeric_limits<double>::quiet_NaN());
    ws.set_value(1, 2, inf);
    ws.set_value(1, 3, -inf);
    // The second way in: the value arrives as Json through the styler instead of through
    // set_value. The ordinary 2.0 beside it has to stay a number.
    ExcelStyler().write_row(ws, 2, {Json(std::numeric_limits<double>::quiet_NaN()), 2.0});
    const std::string path = (dir / "nan.xlsx").string();
    wb.save(path);
    const XlsxProbe probe(path);
    EXPECT_EQ(probe.value("S", "A1"), "nan");
    EXPECT_EQ(probe.value("S", "B1"), "inf");
    EXPECT_EQ(probe.value("S", "C1"), "-inf");
    EXPECT_EQ(probe.value("S", "A2"), "nan");
    EXPECT_EQ(probe.value("S", "B2"), 2.0);
    const std::string xml = probe.part(probe.sheet_part("S"));
    // A text cell may say nan, but a number's <v> may not. The [^<]* on both sides keeps a match
    // inside one <v> element.
    EXPECT_FALSE(std::regex_search(xml, std::regex("<v>[^<]*(NAN|INF|nan|inf)[^<]*</v>", std::regex::icase)));
}

TEST_F(WorkbookSave, CellKindsBlanksMergesAndPanes) {
    ExcelStyler st;
    xlsx::Workbook wb;
    xlsx::Sheet& ws = wb.add_sheet("Kinds");
    ws.set_value(1, 1, std::int64_t{7});
    ws.set_value(1, 2, false);
    ws.set_value(1, 3, std::string());  // unstyled empty text: nothing
    xlsx::Cell& blank = ws.cell(1, 4);  // styled empty text: a styled blank
    blank.value = std::string();
    blank.style.border = st.BORDER;
    ws.cell(1, 5).style.fill = st.ALT_FILL;  // styled, no value
    ws.set_value(1, 6, "A\u00e9\u2013\U0001F600 <&>");
    // The four numbers are first row, first column, last row, last column: this is A3:D3 and the
    // next one B3:B4. They share B3, so the expected list holds B3:B4 without A3:D3.
    ws.merge({3, 1, 3, 4});
    ws.merge({3, 2, 4, 2});  // overlaps the first: the later merge wins
    ws.merge({6, 1, 6, 3});
    // B3 lies inside the dropped merge but is the top left cell of the one that stays, so its
    // value has to survive the save.
    ws.set_value(3, 2, 1.25);
    ws.freeze_panes("B3");
    const std::string path = (dir / "kinds.xlsx").string();
    wb.save(path);

    const XlsxProbe probe(path);
    EXPECT_EQ(probe.value("Kinds", "A1"), 7.0);
    // The probe hands numbers back as doubles, so the raw XML is searched to see that the integer
    // was written without a fraction.
    EXPECT_NE(probe.part(probe.sheet_part("Kinds")).find("<v>7</v>"), std::string::npos);
    EXPECT_EQ(probe.value("Kinds", "B1"), false);
    EXPECT_FALSE(probe.has_cell("Kinds", "C1"));
    EXPECT_TRUE(probe.has_cell("Kinds", "D1"));
    // Unlike C1, which is absent from the file, D1 is present without a value because it carries a
    // border.
    EXPECT_EQ(probe.value("Kinds", "D1"), nullptr);
    EXPECT_EQ(probe.style("Kinds", "D1").left.color, "AAAAAA");
    EXPECT_EQ(probe.style("Kinds", "E1").fill_color, "EEF4FB");
    EXPECT_EQ(probe.value("Kinds", "F1"), "A\u00e9\u2013\U0001F600 <&>");
    EXPECT_EQ(probe.merges("Kinds"), (std::vector<std::string>{"B3:B4", "A6:C6"}));
    EXPECT_EQ(probe.value("Kinds", "B3"), 1.25);
    const auto pane = probe.pane("Kinds");
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->x_split, 1);
    EXPECT_EQ(pane->y_split, 2);
    EXPECT_EQ(pane->top_left, "B3");
    EXPECT_EQ(pane->state, "frozen");
}

TEST_F(WorkbookSave, RefusesWhatTheFileFormatCannotHold) {
    xlsx::Workbook wb;
    xlsx::Sheet& ws = wb.add_sheet("Material & Drive Summary");
    // The long name has 32 characters, one over the limit of 31. The last one differs from the
    // sheet added above in letter case alone, which still counts as a duplicate.
    for (const char* bad : {"", "a/b", "[x]", "'quoted'", "0123456789012345678901234567890x", "MATERIAL & drive summary"})
        EXPECT_THROW(wb.add_sheet(bad), std::invalid_argument) << bad;
    // The dash takes three bytes in UTF-8, so this name is 30 characters but 32 bytes long. A
    // limit counted in bytes would refuse it.
    EXPECT_NO_THROW(wb.add_sheet("Efficiency Map \u2013 31 characters"));
    EXPECT_THROW(ws.cell(0, 1), std::out_of_range);
    EXPECT_THROW(ws.cell(1, xlsx::kMaxColumn + 1), std::out_of_range);
    EXPECT_THROW(ws.merge({2, 1, 2, 1}), std::invalid_argument);
    EXPECT_THROW(ws.freeze_panes("3B"), std::invalid_argument);
    EXPECT_THROW(xlsx::value_from_json(Json::object()), std::invalid_argument);
    // The pair is row, then column: AN is 1 * 26 + 14 = 40. In the next line XFD is 24 * 676 + 6 *
    // 26 + 4 = 16384.
    EXPECT_EQ(xlsx::parse_cell_ref("AN12"), std::make_pair(12, 40));
    EXPECT_EQ(xlsx::cell_ref(1048576, 16384), "XFD1048576");

    // A text past the format's limit is cut to it in the saved cell, which says so; the
    // sheet keeps the whole text.
    ws.set_value(1, 1, std::string(40000, 'x'));
    const std::string path = (dir / "long.xlsx").string();
    EXPECT_EQ(save_error(wb, path), "");
    const std::string note = "... (cut to fit a cell: 40000 characters in all)";
    // The note takes its room from the text, so the x's and the note together fill the cell to
    // exactly kCellCharacters.
    EXPECT_EQ(test_support::XlsxProbe(path).value("Material & Drive Summary", "A1"),
              std::string(xlsx::kCellCharacters - note.size(), 'x') + note);
    EXPECT_EQ(std::get<std::string>(ws.cell(1, 1).value).size(), 40000u);
}

TEST_F(WorkbookSave, AFailedSaveLeavesTheTargetAndNoTemporaryFile) {
    xlsx::Workbook wb;
    wb.add_sheet("S").set_value(1, 1, 1.5);
    const std::string missing = (dir / "no_such_folder" / "out.xlsx").string();
    EXPECT_EQ(save_error(wb, missing), "cannot write " + missing + ": No such file or directory");
    std::filesystem::create_directory(dir / "taken.xlsx");
    const std::string folder = (dir / "taken.xlsx").string();
    EXPECT_EQ(save_error(wb, folder), "cannot write " + folder + ": Is a directory");
    // The one entry is the folder made by the test itself, so neither failure left anything beside
    // the target, nor inside it.
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"taken.xlsx"});
    EXPECT_TRUE(entries(dir / "taken.xlsx").empty());

    // A save cut short by a file-size limit, in a child process.
    const std::string target = (dir / "kept.xlsx").string();
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before
    // the save starts.
    std::ofstream(target) << "the user's earlier workbook";
    // 8000 different texts, since c stays below 100, make a workbook well past the 2048 bytes
    // allowed below.
    for (int r = 1; r <= 400; ++r)
        for (int c = 1; c <= 20; ++c) wb.sheet(0).set_value(r, c, "text " + std::to_string(r * 100 + c));
    // The size limit holds for a whole process and an unprivileged one cannot raise its hard limit
    // again, so the child takes it and the other tests run without it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ would by default kill the process at the first write past the limit. With the
        // signal ignored the write fails with an error that the save can report.
        const rlimit limit{2048, 2048};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Expectations failing in the child would not reach the parent's test result, so the
        // verdict travels as the exit code. _exit skips exit handlers and static destructors, and
        // does not flush output buffers copied from the parent.
        const std::string why = save_error(wb, target);
        ::_exit(why.rfind("cannot write " + target + ": ", 0) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal has to
    // stop the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test_support::file_bytes(target), "the user's earlier workbook");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.xlsx", "taken.xlsx"}));

    // The same save without the limit replaces the file.
    wb.save(target);
    // T400 is the last cell filled: row 400, column 20, hence 400 * 100 + 20.
    EXPECT_EQ(XlsxProbe(target).value("S", "T400"), "text 40020");
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"kept.xlsx", "taken.xlsx"}));
}

TEST_F(WorkbookSave, AWorkbookWithoutSheetsStillOpens) {
    const std::string path = (dir / "empty.xlsx").string();
    xlsx::Workbook().save(path);
    EXPECT_EQ(XlsxProbe(path).sheet_names().size(), 1u);
}

}  // namespace
