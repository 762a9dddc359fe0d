#pragma once
// The Results page's export: the rows on show as a table of section, parameter and value,
// as CSV (UTF-8 without byte-order mark, CR LF line ends, fields quoted only where they
// must be) or as a workbook of one sheet "Motor Results". Keys and texts are written as
// given, in the given order, but for what keeps a spreadsheet from reading them otherwise
// (xlsx/cell_text.hpp): control bytes escaped, a CSV text that would read as a formula
// behind an apostrophe, a workbook text too long for its cell cut with a note. Both forms are written to a temporary file beside the target
// that replaces it only when complete: a failed export leaves the old file as it was and
// no temporary file behind. Failures throw std::runtime_error naming the path and reason.
#include <string>
#include <utility>
#include <vector>

namespace exports {

// Field key -> the text the row shows, in row order.
using SectionValues = std::vector<std::pair<std::string, std::string>>;
// Export key -> that section's rows, in export order.
using ResultsMap = std::vector<std::pair<std::string, SectionValues>>;

// The CSV form's bytes: the heading row "Section,Parameter,Value", then one row per field.
std::string results_csv(const ResultsMap& results);

void _export_to_csv(const std::string& file_path, const ResultsMap& results);
// Headings bold on a solid light-grey fill, columns 20, 30 and 20 wide, every value a text
// cell and an empty value no cell. Numbers inside the file keep the C form whatever the
// process locale.
void _export_to_excel(const std::string& file_path, const ResultsMap& results);

}  // namespace exports
