#pragma once
// Workbooks for reader tests, zipped from parts kept as text. A fixture file holds the parts
// one after another, each starting with a line "@@ <part name>" ("@@ stored <part name>"
// for an entry kept without compression).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

struct ZipPart {
    std::string name;
    std::string bytes;
    bool stored = false;
};

// The parts of tests/data/waveform/<fixture>.
std::vector<ZipPart> fixture_parts(const std::string& fixture);
// Writes the parts as a ZIP archive at path, in order; throws std::runtime_error on failure.
void write_zip(const std::string& path, const std::vector<ZipPart>& parts);
// The part of that name, which must be there.
ZipPart& part_named(std::vector<ZipPart>& parts, const std::string& name);
std::string file_bytes(const std::string& path);
// A workbook of one sheet, "Data": the shared strings part and the worksheet given whole.
std::vector<ZipPart> one_sheet_parts(std::string shared_strings, std::string sheet);
// A worksheet part of exactly `size` bytes of valid XML without cells (the padding is a comment).
std::string big_sheet(std::size_t size);
// Rewrites the uncompressed size that the local header and the central directory declare
// for the entry `name` of the archive at path.
void declare_size(const std::string& path, const std::string& name, std::uint32_t size);

}  // namespace test_support
