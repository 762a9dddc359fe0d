#pragma once
// Sheets 8 and 9 of the permanent-magnet workbook: the efficiency map as a speed-by-torque
// grid in percent, and the flux-linkage look-up table of that study as four Id-by-Iq maps.
#include <string>

#include "core/export/excel_styler.hpp"
#include "core/export/xlsx/workbook.hpp"
#include "core/infra/json/json.hpp"

namespace pmsm_workbook {

void write_efficiency_grid_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);
void write_flux_lut_sheet(xlsx::Workbook& wb, const Json& results, const ExcelStyler& st);

// One map of the look-up sheet from `start_row`: its title, the "Id \ Iq" header over the
// Iq values, one row per Id value holding row i of `grid` (when there is one) times `scale`
// through fmt with `dec` places. Returns the row at which the next map starts (one empty
// row between them).
int _write_lut_map(xlsx::Sheet& ws, const ExcelStyler& st, const Json& id_axis, const Json& iq_axis, int start_row,
                   const std::string& title, const Json& grid, double scale, int dec);

}  // namespace pmsm_workbook
