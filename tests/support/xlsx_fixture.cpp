/*
 * Builds ZIP archives for reader tests from named parts held in memory. Parts come from a text
 * fixture or from one_sheet_parts, can be changed through part_named, and reach the disk in
 * write_zip. declare_size edits the finished archive file, so it has to follow write_zip; it
 * alters the sizes the headers claim and leaves the packed data alone.
 */
#include "support/xlsx_fixture.hpp"
#include "support/checkout_paths.hpp"

#include <zip.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace test_support {

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text before the first header line is dropped. Each content line gets its "\n" back, so a part
// with content ends in a newline even when the file does not. For "@@ stored a.xml" the name is
// first "stored a.xml", then "a.xml" with stored set.
std::vector<ZipPart> fixture_parts(const std::string& fixture) {
    std::istringstream in(file_bytes(checkout::test_data_dir().string() + "/waveform/" + fixture));
    std::vector<ZipPart> parts;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0) {
            ZipPart p;
            p.name = line.substr(3);
            if (p.name.rfind("stored ", 0) == 0) {
                p.stored = true;
                p.name = p.name.substr(7);
            }
            parts.push_back(std::move(p));
        } else if (!parts.empty()) {
            parts.back().bytes += line + "\n";
        }
    }
    if (parts.empty()) throw std::runtime_error("no parts in fixture " + fixture);
    return parts;
}

// The reference points into the vector and goes stale when parts reallocates. Of duplicate names
// the first is returned.
ZipPart& part_named(std::vector<ZipPart>& parts, const std::string& name) {
    for (ZipPart& p : parts)
        if (p.name == name) return p;
    throw std::runtime_error("no part " + name);
}

void write_zip(const std::string& path, const std::vector<ZipPart>& parts) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) throw std::runtime_error("cannot create " + path);
    for (const ZipPart& p : parts) {
        // The final 0 leaves the buffer with the caller. libzip reads it as late as zip_close, so
        // the loop must refer to the caller's parts, not to copies.
        zip_source_t* src = zip_source_buffer(z, p.bytes.data(), p.bytes.size(), 0);
        const zip_int64_t i = src ? zip_file_add(z, p.name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            // zip_file_add takes over the source only when it succeeds, so after a failure it is
            // freed here.
            if (src) zip_source_free(src);
            zip_discard(z);
            throw std::runtime_error("cannot add " + p.name);
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i), p.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 1);
    }
    // The archive is written here, not by the calls above. A failed zip_close leaves the handle
    // open, hence the discard.
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<ZipPart> one_sheet_parts(std::string shared_strings, std::string sheet) {
    return {{"xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
             "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
            {"xl/sharedStrings.xml", std::move(shared_strings)},
            {"xl/worksheets/sheet1.xml", std::move(sheet)}};
}

// size must be at least 108, the 81 bytes of head plus the 27 of tail, as the subtraction is
// unsigned. A size of 1000 gives 892 spaces.
std::string big_sheet(std::size_t size) {
    const std::string head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><!--";
    const std::string tail = "--><sheetData/></worksheet>";
    std::string s = head;
    s.append(size - head.size() - tail.size(), ' ');
    return s + tail;
}

// Both headers are patched in memory before the file is rewritten, so a failed lookup leaves the
// archive as it was.
void declare_size(const std::string& path, const std::string& name, std::uint32_t size) {
    std::string bytes = file_bytes(path);
    auto patch = [&](const std::string& sig, std::size_t size_at, std::size_t name_len_at, std::size_t name_at) {
        std::size_t pos = 0, hits = 0;
        while ((pos = bytes.find(sig, pos)) != std::string::npos) {
            const std::size_t len = std::size_t(std::uint8_t(bytes[pos + name_len_at])) |
                                    std::size_t(std::uint8_t(bytes[pos + name_len_at + 1])) << 8;
            // The name is compared too, since signature bytes can also turn up inside packed data.
            if (len == name.size() && bytes.compare(pos + name_at, len, name) == 0) {
                // ZIP numbers are little-endian: 300 is stored as 2C 01 00 00.
                for (int i = 0; i < 4; ++i) bytes[pos + size_at + i] = char(size >> (8 * i) & 0xff);
                ++hits;
            }
            pos += 4;
        }
        if (hits != 1) throw std::runtime_error("entry " + name + " found " + std::to_string(hits) + " times");
    };
    patch(std::string("PK\3\4", 4), 22, 26, 30);
    patch(std::string("PK\1\2", 4), 24, 28, 46);
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace test_support
