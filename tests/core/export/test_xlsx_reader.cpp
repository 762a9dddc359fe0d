// The reader of users' workbooks: the forms common producers write, and hostile files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/export/xlsx/reader.hpp"
#include "support/scratch_dir.hpp"
#include "support/xlsx_fixture.hpp"

namespace {

using test_support::big_sheet;
using test_support::declare_size;
using test_support::file_bytes;
using test_support::fixture_parts;
using test_support::one_sheet_parts;
using test_support::part_named;
using test_support::write_zip;
using test_support::ZipPart;
using xlsx::Rows;

// Stands for a cell without a value in the expected rows below.
const Json null;

class XlsxReader : public ::testing::Test {
protected:
    // Files written under the same name replace one another. Calls that leave the name out are
    // therefore read before the next such call, while paths kept for later need names of their
    // own.
    std::string zipped(const std::vector<ZipPart>& parts, const std::string& name = "book.xlsx") {
        const std::string path = (dir / name).string();
        write_zip(path, parts);
        return path;
    }

    // The refusal of a file, checked to leave the file as it was.
    xlsx::ReadError refusal(const std::string& path) {
        // The bytes and the file's status are taken before the read, so a change made by the
        // reader shows up in the comparison. A rewrite with identical bytes is looked for in the
        // nanoseconds of the modification time.
        const std::string before = file_bytes(path);
        struct stat st_before {};
        ::stat(path.c_str(), &st_before);
        try {
            xlsx::read_active_sheet(path);
        } catch (const xlsx::ReadError& e) {
            struct stat st_after {};
            ::stat(path.c_str(), &st_after);
            EXPECT_EQ(file_bytes(path), before);
            EXPECT_EQ(st_after.st_mtim.tv_nsec, st_before.st_mtim.tv_nsec);
            return e;
        }
        // The failure is recorded and an empty error returned, so the caller's own checks still
        // run and the remaining cases are tried. Exceptions other than ReadError are not caught
        // here and end the test.
        ADD_FAILURE() << "read without an error: " << path;
        return xlsx::ReadError("", "");
    }

    test_support::ScratchDir dir{"xlsx"};
};

// Changes the first occurrence and leaves later ones alone. When the text is not found the test
// fails, so a changed fixture cannot quietly turn an edited case into an unedited one.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST_F(XlsxReader, CommonProducersFormsReadToExactRows) {
    struct Case {
        const char* fixture;
        Rows rows;
    };
    // The expected rows show two rules of the reader. Rows are filled up with nulls to the width
    // of the widest, and unused rows above the data are kept, so a row's index stays its number in
    // the sheet less one.
    const std::vector<Case> cases = {
        // The second sheet is active; rich runs joined, phonetic run skipped, _x000D_ decoded; a
        // formatted empty cell (C1, F4) is no value and does not widen the sheet.
        {"calc_second_sheet.parts",
         {{"Time", "Phase A\r", null, "#DIV/0!"}, {0, 1.5, null, true}, {0.5, "xy", null, null}, {1, null, null, null}}},
        // Inline strings, rows and cells without references, the first used row the third.
        {"inline_no_refs.parts",
         {{null, null, null}, {null, null, null}, {"t", "Current", null}, {0, 2.5, null}, {1, null, -3}}},
        // Date formats by id and by code; a quoted "d" is no date; elapsed time; an ISO cell.
        {"dates.parts",
         {{"2024-03-01", "2024-03-01 12:30:00", 2.5, "18:00:00", "12:00:00", "2024-03-01 12:30:00"}}},
        // Stored entries, prefixed elements, absolute relationship targets.
        {"stored_prefixed.parts", {{"Time", 7}}},
        {"empty_sheet.parts", {}},
    };
    for (const Case& c : cases) {
        const Rows rows = xlsx::read_active_sheet(zipped(fixture_parts(c.fixture)));
        EXPECT_EQ(rows, c.rows) << c.fixture;
    }
}

