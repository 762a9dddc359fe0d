/*
 * Builds a table of small inputs that cost a reader far more than their size suggests, and runs
 * the matching reader on one of them. Each table entry couples a writer function with the start of
 * the error text expected back. Nothing touches the disk until a caller invokes the entry's
 * writer, and the path it returns is then passed to refusal_of together with the same entry. The
 * .qvl cases with false sizes are made in two steps: a valid archive is written first, then the
 * size it declares for a member is overwritten in place.
 */
#include "support/hostile_files.hpp"

#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>

#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "core/export/xlsx/reader.hpp"
#include "core/infra/pool/frame.hpp"
#include "core/project/qvl_io.hpp"
#include "support/dxf_fixture.hpp"
#include "support/xlsx_fixture.hpp"

namespace fs = std::filesystem;

namespace test_support {
namespace {

constexpr std::string_view kSheetNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// One shared string of 64 KiB shown by 2,000 cells: 128 MiB of cell text from 30 KB.
fs::path shared_strings_bomb(const fs::path& dir) {
    // The four parts refer to one another: the workbook names the sheet by rId1, the relationships
    // map rId1 and rId2 to their targets, and the cells point into the shared strings. A renamed
    // part or id would make the file fail for another reason than the text limit.
    std::vector<ZipPart> parts;
    parts.push_back({"xl/workbook.xml",
                     "<workbook xmlns=\"" + std::string(kSheetNs) +
                         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                         "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"});
    parts.push_back({"xl/_rels/workbook.xml.rels",
                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                     "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                     "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"});
    parts.push_back({"xl/sharedStrings.xml", "<sst xmlns=\"" + std::string(kSheetNs) + "\" count=\"1\"><si><t>" +
                                                 std::string(65536, 'x') + "</t></si></sst>"});
    std::string sheet = "<worksheet xmlns=\"" + std::string(kSheetNs) + "\"><sheetData>";
    // Every cell holds index 0, the single shared string. 1,024 cells of 65,536 bytes come to
    // exactly 67,108,864, the limit in the expected message, so 2,000 cells go well past it.
    for (int r = 1; r <= 2000; ++r) sheet += "<row><c t=\"s\"><v>0</v></c></row>";
    parts.push_back({"xl/worksheets/sheet1.xml", sheet + "</sheetData></worksheet>"});
    const fs::path path = dir / "shared_strings_bomb.xlsx";
    write_zip(path.string(), parts);
    return path;
}

fs::path write_drawing(const fs::path& dir, const std::string& name, const std::string& bytes) {
    const fs::path path = dir / name;
    dxf_fixture::write_file(path, bytes);
    return path;
}

// About 1 MB of lines between random points: every one crosses hundreds of others.
std::string random_lines() {
    return dxf_fixture::drawing([](dxf_fixture::DxfWriter& w) {
        // The fixed seed keeps the drawing the same from run to run.
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(0.0, 200.0);
        // 14,000 lines form about 98 million pairs, so one crossing in 900 pairs would already
        // exceed the 100000 places the refusal names.
        for (int i = 0; i < 14000; ++i) w.line(u(rng), u(rng), u(rng), u(rng));
    });
}

// The smallest project data the archives carry. The writers read this at namespace scope without
// capturing it, so they must not run during static initialisation.
const std::string kProject = "{\"Mot_Family\": \"PMSM\"}";

// A worker's message: its length, then the body.
fs::path frame_file(const fs::path& dir, const std::string& name, const std::string& body) {
    std::string bytes(4, '\0');
    // The length goes out as four bytes, highest first: a body of 200,000 bytes (0x00030D40) gives
    // 00 03 0D 40.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((body.size() >> (24 - 8 * i)) & 0xff);
    const fs::path path = dir / name;
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes << body;
    return path;
}

fs::path archive(const fs::path& dir, const std::string& name, const std::vector<ZipPart>& parts) {
    const fs::path path = dir / name;
    write_zip(path.string(), parts);
    return path;
}

}  // namespace

// The writers capture nothing, so entries may be copied and outlive this call. The expected texts
// spell out the readers' limits and wording, and changing either in a reader means changing it
// here too.
std::vector<HostileFile> hostile_files() {
    std::vector<HostileFile> out;
    out.push_back({"xlsx shared strings", "xlsx", shared_strings_bomb,
                   "xl/worksheets/sheet1.xml: the cells' texts pass the limit of 67,108,864 bytes in all"});
    out.push_back({"dxf arc of 100,000 degrees", "dxf",
                   [](const fs::path& dir) {
                       return write_drawing(dir, "wound_arc.dxf", dxf_fixture::drawing([](dxf_fixture::DxfWriter& w) {
                                                // 100000 degrees is 277 full turns and 280 degrees
                                                // more.
                                                w.arc(0, 0, 100, 90, 100000);
                                            }));
                   },
                   "Geometry did not close into any polygon."});
    out.push_back({"dxf 1 MB of random lines", "dxf",
                   [](const fs::path& dir) { return write_drawing(dir, "random_lines.dxf", random_lines()); },
                   "Geometry too complex to stitch: its lines cross or meet one another at more than 100000 places."});
    // A member whose directory promises more than one file may unpack to.
    out.push_back({"qvl oversized member", "qvl",
                   [](const fs::path& dir) {
                       const fs::path p =
                           archive(dir, "oversized.qvl", {{"project_data.json", kProject}, {"temp_wdg.FEM", "x"}});
                       // The member really holds one byte; only its declared size is large. This
                       // must follow the writing of the archive, since it edits the finished file.
                       declare_size(p.string(), "temp_wdg.FEM", 600u << 20);
                       return p;
                   },
                   "temp_wdg.FEM in the .qvl file unpacks to 600.0 MiB, more than the limit of 512.0 MiB."});
    // Five members under the limit each, 2.5 GiB together.
    out.push_back({"qvl members past the total", "qvl",
                   [](const fs::path& dir) {
                       const std::vector<std::string> names = {"temp_wdg.FEM", "temp_rotor.FEM", "temp_stator.FEM",
                                                               "temp_Bemf.FEM", "temp_Bemf.ans"};
                       std::vector<ZipPart> parts = {{"project_data.json", kProject}};
                       for (const auto& n : names) parts.push_back({n, "x"});
                       const fs::path p = archive(dir, "total.qvl", parts);
                       // 500 MiB stays below the 512 MiB allowed for one member, so only the sum
                       // can be refused. Four such members would make 2000 MiB and still fit under
                       // 2048; the fifth is needed.
                       for (const auto& n : names) declare_size(p.string(), n, 500u << 20);
                       return p;
                   },
                   "The .qvl file's members unpack to 2500.0 MiB in all, more than the limit of 2048.0 MiB."});
    // 16 MiB of zeros deflate to some 16 KB: a thousand to one.
    out.push_back({"qvl deflate bomb", "qvl",
                   [](const fs::path& dir) {
                       // 16 MiB is far below the size limit for a member, which leaves the ratio
                       // as the ground for refusal. The expected text stops before the packed
                       // size, because that depends on the compressor.
                       return archive(dir, "deflate_bomb.qvl",
                                      {{"project_data.json", kProject}, {"temp_wdg.FEM", std::string(16u << 20, '\0')}});
                   },
                   "temp_wdg.FEM in the .qvl file unpacks to 16.0 MiB from "});
    // The directory says 1 MiB; the data inflates to 16.
    out.push_back({"qvl member larger than declared", "qvl",
                   [](const fs::path& dir) {
                       const fs::path p = archive(dir, "lying.qvl",
                                                  {{"project_data.json", kProject},
                                                   {"temp_wdg.FEM", std::string(16u << 20, '\0')}});
                       // 1u << 20 is the 1048576 of the expected message. The declared size looks
                       // harmless, so the excess shows only while the data is being inflated.
                       declare_size(p.string(), "temp_wdg.FEM", 1u << 20);
                       return p;
                   },
                   "temp_wdg.FEM in the .qvl file unpacks to more than the 1048576 bytes its directory declares"});
    // Project data, which is held in memory, of 40 MiB.
    out.push_back({"qvl project data bomb", "qvl",
                   [](const fs::path& dir) {
                       const fs::path p = archive(dir, "project_bomb.qvl", {{"project_data.json", kProject}});
                       // 40 MiB would pass as an ordinary member; the project data has a tighter
                       // limit of 32 MiB.
                       declare_size(p.string(), "project_data.json", 40u << 20);
                       return p;
                   },
                   "project_data.json in the .qvl file unpacks to 40.0 MiB, more than the limit of 32.0 MiB."});
    // 100,000 empty model files in 11 MB: every one would be written into the folder.
    out.push_back({"qvl of 100,000 members", "qvl",
                   [](const fs::path& dir) {
                       std::vector<ZipPart> parts = {{"project_data.json", kProject}};
                       // The number keeps the names distinct, and empty bodies keep the size
                       // limits out of play. With the project data the count is 100001.
                       for (int i = 0; i < 100'000; ++i) parts.push_back({"temp_wdg" + std::to_string(i) + ".FEM", ""});
                       return archive(dir, "many_members.qvl", parts);
                   },
                   "The .qvl file holds 100001 entries, more than the limit of 10000."});
    // 1,048,577 rows without numbers, one past the sheet's last.
    out.push_back({"xlsx rows past the last, unnumbered", "xlsx",
                   [](const fs::path& dir) {
                       std::string rows;
                       // The <= gives one row more than kMaxRows. The rows carry no number, so a
                       // reader can only find the excess by counting them.
                       for (std::uint64_t i = 0; i <= xlsx::kMaxRows; ++i) rows += "<row/>";
                       const fs::path p = dir / "unnumbered_rows.xlsx";
                       write_zip(p.string(), one_sheet_parts("<sst/>", "<worksheet xmlns=\"" + std::string(kSheetNs) +
                                                                           "\"><sheetData>" + rows +
                                                                           "</sheetData></worksheet>"));
                       return p;
                   },
                   "xl/worksheets/sheet1.xml: the sheet has more than 1,048,576 rows, the limit"});
    // Worker messages nesting far past the readers' depth, in one frame each.
    out.push_back({"cbor 1,000,000 nested lists", "cbor",
                   [](const fs::path& dir) { return frame_file(dir, "deep_lists.frame", std::string(1'000'000, '\x9f')); },
                   "unreadable message: [json.exception.parse_error.112] parse error at byte 1001: syntax error "
                   "while parsing CBOR value: lists and maps nest deeper than 1000 levels"});
    // In CBOR 0x7f opens a text of indefinite length, whose chunks must each have a definite one,
    // so the second byte is already an error. The lists above open with 0x9f, which may nest, and
    // fail at the 1,001st.
    out.push_back({"cbor 200,000 chunked texts", "cbor",
                   [](const fs::path& dir) { return frame_file(dir, "chunked.frame", std::string(200'000, '\x7f')); },
                   "unreadable message: [json.exception.parse_error.112] parse error at byte 2: syntax error "
                   "while parsing CBOR value: an indefinite-length string holds a chunk of indefinite length"});
    return out;
}

// What the readers return is dropped, as only an exception matters here. A reader name other than
// the three tested falls through to the .qvl branch.
std::string refusal_of(const HostileFile& file, const fs::path& path, const fs::path& dir) {
    try {
        if (file.reader == "xlsx") {
            xlsx::read_active_sheet(path.string());
        } else if (file.reader == "dxf") {
            dxf::load_dxf_polygons(path.string());
        } else if (file.reader == "cbor") {
            std::ifstream in(path, std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            pool::FrameReader reader;
            reader.feed(bytes.data(), bytes.size());
            // Takes messages until none is left; the loop needs no body because an unreadable one
            // ends it by throwing.
            while (reader.next()) {
            }
        } else {
            const fs::path dest = dir / "open";
            fs::create_directories(dest);
            qvl_io::read_qvl(path, dest);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    // Reached only when the reader finished without throwing.
    return "";
}

}  // namespace test_support
