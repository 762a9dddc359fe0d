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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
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
