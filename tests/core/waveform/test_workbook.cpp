// Waveform workbooks: header rows, columns, and the template written and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/infra/text_form.hpp"
#include "core/waveform/workbook.hpp"
#include "support/no_file_override.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_fixture.hpp"
#include "support/xlsx_probe.hpp"

namespace {

using waveform::column;
using waveform::Rows;
using waveform::split_header;
using waveform::write_template;

// Covers both directions of the waveform workbook: rows are split into headers and data and read
// by column, and the template is written and read back. The written file is examined twice, once
// as raw workbook parts and once through read_excel_rows, because the reader alone would hide
// styles, layout and number text. The remaining tests set up surroundings that could spoil a save,
// namely a decimal-comma locale, a folder at the target path and a directory that cannot be
// written.
const Json null;

TEST(WaveformWorkbook, HeaderRowsAndColumns) {
    using Headers = std::vector<std::string>;
    struct Case {
        const char* what;
        Rows rows;
        Headers headers;
        std::size_t data_rows;  // counted from the end of rows
    };
    // A first row holding only numbers, numeric text or nulls is data, and the columns are then
    // numbered up to the widest row, five in the first case. Blank text or a boolean makes the row
    // a header. A real header is not widened: the two labels stay two although the data has three
    // columns.
    const std::vector<Case> cases = {
        {"numbers", {{0, 1.5, null}, {1, 2, 3, 4, 5}, {2, 3}}, {"Column 1", "Column 2", "Column 3", "Column 4", "Column 5"}, 3},
        {"digits with blanks", {{" 12 ", 3}, {1, 2}}, {"Column 1", "Column 2"}, 2},
        {"blank text", {{"  ", 1}, {0, 1}}, {"", "1"}, 1},
        {"boolean", {{true, 1}, {0, 1}}, {"True", "1"}, 1},
        {"all null", {{null, null}, {0, 1}}, {"Column 1", "Column 2"}, 2},
        {"labels", {{" Time (s) ", null, 2.5}, {0, 1, 2}}, {"Time (s)", "", "2.5"}, 1},
        {"short header", {{"Time", "A"}, {0, 1, 9}, {1, 2, 8}}, {"Time", "A"}, 2},
        {"empty", {}, {}, 0},
    };
    for (const Case& c : cases) {
        const auto [headers, data] = split_header(c.rows);
        EXPECT_EQ(headers, c.headers) << c.what;
        // Counting from the end shows whether the first row was taken as a header: "numbers" keeps
        // all 3 of its rows, "blank text" keeps 1 of 2.
        EXPECT_EQ(data, Rows(c.rows.end() - static_cast<std::ptrdiff_t>(c.data_rows), c.rows.end())) << c.what;
    }
    const Rows data = {{0, 1, 9}, {1, 2}, {2, 3, 7}};
    // The second row has no third cell, so null stands in and the result still has one entry per
    // row. No column, or one beyond every row, gives nulls throughout.
    EXPECT_EQ(column(data, 2), (waveform::Row{9, null, 7}));
    EXPECT_EQ(column(data, std::nullopt), (waveform::Row{null, null, null}));
    EXPECT_EQ(column(data, 3), (waveform::Row{null, null, null}));
}

class WaveformTemplate : public ::testing::Test {
protected:
    std::vector<std::string> entries() const {
        // Directory iteration has no specified order, so the names are sorted to make the
        // comparison repeatable.
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    // GoogleTest builds a new fixture object for each test, so the tests do not share this member.
    test_support::ScratchDir dir{"template"};
};

TEST_F(WaveformTemplate, OneSheetOfTimeAndPhasesReadsBack) {
    const std::string path = (dir / "current_waveform_template.xlsx").string();
    write_template(path, {"Phase A", "Phase B", "Phase C"});

    const test_support::XlsxProbe probe(path);
    EXPECT_EQ(probe.sheet_names(), std::vector<std::string>{"Current Waveform"});
    const std::vector<std::vector<Json>> want = {
        {"Time", "Phase A", "Phase B", "Phase C"}, {0.0, 0.0, 0.0, 0.0}, {0.5, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}};
    const std::string cols = "ABCD";
    std::vector<std::string> refs;
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) {
            // Column letter plus one-based row: r = 2 and c = 1 give "B3".
            const std::string ref = std::string(1, cols[c]) + std::to_string(r + 1);
            refs.push_back(ref);
            EXPECT_EQ(probe.value("Current Waveform", ref), want[r][c]) << ref;
            EXPECT_EQ(probe.style_index("Current Waveform", ref), 0) << ref;
        }
    // The references were gathered row by row, so equality also rules out extra cells and another
    // order.
    EXPECT_EQ(probe.cells("Current Waveform"), refs);
    const std::string sheet = probe.part(probe.sheet_part("Current Waveform"));
    EXPECT_EQ(sheet.find("<v>0.5</v>") != std::string::npos, true);
    EXPECT_EQ(sheet.find("<cols>"), std::string::npos);
    EXPECT_EQ(sheet.find("<pane"), std::string::npos);

