#pragma once
// Waveform workbooks: the user's sheet read into rows of cell values, its header row told
// apart, one column taken out, and the template written.
//
//   read_excel_rows(path)   the active sheet's rows (xlsx::read_active_sheet); throws
//                           xlsx::ReadError.
//   split_header(rows)      (headers, data rows). Row 0 is a header row unless every non-null
//                           cell of it reads as a number (_to_float): then the headers are
//                           "Column 1".."Column n" for the longest row and every row is data.
//                           Otherwise one header per cell of row 0 (its text form, blanks
//                           trimmed; "" for null) and the rows after it.
//   column(rows, idx)       the cell at idx of every row; null where the row is shorter or
//                           idx is none.
//   write_template(path, phases)  one sheet "Current Waveform": "Time" and the phase names,
//                           then 0, 0.5, 1 with zeros. Written under the C numeric locale and
//                           put in place atomically: a failed save leaves an existing file as
//                           it was. Throws std::runtime_error with the system's reason.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/export/xlsx/reader.hpp"
#include "core/infra/json/json.hpp"

namespace waveform {

using Row = xlsx::Row;
using Rows = xlsx::Rows;

Rows read_excel_rows(const std::string& path);
std::pair<std::vector<std::string>, Rows> split_header(const Rows& rows);
Row column(const Rows& data_rows, std::optional<std::size_t> idx);
void write_template(const std::string& path, const std::vector<std::string>& phases);

}  // namespace waveform