TEST_F(XlsxReader, NumbersKeepTheirKindAndDatesFollowThe1904System) {
    const Rows plain = xlsx::read_active_sheet(zipped(fixture_parts("inline_no_refs.parts")));
    // Json compares 0 and 0.0 as equal, so the row comparison in the test above cannot tell an
    // integer from a real. The kinds need checks of their own.
    EXPECT_TRUE(plain[3][0].is_number_integer());
    EXPECT_TRUE(plain[3][1].is_number_float());

    auto parts = fixture_parts("dates.parts");
    ZipPart& wb = part_named(parts, "xl/workbook.xml");
    wb.bytes = replaced(wb.bytes, "<workbookPr ", "<workbookPr date1904=\"1\" ");
    const Rows rows = xlsx::read_active_sheet(zipped(parts));
    ASSERT_EQ(rows.size(), 1u);
    // The 1904 system starts 1462 days after the 1900 one, so the same stored numbers that read as
    // 2024-03-01 now read as 2028-03-02. A time without a day, as in column 3, does not move.
    EXPECT_EQ(rows[0][0], "2028-03-02");
    EXPECT_EQ(rows[0][1], "2028-03-02 12:30:00");
    EXPECT_EQ(rows[0][3], "18:00:00");
}

TEST_F(XlsxReader, AnActiveTabPastTheLastSheetMeansTheFirst) {
    auto parts = fixture_parts("calc_second_sheet.parts");
    ZipPart& wb = part_named(parts, "xl/workbook.xml");
    // activeTab counts from 0, so 1 named the second sheet and 7 names none. The expected row is
    // the text of the first sheet.
    wb.bytes = replaced(wb.bytes, "activeTab=\"1\"", "activeTab=\"7\"");
    EXPECT_EQ(xlsx::read_active_sheet(zipped(parts)), (Rows{{"not this sheet"}}));
}

TEST_F(XlsxReader, BytesInMemoryReadLikeAFile) {
    const std::string path = zipped(fixture_parts("stored_prefixed.parts"));
    EXPECT_EQ(xlsx::read_active_sheet_bytes(file_bytes(path)), (Rows{{"Time", 7}}));
}

