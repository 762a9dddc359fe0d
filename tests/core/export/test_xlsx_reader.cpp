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
using test_support::part_named;
using test_support::write_zip;
using test_support::ZipPart;
using xlsx::Rows;

const Json null;

class XlsxReader : public ::testing::Test {
protected:
    std::string zipped(const std::vector<ZipPart>& parts, const std::string& name = "book.xlsx") {
        const std::string path = (dir / name).string();
        write_zip(path, parts);
        return path;
    }

    // The refusal of a file, checked to leave the file as it was.
    xlsx::ReadError refusal(const std::string& path) {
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
        ADD_FAILURE() << "read without an error: " << path;
        return xlsx::ReadError("", "");
    }

    test_support::ScratchDir dir{"xlsx"};
};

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
    EXPECT_TRUE(plain[3][0].is_number_integer());
    EXPECT_TRUE(plain[3][1].is_number_float());

    auto parts = fixture_parts("dates.parts");
    ZipPart& wb = part_named(parts, "xl/workbook.xml");
    wb.bytes = replaced(wb.bytes, "<workbookPr ", "<workbookPr date1904=\"1\" ");
    const Rows rows = xlsx::read_active_sheet(zipped(parts));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "2028-03-02");
    EXPECT_EQ(rows[0][1], "2028-03-02 12:30:00");
    EXPECT_EQ(rows[0][3], "18:00:00");
}

TEST_F(XlsxReader, AnActiveTabPastTheLastSheetMeansTheFirst) {
    auto parts = fixture_parts("calc_second_sheet.parts");
    ZipPart& wb = part_named(parts, "xl/workbook.xml");
    wb.bytes = replaced(wb.bytes, "activeTab=\"1\"", "activeTab=\"7\"");
    EXPECT_EQ(xlsx::read_active_sheet(zipped(parts)), (Rows{{"not this sheet"}}));
}

TEST_F(XlsxReader, BytesInMemoryReadLikeAFile) {
    const std::string path = zipped(fixture_parts("stored_prefixed.parts"));
    EXPECT_EQ(xlsx::read_active_sheet_bytes(file_bytes(path)), (Rows{{"Time", 7}}));
}

TEST_F(XlsxReader, BadWorkbooksAreRefusedNamingPartAndReason) {
    struct Case {
        const char* what;
        std::string path;
        std::string part;
        std::string reason;
    };
    std::vector<Case> cases;
    const std::string sheet = "xl/worksheets/sheet2.xml";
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
    variant(
        "cell outside a row",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<row r=\"1\"", "<ros r=\"1\"");
        },
        sheet, "malformed XML");
    variant(
        "climbs out",
        [](std::vector<ZipPart>& p) {
            ZipPart& rels = part_named(p, "xl/_rels/workbook.xml.rels");
            rels.bytes = replaced(rels.bytes, "worksheets/sheet2.xml", "../../outside.xml");
        },
        "xl/_rels/workbook.xml.rels", "leads out of the archive");
    variant(
        "absolute",
        [](std::vector<ZipPart>& p) {
            ZipPart& rels = part_named(p, "xl/_rels/workbook.xml.rels");
            rels.bytes = replaced(rels.bytes, "worksheets/sheet2.xml", "/outside.xml");
        },
        "outside.xml", "no such part");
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
    variant(
        "far corner",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<c r=\"F4\" s=\"1\"/>", "<c r=\"XFD1048576\"><v>1</v></c>");
        },
        sheet, "1,048,576 rows by 16,384 columns");
    variant(
        "bad reference",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "<c r=\"F4\" s=\"1\"/>", "<c r=\"XFE4\"><v>1</v></c>");
        },
        sheet, "cell reference \"XFE4\"");
    variant(
        "string index",
        [&](std::vector<ZipPart>& p) {
            ZipPart& s = part_named(p, sheet);
            s.bytes = replaced(s.bytes, "t=\"s\"><v>1</v>", "t=\"s\"><v>99</v>");
        },
        sheet, "shared string \"99\"");
    variant(
        "too many entries",
        [](std::vector<ZipPart>& p) {
            for (int i = 0; p.size() < 10'001; ++i) p.push_back({"xl/media/pad" + std::to_string(i) + ".txt", "x"});
        },
        "", "10,001 entries, more than 10,000");

    for (const Case& c : cases) {
        const xlsx::ReadError e = refusal(c.path);
        EXPECT_EQ(e.part(), c.part) << c.what << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
    }
}

TEST_F(XlsxReader, AnEntryThatInflatesPastTheLimitIsRefusedWhateverItDeclares) {
    const std::string sheet = "xl/worksheets/sheet2.xml";
    auto parts = fixture_parts("calc_second_sheet.parts");
    part_named(parts, sheet).bytes = big_sheet(xlsx::kMaxPartBytes + 1);
    const std::string honest = zipped(parts, "honest.xlsx");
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

TEST_F(XlsxReader, AMissingFileIsAReadError) {
    const xlsx::ReadError e = [&] {
        try {
            xlsx::read_active_sheet((dir / "absent.xlsx").string());
        } catch (const xlsx::ReadError& e) {
            return e;
        }
        return xlsx::ReadError("", "read");
    }();
    EXPECT_EQ(std::string(e.what()), "the file does not exist");
}

}  // namespace
