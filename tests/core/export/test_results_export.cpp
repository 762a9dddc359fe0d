/*
 * Exports small result maps as CSV text, as CSV files and as workbooks, then checks what comes
 * out. The quoting and escaping cases compare the returned string directly. The file cases run in
 * a fixture that owns a folder: they export into it, then read back raw bytes, the folder listing,
 * or cells and styles through a workbook probe. The last two cases make the export fail and check
 * the error, the earlier file and the folder contents.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/export/results_export.hpp"
#include "core/export/xlsx/cell_text.hpp"
#include "support/comma_locale.hpp"
#include "support/engine_folder.hpp"
#include <pugixml.hpp>

#include "support/xlsx_probe.hpp"

namespace fs = std::filesystem;
using exports::ResultsMap;

namespace {

// Two sections out of alphabetical order, a field that needs quoting and an empty value.
ResultsMap sample() {
    // The workbook test hard-codes row numbers that follow from this order: power fills rows 2 and
    // 3, material 4 and 5, drive 6. Adding, moving or removing an entry shifts them.
    return {{"power", {{"speed_rpm", "600.0000"}, {"efficiency", ""}}},
            {"material", {{"stator_material", "M270-35A \"HS\", 0.35mm"}, {"magnet_material", "N42SH (20\u00b0C)"}}},
            {"empty", {}},
            {"drive", {{"dc_bus", "48.0000"}}}};
}

struct HeadingFormat {
    bool bold = false;
    std::string pattern, fg, bg;
};

// The font and fill of cell format `index` in the styles part.
HeadingFormat heading_format(const test_support::XlsxProbe& x, int index) {
    // A cell format holds no look of its own: its fontId and fillId are zero-based positions in
    // the separate fonts and fills lists, so the lookup takes two steps.
    pugi::xml_document doc;
    const std::string styles = x.part("xl/styles.xml");
    EXPECT_TRUE(doc.load_string(styles.c_str()));
    const pugi::xml_node ss = doc.child("styleSheet");
    // Steps over siblings of one name, so i = 2 gives the third. Running past the end yields a
    // null node, whose children and attributes read as empty in pugixml, so a bad index shows up
    // as a failed comparison and not a crash.
    auto nth = [](pugi::xml_node parent, const char* name, unsigned i) {
        pugi::xml_node n = parent.child(name);
        while (n && i-- > 0) n = n.next_sibling(name);
        return n;
    };
    const pugi::xml_node xf = nth(ss.child("cellXfs"), "xf", static_cast<unsigned>(index));
    const pugi::xml_node font = nth(ss.child("fonts"), "font", xf.attribute("fontId").as_uint());
    const pugi::xml_node fill = nth(ss.child("fills"), "fill", xf.attribute("fillId").as_uint()).child("patternFill");
    return {static_cast<bool>(font.child("b")), fill.attribute("patternType").value(),
            fill.child("fgColor").attribute("rgb").value(), fill.child("bgColor").attribute("rgb").value()};
}

class ExportFolder : public ::testing::Test {
protected:
    fs::path path(const std::string& name) const { return folder_.file(name); }
    std::string bytes(const std::string& name) const { return test_support::file_bytes(path(name)); }
    // Names in the folder, temporary files included.
    std::vector<std::string> listing() const {
        std::vector<std::string> out;
        // directory_iterator promises no order, so the names are sorted before they are compared
        // with a literal list.
        for (const auto& e : fs::directory_iterator(folder_.dir())) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    test_support::EngineFolder folder_{"export"};
};

}  // namespace

TEST(ResultsCsv, QuotesOnlyWhereNeededAndKeepsOrderAndLineEnds) {
    // field is the expected encoding of value alone, without the "s,k," in front of it.
    struct Case {
        const char* value;
        const char* field;
    } cases[] = {
        {"12.3456", "12.3456"},       {"", ""},
        {"a,b", "\"a,b\""},           {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""}, {"cr\rhere", "\"cr\rhere\""},
        {"\u2014", "\u2014"},         {" padded ", " padded "},
    };
    for (const auto& c : cases) {
        // A map with one row keeps everything but the last field constant. For example, say "hi"
        // is 8 characters and comes out as 12: two inner quotes doubled and two added around it.
        const std::string csv = exports::results_csv({{"s", {{"k", c.value}}}});
        EXPECT_EQ(csv, std::string("Section,Parameter,Value\r\ns,k,") + c.field + "\r\n") << c.value;
    }
    EXPECT_EQ(exports::results_csv({}), "Section,Parameter,Value\r\n");
    // The section without parameters adds no line, while the empty efficiency value still gets its
    // row, ending in a bare comma. The degree-sign literal is split before C because C is a hex
    // digit and would be read as part of the \xb0 escape.
    EXPECT_EQ(exports::results_csv(sample()),
              "Section,Parameter,Value\r\n"
              "power,speed_rpm,600.0000\r\n"
              "power,efficiency,\r\n"
              "material,stator_material,\"M270-35A \"\"HS\"\", 0.35mm\"\r\n"
              "material,magnet_material,N42SH (20\xc2\xb0" "C)\r\n"
              "drive,dc_bus,48.0000\r\n");
}

// A text a spreadsheet would evaluate stays text behind an apostrophe; numbers, negative
// ones included, stay numbers; no control byte but the line ends and tabs reaches the file.
TEST(ResultsCsv, FormulasStayTextAndControlBytesAreEscaped) {
    // std::string with explicit lengths carries the NUL cases, which a plain literal would cut
    // short. The cases also fix the order of the rules: a leading NUL is escaped first, so the
    // text then begins with a backslash and needs no apostrophe. A typed \x07 has its backslash
    // doubled to tell it from an escaped bell.
    struct Case {
        std::string value, field;
    } cases[] = {
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=1+1", "'=1+1"},
        {"+1+1", "'+1+1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"-", "'-"},
        {"-cmd|' /C calc'!A0", "'-cmd|' /C calc'!A0"},
        {"-3.2000", "-3.2000"},
        {"+5", "+5"},
        {"-1.5e-05", "-1.5e-05"},
        {"- 3", "'- 3"},
        {"M270 = grade", "M270 = grade"},
        {std::string("N42\0SH", 6), "N42\\x00SH"},
        {"ring\a\x1b[2K\x7f", "ring\\x07\\x1b[2K\\x7f"},
        {"\\x07 typed", "\\\\x07 typed"},
        {std::string("\0=1", 3), "\\x00=1"},
    };
    for (const auto& c : cases) {
        // Attaches the input to any failure in this round, including those from the byte loop,
        // which print a bare number.
        SCOPED_TRACE(c.value);
        const std::string csv = exports::results_csv({{"s", {{"k", c.value}}}});
        EXPECT_EQ(csv, "Section,Parameter,Value\r\ns,k," + c.field + "\r\n");
        // unsigned char matters: where char is signed, bytes from 0x80 up would be negative and
        // pass for control bytes.
        for (unsigned char ch : csv)
            if (ch < 0x20 || ch == 0x7F) {
                EXPECT_TRUE(ch == '\r' || ch == '\n' || ch == '\t') << int(ch);
            }
    }
}

TEST_F(ExportFolder, CsvReplacesAnOldFileAndLeavesNoTemporaryFile) {
    // The temporary stream closes at the end of this statement, so the old text is on disk before
    // the export. Being longer than the new text, it would leave a tail if the file were
    // overwritten without being shortened, and the exact byte comparison would show it.
    std::ofstream(path("r.csv")) << "old contents that are longer than the new ones, by far, by far, by far";
    exports::_export_to_csv(path("r.csv").string(), {{"a", {{"b", "c"}}}});
    EXPECT_EQ(bytes("r.csv"), "Section,Parameter,Value\r\na,b,c\r\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"r.csv"});
}

TEST_F(ExportFolder, WorkbookHoldsOneSheetWithStyledHeadingsTextCellsAndWidths) {
    const fs::path book = path("r.xlsx");
    {
        // A decimal-comma locale must not reach the numbers inside the workbook.
        test_support::CommaLocale comma;
        // The enclosing block ends the comma locale's lifetime here, before the probe opens the
        // file.
        exports::_export_to_excel(book.string(), sample());
    }
    const test_support::XlsxProbe x(book.string());
    const std::string sheet = "Motor Results";
    EXPECT_EQ(x.sheet_names(), std::vector<std::string>{sheet});

    // The three headings share one format: a bold font on a solid grey fill, both colours set.
    const int heading = x.style_index(sheet, "A1");
    // Index 0 is the default cell format, so any other index means a format was chosen for the
    // headings.
    EXPECT_NE(heading, 0);
    EXPECT_EQ(x.value(sheet, "A1"), "Section");
    EXPECT_EQ(x.value(sheet, "B1"), "Parameter");
    EXPECT_EQ(x.value(sheet, "C1"), "Value");
    EXPECT_EQ(x.style_index(sheet, "B1"), heading);
    EXPECT_EQ(x.style_index(sheet, "C1"), heading);
    const HeadingFormat f = heading_format(x, heading);
    EXPECT_TRUE(f.bold);
    EXPECT_EQ(f.pattern, "solid");
    EXPECT_EQ(f.fg, "FFCCCCCC");
    EXPECT_EQ(f.bg, "FFCCCCCC");

    // Data from row 2, every value a shared-string text cell, nothing styled, no cell for
    // an empty value, the empty section giving no row.
    struct Row {
        // A null pointer marks a cell that must not exist, as opposed to one that holds an empty
        // text.
        int n;
        const char *a, *b, *c;
    } rows[] = {{2, "power", "speed_rpm", "600.0000"},
                {3, "power", "efficiency", nullptr},
                {4, "material", "stator_material", "M270-35A \"HS\", 0.35mm"},
                {5, "material", "magnet_material", "N42SH (20\u00b0C)"},
                {6, "drive", "dc_bus", "48.0000"}};
    // Filled row by row in the order the cells are expected back. The final equality therefore
    // also proves absence: B3 must be followed directly by A4.
    std::vector<std::string> expected_cells = {"A1", "B1", "C1"};
    for (const Row& r : rows) {
        const std::string n = std::to_string(r.n);
        for (auto [col, text] : {std::pair{"A", r.a}, std::pair{"B", r.b}, std::pair{"C", r.c}}) {
            if (!text) continue;
            const std::string ref = col + n;
            expected_cells.push_back(ref);
            EXPECT_EQ(x.value(sheet, ref), text) << ref;
            // Type "s" is a shared string, which is how 600.0000 keeps its trailing zeros.
            EXPECT_EQ(x.cell_type(sheet, ref), "s") << ref;
            EXPECT_EQ(x.style_index(sheet, ref), 0) << ref;
        }
    }
    EXPECT_EQ(x.cells(sheet), expected_cells);
    // 20 characters of 7 pixels plus 5 of padding make 145 pixels; 145 / 7 cut down to a 256th is
    // 5302 / 256 = 20.7109375.
    EXPECT_EQ(x.column_widths(sheet), (std::vector<std::string>{"20.7109375", "30.7109375", "20.7109375"}));
    EXPECT_EQ(x.part(x.sheet_part(sheet)).find("<pane"), std::string::npos);
    EXPECT_EQ(listing(), std::vector<std::string>{"r.xlsx"});
}

// The workbook keeps a formula-like text as a text cell, escapes control bytes rather than
// cutting the text at a NUL, and a text longer than a cell holds says so in the cell.
TEST_F(ExportFolder, WorkbookCellsKeepFormulasAsTextEscapeControlsAndSayWhereTheyCut) {
    // Exactly at the limit, so an off-by-one in the cut would show in C6.
    const std::string longest(xlsx::kCellCharacters, 'x');
    std::string accented;
    // Each character takes two bytes, so 50000 of them are 100000 bytes. The note in the cell must
    // give the first number.
    for (int i = 0; i < 50000; ++i) accented += "\xc3\xa9";
    const ResultsMap results = {{"material",
                                 {{"formula", "=HYPERLINK(\"http://x\",\"y\")"},
                                  {"nul", std::string("M\0agnet\a", 8)},
                                  {"long", std::string(100000, 'n')},
                                  {"accented", accented},
                                  {"longest", longest},
                                  {"negative", "-3.2000"}}}};
    exports::_export_to_excel(path("r.xlsx").string(), results);
    const test_support::XlsxProbe x(path("r.xlsx").string());
    const std::string sheet = "Motor Results";
    EXPECT_EQ(x.value(sheet, "C2"), "=HYPERLINK(\"http://x\",\"y\")");
    EXPECT_EQ(x.cell_type(sheet, "C2"), "s");
    EXPECT_EQ(x.value(sheet, "C3"), "M\\x00agnet\\x07");
    const std::string note = "... (cut to fit a cell: 100000 characters in all)";
    const std::string cut = x.value(sheet, "C4").get<std::string>();
    EXPECT_EQ(cut.size(), xlsx::kCellCharacters);
    // The note is paid for out of the cell's limit: the kept text shrinks by the note's length,
    // and the total is exactly the limit.
    EXPECT_EQ(cut, std::string(xlsx::kCellCharacters - note.size(), 'n') + note);
    // Cut between characters, counted as characters, not bytes.
    const std::string cut_accented = x.value(sheet, "C5").get<std::string>();
    const std::string note50k = "... (cut to fit a cell: 50000 characters in all)";
    std::string kept;
    for (std::size_t i = 0; i < xlsx::kCellCharacters - note50k.size(); ++i) kept += "\xc3\xa9";
    EXPECT_EQ(cut_accented, kept + note50k);
    EXPECT_EQ(x.value(sheet, "C6"), longest);  // what fits is not cut
    EXPECT_EQ(x.value(sheet, "C7"), "-3.2000");
    // Formulas sit in an <f> element in the sheet part, so its absence shows that no cell became
    // one.
    EXPECT_EQ(x.part(x.sheet_part(sheet)).find("<f>"), std::string::npos);
}

TEST_F(ExportFolder, AnEmptyMapGivesTheHeadingsAlone) {
    exports::_export_to_excel(path("e.xlsx").string(), {});
    const test_support::XlsxProbe x(path("e.xlsx").string());
    EXPECT_EQ(x.cells("Motor Results"), (std::vector<std::string>{"A1", "B1", "C1"}));
    EXPECT_EQ(x.column_widths("Motor Results").size(), 3u);
}

TEST_F(ExportFolder, AMissingFolderIsAnErrorThatNamesThePathAndWritesNothing) {
    // The folder "nowhere" is not created here, so each target lacks its parent.
    for (const char* name : {"nowhere/r.csv", "nowhere/r.xlsx"}) {
        const std::string target = path(name).string();
        try {
            if (std::string(name).ends_with(".csv")) exports::_export_to_csv(target, sample());
            else exports::_export_to_excel(target, sample());
            ADD_FAILURE() << "no error for " << name;
        } catch (const std::runtime_error& e) {
            // The message must carry both the full target path and the system's reason.
            EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(listing().empty());
}

// A child process with a small file-size limit: the write fails part-way; the old
// target must survive byte for byte and no temporary file may stay.
TEST_F(ExportFolder, AWriteThatFailsPartWayKeepsTheOldFile) {
    // Texts that do not compress, so the workbook outgrows the limit too.
    ResultsMap big;
    // A fixed seed gives the same texts on each run, and unsigned 32-bit arithmetic wraps around
    // by definition.
    std::uint32_t seed = 12345;
    for (int s = 0; s < 40; ++s) {
        exports::SectionValues v;
        for (int k = 0; k < 60; ++k) {
            std::string text;
            // The inner assignment advances the generator, and the remainder by 26 picks the
            // letter. 40 sections of 60 fields of 24 letters make 57600 letters, far above the
            // 8192-byte limit set below.
            for (int c = 0; c < 24; ++c) text += static_cast<char>('a' + (seed = seed * 1664525u + 1013904223u) % 26);
            v.push_back({"field_" + std::to_string(k), text});
        }
        big.push_back({"section_" + std::to_string(s), v});
    }
    for (const char* name : {"old.csv", "old.xlsx"}) {
        const std::string old = std::string("previous export of ") + name;
        std::ofstream(path(name), std::ios::binary) << old;
        // The limit is set in a child because it applies to a whole process, and a lowered hard
        // limit cannot normally be raised again. The child inherits a copy of big, so nothing has
        // to be passed over.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // By default SIGXFSZ kills the process. Ignored, it lets the oversized write return an
        // error, so the export's own failure handling runs.
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{8192, 8192};
            ::setrlimit(RLIMIT_FSIZE, &lim);
            // The child reports through its exit code: 3 for the expected error, 0 for an export
            // that went through. _exit skips destructors and exit handlers, so the fixture is torn
            // down in the parent alone.
            try {
                if (std::string(name).ends_with(".csv")) exports::_export_to_csv(path(name).string(), big);
                else exports::_export_to_excel(path(name).string(), big);
            } catch (const std::runtime_error&) {
                ::_exit(3);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WEXITSTATUS has a meaning only after a normal exit, so a child killed by a signal stops
        // the test here.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3) << name << ": the write should have failed";
        EXPECT_EQ(bytes(name), old) << name;
    }
    EXPECT_EQ(listing(), (std::vector<std::string>{"old.csv", "old.xlsx"}));
}