TEST_F(XlsxReader, BadWorkbooksAreRefusedNamingPartAndReason) {
    // The file is written when its case is added and read in the loop at the end. An empty part
    // means the fault belongs to the archive as a whole, and reason is a piece of the message
    // rather than all of it.
    struct Case {
        const char* what;
        std::string path;
        std::string part;
        std::string reason;
    };
    std::vector<Case> cases;
    const std::string sheet = "xl/worksheets/sheet2.xml";
    // Builds a case from a new copy of the fixture, changed by edit. The label also serves as the
    // file name, so two variants with the same label would overwrite each other before the loop
    // reads them. edit is auto because each lambda has its own type.
    auto variant = [&](const char* what, auto edit, std::string part, std::string reason) {
        auto parts = fixture_parts("calc_second_sheet.parts");
        edit(parts);
        cases.push_back({what, zipped(parts, std::string(what) + ".xlsx"), std::move(part), std::move(reason)});
    };

    {
        const std::string path = (dir / "text.xlsx").string();
        std::ofstream(path) << "Time,Phase A\n0,1\n";
        cases.push_back({"not a ZIP", path, "", "not a ZIP archive"});
    }
    {
        const std::string good = zipped(fixture_parts("calc_second_sheet.parts"), "good.xlsx");
        const std::string bytes = file_bytes(good);
        const std::string path = (dir / "truncated.xlsx").string();
        // A ZIP keeps its directory at the end of the file, so the first half has entries but no
        // directory to find them by.
        std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        cases.push_back({"truncated", path, "", "not a"});
    }
    variant(
        "no workbook",
        [](std::vector<ZipPart>& p) { std::erase_if(p, [](const ZipPart& z) { return z.name == "xl/workbook.xml"; }); },
        "xl/workbook.xml", "no such part");
    variant(
        "malformed",
        [&](std::vector<ZipPart>& p) { part_named(p, sheet).bytes = "<worksheet><sheetData><row><c><v>1</v></row>"; },
        sheet, "malformed XML at line 1");
    // The opening tag alone is renamed, so its </row> no longer matches and the cells that follow
    // are not in a row.
    variant(
        "cell outside a row",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<row r=\"1\"", "<ros r=\"1\"");
        },
        sheet, "malformed XML");
    // A relative target starts from xl/, the folder of the workbook part. The first .. reaches the
    // root of the archive and the second would leave it, so the error names the relationships part
    // that holds the target.
    variant(
        "climbs out",
        [](std::vector<ZipPart>& p) {
            ZipPart& rels = part_named(p, "xl/_rels/workbook.xml.rels");
            rels.bytes = replaced(rels.bytes, "worksheets/sheet2.xml", "../../outside.xml");
        },
        "xl/_rels/workbook.xml.rels", "leads out of the archive");
    // A leading slash means the root of the archive, not of the file system. The target is thus a
    // well-formed name, outside.xml, and the error is that no such part exists.
    variant(
        "absolute",
        [](std::vector<ZipPart>& p) {
            ZipPart& rels = part_named(p, "xl/_rels/workbook.xml.rels");
            rels.bytes = replaced(rels.bytes, "worksheets/sheet2.xml", "/outside.xml");
        },
        "outside.xml", "no such part");
    // The entities nest: c is six b's, each of them six a's of ten characters, 360 in all. The
    // reason has to name the DOCTYPE, so the declaration itself is refused and not the name it
    // would expand to.
    variant(
        "entities",
        [](std::vector<ZipPart>& p) {
            ZipPart& wb = part_named(p, "xl/workbook.xml");
            wb.bytes = replaced(wb.bytes, "<workbook ",
                                "<!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;\">]><workbook ");
            wb.bytes = replaced(wb.bytes, "name=\"Data\"", "name=\"&c;\"");
        },
        "xl/workbook.xml", "DOCTYPE");
    // The reference is valid, being the last cell a sheet can have. With rows filled up to full
    // width, though, this one cell would call for 1,048,576 * 16,384 values, about 17 billion.
    variant(
        "far corner",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<c r=\"F4\" s=\"1\"/>", "<c r=\"XFD1048576\"><v>1</v></c>");
        },
        sheet, "1,048,576 rows by 16,384 columns");
    // XFE is column 16,385, one past the last column XFD. Here the reference itself is the fault,
    // not the size of the sheet.
    variant(
        "bad reference",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<c r=\"F4\" s=\"1\"/>", "<c r=\"XFE4\"><v>1</v></c>");
        },
        sheet, "cell reference \"XFE4\"");
    // The first cell that used shared string 1 now asks for an index past the end of the table.
    variant(
        "string index",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "t=\"s\"><v>1</v>", "t=\"s\"><v>99</v>");
        },
        sheet, "shared string \"99\"");
    // Pads the archive to 10,001 entries, one over the limit. The loop watches the size of the
    // list because the fixture already brings some parts, and i only keeps the names distinct.
    variant(
        "too many entries",
        [](std::vector<ZipPart>& p) {
            for (int i = 0; p.size() < 10'001; ++i) p.push_back({"xl/media/pad" + std::to_string(i) + ".txt", "x"});
        },
        "", "10,001 entries, more than 10,000");

    for (const Case& c : cases) {
        const xlsx::ReadError e = refusal(c.path);
        // The message is streamed with the label, so a failure shows which case broke and what the
        // reader said instead.
        EXPECT_EQ(e.part(), c.part) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
}

constexpr const char* kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The items go in as they are, without escaping. Tests use that to pass in markup and broken XML,
// and plain text has to be valid XML already.
std::string strings_part(const std::string& items) {
    return std::string("<sst xmlns=\"") + kSheetNs + "\">" + items + "</sst>";
}
std::string sheet_part(const std::string& rows) {
    return std::string("<worksheet xmlns=\"") + kSheetNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}
// A row holding the first `n` shared strings in columns A, B, ...
std::string shared_cells(int n) {
    // The cells carry no references, so their order alone puts them in columns. With n = 0 the
    // result is a row without cells, for tests that need no string from the table.
    std::string row = "<row>";
    for (int i = 0; i < n; ++i) row += "<c t=\"s\"><v>" + std::to_string(i) + "</v></c>";
    return row + "</row>";
}
// `n` attributes a0="0" a1="1" ...
std::string attributes(std::uint64_t n) {
    // The names differ because XML forbids repeating an attribute in one element, and a repeated
    // one would be a different fault from having too many.
    std::string out;
    for (std::uint64_t i = 0; i < n; ++i) out += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    return out;
}

std::string utf16le(const std::u16string& text) {
    // The text starts with the byte order mark FF FE, and each unit follows with its low byte
    // first. The mark identifies the encoding, so no XML declaration is needed.
    std::string out = "\xff\xfe";
    for (char16_t c : text) out += {static_cast<char>(c & 0xff), static_cast<char>(c >> 8)};
    return out;
}

TEST_F(XlsxReader, TokensAtTheirLimitsAreRead) {
    // Exactly kMaxTokenBytes long. TokensPastTheirLimitsAreRefusedBeforeTheParserReadsThePart uses
    // one byte more, so the two tests together pin the limit from both sides.
    const std::string longest(xlsx::kMaxTokenBytes, 'x');
    // 128 attributes on a row; a text of the largest size; a part in UTF-16 whose
    // characters U+3C3C and U+3D3D are made of the bytes of '<' and '='.
    const std::string wide_row = "<row" + attributes(xlsx::kMaxAttributes) + "><c t=\"s\"><v>0</v></c></row>";
    EXPECT_EQ(xlsx::read_active_sheet(zipped(one_sheet_parts(strings_part("<si><t>" + longest + "</t></si>"), sheet_part(wide_row)))),
              (Rows{{longest}}));
    // A scan for markup that went byte by byte would see tags inside this text. The part has to be
    // scanned in its own encoding, and the text comes back in UTF-8.
    const std::u16string text = u"<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                u"<si><t>\u3c3c\u3d3d\u3c3c</t></si></sst>";
    EXPECT_EQ(xlsx::read_active_sheet(zipped(one_sheet_parts(utf16le(text), sheet_part(shared_cells(1))))),
              (Rows{{"\xe3\xb0\xbc\xe3\xb4\xbd\xe3\xb0\xbc"}}));
}

TEST_F(XlsxReader, TheRowLimitHoldsWhateverFormTheRowsTake) {
    const std::string last = std::to_string(xlsx::kMaxRows);
    std::string unnumbered;
    // The loop runs to i <= kMaxRows, which makes kMaxRows + 1 rows, one too many.
    for (std::uint64_t i = 0; i <= xlsx::kMaxRows; ++i) unnumbered += "<row/>";
    const std::string over = "the sheet has more than 1,048,576 rows, the limit";
    struct Case {
        const char* what;
        std::string rows;
        std::string reason;
    };
    // A row without a number takes the one after the row before it. In the third case the rows run
    // from kMaxRows - 2 to kMaxRows - 1, kMaxRows and then one past the last. A number written out
    // past the limit gets a reason of its own, since the number itself is not valid.
    const std::vector<Case> past = {
        {"1,048,577 rows without numbers", unnumbered, over},
        {"an unnumbered row after the last", "<row r=\"" + last + "\"/><row><c><v>1</v></c></row>", over},
        {"unnumbered rows after a numbered one",
         "<row r=\"" + std::to_string(xlsx::kMaxRows - 2) + "\"/><row/><row/><row><c><v>1</v></c></row>", over},
        {"a numbered row past the last", "<row r=\"1048577\"/>", "the row number \"1048577\" is not valid"},
    };
    for (const Case& c : past) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(zipped(one_sheet_parts(strings_part(""), sheet_part(c.rows)))).reason(), c.reason);
    }
    // The last row itself reads, however it is reached.
    for (const std::string& rows : {"<row r=\"" + std::to_string(xlsx::kMaxRows - 1) + "\"/><row><c><v>7</v></c></row>",
                                    "<row r=\"" + last + "\"><c><v>7</v></c></row>"}) {
        const Rows read = xlsx::read_active_sheet(zipped(one_sheet_parts(strings_part(""), sheet_part(rows))));
        // Both sheets hold a single cell, yet the result has kMaxRows rows because the empty ones
        // before it are kept. The assertion also keeps back() from being called on an empty list.
        ASSERT_EQ(read.size(), xlsx::kMaxRows);
        EXPECT_EQ(read.back(), (xlsx::Row{7}));
    }
}