    // Through the reader: integral numbers read as integers.
    const auto [headers, data] = split_header(waveform::read_excel_rows(path));
    EXPECT_EQ(headers, (std::vector<std::string>{"Time", "Phase A", "Phase B", "Phase C"}));
    EXPECT_EQ(data, (Rows{{0, 0, 0, 0}, {0.5, 0, 0, 0}, {1, 0, 0, 0}}));
    // Json compares 0 and 0.0 as equal, so the comparison above cannot tell an integer from a
    // real; the type needs its own check.
    EXPECT_TRUE(data[0][0].is_number_integer());
    EXPECT_EQ(infra::plain_form(data[1][0]), "0.5");
}

TEST_F(WaveformTemplate, NoPhasesGiveTheTimeColumnAlone) {
    const std::string path = (dir / "t.xlsx").string();
    write_template(path, {});
    EXPECT_EQ(waveform::read_excel_rows(path), (Rows{{"Time"}, {0}, {0.5}, {1}}));
}

TEST_F(WaveformTemplate, NumbersAreWrittenWithAPointUnderADecimalCommaLocale) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    // A later setlocale call may overwrite the text behind the returned pointer, so the name is
    // copied before the locale changes.
    const std::string saved = before ? before : "C";
    // A failed setlocale returns null and leaves the locale as it was, so skipping here has
    // nothing to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated";
    const std::string path = (dir / "de.xlsx").string();
    write_template(path, {"Phase A"});
    // The locale belongs to the whole process. It is put back before the file is examined, so only
    // the writing runs under the decimal comma.
    std::setlocale(LC_ALL, saved.c_str());
    const test_support::XlsxProbe probe(path);
    EXPECT_NE(probe.part(probe.sheet_part("Current Waveform")).find("<v>0.5</v>"), std::string::npos);
}

TEST_F(WaveformTemplate, AFailedSaveLeavesTheTargetAsItWasAndNoScratchFile) {
    const std::string target = (dir / "kept.xlsx").string();
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // any save is tried.
    std::ofstream(target) << "the user's own file";
    std::filesystem::create_directory(dir / "folder.xlsx");

    // Gives the error text, or an empty string if the save went through, which then fails the
    // comparison with the expected message.
    auto failure = [&](const std::string& path) -> std::string {
        try {
            write_template(path, {"Phase A"});
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    EXPECT_EQ(failure((dir / "folder.xlsx").string()), "cannot write " + (dir / "folder.xlsx").string() + ": Is a directory");

    // Only the directory loses its write permission. The file itself is not changed, so the
    // expected refusal concerns creating entries beside it, not opening it.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    {
        // Root can pass over permission bits, which would let the save succeed. The guard's scope
        // covers just this one call.
        const test_support::NoFileOverride as_a_user;
        EXPECT_EQ(failure(target), "cannot write " + target + ": Permission denied");
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(test_support::file_bytes(target), "the user's own file");
    // The exact listing, taken after both failures, would reveal a scratch file left by either.
    EXPECT_EQ(entries(), (std::vector<std::string>{"folder.xlsx", "kept.xlsx"}));
}

}  // namespace
