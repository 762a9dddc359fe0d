#pragma once
// Reads the active worksheet of a user's workbook (.xlsx, .xlsm) into rows of plain cell
// values. The file is outside input: everything is bounded and every refusal is a ReadError.
//
// Rows run from row 1 to the last row holding a value, each from column A to the last column
// holding a value anywhere in the sheet, null where a cell is empty. Cell values: null,
// boolean, integer (a number written without point or exponent), real, text. Shared and inline
// strings join their rich-text runs, skip phonetic runs and decode _xHHHH_ escapes; a formula
// gives its cached result (null without one); an error cell its text ("#DIV/0!"); a number in
// a date or time format the text "2024-03-01", "2024-03-01 12:30:00" or "12:30:00" (1900 or
// 1904 date system). Elements and attributes match by local name, whatever their prefix.
//
// Limits: at most kMaxEntries archive entries; each part inflated with a running count and
// refused past kMaxPartBytes, whatever its entry declares, and all parts together past
// kMaxReadBytes; part names resolved inside the archive only (a ".." segment is refused, a
// leading "/" means the archive's root); any DOCTYPE refused; a sheet whose padded rows would
// pass kMaxRows rows or kMaxCells cells refused before the rows are allocated; the text of
// all cells together (a shared string counts once per cell that shows it) refused past
// kMaxTextBytes. Before a part is parsed its bytes are scanned: an element with more than
// kMaxAttributes attributes, or one tag, run of text, comment, CDATA section or
// processing instruction longer than kMaxTokenBytes, is refused with its line; a part
// past its size limits is refused for its size first. Each shared string is held once.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace xlsx {

using Row = std::vector<Json>;
using Rows = std::vector<Row>;

inline constexpr std::int64_t kMaxEntries = 10'000;
inline constexpr std::uint64_t kMaxPartBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxReadBytes = 256ull << 20;
inline constexpr std::uint64_t kMaxRows = 1'048'576;
inline constexpr std::uint64_t kMaxColumns = 16'384;
inline constexpr std::uint64_t kMaxCells = 4'000'000;
inline constexpr std::uint64_t kMaxTextBytes = 64ull << 20;
// A real element has a few dozen attributes at most, and a cell 32,767 characters.
inline constexpr std::uint64_t kMaxAttributes = 128;
inline constexpr std::uint64_t kMaxTokenBytes = 1ull << 20;

// what() is "<part>: <reason>", or the reason alone for the archive as a whole.
class ReadError : public std::runtime_error {
public:
    ReadError(std::string part, std::string reason);
    const std::string& part() const { return part_; }
    const std::string& reason() const { return reason_; }

private:
    std::string part_;
    std::string reason_;
};

// The file is opened read-only and never changed.
Rows read_active_sheet(const std::string& path);
// The same for a workbook held in memory.
Rows read_active_sheet_bytes(std::string_view bytes);

}  // namespace xlsx