TEST_F(XlsxReader, TokensPastTheirLimitsAreRefusedBeforeTheParserReadsThePart) {
    const std::string sst = "xl/sharedStrings.xml", sheet = "xl/worksheets/sheet1.xml";
    const std::string too_long(xlsx::kMaxTokenBytes + 1, 'x');
    const std::string wide = "<row" + attributes(xlsx::kMaxAttributes + 1) + "/>";
    // More rows than the token limit has bytes, for the open quote case. If a tag with an open
    // quote were taken to run on to the end of the part, it would be refused for its length and
    // not as malformed.
    std::string many_rows;
    while (many_rows.size() <= xlsx::kMaxTokenBytes) many_rows += "<row><c><v>1</v></c></row>";
    struct Case {
        const char* what;
        std::string strings, rows;
        std::string part, reason;
    };
    // The line breaks placed before some tokens show that lines are counted, not just reported as
    // 1. In the comment and instruction cases no cell refers to the string table, yet the refusal
    // has to name that part.
    const std::vector<Case> cases = {
        {"attributes", strings_part(""), "\n" + wide, sheet,
         "an element at line 2 has more than 128 attributes, the limit"},
        // The element past the limit comes after a fault the parser would stop at.
        {"attributes after a fault", strings_part(""), "</row>" + wide, sheet,
         "an element at line 1 has more than 128 attributes, the limit"},
        {"tag", strings_part(""), "<row r=\"" + too_long + "\"/>", sheet,
         "a tag at line 1 passes the limit of 1,048,576 bytes"},
        {"text", strings_part("<si><t>" + too_long + "</t></si>"), shared_cells(1), sst,
         "a run of text at line 1 passes the limit of 1,048,576 bytes"},
        {"comment", strings_part("\n\n<!--" + too_long + "-->"), shared_cells(0), sst,
         "a comment at line 3 passes the limit of 1,048,576 bytes"},
        {"CDATA", strings_part("<si><t><![CDATA[" + too_long + "]]></t></si>"), shared_cells(1), sst,
         "a CDATA section at line 1 passes the limit of 1,048,576 bytes"},
        {"instruction", strings_part("<?pi " + too_long + "?>"), shared_cells(0), sst,
         "a processing instruction at line 1 passes the limit of 1,048,576 bytes"},
        // A quote left open ends at the next '<' as the parser's tag does: the fault is the
        // parser's to name, not the length of a tag running on to the end.
        {"open quote", strings_part(""), "<row r=\"1>" + many_rows, sheet, "malformed XML at line 1"},
    };
    for (const Case& c : cases) {
        const xlsx::ReadError e = refusal(zipped(one_sheet_parts(c.strings, sheet_part(c.rows)), std::string(c.what) + ".xlsx"));
        EXPECT_EQ(e.part(), c.part) << c.what;
        // rfind with position 0 tests for a prefix. The malformed XML reason may go on with
        // details from the parser that the case does not fix.
        EXPECT_EQ(e.reason().rfind(c.reason, 0), 0u) << c.what << ": " << e.reason();
    }
}

