#pragma once
// Sheets 10-12 of the permanent-magnet workbook: the per-step waveforms of the no-load and
// on-load studies and the air-gap flux-density samples, in plain columns.
#include <string>
#include <vector>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

// A column: its header and its data, which counts only when it is a list (numbers or null).
struct SeriesColumn {
    std::string header;
    Json data;
};

// A sheet of one index column (fmt 4 places) and the given columns (fmt 6 places), one row
// per index value from row 3; a column shorter than the index ends in blank cells, a longer
// one is cut. Odd rows are shaded. Widths 14, then 16 per column.
xlsx::Sheet& _write_series_sheet(xlsx::Workbook& wb, const ExcelStyler& st, const std::string& sheet_name,
                                 const std::string& title, const std::string& index_label, const Json& index_vals,
                                 const std::vector<SeriesColumn>& columns);

// A new list with every number times `factor` (nulls kept); null when `data` is no list.
Json _scale_list(const Json& data, double factor);

void write_no_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
void write_on_load_waveforms_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
// `magnets` false (a motor without them): the on-load samples alone.
void write_air_gap_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st, bool magnets = true);

}  // namespace pmsm_workbook
