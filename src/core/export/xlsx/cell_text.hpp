#pragma once
// Outside text as a cell of an exported table holds it, so that a spreadsheet program shows
// it as the text it is and nothing in it reaches the file raw:
//
//   escaped_controls(s)  s with every control byte but tab, line feed and carriage return
//                        written as "\xNN" (NUL as "\x00", BEL as "\x07", DEL as "\x7f"), a
//                        backslash that would read as such an escape doubled.
//   csv_cell_text(s)     escaped_controls(s), with an apostrophe before it when a spreadsheet
//                        would take it as a formula: it starts with "=", "+", "-", "@", a tab
//                        or a carriage return and is not a plain number ("-12.5", "+3e-05"
//                        stay as they are).
//   workbook_cell_text(s)  escaped_controls(s), cut when longer than a cell holds
//                        (kCellCharacters) to its start and a note of its length, within the
//                        limit. A workbook's text cell is never read as a formula.
#include <cstddef>
#include <string>
#include <string_view>

namespace xlsx {

// Characters (Unicode code points) a workbook's cell holds.
inline constexpr std::size_t kCellCharacters = 32767;

std::string escaped_controls(std::string_view text);
std::string csv_cell_text(std::string_view text);
std::string workbook_cell_text(std::string_view text);

}  // namespace xlsx