TEST_F(XlsxReader, EscapedCharactersDecodeAsUtf16Units) {
    struct Case {
        std::string written, read;
    };
    // An escape is _x, four hex digits and _, with a small x, so _x004, _X0041_ and _x00411_ stay
    // as written. In __x0041_ the first underscore is plain text and the escape starts at the
    // second. Some literals are split in two because a C++ hex escape takes in every hex digit
    // that follows: "\x80b" would be read as one escape.
    const std::vector<Case> cases = {
        {"_x000D_", "\r"},
        {"_xD83D__xDE00_", "\xf0\x9f\x98\x80"},  // a surrogate pair makes one character
        {"_xd83d__xde00_", "\xf0\x9f\x98\x80"},
        {"_xD83D_", "?"},                          // a lone surrogate
        {"_xDE00__xD83D_", "??"},                  // a pair in the wrong order
        {"a_xD83D__xD83D__xDE00_b", "a?\xf0\x9f\x98\x80" "b"},
        {"\xd9\xa3\xd9\xa3", "\xd9\xa3\xd9\xa3"},
        {"_x\xd9\xa3\xd9\xa3\xd9\xa3\xd9\xa3_", std::string(1, '\0')},  // decimal digits, not hex ones
        {"__x0041_", "_A"},
        {"_x_x0041_", "_xA"},
        {"_x004", "_x004"},
        {"_X0041_", "_X0041_"},
        {"_x00411_", "_x00411_"},
        {"_x0000_z", std::string("\0z", 2)},
        {"\xc3\xa9_x0041_\xf0\x9f\x98\x80", "\xc3\xa9" "A\xf0\x9f\x98\x80"},
    };
    // Each case goes through the reader twice, as a shared string in the first row and as an
    // inline string in the second, both in the same column. The two paths have to decode alike.
    std::string items, inline_cells;
    Rows expected(2);
    for (const Case& c : cases) {
        items += "<si><t>" + c.written + "</t></si>";
        inline_cells += "<c t=\"inlineStr\"><is><t>" + c.written + "</t></is></c>";
        expected[0].push_back(c.read);
        expected[1].push_back(c.read);
    }
    // An escape split over two runs decodes once the runs are joined.
    items += "<si><r><t>_x00</t></r><r><t>41_</t></r></si>";
    inline_cells += "<c t=\"inlineStr\"><is><r><t>_x00</t></r><r><t>41_</t></r></is></c>";
    expected[0].push_back("A");
    expected[1].push_back("A");
    // The extra one is the string split over two runs, added to the table after the cases. The
    // inline row has no reference, so it becomes row 2.
    const std::string rows = shared_cells(static_cast<int>(cases.size() + 1)) + "<row>" + inline_cells + "</row>";
    EXPECT_EQ(xlsx::read_active_sheet(zipped(one_sheet_parts(strings_part(items), sheet_part(rows)))), expected);
}

