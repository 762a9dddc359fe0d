// Feeds random workbooks to the reader: each reads into rows of one width or is refused with
// a ReadError, nothing else. An input starting "PK" is taken as the archive itself; any other
// input as parts in the tests' fixture form ("@@ <name>" lines, each followed by the part's
// text), zipped here, so that changes to the XML survive the archive's checksums.
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/export/xlsx/reader.hpp"
#include "large_seeds.hpp"

namespace {

struct Part {
    std::string name, bytes;
    bool stored = false;
};

std::vector<Part> parts_of(std::string_view text) {
    std::vector<Part> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        if (line.substr(0, 3) == "@@ ") {
            Part p;
            p.name = std::string(line.substr(3));
            if (p.name.rfind("stored ", 0) == 0) {
                p.stored = true;
                p.name.erase(0, 7);
            }
            parts.push_back(std::move(p));
        } else if (!parts.empty()) {
            parts.back().bytes.append(line).append("\n");
        }
        pos = end + 1;
    }
    return parts;
}

// The parts as ZIP bytes; empty when libzip refuses them (a name it cannot take).
std::string zipped(const std::vector<Part>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!out) return {};
    zip_source_keep(out);
    zip_t* z = zip_open_from_source(out, ZIP_TRUNCATE, nullptr);
    std::string bytes;
    if (z) {
        bool ok = true;
        for (const Part& p : parts) {
            zip_source_t* src = zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
            const zip_int64_t i = src ? zip_file_add(z, p.name.c_str(), src, ZIP_FL_OVERWRITE) : -1;
            if (i < 0) {
                if (src) zip_source_free(src);
                ok = false;
                break;
            }
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
        }
        if (!ok || zip_close(z) != 0) {
            zip_discard(z);
        } else if (zip_source_open(out) == 0) {
            zip_source_seek(out, 0, SEEK_END);
            const zip_int64_t size = zip_source_tell(out);
            zip_source_seek(out, 0, SEEK_SET);
            if (size > 0) {
                bytes.resize(static_cast<std::size_t>(size));
                if (zip_source_read(out, bytes.data(), static_cast<zip_uint64_t>(size)) != size) bytes.clear();
            }
            zip_source_close(out);
        }
    }
    zip_source_free(out);
    return bytes;
}

// A sheet of n rows of a time, three phase currents and a shared text, in the parts form.
std::string workbook_parts(int n) {
    const std::string ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    std::string s = "@@ xl/workbook.xml\n<workbook xmlns=\"" + ns +
                    "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                    "<sheet name=\"Currents\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>\n"
                    "@@ xl/_rels/workbook.xml.rels\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                    "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
                    "Target=\"sharedStrings.xml\"/></Relationships>\n"
                    "@@ xl/sharedStrings.xml\n<sst xmlns=\"" + ns + "\" count=\"" + std::to_string(n / 10 + 1) + "\">";
    for (int i = 0; i <= n / 10; ++i) s += "<si><t>step " + std::to_string(i) + "</t></si>";
    s += "</sst>\n@@ xl/worksheets/sheet1.xml\n<worksheet xmlns=\"" + ns + "\"><sheetData>";
    for (int r = 1; r <= n; ++r) {
        const std::string row = std::to_string(r);
        s += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + std::to_string(r) + "e-5</v></c>";
        for (const char* col : {"B", "C", "D"})
            s += "<c r=\"" + std::string(col) + row + "\"><v>-" + std::to_string((r * 37) % 1000) + ".25</v></c>";
        s += "<c r=\"E" + row + "\" t=\"s\"><v>" + std::to_string(r / 10) + "</v></c></row>";
    }
    return s + "</sheetData></worksheet>\n";
}

}  // namespace

// A workbook of about a megabyte of parts.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_seeds::write_if_asked([] { return fuzz_seeds::Seeds{{"large_currents.parts", fuzz_seeds::largest(20000, workbook_parts)}}; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz_seeds::kMaxInput) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string archive = input.substr(0, 2) == "PK" ? std::string(input) : zipped(parts_of(input));
    if (archive.empty()) return 0;
    try {
        const xlsx::Rows rows = xlsx::read_active_sheet_bytes(archive);
        for (const xlsx::Row& r : rows)
            if (r.size() != rows.front().size()) __builtin_trap();  // rows are padded to one width
    } catch (const xlsx::ReadError&) {
    }
    return 0;
}