TEST_F(XlsxReader, AnEntryThatInflatesPastTheLimitIsRefusedWhateverItDeclares) {
    const std::string sheet = "xl/worksheets/sheet2.xml";
    auto parts = fixture_parts("calc_second_sheet.parts");
    // One byte over the limit of 67,108,864, and made of text that a ZIP can pack small, so the
    // size shows only in what the archive declares or in what comes out.
    part_named(parts, sheet).bytes = big_sheet(xlsx::kMaxPartBytes + 1);
    const std::string honest = zipped(parts, "honest.xlsx");
    // Drops the copy of the oversized part before the reads, which do not need it.
    parts.clear();

    // Declared past the limit: refused from the directory, before inflating.
    xlsx::ReadError declared = refusal(honest);
    EXPECT_EQ(declared.part(), sheet);
    EXPECT_NE(declared.reason().find("declares 67,108,865 bytes"), std::string::npos) << declared.what();

    // Declared small: the running count stops it.
    declare_size(honest, sheet, 1000);
    xlsx::ReadError inflated = refusal(honest);
    EXPECT_EQ(inflated.part(), sheet);
    EXPECT_EQ(inflated.reason(), "the part inflates past the limit of 67,108,864 bytes");
}

TEST_F(XlsxReader, NumbersThatAreNotFiniteAreRefusedNamingEachCell) {
    // A number cell of each kind beside ordinary ones; 1e-400 is merely tiny and reads as 0.
    const auto number = [](const std::string& ref, const std::string& text) {
        return "<c r=\"" + ref + "\"><v>" + text + "</v></c>";
    };
    struct Case {
        const char* what;
        std::string rows;
        std::string reason;  // empty: the sheet reads
    };
    // 25 bad cells, one to a row, where the message names the first 20 and counts the other 5.
    std::string many;
    for (int r = 1; r <= 25; ++r) many += "<row r=\"" + std::to_string(r) + "\">" + number("A" + std::to_string(r), "inf") + "</row>";
    // The largest double is about 1.8e308, so 1e400 overflows to infinity, while 1e-400 falls
    // below the smallest one and becomes 0. In the first case A1, A2 and E4 are finite and must
    // not be named, and the bad cells are listed row by row. The last case ends on the lowest
    // finite double, which has to be read.
    const std::vector<Case> cases = {
        {"each kind", "<row r=\"1\">" + number("A1", "0") + "</row><row r=\"2\">" + number("A2", "0.5") +
                          number("B2", "1e400") + "</row><row r=\"3\">" + number("C3", "-1e400") +
                          "</row><row r=\"4\">" + number("D4", "NaN") + number("E4", "1e-400") +
                          "</row><row r=\"5\">" + number("A5", "inf") + "</row>",
         "cells B2 (\"1e400\"), C3 (\"-1e400\"), D4 (\"NaN\"), A5 (\"inf\") of the sheet \"Data\" hold numbers that "
         "are not finite"},
        {"one", "<row r=\"1\">" + number("A1", "1") + number("B1", "-Infinity") + "</row>",
         "cell B1 (\"-Infinity\") of the sheet \"Data\" holds a number that is not finite"},
        {"more than are named", many,
         "cells A1 (\"inf\"), A2 (\"inf\"), A3 (\"inf\"), A4 (\"inf\"), A5 (\"inf\"), A6 (\"inf\"), A7 (\"inf\"), "
         "A8 (\"inf\"), A9 (\"inf\"), A10 (\"inf\"), A11 (\"inf\"), A12 (\"inf\"), A13 (\"inf\"), A14 (\"inf\"), "
         "A15 (\"inf\"), A16 (\"inf\"), A17 (\"inf\"), A18 (\"inf\"), A19 (\"inf\"), A20 (\"inf\") and 5 more of the "
         "sheet \"Data\""},
        {"finite", "<row r=\"1\">" + number("A1", "1e-400") + number("B1", "-1.7976931348623157e308") + "</row>", ""},
    };
    for (const Case& c : cases) {
        const std::string path =
            zipped(test_support::one_sheet_parts(strings_part(""), sheet_part(c.rows)), std::string(c.what) + ".xlsx");
        // The finite case goes straight to the reader, because refusal() would record a failure
        // for a file that reads without an error.
        if (c.reason.empty()) {
            const Rows rows = xlsx::read_active_sheet(path);
            ASSERT_EQ(rows.size(), 1u) << c.what;
            EXPECT_EQ(rows[0][0], 0.0) << c.what;
            EXPECT_EQ(rows[0][1], -1.7976931348623157e308) << c.what;
            continue;
        }
        const xlsx::ReadError e = refusal(path);
        EXPECT_EQ(e.part(), "xl/worksheets/sheet1.xml") << c.what;
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
}

TEST_F(XlsxReader, AMissingFileIsAReadError) {
    // The lambda is called at once so that e can be const whether it comes from the catch or from
    // the last return. If nothing is thrown, the stand-by text "read" fails the comparison below.
    // refusal() is not used, as it starts by taking the bytes of a file that is not there.
    const xlsx::ReadError e = [&] {
        try {
            xlsx::read_active_sheet((dir / "absent.xlsx").string());
        } catch (const xlsx::ReadError& e) {
            return e;
        }
        return xlsx::ReadError("", "read");
    }();
    // The whole message is compared: with no part to name, it consists of the reason alone.
    EXPECT_EQ(std::string(e.what()), "the file does not exist");
}

}  // namespace
